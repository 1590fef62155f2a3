/*
 * apartment.h --
 *
 *	The runtime's apartments (apartment.cpp) and the handing of interface
 *	pointers between them (marshal.cpp, proxy.cpp); shared by the runtime's
 *	own files only.
 *
 *	A thread that CoInitializeEx (or OleInitialize) makes single-threaded
 *	gets an apartment of its own; its objects are called on that thread
 *	only. A call that another apartment makes through a proxy is carried
 *	to the owner: queued in the owner's apartment, which is woken through
 *	the event loop of the Tcl that runs the process (Tcl_ThreadQueueEvent
 *	with Tcl_ThreadAlert), and run there when the owner's event loop
 *	serves events, or while the owner itself waits for a carried call of
 *	its own. The caller waits for the answer meanwhile, serving the calls
 *	carried to its own apartment, as the platform's proxies for a
 *	single-threaded apartment do. When the owner's apartment ends (its
 *	last CoUninitialize, or its thread's end) every call queued or made
 *	later fails with RPC_E_DISCONNECTED, and the references that proxies
 *	elsewhere held on its objects are given back on the owner's thread
 *	before CoUninitialize returns.
 */

#ifndef ZEMBA_RUNTIME_APARTMENT_H
#define ZEMBA_RUNTIME_APARTMENT_H

#include "internal.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace zrt {
namespace internal {

class CApartment;
class CStub;
typedef std::shared_ptr<CApartment> ApartmentRef;
typedef std::shared_ptr<CStub> StubRef;

/*
 * CCarriedCall --
 *	One call carried to another apartment: what to run there, its answer,
 *	and whether it is done. done and hr are guarded by the caller's
 *	apartment's mutex, whose condition the owner signals.
 */

struct CCarriedCall {
    std::function<HRESULT()> work;	/* runs on the owner's thread */
    HRESULT hr = S_OK;			/* its answer */
    bool done = false;			/* the answer is there */
    ApartmentRef caller;		/* who waits for it */
};

/*
 * CApartment --
 *	One single-threaded apartment: its thread, the calls carried to it,
 *	the stubs of its objects that other apartments' proxies use, and the
 *	proxies that live in it.
 */

class CApartment : public std::enable_shared_from_this<CApartment> {
public:
    explicit CApartment(std::thread::id thread);
    CApartment(const CApartment &) = delete;
    CApartment &operator=(const CApartment &) = delete;

    std::thread::id Thread() const { return m_Thread; }
    bool IsCurrent() const;		/* the calling thread's own */
    bool Ended();

    /* Queues a call and wakes the thread; false when the apartment has
     * ended. */
    bool Queue(CCarriedCall *call);

    /* Runs the calls queued so far (on the apartment's own thread);
     * answers how many ran. */
    size_t Serve();

    /* Waits on the calling (own) thread until call is done, serving the
     * calls carried here meanwhile. */
    void WaitFor(CCarriedCall *call);

    /* Ends the apartment on its own thread: fails the queued calls and
     * those queued later; with release, disconnects the stubs, whose
     * references are given back here (not at the thread's end, when the
     * thread may run no more of its objects' code). */
    void End(bool release);

    /* The stub of an object of this apartment (identity: its IUnknown),
     * made when it has none, and the stubs to disconnect at the end. */
    StubRef StubFor(IUnknown *identity);
    void StubGone(IUnknown *identity);

    /* Proxies living in this apartment by the stub they stand for. */
    IUnknown *FindProxy(const CStub *stub);	/* with a reference */
    void AddProxy(const CStub *stub, IUnknown *proxy);
    void ProxyGone(const CStub *stub, IUnknown *proxy);

    std::mutex m_Mutex;			/* guards what follows */
    std::condition_variable m_Signal;	/* a call queued here or done */

private:
    void Wake();

    std::thread::id m_Thread;		/* the apartment's thread */
    void *m_pTclThread;			/* its Tcl_ThreadId */
    bool m_Ended = false;		/* End ran */
    bool m_EventQueued = false;		/* a Tcl event is on its way */
    std::deque<CCarriedCall *> m_Incoming;	/* carried here, oldest
						 * first */
    std::map<IUnknown *, std::weak_ptr<CStub>> m_Stubs;
					/* by object identity */
    std::map<const CStub *, IUnknown *> m_Proxies;
					/* no references held */
};

/*
 * CStub --
 *	An object of one apartment as other apartments' proxies reach it: the
 *	object's identity and the interfaces asked of it, each with one
 *	reference, held until the last proxy or marshalled packet that uses
 *	the stub goes (the references are then given back on the owner's
 *	thread) or until the owner's apartment ends.
 */

class CStub {
public:
    CStub(ApartmentRef owner, IUnknown *identity);
    ~CStub();				/* gives the references back */
    CStub(const CStub &) = delete;
    CStub &operator=(const CStub &) = delete;

    const ApartmentRef &Owner() const { return m_Owner; }

    /* On the owner's thread: the object's interface riid (no reference
     * added for the caller; the stub keeps one), or a failure. */
    HRESULT Face(REFIID riid, IUnknown **face);

