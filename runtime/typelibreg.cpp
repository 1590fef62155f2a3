/*
 * typelibreg.cpp --
 *
 *	The registry of type libraries and LoadRegTypeLib. A registration names
 *	a live runtime library by its GUID, version and lcid; the registry
 *	keeps no counted reference on it (as the registry of shared classes
 *	does not), and answers for it only while that very library lives, so
 *	the registry changes no account and releases nothing late. A library
 *	that is no runtime library (one a user of the runtime implements, as
 *	the server package's views of its libraries) cannot be watched so: its
 *	registration holds a reference until it is unregistered.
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
    CTypeLib *lib;			/* not referenced; null for a foreign
					 * one */
    unsigned long long serial;		/* its serial, to tell it is alive */
    std::vector<GUID> dispatchTypes;	/* its dispatch interfaces */
    ITypeLib *foreign;			/* a foreign library, referenced */
};

/* Whether an entry's library is still there. */
bool
EntryLives(const LibEntry &e)
{
    return e.foreign != nullptr
	    || IsLive(static_cast<ITypeLib *>(e.lib), e.serial);
}

std::mutex g_LibRegistryMutex;
std::vector<LibEntry> *g_pRegisteredLibs = new std::vector<LibEntry>;

/* The registration of a library: GUID, version (as GetLibAttr answers
 * it) and lcid. */
LibEntry
EntryOf(CTypeLib *lib)
{
    const LibraryDesc &d = lib->m_Desc;
    LibEntry entry{d.guid, d.majorVersion, lib->m_LibraryMinorVersion,
	    d.lcid, lib, lib->Serial(), {}, nullptr};
    for (const TypeDesc &t : d.types) {
	if (t.kind == TKIND_DISPATCH) {
	    entry.dispatchTypes.push_back(t.guid);
	}
    }
    return entry;
}

/*
 * ForeignEntryOf --
 *	The registration of a library that is no runtime library, read
 *	through its interface; false when it cannot be read.
 */

bool
ForeignEntryOf(ITypeLib *lib, LibEntry *entry)
{
    TLIBATTR *attr = nullptr;
    if (FAILED(lib->GetLibAttr(&attr)) || attr == nullptr) {
	return false;
    }
    *entry = LibEntry{attr->guid, attr->wMajorVerNum, attr->wMinorVerNum,
	    attr->lcid, nullptr, 0, {}, lib};
    lib->ReleaseTLibAttr(attr);
    for (UINT i = 0; i < lib->GetTypeInfoCount(); i++) {
	TYPEKIND kind;
	ITypeInfo *info = nullptr;
	TYPEATTR *typeAttr = nullptr;
	if (FAILED(lib->GetTypeInfoType(i, &kind)) || kind != TKIND_DISPATCH
		|| FAILED(lib->GetTypeInfo(i, &info))) {
	    continue;
	}
	if (SUCCEEDED(info->GetTypeAttr(&typeAttr)) && typeAttr != nullptr) {
	    entry->dispatchTypes.push_back(typeAttr->guid);
	    info->ReleaseTypeAttr(typeAttr);
	}
	info->Release();
    }
    return true;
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
	if (!EntryLives(libs[i])) {
	    libs.erase(libs.begin() + (long) i);
	}
    }
}

/* Takes the foreign libraries' references out of entries, to be given
 * back once the lock is released. */
std::vector<ITypeLib *>
ForeignOf(const std::vector<LibEntry> &entries)
{
    std::vector<ITypeLib *> out;
    for (const LibEntry &e : entries) {
	if (e.foreign != nullptr) {
	    out.push_back(e.foreign);
	}
    }
    return out;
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
	if (!EntryLives(e)) {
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
 *	Registers a live library under its GUID, version and lcid, replacing
 *	the registration under the same three (a foreign one holds a
 *	reference). Returns S_OK, or E_INVALIDARG for a library whose
 *	attributes cannot be read.
 */

HRESULT
RegisterTypeLibrary(ITypeLib *lib)
{
    if (lib == nullptr) {
	return E_INVALIDARG;
    }
    CTypeLib *found = CTypeLib::Find(lib);
    LibEntry entry;
    if (found != nullptr) {
	entry = EntryOf(found);
    } else if (ForeignEntryOf(lib, &entry)) {
	lib->AddRef();
    } else {
	return E_INVALIDARG;
    }
    std::vector<LibEntry> replaced;
    {
	std::lock_guard<std::mutex> lock(g_LibRegistryMutex);
	DropDeadEntries();
	std::vector<LibEntry> &libs = *g_pRegisteredLibs;
	for (size_t i = libs.size(); i-- > 0;) {
	    if (SameRegistration(libs[i], entry)) {
		replaced.push_back(libs[i]);
		libs.erase(libs.begin() + (long) i);
	    }
	}
	libs.push_back(entry);
    }
    ReleaseAll(ForeignOf(replaced));
    return S_OK;
}

/*
 * UnregisterTypeLibrary, UnregisterAllTypeLibraries --
 *	Forget the registration of a library (when it is that library's), or
 *	every registration, giving back what foreign ones held.
 */

void
UnregisterTypeLibrary(ITypeLib *lib)
{
    CTypeLib *found = lib == nullptr ? nullptr : CTypeLib::Find(lib);
    std::vector<LibEntry> dropped;
    {
	std::lock_guard<std::mutex> lock(g_LibRegistryMutex);
	std::vector<LibEntry> &libs = *g_pRegisteredLibs;
	for (size_t i = 0; i < libs.size(); i++) {
	    bool same = found != nullptr
		    ? libs[i].lib == found && libs[i].serial == found->Serial()
		    : lib != nullptr && libs[i].foreign == lib;
	    if (same) {
		dropped.push_back(libs[i]);
		libs.erase(libs.begin() + (long) i);
		break;
	    }
	}
    }
    ReleaseAll(ForeignOf(dropped));
}

void
UnregisterAllTypeLibraries()
{
    std::vector<LibEntry> dropped;
    {
	std::lock_guard<std::mutex> lock(g_LibRegistryMutex);
	dropped.swap(*g_pRegisteredLibs);
    }
    ReleaseAll(ForeignOf(dropped));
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
    if (chosen->foreign != nullptr) {
	chosen->foreign->AddRef();
	*pptlib = chosen->foreign;
	return S_OK;
    }
    chosen->lib->InternalAddRef();
    *pptlib = chosen->lib;
    return S_OK;
}
