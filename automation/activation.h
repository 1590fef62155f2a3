/*
 * activation.h --
 *
 *	The platform's ways of reaching an object beyond CoCreateInstance,
 *	for hosts without the platform: creation on another machine
 *	(CoCreateInstanceEx with a COSERVERINFO), the running-object table
 *	as automation sees it (RegisterActiveObject, RevokeActiveObject,
 *	GetActiveObject), binding a display name (CoGetObject), reading a
 *	class id in braces (CLSIDFromString), and the result codes these
 *	give. Included from automation.h's non-Windows block; the runtime
 *	implements them.
 */

#ifndef ZEMBA_ACTIVATION_H
#define ZEMBA_ACTIVATION_H

#define FACILITY_WIN32		7
#define HRESULT_FROM_WIN32(x) ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) \
    : ((HRESULT)(((x) & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000)))
#define RPC_S_SERVER_UNAVAILABLE 1722L
#define RPC_S_UNKNOWN_IF	1717L

#define RPC_E_CALL_REJECTED	_HRESULT_TYPEDEF_(0x80010001L)
#define RPC_E_SERVERCALL_RETRYLATER _HRESULT_TYPEDEF_(0x8001010AL)
#define MK_E_UNAVAILABLE	_HRESULT_TYPEDEF_(0x800401E3L)
#define MK_E_SYNTAX		_HRESULT_TYPEDEF_(0x800401E4L)
#define MK_E_NOOBJECT		_HRESULT_TYPEDEF_(0x800401E5L)
#define MK_E_INVALIDEXTENSION	_HRESULT_TYPEDEF_(0x800401E6L)
#define MK_E_CANTOPENFILE	_HRESULT_TYPEDEF_(0x800401EAL)
#define MK_S_MONIKERALREADYREGISTERED _HRESULT_TYPEDEF_(0x000401E7L)
#define CO_S_NOTALLINTERFACES	_HRESULT_TYPEDEF_(0x00080012L)
#define REGDB_E_KEYMISSING	_HRESULT_TYPEDEF_(0x80040152L)

/* Flags of RegisterActiveObject. */
#define ACTIVEOBJECT_STRONG	0x0
#define ACTIVEOBJECT_WEAK	0x1

typedef struct _COAUTHINFO COAUTHINFO;	/* never read by the runtime */

typedef struct _COSERVERINFO {
    DWORD dwReserved1;
    LPWSTR pwszName;			/* the machine; null: this one */
    COAUTHINFO *pAuthInfo;
    DWORD dwReserved2;
} COSERVERINFO;

typedef struct tagMULTI_QI {
    const IID *pIID;
    IUnknown *pItf;
    HRESULT hr;
} MULTI_QI;

struct IBindCtx;
typedef struct tagBIND_OPTS BIND_OPTS;	/* never read by the runtime */

extern "C" {

ZRT_API HRESULT STDAPICALLTYPE CoCreateInstanceEx(REFCLSID rclsid,
	IUnknown *punkOuter, DWORD dwClsCtx, COSERVERINFO *pServerInfo,
	DWORD dwCount, MULTI_QI *pResults);
ZRT_API HRESULT STDAPICALLTYPE CLSIDFromString(LPCOLESTR lpsz,
	LPCLSID pclsid);
ZRT_API HRESULT STDAPICALLTYPE RegisterActiveObject(IUnknown *punk,
	REFCLSID rclsid, DWORD dwFlags, DWORD *pdwRegister);
ZRT_API HRESULT STDAPICALLTYPE RevokeActiveObject(DWORD dwRegister,
	void *pvReserved);
ZRT_API HRESULT STDAPICALLTYPE GetActiveObject(REFCLSID rclsid,
	void *pvReserved, IUnknown **ppunk);
ZRT_API HRESULT STDAPICALLTYPE CoGetObject(LPCWSTR pszName,
	BIND_OPTS *pBindOptions, REFIID riid, void **ppv);

}

#endif /* ZEMBA_ACTIVATION_H */
