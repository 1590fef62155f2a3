/*
 * messagefilter_check.cpp --
 *
 *	One program, built twice (see arrays_check.cpp): it checks the message
 *	filter of a thread, against the runtime here and the platform under
 *	Wine in the Windows build: what CoRegisterMessageFilter answers and
 *	does with the references of the filters; a call that a busy server
 *	turns away fails at once without a filter, and is given up or retried
 *	as the caller's filter says, with the kind of rejection and the time
 *	since the call began; while a call waits for its answer, the filter
 *	is asked about messages, and cancelling ends the call. The server is
 *	an object with the same members on both (tests/windows/zembatest.idl):
 *
 *	    Reject(count, kind)	the next count calls are turned away, kind 1
 *				SERVERCALL_REJECTED, 2 SERVERCALL_RETRYLATER
 *	    Stall(ms) I4	answers ms after ms milliseconds
 *	    Rejected() I4	the calls turned away so far
 *
 *	in the test local server's process under Wine (Zemba.Unruly, which
 *	the prefix has registered), and as a runtime object of a local
 *	server here, whose message filter is the runtime's server filter.
 *
 *	Wine departs from the platform's documented behaviour in four ways,
 *	which the checks expect there: it never asks RetryRejectedCall (a
 *	call turned away as retry-later is retried at once and silently, one
 *	rejected fails at once); it asks MessagePending about posted messages
 *	only, not timers; a cancelled call still waits for the server's
 *	answer (and then fails as cancelled); and a thread not initialised
 *	answers CO_E_NOT_SUPPORTED, as the platform does for a thread
 *	without a single-threaded apartment, which the runtime follows.
 *
 *	Prints each failed check and the count of checks (check.h); exits
 *	with 1 when any failed.
 */

#include "automation.h"
#include "check.h"

#include <chrono>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include "zrt.h"
#endif

namespace {

using platformcheck::Check;

enum { M_REJECT = 1, M_STALL = 2, M_REJECTED = 8 };

/*
 * CFilter --
 *	A caller's filter that counts its references and calls and answers
 *	as it is told: RetryRejectedCall m_Retry (and -1 once m_Retries are
 *	used up), MessagePending m_Pending once m_CancelAfter ms have passed.
 */

class CFilter : public IMessageFilter {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
	if (IsEqualIID(riid, IID_IUnknown)
		|| IsEqualIID(riid, IID_IMessageFilter)) {
	    *ppv = static_cast<IMessageFilter *>(this);
	    AddRef();
	    return S_OK;
	}
	*ppv = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG) ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override { return (ULONG) --m_Refs; }

    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD,
	    LPINTERFACEINFO) override {
	return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD tick,
	    DWORD kind) override {
	m_RejectKinds.push_back(kind);
	m_RetryTicks.push_back(tick);
	if (m_Retries-- <= 0) {
	    return (DWORD) -1;
	}
	return m_Retry;
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD tick,
	    DWORD type) override {
	m_PendingCalls++;
	m_PendingType = type;
	return tick >= m_CancelAfter ? PENDINGMSG_CANCELCALL
		: PENDINGMSG_WAITDEFPROCESS;
    }

    long m_Refs = 1;			/* the program's own */
    DWORD m_Retry = 0;			/* RetryRejectedCall's answer */
    int m_Retries = 0;			/* ... this many times, then -1 */
    std::vector<DWORD> m_RejectKinds;	/* dwRejectType of each call */
    std::vector<DWORD> m_RetryTicks;	/* dwTickCount of each call */
    DWORD m_CancelAfter = 0xffffffff;	/* MessagePending cancels then */
    int m_PendingCalls = 0;
    DWORD m_PendingType = 0;
};

/* Milliseconds since some fixed moment. */
long long
Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
	    std::chrono::steady_clock::now().time_since_epoch()).count();
}

/* One call of a member with up to two I4 arguments; its I4 result. */
HRESULT
CallMember(IDispatch *server, DISPID member, std::vector<LONG> args,
	LONG *result = nullptr)
{
    std::vector<VARIANT> argv(args.size());
    for (size_t i = 0; i < args.size(); i++) {
	VariantInit(&argv[i]);
	V_VT(&argv[i]) = VT_I4;
	V_I4(&argv[i]) = args[args.size() - 1 - i];
    }
    DISPPARAMS params = {argv.empty() ? nullptr : argv.data(), nullptr,
	    (UINT) argv.size(), 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = server->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &params,
	    &value, nullptr, nullptr);
    if (result != nullptr) {
	*result = V_VT(&value) == VT_I4 ? V_I4(&value) : -1;
    }
    VariantClear(&value);
    return hr;
}

