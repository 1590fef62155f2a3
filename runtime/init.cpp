/*
 * init.cpp --
 *
 *	OleInitialize and OleUninitialize: a depth per thread (S_OK for the
 *	first call on a thread, S_FALSE for every further one, each balanced by
 *	one OleUninitialize) and a process-wide depth. When the process-wide
 *	depth falls back to zero the runtime enters its uninitialised state, in
 *	which every call into one of its objects counts as a late call, until
 *	the next OleInitialize.
 */

#include "internal.h"

namespace {

thread_local long t_InitDepth = 0;	/* this thread's unbalanced calls */

}  // namespace

namespace zrt {
namespace internal {

/*
 * ThreadInitialised --
 *	Whether the calling thread is initialised.
 */

bool
ThreadInitialised()
{
    return t_InitDepth > 0;
}

}  // namespace internal
}  // namespace zrt

using namespace zrt::internal;

/*
 * OleInitialize --
 *	Initialises the calling thread. The reserved argument must be null.
 *	Returns S_OK the first time on a thread, S_FALSE when the thread was
 *	initialised already; either way one more OleUninitialize is owed.
 */

extern "C" HRESULT
OleInitialize(LPVOID pvReserved)
{
    if (pvReserved != nullptr) {
	return E_INVALIDARG;
    }
    Accounts &a = TheAccounts();
    t_InitDepth++;
    a.initDepth++;
    a.uninitialised = false;
    return t_InitDepth == 1 ? S_OK : S_FALSE;
}

/*
 * OleUninitialize --
 *	Balances one OleInitialize of the calling thread; does nothing on a
 *	thread that is not initialised. The last one in the process starts the
 *	uninitialised state.
 */

extern "C" void
OleUninitialize(void)
{
    if (t_InitDepth == 0) {
	return;
    }
    if (--t_InitDepth == 0) {
	EndThreadMessageFilter();
    }
    Accounts &a = TheAccounts();
    if (--a.initDepth == 0) {
	a.uninitialised = true;
    }
}
