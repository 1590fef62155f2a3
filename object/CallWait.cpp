/*
 * CallWait.cpp --
 *
 *	Calls that wait (see CallWait.h): the thread's message filter, the
 *	waker that makes sure the filter is asked now and then while a call
 *	waits, the retries of calls turned away, the nesting limit.
 *
 *	The platform asks a thread's message filter about the messages that
 *	arrive while a call of the thread waits for another process
 *	(MessagePending): the filter runs Tcl's events that are due (timers,
 *	after scripts, redraws, events of other objects) and cancels the call
 *	once it has waited past the bound. Some hosts of the platform ask only
 *	about posted messages, so a thread of the package's own (the waker)
 *	posts one to every thread whose call has waited a while. Calls turned away by a busy server are not retried by
 *	the filter (RetryRejectedCall gives them up at once) but by the call
 *	engine, as the settings say, with Tcl's events serviced in between.
 */

#include "object/CallWait.h"

#include <stdio.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "automation/StaticInterface.h"
#include "convert/HotPath.h"

namespace {

const int WAKE_EVERY_MS = 25;		/* the waker's round */
const int EVENTS_PER_MESSAGE = 1000;	/* events run per MessagePending */

/*
 * CThreadCalls --
 *	The waker's view of one thread: its outermost call's count, odd
 *	while a call is in progress; what the waker saw of it last round.
 */

struct CThreadCalls {
    DWORD m_Thread;			/* the platform's id of the thread */
    std::atomic<unsigned long> m_Calls{0};
    unsigned long m_Seen = 0;
};

}  // namespace

/*
 * The thread's state: its settings, the depth of its calls in progress,
 * its record for the waker, its filter and the one registered before.
 */

struct CThreadWaits {
    CCallSettings m_Settings;
    int m_Depth = 0;
    bool m_ModeSet = false;		/* the outermost call set Tcl's
					 * service mode */
    int m_ServiceMode = TCL_SERVICE_NONE;	/* Tcl's, before that */
    CThreadCalls *m_pCalls = nullptr;	/* registered with the waker */
    IMessageFilter *m_pPrevious = nullptr;	/* a reference, while ours
					 * is registered */
    bool m_Registered = false;
};

