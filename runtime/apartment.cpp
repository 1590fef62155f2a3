/*
 * apartment.cpp --
 *
 *	Single-threaded apartments (see apartment.h): the calls carried to an
 *	apartment's thread and the waiting for their answers, the stubs of an
 *	apartment's objects, the proxies living in it, and its end.
 */

#include "apartment.h"

#include <new>

namespace zrt {
namespace internal {

namespace {

/* The apartments by thread, for ApartmentOf; never freed. */
struct ApartmentTable {
    std::mutex mutex;				/* guards byThread */
    std::map<std::thread::id, std::weak_ptr<CApartment>> byThread;
};

ApartmentTable &
TheApartments()
{
    static ApartmentTable *table = new ApartmentTable;
    return *table;
}

/*
 * Finish --
 *	Gives a carried call its answer and wakes its caller; a call that
 *	nobody waits for (no caller) is freed.
 */

void
Finish(CCarriedCall *call, HRESULT hr)
{
    ApartmentRef caller = call->caller;
    if (caller == nullptr) {
	delete call;
	return;
    }
    {
	std::lock_guard<std::mutex> lock(caller->m_Mutex);
	call->hr = hr;
	call->done = true;
    }
    caller->m_Signal.notify_all();
}

/*
 * Run --
 *	Runs a carried call on the calling (owner's) thread and finishes it.
 *	Nothing thrown crosses the call.
 */

void
Run(CCarriedCall *call)
{
    HRESULT hr;
    try {
	hr = call->work();
    } catch (const std::bad_alloc &) {
	hr = E_OUTOFMEMORY;
    } catch (...) {
	hr = E_UNEXPECTED;
    }
    Finish(call, hr);
}

}  // namespace

/*
 * OpenApartment, CloseApartment, ApartmentOf --
 *	A new apartment for the calling thread; forgetting it; the apartment
 *	a thread has now.
 */

ApartmentRef
OpenApartment()
{
    ApartmentRef apartment =
	    std::make_shared<CApartment>(std::this_thread::get_id());
    ApartmentTable &t = TheApartments();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.byThread[apartment->Thread()] = apartment;
    return apartment;
}

void
CloseApartment(const ApartmentRef &apartment)
{
    ApartmentTable &t = TheApartments();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.byThread.find(apartment->Thread());
    if (it != t.byThread.end() && it->second.lock() == apartment) {
	t.byThread.erase(it);
    }
}

ApartmentRef
ApartmentOf(std::thread::id thread)
{
    ApartmentTable &t = TheApartments();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.byThread.find(thread);
    return it == t.byThread.end() ? nullptr : it->second.lock();
}

CApartment::CApartment(std::thread::id thread)
    : m_Thread(thread), m_pTclThread(CurrentTclThread())
{
}

bool
CApartment::IsCurrent() const
{
    return std::this_thread::get_id() == m_Thread;
}

bool
CApartment::Ended()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Ended;
}

/*
 * CApartment::Queue --
 *	Queues a call for the apartment's thread and wakes it: its condition
 *	(a wait for a carried call of its own), and its Tcl event loop unless
 *	an event is on its way already. false when the apartment has ended.
 */

bool
CApartment::Queue(CCarriedCall *call)
{
    bool wake = false;
    {
	std::lock_guard<std::mutex> lock(m_Mutex);
	if (m_Ended) {
	    return false;
	}
	m_Incoming.push_back(call);
	if (!m_EventQueued) {
	    m_EventQueued = true;
	    wake = true;
	}
    }
    m_Signal.notify_all();
    if (wake) {
	WakeEventLoop(m_pTclThread);
    }
    return true;
}

/*
 * CApartment::Serve --
 *	On the apartment's thread: runs the calls queued here, those queued
 *	while they run included.
 */

size_t
CApartment::Serve()
{
    for (size_t ran = 0;; ran++) {
	CCarriedCall *call;
	{
	    std::lock_guard<std::mutex> lock(m_Mutex);
	    m_EventQueued = false;
	    if (m_Incoming.empty()) {
		return ran;
	    }
	    call = m_Incoming.front();
	    m_Incoming.pop_front();
	}
	Run(call);
    }
}

/*
 * CApartment::WaitFor --
 *	On the apartment's thread: waits until call is done, running the
 *	calls carried here meanwhile (a call of the owner's back into this
 *	apartment among them).
 */

void
CApartment::WaitFor(CCarriedCall *call)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!call->done) {
	if (!m_Incoming.empty()) {
	    CCarriedCall *incoming = m_Incoming.front();
	    m_Incoming.pop_front();
	    lock.unlock();
	    Run(incoming);
	    lock.lock();
	    continue;
	}
	m_Signal.wait(lock);
    }
}