#if defined(_WIN32)

/* The test local server's misbehaving object. */
IDispatch *
MakeServer()
{
    CLSID clsid;
    IDispatch *server = nullptr;
    if (SUCCEEDED(CLSIDFromProgID(L"Zemba.Unruly", &clsid))) {
	CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
		(void **) &server);
    }
    return server;
}

/* Whether this is Wine, which exports its version from ntdll. */
bool
UnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr
	    && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

/* A message arrives in the caller's queue every 20 ms meanwhile, posted
 * by a thread of its own. */
class CTicker {
public:
    CTicker() : m_Caller(GetCurrentThreadId()),
	    m_Stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
	    m_Thread(CreateThread(nullptr, 0, Post, this, 0, nullptr)) {}
    ~CTicker() {
	SetEvent(m_Stop);
	WaitForSingleObject(m_Thread, INFINITE);
	CloseHandle(m_Thread);
	CloseHandle(m_Stop);
	MSG msg;
	while (PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE)) {
	}
    }

private:
    static DWORD WINAPI Post(void *data) {
	CTicker *ticker = static_cast<CTicker *>(data);
	while (WaitForSingleObject(ticker->m_Stop, 20) == WAIT_TIMEOUT) {
	    PostThreadMessageW(ticker->m_Caller, WM_USER, 0, 0);
	}
	return 0;
    }

    DWORD m_Caller;
    HANDLE m_Stop;
    HANDLE m_Thread;
};

#else

/* The local server's filter: it turns away the next m_Left calls. */
class CServerFilter : public CFilter {
public:
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD,
	    LPINTERFACEINFO) override {
	if (m_Left > 0) {
	    m_Left--;
	    m_Turned++;
	    return m_Kind;
	}
	return SERVERCALL_ISHANDLED;
    }
    LONG m_Left = 0;
    DWORD m_Kind = SERVERCALL_RETRYLATER;
    LONG m_Turned = 0;
};

CServerFilter g_ServerFilter;

/* The same members as a runtime object of a local server. */
IDispatch *
MakeServer()
{
    zrt::SetServerMessageFilter(&g_ServerFilter);
    zrt::LibraryDesc lib;
    lib.name = "FilterCheck";
    zrt::TypeDesc type;
    type.name = "IUnruly";
    zrt::Function reject;
    reject.name = "Reject";
    reject.memid = M_REJECT;
    reject.params = {{"count", VT_I4}, {"kind", VT_I4}};
    reject.handler = [](zrt::Call &call) {
	g_ServerFilter.m_Left = V_I4(&call.args[0]);
	g_ServerFilter.m_Kind = (DWORD) V_I4(&call.args[1]);
	return S_OK;
    };
    zrt::Function stall;
    stall.name = "Stall";
    stall.memid = M_STALL;
    stall.retType = VT_I4;
    stall.params = {{"ms", VT_I4}};
    stall.handler = [](zrt::Call &call) {
	zrt::ServerWait((DWORD) V_I4(&call.args[0]));
	V_VT(call.result) = VT_I4;
	V_I4(call.result) = V_I4(&call.args[0]);
	return S_OK;
    };
    zrt::Function rejected;
    rejected.name = "Rejected";
    rejected.memid = M_REJECTED;
    rejected.retType = VT_I4;
    rejected.handler = [](zrt::Call &call) {
	V_VT(call.result) = VT_I4;
	V_I4(call.result) = g_ServerFilter.m_Turned;
	return S_OK;
    };
    type.funcs = {reject, stall, rejected};
    lib.types = {type};
    ITypeLib *typeLib = zrt::CreateTypeLib(lib);
    zrt::ObjectOptions options;
    options.localServer = true;
    IUnknown *object = zrt::CreateObject(typeLib, 0, options);
    typeLib->Release();
    IDispatch *server = nullptr;
    object->QueryInterface(IID_IDispatch, (void **) &server);
    object->Release();
    return server;
}

struct CTicker {
    CTicker() {}
};

bool
UnderWine()
{
    return false;
}

#endif