namespace {

thread_local CThreadWaits t_Waits;

std::mutex g_WakerMutex;		/* guards g_pThreads, g_Waker... */
std::vector<CThreadCalls *> *g_pThreads = nullptr;
bool g_WakerStarted = false;
Tcl_ThreadId g_WakerThread;
std::atomic<bool> g_WakerStop{false};	/* the process exits */
std::atomic<bool> g_WakerDone{false};	/* the waker touches nothing more */

/*
 * Milliseconds of Tcl's clock.
 */

OTHER_STEP Tcl_WideInt
NowMs()
{
    Tcl_Time now;
    Tcl_GetTime(&now);
    return (Tcl_WideInt) now.sec * 1000 + now.usec / 1000;
}

/*
 * ServiceEvents --
 *	Runs the Tcl events that are due, without waiting for more.
 */

void
ServiceEvents()
{
    for (int i = 0; i < EVENTS_PER_MESSAGE; i++) {
	if (!Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
	    break;
	}
    }
}

/*
 * ServiceDuringCall --
 *	A call of the thread waits and the platform asks the filter about
 *	messages: from now until the outermost call ends, the messages that
 *	the platform dispatches to Tcl's notifier run Tcl's events too. A
 *	call that never waits changes no mode (on Windows a change of mode
 *	costs as much as a call to another process).
 */

void
ServiceDuringCall()
{
    CThreadWaits &waits = t_Waits;
    if (waits.m_Depth > 0 && !waits.m_ModeSet) {
	waits.m_ServiceMode = Tcl_SetServiceMode(TCL_SERVICE_ALL);
	waits.m_ModeSet = true;
    }
}

/*
 * CMessageFilter --
 *	The thread's message filter: every incoming call is handled, a call
 *	turned away is given up at once (the engine retries it), and while
 *	a call waits, Tcl's events run and a call past the bound is
 *	cancelled. One static object per thread: no count is kept.
 */

class CMessageFilter : public CStaticInterface<IMessageFilter> {
public:
    CMessageFilter() : CStaticInterface(IID_IMessageFilter) {}

    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD,
	    LPINTERFACEINFO) override {
	return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override {
	return (DWORD) -1;
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD tick,
	    DWORD) override {
	ServiceDuringCall();
	ServiceEvents();
	unsigned long bound = t_Waits.m_Settings.m_Timeout;
	return bound != 0 && tick >= bound ? PENDINGMSG_CANCELCALL
		: PENDINGMSG_WAITDEFPROCESS;
    }
};

thread_local CMessageFilter t_Filter;

/*
 * Waker --
 *	The waker's thread: every round, alerts the notifier of each thread
 *	whose outermost call was already in progress the round before: a
 *	message posted to it, which its wait then asks the filter about.
 */

Tcl_ThreadCreateType
Waker(ClientData)
{
    while (!g_WakerStop.load()) {
	Tcl_Sleep(WAKE_EVERY_MS);
	std::lock_guard<std::mutex> hold(g_WakerMutex);
	for (CThreadCalls *calls : *g_pThreads) {
	    unsigned long now = calls->m_Calls.load(std::memory_order_relaxed);
	    if ((now & 1) != 0 && now == calls->m_Seen) {
		PostThreadMessageW(calls->m_Thread, WM_NULL, 0, 0);
	    }
	    calls->m_Seen = now;
	}
    }
    g_WakerDone.store(true);
    TCL_THREAD_CREATE_RETURN;
}

/*
 * StopWaker --
 *	Exit handler: the waker ends its rounds before the process lets its
 *	state go (it then only returns).
 */

void
StopWaker(ClientData)
{
    g_WakerStop.store(true);
    while (!g_WakerDone.load()) {
	Tcl_Sleep(5);
    }
}

/*
 * ForgetThread --
 *	Thread exit handler: the waker forgets the thread.
 */

void
ForgetThread(ClientData data)
{
    CThreadCalls *calls = static_cast<CThreadCalls *>(data);
    {
	std::lock_guard<std::mutex> hold(g_WakerMutex);
	std::vector<CThreadCalls *> &threads = *g_pThreads;
	for (size_t i = 0; i < threads.size(); i++) {
	    if (threads[i] == calls) {
		threads.erase(threads.begin() + (long) i);
		break;
	    }
	}
    }
    delete calls;
    t_Waits.m_pCalls = nullptr;
}

/*
 * Count --
 *	A call of the thread begins or ends. The thread alone writes its
 *	count and the waker only reads it, so a load and a store do, without
 *	the locked add that a read-modify-write would cost every call.
 */

inline void
Count(CThreadCalls *calls)
{
    calls->m_Calls.store(calls->m_Calls.load(std::memory_order_relaxed) + 1,
	    std::memory_order_relaxed);
}

/*
 * ThreadCalls --
 *	The thread's record for the waker, made and registered on its first
 *	call; the waker starts with the first record.
 */

OTHER_STEP CThreadCalls *
ThreadCalls()
{
    if (t_Waits.m_pCalls != nullptr) {
	return t_Waits.m_pCalls;
    }
    CThreadCalls *calls = new CThreadCalls;
    calls->m_Thread = GetCurrentThreadId();
    {
	std::lock_guard<std::mutex> hold(g_WakerMutex);
	if (g_pThreads == nullptr) {
	    g_pThreads = new std::vector<CThreadCalls *>;
	}
	g_pThreads->push_back(calls);
	if (!g_WakerStarted) {
	    g_WakerStarted = Tcl_CreateThread(&g_WakerThread, Waker, nullptr,
		    TCL_THREAD_STACK_DEFAULT, TCL_THREAD_NOFLAGS) == TCL_OK;
	    if (g_WakerStarted) {
		Tcl_CreateExitHandler(StopWaker, nullptr);
	    }
	}
    }
    Tcl_CreateThreadExitHandler(ForgetThread, calls);
    t_Waits.m_pCalls = calls;
    return calls;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * CallSettings --
 *
 * Results:
 *	The calling thread's settings of its calls.
 *
 *----------------------------------------------------------------------
 */

CCallSettings &
CallSettings()
{
    return t_Waits.m_Settings;
}

/*
 *----------------------------------------------------------------------
 *
 * CCallWait::CCallWait, ~CCallWait, TooDeep --
 *
 *	A call of the thread begins and ends; the outermost one shows the
 *	waker that the thread is in a call, and its end gives Tcl back the
 *	service mode it had if the call waited (ServiceDuringCall). The
 *	clock is read only under a retry policy, which measures from the
 *	call's start. TooDeep: nested in more calls than the settings allow.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH CCallWait::CCallWait()
    : m_pWaits(&t_Waits),
      m_Start(m_pWaits->m_Settings.m_RetryEvery != 0 ? NowMs() : 0)
{
    if (m_pWaits->m_Depth++ == 0) {
	CThreadCalls *calls = m_pWaits->m_pCalls != nullptr
		? m_pWaits->m_pCalls : ThreadCalls();
	Count(calls);
    }
}

HOT_PATH CCallWait::~CCallWait()
{
    if (--m_pWaits->m_Depth == 0) {
	if (m_pWaits->m_ModeSet) {
	    /* The call waited: Tcl's mode as it was (ServiceDuringCall). */
	    m_pWaits->m_ModeSet = false;
	    Tcl_SetServiceMode(m_pWaits->m_ServiceMode);
	}
	if (m_pWaits->m_pCalls != nullptr) {
	    Count(m_pWaits->m_pCalls);
	}
    }
}

