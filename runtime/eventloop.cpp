/*
 * eventloop.cpp --
 *
 *	The message loop of a thread, as this runtime reaches it: the event
 *	loop of the Tcl that runs the process. A call carried to an apartment
 *	(apartment.cpp) wakes the apartment's thread with an event queued in
 *	its Tcl event queue (Tcl_ThreadQueueEvent, then Tcl_ThreadAlert),
 *	whose procedure runs the calls queued for the apartment when the
 *	thread serves its events (vwait, update, thread::wait, a synchronous
 *	thread::send, or Tk's event loop), as the platform runs calls to a
 *	single-threaded apartment from the thread's message loop.
 *
 *	The runtime links no Tcl of its own: it finds these functions of the
 *	Tcl already loaded in the process (8.6 or 9, whose signatures for them
 *	agree) when first needed. In a process without Tcl, or whose Tcl is not
 *	visible to the process's global symbol lookup, a carried call runs
 *	only when the owner's thread waits for a carried call of its own.
 */

#include "apartment.h"

#include <dlfcn.h>

namespace zrt {
namespace internal {

namespace {

/* The part of Tcl's interface that the runtime uses, as tcl.h declares
 * it (the same in Tcl 8.6 and 9). */
struct CTclEvent;
typedef int (CTclEventProc)(CTclEvent *evPtr, int flags);
struct CTclEvent {
    CTclEventProc *proc;		/* Tcl_Event's proc */
    CTclEvent *nextPtr;			/* Tcl_Event's nextPtr */
};
typedef void *(CTclGetCurrentThread)(void);
typedef void (CTclThreadQueueEvent)(void *thread, CTclEvent *ev,
	int position);
typedef void (CTclThreadAlert)(void *thread);
typedef void *(CTclAlloc)(size_t size);

const int TCL_QUEUE_TAIL_POSITION = 0;	/* TCL_QUEUE_TAIL */

struct CTclFunctions {
    CTclGetCurrentThread *getCurrentThread = nullptr;
    CTclThreadQueueEvent *threadQueueEvent = nullptr;
    CTclThreadAlert *threadAlert = nullptr;
    CTclAlloc *alloc = nullptr;
    bool found = false;			/* all four */
};

/*
 * Tcl --
 *	The functions, looked up once; found says whether all were there.
 */

const CTclFunctions &
Tcl()
{
    static const CTclFunctions functions = [] {
	CTclFunctions f;
	f.getCurrentThread = (CTclGetCurrentThread *)
		dlsym(RTLD_DEFAULT, "Tcl_GetCurrentThread");
	f.threadQueueEvent = (CTclThreadQueueEvent *)
		dlsym(RTLD_DEFAULT, "Tcl_ThreadQueueEvent");
	f.threadAlert = (CTclThreadAlert *)
		dlsym(RTLD_DEFAULT, "Tcl_ThreadAlert");
	f.alloc = (CTclAlloc *) dlsym(RTLD_DEFAULT, "Tcl_Alloc");
	f.found = f.getCurrentThread != nullptr &&
		f.threadQueueEvent != nullptr && f.threadAlert != nullptr &&
		f.alloc != nullptr;
	return f;
    }();
    return functions;
}

/*
 * ServeEvent --
 *	The event's procedure, on the apartment's thread: runs the calls
 *	carried to it. Tcl frees the event.
 */

int
ServeEvent(CTclEvent *, int)
{
    ServeCurrentApartment();
    return 1;
}

}  // namespace

/*
 * CurrentTclThread --
 *	The calling thread's Tcl_ThreadId, or null without Tcl.
 */

void *
CurrentTclThread()
{
    const CTclFunctions &f = Tcl();
    return f.found ? f.getCurrentThread() : nullptr;
}

/*
 * WakeEventLoop --
 *	Queues the event that serves an apartment at the tail of its thread's
 *	Tcl event queue and alerts the thread's notifier. A thread without a
 *	Tcl notifier gets nothing (Tcl frees the event).
 */

void
WakeEventLoop(void *tclThread)
{
    const CTclFunctions &f = Tcl();
    if (!f.found || tclThread == nullptr) {
	return;
    }
    CTclEvent *ev = static_cast<CTclEvent *>(f.alloc(sizeof(CTclEvent)));
    ev->proc = ServeEvent;
    ev->nextPtr = nullptr;
    f.threadQueueEvent(tclThread, ev, TCL_QUEUE_TAIL_POSITION);
    f.threadAlert(tclThread);
}

}  // namespace internal
}  // namespace zrt
