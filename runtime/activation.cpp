/*
 * activation.cpp --
 *
 *	CoCreateInstanceEx, creation with a machine name and several
 *	interfaces at once, and CLSIDFromString, a class id read from its
 *	text in braces.
 */

#include "internal.h"

#include "GuidText.h"

#include <string.h>

/*
 * CoCreateInstanceEx --
 *	Creates one object (on this machine when pServerInfo or its name is
 *	null, else on the named machine) and asks it for each interface of
 *	pResults, filling each entry's pItf and hr. S_OK when every interface
 *	was found, CO_S_NOTALLINTERFACES when some were, E_NOINTERFACE when
 *	none was; a failed creation answers its own code and leaves every
 *	entry with that code. No entries: E_INVALIDARG.
 */

extern "C" HRESULT
CoCreateInstanceEx(REFCLSID rclsid, IUnknown *punkOuter, DWORD dwClsCtx,
	COSERVERINFO *pServerInfo, DWORD dwCount, MULTI_QI *pResults)
{
    using namespace zrt::internal;
    if (dwCount == 0 || pResults == nullptr) {
	return E_INVALIDARG;
    }
    for (DWORD i = 0; i < dwCount; i++) {
	if (pResults[i].pIID == nullptr) {
	    return E_INVALIDARG;
	}
	pResults[i].pItf = nullptr;
	pResults[i].hr = E_NOINTERFACE;
    }
    std::string host;
    bool remote = pServerInfo != nullptr && pServerInfo->pwszName != nullptr;
    if (remote) {
	host = Utf8FromUtf16(pServerInfo->pwszName);
    }

    IUnknown *unk = nullptr;
    HRESULT hr = CreateFromRegistry(rclsid, punkOuter, dwClsCtx,
	    remote ? &host : nullptr, IID_IUnknown, (LPVOID *) &unk);
    if (FAILED(hr) || unk == nullptr) {
	for (DWORD i = 0; i < dwCount; i++) {
	    pResults[i].hr = FAILED(hr) ? hr : E_NOINTERFACE;
	}
	return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    DWORD found = 0;
    for (DWORD i = 0; i < dwCount; i++) {
	pResults[i].hr = unk->QueryInterface(*pResults[i].pIID,
		(void **) &pResults[i].pItf);
	if (SUCCEEDED(pResults[i].hr) && pResults[i].pItf != nullptr) {
	    found++;
	} else {
	    pResults[i].pItf = nullptr;
	}
    }
    unk->Release();
    if (found == dwCount) {
	return S_OK;
    }
    return found > 0 ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
}


/*
 * CLSIDFromString --
 *	A class id from its text in braces, or, for a text that does not
 *	start with a brace, the class id of that ProgID (CLSIDFromProgID's
 *	answers). A malformed text in braces answers CO_E_CLASSSTRING; on
 *	failure *pclsid is CLSID_NULL. The class need not be registered.
 */

extern "C" HRESULT
CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid)
{
    if (pclsid == nullptr) {
	return E_INVALIDARG;
    }
    *pclsid = CLSID_NULL;
    if (lpsz == nullptr) {
	return S_OK;		/* the platform reads a null text as CLSID_NULL */
    }
    if (lpsz[0] != '{') {
	return CLSIDFromProgID(lpsz, pclsid);
    }
    if (!ParseBracedGuid(lpsz, pclsid)) {
	*pclsid = CLSID_NULL;
	return CO_E_CLASSSTRING;
    }
    return S_OK;
}
