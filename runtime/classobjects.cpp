/*
 * classobjects.cpp --
 *
 *	The class objects a process registers while it runs
 *	(CoRegisterClassObject), which creation looks up before the classes
 *	of the registry, as the platform looks up an apartment's registered
 *	class objects first.
 *
 *	A registration holds a reference on its object until it is revoked,
 *	or until the thread that made it uninitialises for the last time
 *	(OleUninitialize), as the platform revokes an apartment's class
 *	objects when it closes.
 *
 *	The flags of a registration (single or multiple use, suspended) say
 *	how other processes may connect to it. In this runtime a local
 *	server's clients are in the process itself, where every registration
 *	answers while it is registered, as the platform answers the requests
 *	of the registering process itself. A context is honoured: a class
 *	object registered for CLSCTX_LOCAL_SERVER answers requests that allow
 *	a local server, one for CLSCTX_INPROC_SERVER requests that allow an
 *	in-process server. (Wine answers an in-process request from a local
 *	server's registration too; the documented platform does not.)
 *
 *	CoAddRefServerProcess and CoReleaseServerProcess count what a server
 *	process hands out; when the count falls to zero every registration is
 *	suspended, as on the platform, so that no new connection reaches a
 *	server that is about to end.
 */

#include "apartment.h"

#include <mutex>
#include <thread>
#include <vector>

namespace zrt {
namespace internal {

namespace {

struct CRegistration {
    DWORD cookie;			/* what CoRegisterClassObject gave */
    CLSID clsid;
    IUnknown *object;			/* referenced */
    DWORD context;			/* CLSCTX_ bits it answers */
    DWORD flags;			/* REGCLS_ flags */
    std::thread::id thread;		/* the thread that registered it */
};

struct CClassObjects {
    std::mutex mutex;			/* guards the rest */
    std::vector<CRegistration> registrations;
    DWORD lastCookie = 0;
    ULONG serverProcessCount = 0;
};

CClassObjects &
TheClassObjects()
{
    static CClassObjects *objects = new CClassObjects;
    return *objects;
}

/*
 * FindClassObject --
 *	The object of a registration of rclsid that answers a request in the
 *	context, with a reference for the caller, or null; a registration of
 *	another thread's answers only that thread (in *thread), and no
 *	object: the object is that thread's apartment's.
 */

IUnknown *
FindClassObject(REFCLSID rclsid, DWORD context,
	std::thread::id *thread = nullptr)
{
    CClassObjects &c = TheClassObjects();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (const CRegistration &reg : c.registrations) {
	if (reg.clsid == rclsid && (reg.context & context) != 0) {
	    if (thread != nullptr) {
		*thread = reg.thread;
		if (reg.thread != std::this_thread::get_id()) {
		    return nullptr;
		}
	    }
	    reg.object->AddRef();
	    return reg.object;
	}
    }
    return nullptr;
}

/*
 * CreateThere --
 *	An object of the class object of another thread's registration, made
 *	in that thread's apartment (which must exist) and reached here
 *	through a proxy, as the platform serves a class object that a
 *	single-threaded apartment registered.
 */

HRESULT
CreateThere(std::thread::id owner, REFCLSID rclsid, IUnknown *pUnkOuter,
	DWORD context, REFIID riid, LPVOID *ppv)
{
    ApartmentRef server = ApartmentOf(owner);
    if (server == nullptr || CurrentApartment() == nullptr) {
	return CO_E_SERVER_EXEC_FAILURE;
    }
    return CreateCarried(server, [&](void **made) -> HRESULT {
	HRESULT r;
	if (!CreateFromClassObject(rclsid, pUnkOuter, context, IID_IUnknown,
		made, &r)) {
	    return REGDB_E_CLASSNOTREG;
	}
	return r;
    }, riid, ppv);
}

}  // namespace

/*
 * CreateFromClassObject --
 *	An object made by the class object registered for rclsid in the
 *	context, through its IClassFactory (in the registering thread's
 *	apartment, see CreateThere). Returns false, touching nothing, when no
 *	registration answers; else true with *hr the answer.
 */

bool
CreateFromClassObject(REFCLSID rclsid, IUnknown *pUnkOuter, DWORD context,
	REFIID riid, LPVOID *ppv, HRESULT *hr)
{
    std::thread::id owner;
    IUnknown *object = FindClassObject(rclsid, context, &owner);
    if (object == nullptr) {
	if (owner == std::thread::id()) {
	    return false;
	}
	*hr = CreateThere(owner, rclsid, pUnkOuter, context, riid, ppv);
	return true;
    }
    IClassFactory *factory = nullptr;
    *hr = object->QueryInterface(IID_IClassFactory, (void **) &factory);
    object->Release();
    if (SUCCEEDED(*hr)) {
	*hr = factory->CreateInstance(pUnkOuter, riid, ppv);
	factory->Release();
    }
    return true;
}

/*
 * RevokeThreadClassObjects --
 *	Revokes every registration the calling thread made, releasing their
 *	objects: the thread is uninitialising for the last time.
 */

void
RevokeThreadClassObjects()
{
    std::vector<IUnknown *> released;
    {
	CClassObjects &c = TheClassObjects();
	std::lock_guard<std::mutex> lock(c.mutex);
	std::thread::id self = std::this_thread::get_id();
	for (auto it = c.registrations.begin(); it != c.registrations.end();) {
	    if (it->thread == self) {
		released.push_back(it->object);
		it = c.registrations.erase(it);
	    } else {
		++it;
	    }
	}
    }
    for (IUnknown *object : released) {
	object->Release();
    }
}

}  // namespace internal
}  // namespace zrt