/*
 * CApartment::End --
 *	On the apartment's thread: no call is queued here any more; those
 *	queued fail with RPC_E_DISCONNECTED, but for the posted ones (stubs
 *	let go), which run now when release is set. With release, the proxies
 *	living here let go of their stubs (without waiting for the owners),
 *	and the stubs of this apartment's objects give their references
 *	back.
 */

void
CApartment::End(bool release)
{
    std::deque<CCarriedCall *> failed;
    std::vector<StubRef> stubs;
    std::vector<IUnknown *> proxies;
    {
	std::lock_guard<std::mutex> lock(m_Mutex);
	m_Ended = true;
	failed.swap(m_Incoming);
	for (auto &entry : m_Stubs) {
	    StubRef stub = entry.second.lock();
	    if (stub != nullptr) {
		stubs.push_back(stub);
	    }
	}
	m_Stubs.clear();
	for (auto &entry : m_Proxies) {
	    /* Held: what the steps below release may release them. */
	    entry.second->AddRef();
	    proxies.push_back(entry.second);
	}
    }
    for (CCarriedCall *call : failed) {
	if (call->caller == nullptr && release) {
	    Run(call);			/* posted: a stub let go */
	} else {
	    Finish(call, RPC_E_DISCONNECTED);
	}
    }
    if (release) {
	for (IUnknown *proxy : proxies) {
	    DisconnectProxy(proxy);
	}
	for (const StubRef &stub : stubs) {
	    stub->Disconnect();
	}
    }
    for (IUnknown *proxy : proxies) {
	proxy->Release();
    }
}

/*
 * CApartment::StubFor, StubGone --
 *	The stub of one of the apartment's objects, shared by every proxy and
 *	packet that stands for the object; forgetting a stub that goes.
 */

StubRef
CApartment::StubFor(IUnknown *identity)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Stubs.find(identity);
    if (it != m_Stubs.end()) {
	StubRef stub = it->second.lock();
	if (stub != nullptr) {
	    return stub;
	}
    }
    StubRef stub = MakeStub(shared_from_this(), identity);
    m_Stubs[identity] = stub;
    return stub;
}

void
CApartment::StubGone(IUnknown *identity)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Stubs.find(identity);
    if (it != m_Stubs.end() && it->second.expired()) {
	m_Stubs.erase(it);
    }
}

/*
 * CApartment::FindProxy, AddProxy, ProxyGone --
 *	The proxy living here for a stub of another apartment's (with a new
 *	reference), so that one object has one proxy in each apartment;
 *	entering one; forgetting one that goes.
 */

IUnknown *
CApartment::FindProxy(const CStub *stub)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Proxies.find(stub);
    if (it == m_Proxies.end()) {
	return nullptr;
    }
    it->second->AddRef();
    return it->second;
}

void
CApartment::AddProxy(const CStub *stub, IUnknown *proxy)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Proxies[stub] = proxy;
}

void
CApartment::ProxyGone(const CStub *stub, IUnknown *proxy)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Proxies.find(stub);
    if (it != m_Proxies.end() && it->second == proxy) {
	m_Proxies.erase(it);
    }
}

/*
 * Carry --
 *	Runs work on the apartment's thread (see apartment.h).
 */

HRESULT
Carry(const ApartmentRef &apartment, const std::function<HRESULT()> &work)
{
    if (apartment->IsCurrent()) {
	return apartment->Ended() ? RPC_E_DISCONNECTED : work();
    }
    ApartmentRef self = CurrentApartment();
    if (self == nullptr) {
	return CO_E_NOTINITIALIZED;
    }
    CCarriedCall call;
    call.work = work;
    call.caller = self;
    if (!apartment->Queue(&call)) {
	return RPC_E_DISCONNECTED;
    }
    self->WaitFor(&call);
    return call.hr;
}

/*
 * Post --
 *	Queues work for the apartment's thread without waiting for it;
 *	false when the apartment has ended (work does not run).
 */

bool
Post(const ApartmentRef &apartment, const std::function<HRESULT()> &work)
{
    CCarriedCall *call = new CCarriedCall;
    call->work = work;
    if (!apartment->Queue(call)) {
	delete call;
	return false;
    }
    return true;
}

/*
 * ServeCurrentApartment --
 *	Runs the calls carried to the calling thread's apartment, if it has
 *	one: what the event that WakeEventLoop queues does.
 */

size_t
ServeCurrentApartment()
{
    ApartmentRef apartment = CurrentApartment();
    return apartment == nullptr ? 0 : apartment->Serve();
}

}  // namespace internal

/*
 * ServeCalls --
 *	See zrt.h.
 */

size_t
ServeCalls()
{
    return internal::ServeCurrentApartment();
}

namespace internal {

}  // namespace internal
}  // namespace zrt
