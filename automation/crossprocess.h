/*
 * crossprocess.h --
 *
 *	Calls into other processes, for hosts without the platform: the
 *	security interface that only a proxy to another process answers, and
 *	the message filter: the interface through which a thread of a
 *	single-threaded apartment is
 *	asked what to do with a call that another process turned away (retry
 *	it, now or after a while, or give it up), with messages that arrive
 *	while it waits for the answer of a call it made (go on waiting, or
 *	cancel the call), and with calls that come in (handle them, or turn
 *	them away); CoRegisterMessageFilter, which sets a thread's filter;
 *	posting a message to a thread; and the result codes of calls turned
 *	away and cancelled. Included
 *	from automation.h's non-Windows block; the runtime implements it.
 */

#ifndef ZEMBA_AUTOMATION_CROSSPROCESS_H
#define ZEMBA_AUTOMATION_CROSSPROCESS_H

#ifndef ZEMBA_AUTOMATION_H
#error "include automation.h, not crossprocess.h"
#endif

#define RPC_E_CALL_CANCELED	_HRESULT_TYPEDEF_(0x80010002L)
#define RPC_E_CANTCALLOUT_INEXTERNALCALL _HRESULT_TYPEDEF_(0x80010005L)
#define RPC_E_SERVER_DIED	_HRESULT_TYPEDEF_(0x80010007L)
#define RPC_E_SERVER_DIED_DNE	_HRESULT_TYPEDEF_(0x80010012L)
#define RPC_S_CALL_FAILED	1726L
#define RPC_S_CALL_FAILED_DNE	1727L
#define CO_E_NOT_SUPPORTED	_HRESULT_TYPEDEF_(0x80004021L)

typedef void *HTASK;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;

#define WM_NULL			0x0000

/* What kind of incoming call HandleInComingCall is asked about. */
#define CALLTYPE_TOPLEVEL		1
#define CALLTYPE_NESTED			2
#define CALLTYPE_ASYNC			3
#define CALLTYPE_TOPLEVEL_CALLPENDING	4
#define CALLTYPE_ASYNC_CALLPENDING	5

/* HandleInComingCall's answers, and the kinds of rejection. */
#define SERVERCALL_ISHANDLED	0
#define SERVERCALL_REJECTED	1
#define SERVERCALL_RETRYLATER	2

/* Whether the call waited for is made from inside another call. */
#define PENDINGTYPE_TOPLEVEL	1
#define PENDINGTYPE_NESTED	2

/* MessagePending's answers. */
#define PENDINGMSG_CANCELCALL		0
#define PENDINGMSG_WAITNOPROCESS	1
#define PENDINGMSG_WAITDEFPROCESS	2

typedef struct tagINTERFACEINFO {
    IUnknown *pUnk;			/* the object called */
    IID iid;				/* the interface called */
    WORD wMethod;			/* the method's slot in it */
} INTERFACEINFO, *LPINTERFACEINFO;

extern "C" {
extern ZRT_API const IID IID_IMessageFilter;
extern ZRT_API const IID IID_IClientSecurity;
}

/* A proxy's authentication settings: the runtime keeps none. */
struct IClientSecurity : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryBlanket(IUnknown *pProxy,
	    DWORD *pAuthnSvc, DWORD *pAuthzSvc, OLECHAR **pServerPrincName,
	    DWORD *pAuthnLevel, DWORD *pImpLevel, void **pAuthInfo,
	    DWORD *pCapabilites) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBlanket(IUnknown *pProxy,
	    DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR *pServerPrincName,
	    DWORD dwAuthnLevel, DWORD dwImpLevel, void *pAuthInfo,
	    DWORD dwCapabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyProxy(IUnknown *pProxy,
	    IUnknown **ppCopy) = 0;
};

struct IMessageFilter : public IUnknown {
    virtual DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD dwCallType,
	    HTASK htaskCaller, DWORD dwTickCount,
	    LPINTERFACEINFO lpInterfaceInfo) = 0;
    virtual DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK htaskCallee,
	    DWORD dwTickCount, DWORD dwRejectType) = 0;
    virtual DWORD STDMETHODCALLTYPE MessagePending(HTASK htaskCallee,
	    DWORD dwTickCount, DWORD dwPendingType) = 0;
};

typedef IMessageFilter *LPMESSAGEFILTER;

extern "C" {

ZRT_API HRESULT STDAPICALLTYPE CoRegisterMessageFilter(
	LPMESSAGEFILTER lpMessageFilter, LPMESSAGEFILTER *lplpMessageFilter);

/* A message posted to a thread's queue: it arrives while the thread waits
 * for a call of its own, and its message filter is asked about it. */
ZRT_API DWORD WINAPI GetCurrentThreadId(void);
ZRT_API BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg,
	WPARAM wParam, LPARAM lParam);

}

#endif /* ZEMBA_AUTOMATION_CROSSPROCESS_H */