using namespace zrt::internal;

/*
 * CoRegisterClassObject --
 *	Registers pUnk as the class object of rclsid in the contexts given,
 *	holding a reference on it, and answers the cookie that revokes it.
 *	E_INVALIDARG without an object or a place for the cookie;
 *	CO_E_OBJISREG when a class object of rclsid is registered in one of
 *	the contexts already; CO_E_NOTINITIALIZED on a thread that is not
 *	initialised.
 */

extern "C" HRESULT
CoRegisterClassObject(REFCLSID rclsid, IUnknown *pUnk, DWORD dwClsContext,
	DWORD flags, DWORD *lpdwRegister)
{
    if (pUnk == nullptr || lpdwRegister == nullptr) {
	return E_INVALIDARG;
    }
    *lpdwRegister = 0;
    if (!ThreadInitialised()) {
	return CO_E_NOTINITIALIZED;
    }
    CClassObjects &c = TheClassObjects();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (const CRegistration &reg : c.registrations) {
	if (reg.clsid == rclsid && (reg.context & dwClsContext) != 0) {
	    return CO_E_OBJISREG;
	}
    }
    pUnk->AddRef();
    CRegistration reg{++c.lastCookie, rclsid, pUnk, dwClsContext, flags,
	    std::this_thread::get_id()};
    c.registrations.push_back(reg);
    *lpdwRegister = reg.cookie;
    return S_OK;
}

/*
 * CoRevokeClassObject --
 *	Ends a registration and releases its object. E_INVALIDARG for a
 *	cookie that names none.
 */

extern "C" HRESULT
CoRevokeClassObject(DWORD dwRegister)
{
    if (!ThreadInitialised()) {
	return CO_E_NOTINITIALIZED;
    }
    IUnknown *object = nullptr;
    {
	CClassObjects &c = TheClassObjects();
	std::lock_guard<std::mutex> lock(c.mutex);
	for (auto it = c.registrations.begin(); it != c.registrations.end();
		++it) {
	    if (it->cookie == dwRegister) {
		object = it->object;
		c.registrations.erase(it);
		break;
	    }
	}
    }
    if (object == nullptr) {
	return E_INVALIDARG;
    }
    object->Release();
    return S_OK;
}

/*
 * CoResumeClassObjects, CoSuspendClassObjects --
 *	Let other processes connect to every registration, or stop them
 *	(see the file's header: the process's own requests are answered
 *	either way).
 */

static void
SetSuspended(bool suspended)
{
    CClassObjects &c = TheClassObjects();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (CRegistration &reg : c.registrations) {
	reg.flags = suspended ? (reg.flags | REGCLS_SUSPENDED)
		: (reg.flags & ~(DWORD) REGCLS_SUSPENDED);
    }
}

extern "C" HRESULT
CoResumeClassObjects(void)
{
    SetSuspended(false);
    return S_OK;
}

extern "C" HRESULT
CoSuspendClassObjects(void)
{
    SetSuspended(true);
    return S_OK;
}

/*
 * CoGetClassObject --
 *	The class object registered for rclsid in a context of the request,
 *	asked for riid. REGDB_E_CLASSNOTREG when none is registered (the
 *	classes the runtime's registry serves have no class object of their
 *	own); E_INVALIDARG without ppv; CO_E_NOTINITIALIZED on a thread that
 *	is not initialised.
 */

extern "C" HRESULT
CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext,
	COSERVERINFO *pServerInfo, REFIID riid, LPVOID *ppv)
{
    (void) pServerInfo;
    if (ppv == nullptr) {
	return E_INVALIDARG;
    }
    *ppv = nullptr;
    if (!ThreadInitialised()) {
	return CO_E_NOTINITIALIZED;
    }
    IUnknown *object = FindClassObject(rclsid, dwClsContext);
    if (object == nullptr) {
	return REGDB_E_CLASSNOTREG;
    }
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

/*
 * CoAddRefServerProcess, CoReleaseServerProcess --
 *	The server process's count of what it handed out: one more, one
 *	less; at zero every registration is suspended. Each answers the new
 *	count.
 */

extern "C" ULONG
CoAddRefServerProcess(void)
{
    CClassObjects &c = TheClassObjects();
    std::lock_guard<std::mutex> lock(c.mutex);
    return ++c.serverProcessCount;
}

extern "C" ULONG
CoReleaseServerProcess(void)
{
    ULONG count;
    {
	CClassObjects &c = TheClassObjects();
	std::lock_guard<std::mutex> lock(c.mutex);
	if (c.serverProcessCount > 0) {
	    c.serverProcessCount--;
	}
	count = c.serverProcessCount;
    }
    if (count == 0) {
	SetSuspended(true);
    }
    return count;
}
