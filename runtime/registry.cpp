/*
 * registry.cpp --
 *
 *	The class registry: ProgID -> class id -> class, the ProgID results a
 *	test forces, CLSIDFromProgID and CoCreateInstance. ProgIDs match
 *	without regard to the case of ASCII letters, as registry keys do.
 *
 *	In this runtime a local server's objects live in the calling process;
 *	a class's contexts only decide which CoCreateInstance requests it
 *	answers. A class is served by the thread that registered it: its
 *	objects are made and called in that thread's apartment, and other
 *	threads reach them through proxies (apartment.h), as the platform
 *	serves a class object registered by a single-threaded apartment.
 *
 *	Beyond the classes registered here, CLSIDFromProgID reads the
 *	registry's HKEY_CLASSES_ROOT\PROGID\CLSID, and CoCreateInstance first
 *	asks the class objects that CoRegisterClassObject registered
 *	(classobjects.cpp); a class that the registry names with a
 *	LocalServer32 key but that no process serves answers
 *	CO_E_SERVER_EXEC_FAILURE, since the runtime starts no server
 *	processes.
 *
 *	Shared classes: the registry keeps no counted reference on the shared
 *	object of a class. It remembers the object's address and serial number
 *	and hands it out again only while that very object still lives, so the
 *	object goes when its users release it, and nothing the registry does
 *	at exit can be a late call. An object that is not a runtime object (a
 *	factory's own C++ object) cannot be watched that way; the registry
 *	holds a reference on it instead and gives it back when the class is
 *	unregistered or replaced.
 */

#include "apartment.h"

#include "GuidText.h"

#include <string.h>

#include <map>
#include <set>
#include <thread>

