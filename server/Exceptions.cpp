/*
 * Exceptions.cpp --
 *
 *	The exceptions that members raise: the caller's EXCEPINFO filled at
 *	once, or only its pfnDeferredFillIn, whose texts wait in a table
 *	keyed by the record's address until the caller (or, for a client in
 *	another process, the platform's stub in this one) runs it.
 */

#include "Declaration.h"
#include "Text.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct CTexts {
    std::string source;			/* bstrSource */
    std::string description;		/* bstrDescription */
    std::string helpFile;		/* bstrHelpFile */
};

/* Never freed, so that no static destruction order matters at exit. */
std::mutex *g_pMutex = new std::mutex;
std::unordered_map<const EXCEPINFO *, CTexts> *g_pDeferred =
	new std::unordered_map<const EXCEPINFO *, CTexts>;

/* Stores the texts (an empty one as null) and leaves no fill-in. */
void
FillTexts(EXCEPINFO *ei, const CTexts &texts)
{
    ei->bstrSource = NewBstrOrNull(texts.source);
    ei->bstrDescription = NewBstrOrNull(texts.description);
    ei->bstrHelpFile = NewBstrOrNull(texts.helpFile);
    ei->pfnDeferredFillIn = nullptr;
}

/*
 * DeferredFillIn --
 *	Fills the record's texts from the table and clears its own pointer,
 *	so that it runs once. E_UNEXPECTED when nothing waits for it.
 */

HRESULT STDMETHODCALLTYPE
DeferredFillIn(EXCEPINFO *ei)
{
    if (ei == nullptr) {
	return E_INVALIDARG;
    }
    CTexts texts;
    {
	std::lock_guard<std::mutex> lock(*g_pMutex);
	auto it = g_pDeferred->find(ei);
	if (it == g_pDeferred->end()) {
	    ei->pfnDeferredFillIn = nullptr;
	    return E_UNEXPECTED;
	}
	texts = it->second;
	g_pDeferred->erase(it);
    }
    FillTexts(ei, texts);
    return S_OK;
}

}  // namespace

/*
 * RaiseException --
 *	See Declaration.h.
 */

HRESULT
RaiseException(CCall &call, WORD wCode, SCODE scode,
	const std::string &source, const std::string &description,
	const std::string &helpFile, bool deferred, DWORD helpContext)
{
    EXCEPINFO *ei = call.excep;
    if (ei == nullptr) {
	return DISP_E_EXCEPTION;
    }
    ei->wCode = wCode;
    ei->wReserved = 0;
    ei->scode = scode;
    ei->dwHelpContext = helpContext;
    ei->pvReserved = nullptr;
    std::lock_guard<std::mutex> lock(*g_pMutex);
    if (deferred) {
	ei->bstrSource = nullptr;
	ei->bstrDescription = nullptr;
	ei->bstrHelpFile = nullptr;
	(*g_pDeferred)[ei] = CTexts{source, description, helpFile};
	ei->pfnDeferredFillIn = DeferredFillIn;
    } else {
	g_pDeferred->erase(ei);
	FillTexts(ei, CTexts{source, description, helpFile});
    }
    return DISP_E_EXCEPTION;
}
