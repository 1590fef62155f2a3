/*
 * typelibreg.cpp --
 *
 *	The registry of type libraries and LoadRegTypeLib. A registration names
 *	a live runtime library by its GUID, version and lcid; the registry
 *	keeps no counted reference on it (as the registry of shared classes
 *	does not), and answers for it only while that very library lives, so
 *	the registry changes no account and releases nothing late.
 *	LoadRegTypeLib hands out the registered library with a new reference,
 *	as the platform hands out a library already loaded.
 */

#include "apartment.h"
#include "typelib.h"

#include <vector>

namespace zrt {
namespace internal {

namespace {

/* One registration. */
struct LibEntry {
    GUID guid;
    WORD major, minor;
    LCID lcid;
    CTypeLib *lib;			/* not referenced */
    unsigned long long serial;		/* its serial, to tell it is alive */
    std::vector<GUID> dispatchTypes;	/* its dispatch interfaces */
};

std::mutex g_LibRegistryMutex;
std::vector<LibEntry> *g_pRegisteredLibs = new std::vector<LibEntry>;

/* The registration of a library: GUID, version (as GetLibAttr answers
 * it) and lcid. */
LibEntry
EntryOf(CTypeLib *lib)
{
    const LibraryDesc &d = lib->m_Desc;
    LibEntry entry{d.guid, d.majorVersion, lib->m_LibraryMinorVersion,
	    d.lcid, lib, lib->Serial(), {}};
    for (const TypeDesc &t : d.types) {
	if (t.kind == TKIND_DISPATCH) {
	    entry.dispatchTypes.push_back(t.guid);
	}
    }
    return entry;
}

/* Whether two registrations are under the same GUID, version and lcid. */
bool
SameRegistration(const LibEntry &a, const LibEntry &b)
{
    return a.guid == b.guid && a.major == b.major && a.minor == b.minor &&
	    a.lcid == b.lcid;
}

/* Forgets the registrations whose libraries have gone (lock held). */
void
DropDeadEntries()
{
    std::vector<LibEntry> &libs = *g_pRegisteredLibs;
    for (size_t i = libs.size(); i-- > 0;) {
	if (!IsLive(static_cast<ITypeLib *>(libs[i].lib), libs[i].serial)) {
	    libs.erase(libs.begin() + (long) i);
	}
    }
}

}  // namespace

/*
 * IsRegisteredDispatchInterface --
 *	Whether iid is a dispatch interface of a live registered library:
 *	what proxies carry as IDispatch, as the platform's marshaller for the
 *	interfaces of registered libraries does.
 */

bool
IsRegisteredDispatchInterface(REFIID iid)
{
    std::lock_guard<std::mutex> lock(g_LibRegistryMutex);
    for (const LibEntry &e : *g_pRegisteredLibs) {
	if (!IsLive(static_cast<ITypeLib *>(e.lib), e.serial)) {
	    continue;
	}
	for (const GUID &g : e.dispatchTypes) {
	    if (g == iid) {
		return true;
	    }
	}
    }
    return false;
}

}  // namespace internal

using namespace internal;

/*
 * RegisterTypeLibrary --
 *	Registers a live runtime library under its GUID, version and lcid,
 *	replacing the registration under the same three. Returns S_OK, or
 *	E_INVALIDARG for anything else than a runtime library.
 */

HRESULT
RegisterTypeLibrary(ITypeLib *lib)
{
    CTypeLib *found = lib == nullptr ? nullptr : CTypeLib::Find(lib);
    if (found == nullptr) {
	return E_INVALIDARG;
    }
    LibEntry entry = EntryOf(found);
    std::lock_guard<std::mutex> lock(g_LibRegistryMutex);
    DropDeadEntries();
    for (LibEntry &e : *g_pRegisteredLibs) {
	if (SameRegistration(e, entry)) {
	    e = entry;
	    return S_OK;
	}
    }
    g_pRegisteredLibs->push_back(entry);
    return S_OK;
}

/*
 * UnregisterTypeLibrary, UnregisterAllTypeLibraries --
 *	Forget the registration of a runtime library (when it is that
 *	library's), or every registration.
 */

void
UnregisterTypeLibrary(ITypeLib *lib)
{
    CTypeLib *found = lib == nullptr ? nullptr : CTypeLib::Find(lib);
    if (found == nullptr) {
	return;
    }
    std::lock_guard<std::mutex> lock(g_LibRegistryMutex);
    std::vector<LibEntry> &libs = *g_pRegisteredLibs;
    for (size_t i = 0; i < libs.size(); i++) {
	if (libs[i].lib == found && libs[i].serial == found->Serial()) {
	    libs.erase(libs.begin() + (long) i);
	    return;
	}
    }
}

void
UnregisterAllTypeLibraries()
{
    std::lock_guard<std::mutex> lock(g_LibRegistryMutex);
    g_pRegisteredLibs->clear();
}

}  // namespace zrt

using namespace zrt;
using namespace zrt::internal;

/*
 * LoadRegTypeLib --
 *	The registered library of that GUID and major version: the exact
 *	minor version, else the greatest one above wVerMinor. Of those, one
 *	registered under lcid is taken before one registered under the
 *	neutral lcid 0; no other lcid matches. Returns S_OK with a new
 *	reference in *pptlib, TYPE_E_LIBNOTREGISTERED (and null) when none
 *	fits, E_INVALIDARG for a null pptlib.
 */

extern "C" ZRT_API HRESULT STDAPICALLTYPE
LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid,
	ITypeLib **pptlib)
{
    if (pptlib == nullptr) {
	return E_INVALIDARG;
    }
    *pptlib = nullptr;
    std::lock_guard<std::mutex> lock(g_LibRegistryMutex);
    DropDeadEntries();
    const LibEntry *chosen = nullptr;
    auto better = [&](const LibEntry &e) {
	if (chosen == nullptr) {
	    return true;
	}
	/* The exact minor version first, then the greatest. */
	bool exact = e.minor == wVerMinor;
	bool chosenExact = chosen->minor == wVerMinor;
	if (exact != chosenExact) {
	    return exact;
	}
	if (e.minor != chosen->minor) {
	    return e.minor > chosen->minor;
	}
	return e.lcid == lcid && chosen->lcid != lcid;
    };
    for (const LibEntry &e : *g_pRegisteredLibs) {
	if (e.guid != rguid || e.major != wVerMajor || e.minor < wVerMinor ||
		(e.lcid != lcid && e.lcid != 0)) {
	    continue;
	}
	if (better(e)) {
	    chosen = &e;
	}
    }
    if (chosen == nullptr) {
	return TYPE_E_LIBNOTREGISTERED;
    }
    chosen->lib->InternalAddRef();
    *pptlib = chosen->lib;
    return S_OK;
}