namespace zrt {
namespace internal {

namespace {

/* One registered class. */
struct ClassEntry {
    ClassDesc desc;			/* as registered, CLSID filled in */
    IUnknown *shared = nullptr;		/* the shared object, if any */
    unsigned long long serial = 0;	/* its serial; 0: a foreign object
					 * held with a reference */
    std::thread::id thread;		/* the thread that registered it,
					 * whose apartment serves it */
};

/* ASCII upper case: the key of a ProgID or a host. */
std::string
ProgIdKey(const std::string &progId)
{
    return AsciiUpper(progId);
}

/* Orders GUIDs for the map by their bytes. */
struct GuidLess {
    bool operator()(const GUID &a, const GUID &b) const {
	return memcmp(&a, &b, sizeof(GUID)) < 0;
    }
};

struct Registry {
    std::mutex mutex;				/* guards the rest */
    std::map<std::string, CLSID> progIds;	/* ProgID key -> class id */
    std::map<CLSID, ClassEntry, GuidLess> classes;
						/* class id -> class */
    std::map<std::string, HRESULT> forced;	/* ProgID key -> answer;
						 * "" is the null ProgID */
    std::set<std::string> hosts;		/* declared machines, keys */
};

Registry &
TheRegistry()
{
    static Registry *registry = new Registry;
    return *registry;
}

/*
 * DropEntry --
 *	Takes what an entry holds out of it: the foreign shared object whose
 *	reference the caller must release after unlocking, or null.
 */

IUnknown *
DropEntry(ClassEntry &entry)
{
    IUnknown *held = entry.serial == 0 ? entry.shared : nullptr;
    entry.shared = nullptr;
    entry.serial = 0;
    return held;
}

/*
 * RemoveClass --
 *	Removes the class of the ProgID key, if any; returns what the caller
 *	must release.
 */

IUnknown *
RemoveClass(Registry &r, const std::string &key)
{
    auto p = r.progIds.find(key);
    if (p == r.progIds.end()) {
	return nullptr;
    }
    IUnknown *held = nullptr;
    auto c = r.classes.find(p->second);
    if (c != r.classes.end()) {
	held = DropEntry(c->second);
	r.classes.erase(c);
    }
    r.progIds.erase(p);
    return held;
}

}  // namespace

/* ASCII upper case: a to z made capitals, every other byte kept. */
std::string
AsciiUpper(const std::string &text)
{
    std::string key = text;
    for (char &c : key) {
	if (c >= 'a' && c <= 'z') {
	    c = (char) (c - 'a' + 'A');
	}
    }
    return key;
}

}  // namespace internal

using namespace internal;

/*
 * RegisterClass --
 *	Registers the class under its ProgID, replacing any class registered
 *	before under that ProgID or class id. Returns the class id, made when
 *	the description has none.
 */

CLSID
RegisterClass(const ClassDesc &desc)
{
    ClassEntry entry;
    entry.desc = desc;
    entry.thread = std::this_thread::get_id();
    if (IsNullGuid(entry.desc.clsid)) {
	entry.desc.clsid = MakeGuid();
    }
    std::string key = ProgIdKey(desc.progId);
    IUnknown *held[2] = {nullptr, nullptr};
    {
	Registry &r = TheRegistry();
	std::lock_guard<std::mutex> lock(r.mutex);
	held[0] = RemoveClass(r, key);
	auto c = r.classes.find(entry.desc.clsid);
	if (c != r.classes.end()) {
	    held[1] = DropEntry(c->second);
	    for (auto p = r.progIds.begin(); p != r.progIds.end(); ) {
		p = p->second == entry.desc.clsid ? r.progIds.erase(p)
			: std::next(p);
	    }
	    r.classes.erase(c);
	}
	r.progIds[key] = entry.desc.clsid;
	r.classes[entry.desc.clsid] = entry;
	if (!desc.host.empty()) {
	    r.hosts.insert(ProgIdKey(desc.host));
	}
    }
    for (IUnknown *unk : held) {
	if (unk != nullptr) {
	    unk->Release();
	}
    }
    return entry.desc.clsid;
}

/*
 * UnregisterClass --
 *	Forgets the class of the ProgID; objects made of it live on.
 */

void
UnregisterClass(const std::string &progId)
{
    IUnknown *held;
    {
	Registry &r = TheRegistry();
	std::lock_guard<std::mutex> lock(r.mutex);
	held = RemoveClass(r, ProgIdKey(progId));
    }
    if (held != nullptr) {
	held->Release();
    }
}

/*
 * UnregisterAllClasses --
 *	Forgets every class and every forced ProgID result; the shared objects
 *	are no longer handed out.
 */

void
UnregisterAllClasses()
{
    std::vector<IUnknown *> held;
    {
	Registry &r = TheRegistry();
	std::lock_guard<std::mutex> lock(r.mutex);
	for (auto &c : r.classes) {
	    IUnknown *unk = DropEntry(c.second);
	    if (unk != nullptr) {
		held.push_back(unk);
	    }
	}
	r.classes.clear();
	r.progIds.clear();
	r.forced.clear();
	r.hosts.clear();
    }
    for (IUnknown *unk : held) {
	unk->Release();
    }
}

/*
 * DeclareHost --
 *	Makes the machine known to remote activation.
 */

void
DeclareHost(const std::string &name)
{
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.hosts.insert(ProgIdKey(name));
}

/*
 * SetProgIdResult --
 *	Makes CLSIDFromProgID answer hr for the ProgID ("" is the null one);
 *	S_OK gives the normal lookup back.
 */

void
SetProgIdResult(const std::string &progId, HRESULT hr)
{
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::string key = ProgIdKey(progId);
    if (hr == S_OK) {
	r.forced.erase(key);
    } else {
	r.forced[key] = hr;
    }
}

}  // namespace zrt

/*
 * CLSIDFromProgID --
 *	The class id of a ProgID. A forced result wins; otherwise E_INVALIDARG
 *	for a null ProgID and CO_E_CLASSSTRING for an unknown one (neither a
 *	class registered here nor one that the registry's classes name). On
 *	failure *lpclsid is CLSID_NULL. With a forced success code other than
 *	S_OK, the class id is the registered one, if any.
 */

