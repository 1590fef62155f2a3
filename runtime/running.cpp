/*
 * running.cpp --
 *
 *	The running-object table: objects registered as the running instance
 *	of a class (RegisterActiveObject, found by GetActiveObject) or under a
 *	display name (found by CoGetObject), each entry holding one reference
 *	until RevokeActiveObject gives it back.
 */

#include "internal.h"

#include <string.h>

#include <vector>

namespace zrt {
namespace internal {

namespace {

/* One registration. */
struct RunningEntry {
    DWORD cookie;		/* what RevokeActiveObject takes; never 0 */
    bool byName;		/* registered under a name, not a class */
    CLSID clsid;		/* the class, when !byName */
    std::string nameKey;	/* the name in upper case, when byName */
    IUnknown *object;		/* one reference held */
};

struct RunningTable {
    std::mutex mutex;			/* guards the rest */
    std::vector<RunningEntry> entries;	/* oldest first */
    DWORD nextCookie = 1;
};

RunningTable &
TheTable()
{
    static RunningTable *table = new RunningTable;
    return *table;
}

/*
 * Register --
 *	Enters the object with one reference; returns the cookie and whether
 *	an entry of the same key was there before.
 */

DWORD
Register(IUnknown *object, bool byName, const CLSID &clsid,
	const std::string &name, bool *already)
{
    RunningTable &t = TheTable();
    object->AddRef();
    std::lock_guard<std::mutex> lock(t.mutex);
    RunningEntry entry;
    entry.cookie = t.nextCookie++;
    if (t.nextCookie == 0) {
	t.nextCookie = 1;
    }
    entry.byName = byName;
    entry.clsid = clsid;
    entry.nameKey = AsciiUpper(name);
    entry.object = object;
    *already = false;
    for (const RunningEntry &e : t.entries) {
	if (e.byName == byName && (byName ? e.nameKey == entry.nameKey
		: memcmp(&e.clsid, &clsid, sizeof(CLSID)) == 0)) {
	    *already = true;
	}
    }
    t.entries.push_back(entry);
    return entry.cookie;
}

/*
 * Find --
 *	The object of the oldest entry that matches, with one more
 *	reference, or null.
 */

IUnknown *
Find(bool byName, const CLSID &clsid, const std::string &name)
{
    RunningTable &t = TheTable();
    std::string key = AsciiUpper(name);
    IUnknown *found = nullptr;
    {
	std::lock_guard<std::mutex> lock(t.mutex);
	for (const RunningEntry &e : t.entries) {
	    if (e.byName == byName && (byName ? e.nameKey == key
		    : memcmp(&e.clsid, &clsid, sizeof(CLSID)) == 0)) {
		found = e.object;
		break;
	    }
	}
	if (found != nullptr) {
	    found->AddRef();
	}
    }
    return found;
}

}  // namespace

IUnknown *
FindRunningName(const std::string &name)
{
    return Find(true, CLSID_NULL, name);
}

}  // namespace internal

using namespace internal;

/*
 * RegisterRunningName --
 *	Registers the object under a display name; returns the cookie.
 */

DWORD
RegisterRunningName(IUnknown *object, const std::string &name)
{
    bool already;
    return Register(object, true, CLSID_NULL, name, &already);
}

/*
 * RevokeAllRunning --
 *	Revokes every entry, giving back the references after unlocking.
 */

void
RevokeAllRunning()
{
    std::vector<RunningEntry> entries;
    {
	RunningTable &t = TheTable();
	std::lock_guard<std::mutex> lock(t.mutex);
	entries.swap(t.entries);
    }
    for (RunningEntry &e : entries) {
	e.object->Release();
    }
}

}  // namespace zrt

/*
 * RegisterActiveObject --
 *	Registers the object as the running instance of the class, with one
 *	reference (strong and weak registrations alike); *pdwRegister is the
 *	cookie. A class registered already answers
 *	MK_S_MONIKERALREADYREGISTERED and is registered again; GetActiveObject
 *	finds the older entry while it lasts.
 */

extern "C" HRESULT
RegisterActiveObject(IUnknown *punk, REFCLSID rclsid, DWORD dwFlags,
	DWORD *pdwRegister)
{
    using namespace zrt::internal;
    (void) dwFlags;
    if (punk == nullptr || pdwRegister == nullptr) {
	return E_INVALIDARG;
    }
    if (!ThreadInitialised()) {
	return CO_E_NOTINITIALIZED;
    }
    bool already;
    *pdwRegister = Register(punk, false, rclsid, std::string(), &already);
    return already ? MK_S_MONIKERALREADYREGISTERED : S_OK;
}

/*
 * RevokeActiveObject --
 *	Removes the entry of the cookie (of either kind) and gives back its
 *	reference; an unknown cookie answers E_INVALIDARG.
 */

extern "C" HRESULT
RevokeActiveObject(DWORD dwRegister, void *)
{
    using namespace zrt::internal;
    IUnknown *object = nullptr;
    {
	RunningTable &t = TheTable();
	std::lock_guard<std::mutex> lock(t.mutex);
	for (auto e = t.entries.begin(); e != t.entries.end(); ++e) {
	    if (e->cookie == dwRegister) {
		object = e->object;
		t.entries.erase(e);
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
 * GetActiveObject --
 *	The running instance of the class with one reference on its IUnknown,
 *	or MK_E_UNAVAILABLE (*ppunk null) when none is registered.
 */

extern "C" HRESULT
GetActiveObject(REFCLSID rclsid, void *, IUnknown **ppunk)
{
    using namespace zrt::internal;
    if (ppunk == nullptr) {
	return E_INVALIDARG;
    }
    *ppunk = nullptr;
    if (!ThreadInitialised()) {
	return CO_E_NOTINITIALIZED;
    }
    IUnknown *object = Find(false, rclsid, std::string());
    if (object == nullptr) {
	return MK_E_UNAVAILABLE;
    }
    HRESULT hr = object->QueryInterface(IID_IUnknown, (void **) ppunk);
    object->Release();
    return hr;
}
