/*
 * typelibreg.cpp --
 *
 *	The registry of type libraries and LoadRegTypeLib. As the platform's
 *	registry keeps where a library is rather than the library itself, this
 *	one keeps a copy of a library's description (GUIDs filled in) and no
 *	reference: LoadRegTypeLib builds a fresh library from it, so nothing the
 *	registry holds is released late, and a registered library stays loadable
 *	after the object it was registered from has gone.
 */

#include "internal.h"

#include <string.h>

#include <vector>

namespace zrt {
namespace internal {

namespace {

std::mutex g_LibRegistryMutex;
std::vector<LibraryDesc> *g_pRegisteredLibs = new std::vector<LibraryDesc>;

/* Whether a registered description is the one of that GUID, version and
 * lcid. */
bool
SameRegistration(const LibraryDesc &a, const LibraryDesc &b)
{
    return a.guid == b.guid && a.majorVersion == b.majorVersion &&
	    a.minorVersion == b.minorVersion && a.lcid == b.lcid;
}

}  // namespace
}  // namespace internal

using namespace internal;

/*
 * RegisterTypeLibrary --
 *	Registers a copy of a live runtime library's description, replacing
 *	the one of the same GUID, version and lcid. Returns S_OK, or
 *	E_INVALIDARG for anything else than a runtime library.
 */

HRESULT
RegisterTypeLibrary(ITypeLib *lib)
{
    CTypeLib *found = lib == nullptr ? nullptr : FindTypeLib(lib);
    if (found == nullptr) {
	return E_INVALIDARG;
    }
    const LibraryDesc &desc = LibDesc(found);
    std::lock_guard<std::mutex> lock(g_LibRegistryMutex);
    for (LibraryDesc &entry : *g_pRegisteredLibs) {
	if (SameRegistration(entry, desc)) {
	    entry = desc;
	    return S_OK;
	}
    }
    g_pRegisteredLibs->push_back(desc);
    return S_OK;
}

/*
 * UnregisterTypeLibrary, UnregisterAllTypeLibraries --
 *	Forget the registration of a runtime library (its GUID, version and
 *	lcid), or every registration.
 */

void
UnregisterTypeLibrary(ITypeLib *lib)
{
    CTypeLib *found = lib == nullptr ? nullptr : FindTypeLib(lib);
    if (found == nullptr) {
	return;
    }
    const LibraryDesc &desc = LibDesc(found);
    std::lock_guard<std::mutex> lock(g_LibRegistryMutex);
    for (size_t i = 0; i < g_pRegisteredLibs->size(); i++) {
	if (SameRegistration((*g_pRegisteredLibs)[i], desc)) {
	    g_pRegisteredLibs->erase(g_pRegisteredLibs->begin() + (long) i);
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
 *	A new library built from the registered description of that GUID and
 *	major version: the exact minor version, else the greatest one above
 *	wVerMinor. Of those, one registered under lcid is taken before one
 *	registered under the neutral lcid 0; no other lcid matches. Returns
 *	S_OK with one reference in *pptlib, TYPE_E_LIBNOTREGISTERED (and null)
 *	when none fits, E_INVALIDARG for a null pptlib.
 */

extern "C" ZRT_API HRESULT STDAPICALLTYPE
LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid,
	ITypeLib **pptlib)
{
    if (pptlib == nullptr) {
	return E_INVALIDARG;
    }
    *pptlib = nullptr;
    LibraryDesc chosen;
    bool have = false;
    {
	std::lock_guard<std::mutex> lock(g_LibRegistryMutex);
	auto better = [&](const LibraryDesc &d) {
	    if (!have) {
		return true;
	    }
	    /* The exact minor version first, then the greatest. */
	    bool exact = d.minorVersion == wVerMinor;
	    bool chosenExact = chosen.minorVersion == wVerMinor;
	    if (exact != chosenExact) {
		return exact;
	    }
	    if (d.minorVersion != chosen.minorVersion) {
		return d.minorVersion > chosen.minorVersion;
	    }
	    return d.lcid == lcid && chosen.lcid != lcid;
	};
	for (const LibraryDesc &d : *g_pRegisteredLibs) {
	    if (d.guid != rguid || d.majorVersion != wVerMajor ||
		    d.minorVersion < wVerMinor ||
		    (d.lcid != lcid && d.lcid != 0)) {
		continue;
	    }
	    if (better(d)) {
		chosen = d;
		have = true;
	    }
	}
    }
    if (!have) {
	return TYPE_E_LIBNOTREGISTERED;
    }
    *pptlib = CreateTypeLib(chosen);
    return S_OK;
}
