/*
 * crossprocess.cpp --
 *
 *	Calls into local servers, as the platform makes calls into another
 *	process: the calling thread's message filter (CoRegisterMessageFilter),
 *	the filter of the servers' process (SetServerMessageFilter), the
 *	channel that asks them about each call (CallLocalServer), the wait of
 *	a server that takes its time (ServerWait), and the security interface
 *	that only a proxy answers. See zrt.h.
 */

#include "apartment.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
const IID IID_IMessageFilter = {0x00000016, 0x0000, 0x0000,
	{0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClientSecurity = {0x0000013D, 0x0000, 0x0000,
	{0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

namespace {

/* One outgoing call of the thread in progress. */
struct COutgoing {
    long long m_Start;		/* milliseconds, when it was made */
    bool m_Canceled;		/* the caller's filter cancelled it */
};

thread_local IMessageFilter *t_pFilter = nullptr;	/* held */
thread_local bool t_InFilter = false;	/* inside its MessagePending */
thread_local std::vector<COutgoing *> t_Calls;		/* innermost last */
IMessageFilter *g_pServerFilter = nullptr;		/* held */

const DWORD MESSAGE_EVERY_MS = 10;	/* a message arrives this often while
					 * a call waits */

/*
 * CThreadQueue --
 *	A thread's message queue as far as the runtime keeps one: its id,
 *	and the messages posted to it since a wait last looked. It is known
 *	by its id from the thread's first GetCurrentThreadId to its end.
 */

struct CThreadQueue {
    DWORD m_Id = 0;
    std::atomic<long> m_Posted{0};
    ~CThreadQueue();
};

std::mutex g_QueuesMutex;		/* guards g_pQueues */
std::map<DWORD, CThreadQueue *> *g_pQueues = nullptr;
std::atomic<DWORD> g_LastThreadId{0};
thread_local CThreadQueue t_Queue;

CThreadQueue::~CThreadQueue()
{
    if (m_Id != 0) {
	std::lock_guard<std::mutex> hold(g_QueuesMutex);
	g_pQueues->erase(m_Id);
    }
}

long long
NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
	    std::chrono::steady_clock::now().time_since_epoch()).count();
}

void
SleepMs(long long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

/*
 * ServerVerdict --
 *	What the servers' filter says of an incoming call: handled when there
 *	is none.
 */

DWORD
ServerVerdict(IUnknown *object, WORD method, DWORD elapsed)
{
    if (g_pServerFilter == nullptr) {
	return SERVERCALL_ISHANDLED;
    }
    INTERFACEINFO info = {object, IID_IDispatch, method};
    DWORD type = t_Calls.empty() ? CALLTYPE_TOPLEVEL : CALLTYPE_NESTED;
    return g_pServerFilter->HandleInComingCall(type, nullptr,
	    type == CALLTYPE_TOPLEVEL ? 0 : elapsed, &info);
}

}  // namespace

namespace zrt {
namespace internal {

/*
 * CallLocalServer --
 *	Makes one call of method (its slot in IDispatch) into a local
 *	server's object: asks the servers' filter, retries or gives up as the
 *	caller's filter says, runs dispatch, and answers what it answers, or
 *	RPC_E_CALL_CANCELED when the caller cancelled the call meanwhile (*
 *	canceled is then true).
 */

HRESULT
CallLocalServer(IUnknown *object, WORD method,
	const std::function<HRESULT()> &dispatch, bool *canceled)
{
    COutgoing call = {NowMs(), false};
    *canceled = false;
    if (t_InFilter) {
	return RPC_E_CANTCALLOUT_INEXTERNALCALL;
    }
    for (;;) {
	DWORD elapsed = (DWORD) (NowMs() - call.m_Start);
	DWORD verdict = ServerVerdict(object, method, elapsed);
	if (verdict == SERVERCALL_ISHANDLED) {
	    break;
	}
	if (t_pFilter == nullptr) {
	    return verdict == SERVERCALL_RETRYLATER
		    ? RPC_E_SERVERCALL_RETRYLATER : RPC_E_CALL_REJECTED;
	}
	DWORD wait = t_pFilter->RetryRejectedCall(nullptr, elapsed, verdict);
	if (wait == (DWORD) -1) {
	    return RPC_E_CALL_REJECTED;
	}
	if (wait >= 100) {
	    SleepMs(wait);
	}
    }
    t_Calls.push_back(&call);
    HRESULT hr = dispatch();
    t_Calls.pop_back();
    if (call.m_Canceled) {
	*canceled = true;
	return RPC_E_CALL_CANCELED;
    }
    return hr;
}

/*
 * EndThreadMessageFilter --
 *	The thread's last OleUninitialize lets its filter go.
 */

void
EndThreadMessageFilter()
{
    IMessageFilter *filter = t_pFilter;
    t_pFilter = nullptr;
    if (filter != nullptr) {
	filter->Release();
    }
}

}  // namespace internal

/*
 * CProxySecurity --
 *	The IClientSecurity of a local server's object: its references are
 *	the object's.
 */

HRESULT
CProxySecurity::QueryInterface(REFIID riid, void **ppv)
{
    return m_pOwner->QueryInterface(riid, ppv);
}

ULONG
CProxySecurity::AddRef()
{
    return m_pOwner->AddRef();
}

ULONG
CProxySecurity::Release()
{
    return m_pOwner->Release();
}

HRESULT
CProxySecurity::QueryBlanket(IUnknown *, DWORD *, DWORD *, OLECHAR **,
	DWORD *, DWORD *, void **, DWORD *)
{
    return E_NOTIMPL;
}

HRESULT
CProxySecurity::SetBlanket(IUnknown *, DWORD, DWORD, OLECHAR *, DWORD,
	DWORD, void *, DWORD)
{
    return E_NOTIMPL;
}

HRESULT
CProxySecurity::CopyProxy(IUnknown *, IUnknown **ppCopy)
{
    if (ppCopy != nullptr) {
	*ppCopy = nullptr;
    }
    return E_NOTIMPL;
}

/*
 * InvokeLocalServer --
 *	One Invoke of a local server's object; see zrt.h.
 */

HRESULT
InvokeLocalServer(IDispatch *object, VARIANT *result, EXCEPINFO *excep,
	const std::function<HRESULT()> &invoke)
{
    bool canceled;
    HRESULT hr = internal::CallLocalServer(object, 6, invoke, &canceled);
    if (canceled && result != nullptr) {
	VariantClear(result);		/* the answer never arrives */
    }
    /* The server's side fills a deferred exception in before it replies:
     * the fill-in is code of the server's process. */
    if (hr == DISP_E_EXCEPTION && excep != nullptr
	    && excep->pfnDeferredFillIn != nullptr) {
	excep->pfnDeferredFillIn(excep);
	excep->pfnDeferredFillIn = nullptr;
    }
    return hr;
}

/*
 * SetServerMessageFilter --
 *	Names the message filter of the local servers' process.
 */

void
SetServerMessageFilter(IMessageFilter *filter)
{
    if (filter != nullptr) {
	filter->AddRef();
    }
    IMessageFilter *old = g_pServerFilter;
    g_pServerFilter = filter;
    if (old != nullptr) {
	old->Release();
    }
}

/*
 * ServerWait --
 *	Keeps the innermost call of the thread waiting; see zrt.h.
 */

bool
ServerWait(DWORD ms)
{
    COutgoing *call = t_Calls.empty() ? nullptr : t_Calls.back();
    DWORD type = t_Calls.size() > 1 ? PENDINGTYPE_NESTED
	    : PENDINGTYPE_TOPLEVEL;
    using Clock = std::chrono::steady_clock;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
	Clock::time_point now = Clock::now();
	if (ms != (DWORD) -1 && now >= end) {
	    return false;
	}
	Clock::time_point next = now
		+ std::chrono::milliseconds(MESSAGE_EVERY_MS);
	std::this_thread::sleep_until(ms != (DWORD) -1 && end < next
		? end : next);
	if (call == nullptr || t_pFilter == nullptr) {
	    continue;
	}
	bool outer = t_InFilter;
	t_InFilter = true;
	DWORD answer = t_pFilter->MessagePending(nullptr,
		(DWORD) (NowMs() - call->m_Start), type);
	t_InFilter = outer;
	if (answer == PENDINGMSG_CANCELCALL) {
	    call->m_Canceled = true;
	    return true;
	}
    }
}

}  // namespace zrt

using namespace zrt::internal;

/*
 * GetCurrentThreadId, PostThreadMessageW --
 *	The calling thread's id, given on its first call (from 1 on), by
 *	which a message is posted to it: FALSE for an id that names no live
 *	thread. The runtime keeps no messages: a wait of the thread (see
 *	ServerWait) asks the filter about one at its next round.
 */

extern "C" DWORD WINAPI
GetCurrentThreadId(void)
{
    if (t_Queue.m_Id == 0) {
	t_Queue.m_Id = ++g_LastThreadId;
	std::lock_guard<std::mutex> hold(g_QueuesMutex);
	if (g_pQueues == nullptr) {
	    g_pQueues = new std::map<DWORD, CThreadQueue *>;
	}
	(*g_pQueues)[t_Queue.m_Id] = &t_Queue;
    }
    return t_Queue.m_Id;
}

extern "C" BOOL WINAPI
PostThreadMessageW(DWORD idThread, UINT, WPARAM, LPARAM)
{
    std::lock_guard<std::mutex> hold(g_QueuesMutex);
    if (g_pQueues == nullptr) {
	return FALSE;
    }
    auto found = g_pQueues->find(idThread);
    if (found == g_pQueues->end()) {
	return FALSE;
    }
    found->second->m_Posted++;
    return TRUE;
}

/*
 * CoRegisterMessageFilter --
 *	Sets the calling thread's message filter (null removes it), holding a
 *	reference on it; the previous one goes to *lplpMessageFilter with its
 *	reference, or is let go when there is no place for it. Only a thread
 *	of a single-threaded apartment has a filter: on any other (one not
 *	initialised, or of the multi-threaded model) CO_E_NOT_SUPPORTED, and
 *	nothing changes.
 */

extern "C" HRESULT
CoRegisterMessageFilter(LPMESSAGEFILTER lpMessageFilter,
	LPMESSAGEFILTER *lplpMessageFilter)
{
    if (CurrentApartment() == nullptr) {
	if (lplpMessageFilter != nullptr) {
	    *lplpMessageFilter = nullptr;
	}
	return CO_E_NOT_SUPPORTED;
    }
    if (lpMessageFilter != nullptr) {
	lpMessageFilter->AddRef();
    }
    IMessageFilter *old = t_pFilter;
    t_pFilter = lpMessageFilter;
    if (lplpMessageFilter != nullptr) {
	*lplpMessageFilter = old;
    } else if (old != nullptr) {
	old->Release();
    }
    return S_OK;
}
