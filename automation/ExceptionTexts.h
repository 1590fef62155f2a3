/*
 * ExceptionTexts.h --
 *
 *	The exception a member raises, stored in the caller's EXCEPINFO:
 *	its texts at once, or only its pfnDeferredFillIn, whose texts wait
 *	in a table keyed by the record's address until the caller (or, for a
 *	client in another process, the platform's stub in this one) runs it.
 *	The runtime's dispatch and the server package's share it, each with
 *	its own maker of BSTRs (a UTF-8 text's, null for an empty one) and
 *	so its own table. Needs no Tcl, so that the runtime can use it.
 */

#ifndef ZEMBA_EXCEPTIONTEXTS_H
#define ZEMBA_EXCEPTIONTEXTS_H

#include "automation.h"

#include <mutex>
#include <string>
#include <unordered_map>

template <BSTR (*MakeBstr)(const std::string &utf8)>
class CExceptionTexts {
public:
    /*
     * Raise --
     *	Fills ei (when there is one): wCode, scode, dwHelpContext, and
     *	either the texts or, when deferred, only pfnDeferredFillIn.
     *	Returns DISP_E_EXCEPTION.
     */
    static HRESULT Raise(EXCEPINFO *ei, WORD wCode, SCODE scode,
	    const std::string &source, const std::string &description,
	    const std::string &helpFile, bool deferred, DWORD helpContext) {
	if (ei == nullptr) {
	    return DISP_E_EXCEPTION;
	}
	ei->wCode = wCode;
	ei->wReserved = 0;
	ei->scode = scode;
	ei->dwHelpContext = helpContext;
	ei->pvReserved = nullptr;
	std::lock_guard<std::mutex> lock(Mutex());
	if (deferred) {
	    ei->bstrSource = nullptr;
	    ei->bstrDescription = nullptr;
	    ei->bstrHelpFile = nullptr;
	    Deferred()[ei] = CTexts{source, description, helpFile};
	    ei->pfnDeferredFillIn = FillIn;
	} else {
	    Deferred().erase(ei);
	    Fill(ei, CTexts{source, description, helpFile});
	}
	return DISP_E_EXCEPTION;
    }

private:
    struct CTexts {
	std::string source;		/* bstrSource */
	std::string description;	/* bstrDescription */
	std::string helpFile;		/* bstrHelpFile */
    };

    /* Never freed, so that no static destruction order matters at exit. */
    static std::mutex &Mutex() {
	static std::mutex *mutex = new std::mutex;
	return *mutex;
    }
    static std::unordered_map<const EXCEPINFO *, CTexts> &Deferred() {
	static auto *table = new std::unordered_map<const EXCEPINFO *,
		CTexts>;
	return *table;
    }

    /* Stores the texts (an empty one as null) and leaves no fill-in. */
    static void Fill(EXCEPINFO *ei, const CTexts &texts) {
	ei->bstrSource = MakeBstr(texts.source);
	ei->bstrDescription = MakeBstr(texts.description);
	ei->bstrHelpFile = MakeBstr(texts.helpFile);
	ei->pfnDeferredFillIn = nullptr;
    }

    /* The fill-in: the record's texts from the table, its own pointer
     * cleared so that it runs once; E_UNEXPECTED when nothing waits for
     * the record. */
    static HRESULT STDMETHODCALLTYPE FillIn(EXCEPINFO *ei) {
	if (ei == nullptr) {
	    return E_INVALIDARG;
	}
	CTexts texts;
	{
	    std::lock_guard<std::mutex> lock(Mutex());
	    auto it = Deferred().find(ei);
	    if (it == Deferred().end()) {
		ei->pfnDeferredFillIn = nullptr;
		return E_UNEXPECTED;
	    }
	    texts = it->second;
	    Deferred().erase(it);
	}
	Fill(ei, texts);
	return S_OK;
    }
};

#endif /* ZEMBA_EXCEPTIONTEXTS_H */