extern "C" HRESULT
CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid)
{
    using namespace zrt::internal;
    if (lpclsid == nullptr) {
	return E_INVALIDARG;
    }
    *lpclsid = CLSID_NULL;
    bool null = lpszProgID == nullptr;
    std::string key = null ? std::string()
	    : ProgIdKey(Utf8FromUtf16(lpszProgID));
    {
	Registry &r = TheRegistry();
	std::lock_guard<std::mutex> lock(r.mutex);
	auto p = null ? r.progIds.end() : r.progIds.find(key);
	auto f = (null || !key.empty()) ? r.forced.find(key)
		: r.forced.end();
	if (f != r.forced.end()) {
	    if (SUCCEEDED(f->second) && p != r.progIds.end()) {
		*lpclsid = p->second;
	    }
	    return f->second;
	}
	if (null) {
	    return E_INVALIDARG;
	}
	if (p != r.progIds.end()) {
	    *lpclsid = p->second;
	    return S_OK;
	}
    }
    std::u16string path(lpszProgID, std::char_traits<OLECHAR>::length(
	    lpszProgID));
    path += u"\\CLSID";
    std::u16string text;
    if (ReadClassesText(path, &text) && ParseBracedGuid(text.c_str(),
	    lpclsid)) {
	return S_OK;
    }
    return CO_E_CLASSSTRING;
}

namespace zrt {
namespace internal {

/*
 * ServedHere --
 *	Whether a class is served for a request in the context asked, here
 *	(host null: a class of this machine in one of its contexts) or on a
 *	named machine (the class lives there as a local server, and the
 *	context allows a remote server).
 */

static bool
ServedHere(const ClassDesc &desc, DWORD context, const std::string *host)
{
    if (host == nullptr) {
	return desc.host.empty() && (desc.contexts & context) != 0;
    }
    return (context & CLSCTX_REMOTE_SERVER) != 0
	    && (desc.contexts & CLSCTX_LOCAL_SERVER) != 0
	    && ProgIdKey(desc.host) == ProgIdKey(*host);
}

/*
 * NamesLocalServer --
 *	Whether the registry's classes name a local server for the class:
 *	HKEY_CLASSES_ROOT\CLSID\{...}\LocalServer32 exists.
 */

static bool
NamesLocalServer(REFCLSID rclsid)
{
    char text[GUID_TEXT_SIZE];
    FormatGuidText(rclsid, text);
    std::u16string path = u"CLSID\\";
    path.append(text, text + strlen(text));
    path += u"\\LocalServer32";
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key)
	    != ERROR_SUCCESS) {
	return false;
    }
    RegCloseKey(key);
    return true;
}

/*
 * CreateHere, CreateFromRegistry --
 *	An object of the class, asked for riid, made on the calling thread by
 *	a class registered here; and as CoCreateInstance makes it: by a class
 *	object that CoRegisterClassObject registered for it (this machine
 *	only), else on the thread that registered the class, whose apartment
 *	serves it (another thread reaches it through a proxy;
 *	CO_E_SERVER_EXEC_FAILURE when that thread has no apartment, or the
 *	calling one none). Not initialised:
 *	CO_E_NOTINITIALIZED; a host nobody declared:
 *	HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE); unknown class or one not
 *	served in the context asked there: REGDB_E_CLASSNOTREG (but
 *	CO_E_SERVER_EXEC_FAILURE for a local server the registry names and
 *	no process serves); an outer
 *	object: CLASS_E_NOAGGREGATION; a factory that makes nothing (or
 *	throws): CO_E_SERVER_EXEC_FAILURE; an object without riid: its
 *	QueryInterface answer (the object made is released). A shared class's
 *	object is handed out again while it lives.
 */