/* Registering filters: the references and the previous one. */
void
CheckRegistration()
{
    CFilter a, b;
    Check("registering on a thread not initialised",
	    CoRegisterMessageFilter(&a, nullptr), CO_E_NOT_SUPPORTED);
    Check("not initialised: a is not held", a.m_Refs, 1);
    OleInitialize(nullptr);
    IMessageFilter *previous = &b;
    Check("registering a", CoRegisterMessageFilter(&a, &previous), S_OK);
    Check("no filter before a", previous == nullptr, 1);
    Check("the thread holds a", a.m_Refs, 2);
    Check("registering b", CoRegisterMessageFilter(&b, &previous), S_OK);
    Check("a comes back", previous == &a, 1);
    Check("with the thread's reference", a.m_Refs, 2);
    previous->Release();
    Check("revoking", CoRegisterMessageFilter(nullptr, nullptr), S_OK);
    Check("b is let go without a place for it", b.m_Refs, 1);
    CoRegisterMessageFilter(&a, nullptr);
    OleUninitialize();
    Check("the thread's end lets a go", a.m_Refs, 1);
}

/* Calls turned away: without a filter, given up, retried. */
void
CheckRejections(IDispatch *server)
{
    bool wine = UnderWine();
    LONG value = 0, before = 0;
    CallMember(server, M_REJECTED, {}, &before);
    CallMember(server, M_REJECT, {1, SERVERCALL_RETRYLATER});
    Check("retry later without a filter", CallMember(server, M_STALL, {0}),
	    wine ? S_OK : RPC_E_SERVERCALL_RETRYLATER);
    CallMember(server, M_REJECT, {1, SERVERCALL_REJECTED});
    Check("rejected without a filter", CallMember(server, M_STALL, {0}),
	    RPC_E_CALL_REJECTED);

    CFilter filter;
    CoRegisterMessageFilter(&filter, nullptr);
    CallMember(server, M_REJECT, {1, SERVERCALL_REJECTED});
    Check("given up by the filter", CallMember(server, M_STALL, {0}),
	    RPC_E_CALL_REJECTED);
    Check("the filter was asked once", (long long) filter.m_RejectKinds.size(),
	    wine ? 0 : 1);
    Check("about a rejection", filter.m_RejectKinds.empty() ? 0
	    : filter.m_RejectKinds[0], wine ? 0 : SERVERCALL_REJECTED);

    filter.m_RejectKinds.clear();
    filter.m_RetryTicks.clear();
    filter.m_Retry = 150;
    filter.m_Retries = 5;
    CallMember(server, M_REJECT, {2, SERVERCALL_RETRYLATER});
    long long start = Now();
    Check("retried after 150 ms twice", CallMember(server, M_STALL, {7},
	    &value), S_OK);
    Check("the call's answer", value, 7);
    long long spent = Now() - start;
    Check("the retries waited", spent >= 280, wine ? 0 : 1);
    Check("the filter was asked twice", (long long) filter.m_RetryTicks.size(),
	    wine ? 0 : 2);
    Check("the second time later", filter.m_RetryTicks.size() == 2
	    && filter.m_RetryTicks[1] >= 140, wine ? 0 : 1);
    Check("about retries later", filter.m_RejectKinds.size() == 2
	    && filter.m_RejectKinds[1] == SERVERCALL_RETRYLATER, wine ? 0 : 1);
    CallMember(server, M_REJECTED, {}, &value);
    Check("the server turned away five calls", value - before, 5);
    CoRegisterMessageFilter(nullptr, nullptr);
}

/* A call that waits: the filter is asked, and cancels it. */
void
CheckPending(IDispatch *server)
{
    CFilter filter;
    filter.m_CancelAfter = 200;
    CoRegisterMessageFilter(&filter, nullptr);
    long long start = Now();
    HRESULT hr;
    {
	CTicker ticker;
	hr = CallMember(server, M_STALL, {3000});
	(void) ticker;
    }
    long long spent = Now() - start;
    Check("the waiting call is cancelled", hr, RPC_E_CALL_CANCELED);
    if (UnderWine()) {
	Check("once the server answers", spent >= 2900, 1);
    } else {
	Check("after the filter's 200 ms, long before the answer",
		spent >= 190 && spent < 2000, 1);
    }
    Check("the filter was asked meanwhile", filter.m_PendingCalls > 0, 1);
    Check("about a call made at the top", filter.m_PendingType,
	    PENDINGTYPE_TOPLEVEL);
    CoRegisterMessageFilter(nullptr, nullptr);
}

}  // namespace

int
main()
{
    CheckRegistration();
    OleInitialize(nullptr);
    IDispatch *server = MakeServer();
    Check("the server is made", server != nullptr, 1);
    if (server != nullptr) {
	CheckRejections(server);
	CheckPending(server);
	server->Release();
    }
#if !defined(_WIN32)
    zrt::SetServerMessageFilter(nullptr);
#endif
    OleUninitialize();
    return platformcheck::Report();
}
