/*
 * init.cpp --
 *
 *	CoInitializeEx, CoUninitialize, OleInitialize and OleUninitialize: a
 *	threading model and a depth per thread (S_OK for the first call on a
 *	thread, S_FALSE for every further one of the same model, each balanced
 *	by one uninitialisation; RPC_E_CHANGED_MODE, which counts nothing, for
 *	a call of the other model), and a process-wide depth. A thread
 *	initialised single-threaded gets an apartment of its own
 *	(apartment.cpp), which ends with the thread's last uninitialisation or
 *	with the thread. When the process-wide depth falls back to zero the
 *	runtime enters its uninitialised state, in which every call into one
 *	of its objects counts as a late call, until the next initialisation.
 *	OleInitialize is CoInitializeEx for the single-threaded model.
 */

#include "apartment.h"

namespace {

using zrt::internal::ApartmentRef;

/*
 * CThreadState --
 *	The calling thread's initialisation. Its destructor runs when the
 *	thread ends: an apartment still open then ends without giving back
 *	what its objects' users held, as the platform leaves an apartment
 *	whose thread ended without uninitialising.
 */

struct CThreadState {
    long depth = 0;			/* unbalanced initialisations */
    bool multithreaded = false;		/* the model, while depth > 0 */
    ApartmentRef apartment;		/* single-threaded: its apartment */

    ~CThreadState() {
	if (apartment != nullptr) {
	    apartment->End(false);
	    zrt::internal::CloseApartment(apartment);
	}
    }
};

thread_local CThreadState t_State;

/*
 * Initialise --
 *	One initialisation of the calling thread for the model asked.
 */

HRESULT
Initialise(bool multithreaded)
{
    using namespace zrt::internal;
    CThreadState &t = t_State;
    DWORD coInit = multithreaded ? COINIT_MULTITHREADED
	    : COINIT_APARTMENTTHREADED;
    SpyPreInitialize(coInit, (DWORD) t.depth);
    if (t.depth > 0 && t.multithreaded != multithreaded) {
	return SpyPostInitialize(RPC_E_CHANGED_MODE, coInit,
		(DWORD) t.depth);
    }
    if (t.depth == 0) {
	t.multithreaded = multithreaded;
	if (!multithreaded) {
	    t.apartment = OpenApartment();
	}
    }
    NoteExitReport();
    Accounts &a = TheAccounts();
    t.depth++;
    a.initDepth++;
    a.uninitialised = false;
    return SpyPostInitialize(t.depth == 1 ? S_OK : S_FALSE, coInit,
	    (DWORD) t.depth);
}

/*
 * Uninitialise --
 *	Balances one initialisation of the calling thread; nothing on a
 *	thread that is not initialised. The thread's last one revokes the
 *	class objects it registered and ends its apartment; the process's
 *	last one starts the uninitialised state. The thread's spies are told
 *	before and after (initspy.cpp), as they are of an initialisation.
 */

void
Uninitialise()
{
    using namespace zrt::internal;
    CThreadState &t = t_State;
    if (t.depth == 0) {
	return;
    }
    SpyPreUninitialize((DWORD) t.depth);
    if (t.depth == 1) {
	RevokeThreadClassObjects();	/* while calls are still in time */
	EndThreadMessageFilter();
    }
    if (t.depth == 1 && t.apartment != nullptr) {
	/* The apartment's end may release objects: still initialised. */
	ApartmentRef apartment = t.apartment;
	apartment->End(true);
	CloseApartment(apartment);
	t.apartment.reset();
    }
    t.depth--;
    Accounts &a = TheAccounts();
    if (--a.initDepth == 0) {
	a.uninitialised = true;
    }
    SpyPostUninitialize((DWORD) t.depth);
}

}  // namespace

namespace zrt {
namespace internal {

/*
 * ThreadInitialised --
 *	Whether the calling thread is initialised, for either model.
 */

bool
ThreadInitialised()
{
    return t_State.depth > 0;
}

/*
 * CurrentApartment --
 *	The calling thread's single-threaded apartment, or null.
 */

ApartmentRef
CurrentApartment()
{
    return t_State.apartment;
}

}  // namespace internal
}  // namespace zrt

/*
 * CoInitializeEx --
 *	Initialises the calling thread for the model that dwCoInit names
 *	(COINIT_APARTMENTTHREADED, else the multi-threaded one). The reserved
 *	argument must be null.
 */

extern "C" HRESULT
CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
    if (pvReserved != nullptr) {
	return E_INVALIDARG;
    }
    return Initialise((dwCoInit & COINIT_APARTMENTTHREADED) == 0);
}

extern "C" void
CoUninitialize(void)
{
    Uninitialise();
}

/*
 * OleInitialize --
 *	Initialises the calling thread single-threaded. The reserved argument
 *	must be null. S_OK the first time on a thread, S_FALSE when the thread
 *	was initialised so already; either way one more OleUninitialize is
 *	owed. RPC_E_CHANGED_MODE for a thread initialised multi-threaded.
 */

extern "C" HRESULT
OleInitialize(LPVOID pvReserved)
{
    if (pvReserved != nullptr) {
	return E_INVALIDARG;
    }
    return Initialise(false);
}

/*
 * OleUninitialize --
 *	Balances one OleInitialize of the calling thread.
 */

extern "C" void
OleUninitialize(void)
{
    Uninitialise();
}