    /* On the owner's thread: gives every reference back. */
    void Disconnect();

private:
    ApartmentRef m_Owner;		/* where the object lives */
    IUnknown *m_pIdentity;		/* referenced until disconnected */
    std::vector<std::pair<IID, IUnknown *>> m_Faces;
					/* interfaces asked of it, each
					 * referenced; owner's thread only */
    bool m_Disconnected = false;	/* owner's thread only */
};

/* The calling thread's single-threaded apartment, or null (init.cpp). */
ApartmentRef CurrentApartment();

/* A new apartment for the calling thread, known to ApartmentOf until
 * CloseApartment. */
ApartmentRef OpenApartment();
void CloseApartment(const ApartmentRef &apartment);

/* The apartment of a thread now, or null (the thread has none). */
ApartmentRef ApartmentOf(std::thread::id thread);

/*
 * Carry --
 *	Runs work on apartment's thread and answers what it answered: at once
 *	when that is the calling thread; else queued there while the calling
 *	thread waits (it must have an apartment of its own, or it answers
 *	CO_E_NOTINITIALIZED). RPC_E_DISCONNECTED when the apartment has ended
 *	or ends before the call runs.
 */

HRESULT Carry(const ApartmentRef &apartment,
	const std::function<HRESULT()> &work);

/* Queues work for the apartment's thread without waiting for it; false
 * when the apartment has ended and work will not run. */
bool Post(const ApartmentRef &apartment, const std::function<HRESULT()> &work);

/* Runs the calls carried to the calling thread's apartment, if any;
 * answers how many ran. */
size_t ServeCurrentApartment();

/* A stub of owner's for the object whose IUnknown is identity (marshal.cpp);
 * it takes a reference of its own. Its last holder's drop gives the
 * references back on the owner's thread: at once there, else posted there
 * without waiting, to run when the owner serves its calls or ends. */
StubRef MakeStub(const ApartmentRef &owner, IUnknown *identity);

/* Wakes the Tcl event loop of a thread (eventloop.cpp): queues an event
 * whose procedure serves that thread's apartment, then alerts it. */
void WakeEventLoop(void *tclThread);
void *CurrentTclThread();

/*
 * The packing of values that cross apartments (marshal.cpp). Pack, on the
 * sending thread, makes a deep copy of a value in which every interface
 * pointer stands for a stub of the sender's (or the stub that a proxy of
 * the sender's stands for); Unpack, on the receiving thread, turns each into
 * the receiver's pointer: the object itself when the receiver owns it, a
 * free-threaded object as it is, else the receiver's proxy. Drop frees a
 * packed value that is not unpacked.
 */

HRESULT PackInterface(IUnknown *p, IUnknown **packed);
HRESULT UnpackInterface(IUnknown *packed, REFIID riid, void **out);
void DropInterface(IUnknown *packed);

/* An object that make creates (asked for IUnknown) on the server
 * apartment's thread, packed there and reached here through riid: the
 * object itself when this is that thread, else a proxy. An apartment
 * that has ended answers CO_E_SERVER_EXEC_FAILURE, as a server that went
 * away does. */
HRESULT CreateCarried(const ApartmentRef &server,
	const std::function<HRESULT(void **made)> &make, REFIID riid,
	void **ppv);
HRESULT PackVariant(const VARIANT *src, VARIANT *dst);
HRESULT UnpackVariant(VARIANT *v);
void DropVariant(VARIANT *v);

/* Whether an object is used from any thread as it is (the runtime's type
 * libraries and type informations, and its streams). */
bool IsFreeThreaded(IUnknown *p);

/* proxy.cpp: the proxy living in the calling thread's apartment for a
 * stub of another's, with one reference. */
IUnknown *ProxyFor(const StubRef &stub);

/* Whether identity is a proxy's; *stub is the stub it stands for then (null
 * once it let go of it). */
bool ProxyStub(IUnknown *identity, StubRef *stub);

/* Makes a proxy let go of its stub: its calls fail with RPC_E_DISCONNECTED
 * from then on. */
void DisconnectProxy(IUnknown *proxy);

/*
 * CarryInvoke (carryinvoke.cpp) --
 *	IDispatch::Invoke through a proxy: call runs its function on the
 *	object's IDispatch in the object's apartment. The arguments are packed
 *	here and unpacked there, by-reference ones given storage there and
 *	their new values written back here (the old ones freed, as a callee
 *	frees an [in, out] value it replaces); the result comes back packed.
 */

typedef std::function<HRESULT(const std::function<HRESULT(IUnknown *)> &)>
	FaceCaller;

HRESULT CarryInvoke(const FaceCaller &call, DISPID memid, REFIID riid,
	LCID lcid, WORD wFlags, DISPPARAMS *params, VARIANT *result,
	EXCEPINFO *excep, UINT *argErr);

/* Whether iid is a dispatch interface of a registered type library, which
 * proxies carry as IDispatch (typelibreg.cpp). */
bool IsRegisteredDispatchInterface(REFIID iid);

}  // namespace internal
}  // namespace zrt

#endif /* ZEMBA_RUNTIME_APARTMENT_H */