static HRESULT
CreateHere(REFCLSID rclsid, IUnknown *pUnkOuter, DWORD dwClsContext,
	const std::string *host, REFIID riid, LPVOID *ppv)
{
    zrt::Factory factory;
    bool shared;
    IUnknown *unk = nullptr;
    {
	Registry &r = TheRegistry();
	std::lock_guard<std::mutex> lock(r.mutex);
	if (host != nullptr && r.hosts.count(ProgIdKey(*host)) == 0) {
	    return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
	}
	auto c = r.classes.find(rclsid);
	if (c == r.classes.end() && host == nullptr
		&& (dwClsContext & CLSCTX_LOCAL_SERVER) != 0
		&& NamesLocalServer(rclsid)) {
	    return CO_E_SERVER_EXEC_FAILURE;
	}
	if (c == r.classes.end()
		|| !ServedHere(c->second.desc, dwClsContext, host)) {
	    return REGDB_E_CLASSNOTREG;
	}
	if (pUnkOuter != nullptr) {
	    return CLASS_E_NOAGGREGATION;
	}
	shared = c->second.desc.shared;
	if (shared && c->second.shared != nullptr &&
		(c->second.serial == 0 ||
		 IsLive(c->second.shared, c->second.serial))) {
	    unk = c->second.shared;
	}
	if (unk == nullptr) {
	    c->second.shared = nullptr;
	    c->second.serial = 0;
	    factory = c->second.desc.factory;
	}
    }
    if (unk != nullptr) {
	return unk->QueryInterface(riid, ppv);
    }
    try {
	unk = factory ? factory() : nullptr;
    } catch (...) {
	unk = nullptr;			/* nothing may cross the interface */
    }
    if (unk == nullptr) {
	return CO_E_SERVER_EXEC_FAILURE;
    }
    if (shared) {
	Registry &r = TheRegistry();
	std::lock_guard<std::mutex> lock(r.mutex);
	auto c = r.classes.find(rclsid);
	CRtObject *o = FindObject(unk);
	if (c != r.classes.end() && c->second.shared == nullptr) {
	    c->second.shared = unk;
	    c->second.serial = o != nullptr ? o->Serial() : 0;
	    if (o == nullptr) {
		unk->AddRef();
	    }
	}
    }
    HRESULT hr = unk->QueryInterface(riid, ppv);
    unk->Release();
    return hr;
}

/*
 * ServingApartment --
 *	Whether the class is served on another thread than the calling one,
 *	and that thread's apartment (null when it has none).
 */

static bool
ServingApartment(REFCLSID rclsid, ApartmentRef *apartment)
{
    std::thread::id thread;
    {
	Registry &r = TheRegistry();
	std::lock_guard<std::mutex> lock(r.mutex);
	auto c = r.classes.find(rclsid);
	if (c == r.classes.end() ||
		c->second.thread == std::this_thread::get_id()) {
	    return false;
	}
	thread = c->second.thread;
    }
    *apartment = ApartmentOf(thread);
    return true;
}

HRESULT
CreateFromRegistry(REFCLSID rclsid, IUnknown *pUnkOuter, DWORD dwClsContext,
	const std::string *host, REFIID riid, LPVOID *ppv)
{
    if (ppv == nullptr) {
	return E_POINTER;
    }
    *ppv = nullptr;
    if (!ThreadInitialised()) {
	return CO_E_NOTINITIALIZED;
    }
    HRESULT made;
    if (host == nullptr && CreateFromClassObject(rclsid, pUnkOuter,
	    dwClsContext, riid, ppv, &made)) {
	return made;
    }
    ApartmentRef server;
    if (!ServingApartment(rclsid, &server)) {
	return CreateHere(rclsid, pUnkOuter, dwClsContext, host, riid, ppv);
    }
    if (server == nullptr || CurrentApartment() == nullptr) {
	return CO_E_SERVER_EXEC_FAILURE;
    }

    /* Made in the serving apartment, reached here through a proxy. */
    return CreateCarried(server, [&](void **made) {
	return CreateHere(rclsid, pUnkOuter, dwClsContext, host,
		IID_IUnknown, made);
    }, riid, ppv);
}

}  // namespace internal

}  // namespace zrt

/*
 * CoCreateInstance --
 *	An object of the class on this machine, asked for riid; the answers
 *	of CreateFromRegistry.
 */

extern "C" HRESULT
CoCreateInstance(REFCLSID rclsid, IUnknown *pUnkOuter, DWORD dwClsContext,
	REFIID riid, LPVOID *ppv)
{
    return zrt::internal::CreateFromRegistry(rclsid, pUnkOuter,
	    dwClsContext, nullptr, riid, ppv);
}