HOT_PATH bool
CCallWait::TooDeep() const
{
    return m_pWaits->m_Depth > m_pWaits->m_Settings.m_Nesting;
}

/*
 *----------------------------------------------------------------------
 *
 * TooDeepError --
 *
 * Results:
 *	TCL_ERROR with "too many nested calls (infinite loop?)" and the
 *	errorCode ZEMBA NESTING LIMIT, LIMIT the settings' number.
 *
 *----------------------------------------------------------------------
 */

int
TooDeepError(
    Tcl_Interp *interp)		/* receives the message */
{
    char limit[24];
    snprintf(limit, sizeof(limit), "%d", t_Waits.m_Settings.m_Nesting);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(
	    "too many nested calls (infinite loop?)", -1));
    Tcl_SetErrorCode(interp, "ZEMBA", "NESTING", limit, (char *) nullptr);
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * CCallWait::Retry --
 *
 *	After the call was turned away: waits for the next attempt as the
 *	retry policy says, running Tcl's events meanwhile.
 *
 * Results:
 *	true when the call is to be made again; false without a policy, or
 *	when the next attempt would come after the policy's time.
 *
 * Side effects:
 *	Scripts may run: the caller holds what the call needs.
 *
 *----------------------------------------------------------------------
 */

bool
CCallWait::Retry()
{
    const CCallSettings &settings = t_Waits.m_Settings;
    if (settings.m_RetryEvery == 0) {
	return false;
    }
    if (m_Start == 0) {
	/* The policy came while the call was made: from now on. */
	m_Start = NowMs();
    }
    Tcl_WideInt next = NowMs() + (Tcl_WideInt) settings.m_RetryEvery;
    if (next - m_Start > (Tcl_WideInt) settings.m_RetryFor) {
	return false;
    }
    for (Tcl_WideInt now = NowMs(); now < next; now = NowMs()) {
	if (!Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
	    Tcl_Sleep((int) (next - now < 10 ? next - now : 10));
	}
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * StartCallWaits, EndCallWaits --
 *
 *	The thread's message filter goes in once its automation layer is
 *	initialised, and the one before it back before the layer goes.
 *
 *----------------------------------------------------------------------
 */

void
StartCallWaits()
{
    if (t_Waits.m_Registered) {
	return;
    }
    t_Waits.m_Registered = CoRegisterMessageFilter(&t_Filter,
	    &t_Waits.m_pPrevious) == S_OK;
}

void
EndCallWaits()
{
    if (!t_Waits.m_Registered) {
	return;
    }
    IMessageFilter *previous = t_Waits.m_pPrevious;
    t_Waits.m_pPrevious = nullptr;
    t_Waits.m_Registered = false;
    CoRegisterMessageFilter(previous, nullptr);
    if (previous != nullptr) {
	previous->Release();
    }
}
