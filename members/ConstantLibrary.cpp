/*
 * ConstantLibrary.cpp --
 *
 *	The process-wide cache of constant groups: one CConstantLibrary per
 *	library identity (see ConstantLibrary.h), counted by its users (the
 *	wrappers' views and the interfaces that reached it), and the read of
 *	its groups, one per enumeration. The shared library holds one
 *	reference on the type library while it is used; it goes with the last
 *	user, and at exit before the platform is uninitialised.
 */

#include "members/ConstantLibrary.h"

#include <string.h>

#include <new>

#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "members/EnumReader.h"
#include "members/InterfaceMembers.h"

namespace {

/*
 * The key of a library: the fields of its attribute block that tell one
 * library from another, zero-filled around them; Tcl's array keys count
 * ints.
 */

struct CLibraryKey {
    GUID m_Guid;
    LCID m_Lcid;
    int m_SysKind;
    int m_Version;		/* major in the high half, minor in the low */
};

const int LIBRARY_KEY_INTS = (int) (sizeof(CLibraryKey) / sizeof(int));
static_assert(sizeof(CLibraryKey) % sizeof(int) == 0,
	"the key is a whole number of ints");

/* The calling thread's, as the member cache is. */
thread_local Tcl_HashTable g_Libraries;	/* CLibraryKey ->
					 * CConstantLibrary */
thread_local bool g_LibrariesReady = false;	/* g_Libraries initialised */

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * CConstantLibrary::CConstantLibrary, ~CConstantLibrary --
 *
 *	Makes an unread library over a reference it takes over; frees every
 *	group with its constants and stored values, and leaves the cache.
 *
 *----------------------------------------------------------------------
 */

CConstantLibrary::CConstantLibrary(CInterfaceRef<ITypeLib> library)
    : m_Users(1), m_Library(std::move(library)), m_GroupsRead(false),
      m_pCacheEntry(nullptr)
{
    Tcl_InitHashTable(&m_Groups, TCL_STRING_KEYS);
}

CConstantLibrary::~CConstantLibrary()
{
    for (std::unique_ptr<CConstantGroup> &group : m_AllGroups) {
	FreeGroupTables(group.get());
    }
    Tcl_DeleteHashTable(&m_Groups);
    if (m_pCacheEntry != nullptr) {
	Tcl_DeleteHashEntry(m_pCacheEntry);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantLibrary::Release --
 *
 *	Gives back one use; the last one frees the library's tables and its
 *	reference on the type library.
 *
 *----------------------------------------------------------------------
 */

void
CConstantLibrary::Release()
{
    if (--m_Users > 0) {
	return;
    }
    delete this;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantLibrary::Acquire --
 *
 *	See ConstantGroups.h.
 *
 * Results:
 *	One use of the library, or null with the failure in *hr (S_OK when
 *	a success code handed out no library).
 *
 * Side effects:
 *	When members knows no library yet: GetContainingTypeLib and
 *	GetLibAttr, a new cache entry for a library not seen before, and one
 *	use kept by members.
 *
 *----------------------------------------------------------------------
 */

CConstantLibrary *
CConstantLibrary::Acquire(ITypeInfo *typeInfo, CInterfaceMembers *members,
	HRESULT *hr)
{
    CConstantLibrary *library = members != nullptr
	    ? members->GetConstantLibrary() : nullptr;
    if (library != nullptr) {
	library->AddRef();
	return library;
    }

    CInterfaceRef<ITypeLib> typeLib;
    UINT ownIndex = 0;
    *hr = typeInfo->GetContainingTypeLib(typeLib.Out(), &ownIndex);
    if (FAILED(*hr)) {
	(void) typeLib.Detach();	/* a failed call handed out nothing */
    }
    if (*hr != S_OK || !typeLib) {
	return nullptr;
    }

    CLibraryKey key;
    memset(&key, 0, sizeof(key));
    bool shared = false;
    {
	static const GUID nullGuid = {};
	CLibAttrRef attr;
	TLIBATTR **out = attr.Out(typeLib.Get());
	HRESULT attrHr = typeLib->GetLibAttr(out);
	if (FAILED(attrHr)) {
	    *out = nullptr;
	}
	if (attrHr == S_OK && attr
		&& memcmp(&attr->guid, &nullGuid, sizeof(GUID)) != 0) {
	    key.m_Guid = attr->guid;
	    key.m_Lcid = attr->lcid;
	    key.m_SysKind = (int) attr->syskind;
	    key.m_Version = (int) (((unsigned) attr->wMajorVerNum << 16)
		    | attr->wMinorVerNum);
	    shared = true;
	}
    }

    Tcl_HashEntry *entry = nullptr;
    if (shared) {
	if (!g_LibrariesReady) {
	    Tcl_InitHashTable(&g_Libraries, LIBRARY_KEY_INTS);
	    g_LibrariesReady = true;
	}
	int isNew = 0;
	entry = Tcl_CreateHashEntry(&g_Libraries,
		reinterpret_cast<const char *>(&key), &isNew);
	if (!isNew) {
	    library = static_cast<CConstantLibrary *>(Tcl_GetHashValue(entry));
	    library->AddRef();
	}
    }
    if (library == nullptr) {
	library = new (std::nothrow) CConstantLibrary(std::move(typeLib));
	ASSERT_FATAL(library != nullptr);
	if (entry != nullptr) {
	    Tcl_SetHashValue(entry, library);
	    library->m_pCacheEntry = entry;
	}
    }
    if (members != nullptr) {
	members->SetConstantLibrary(library);
    }
    return library;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantLibrary::ReadGroups --
 *
 *	Fills the group table: one group per enumeration of the library, in
 *	library order. An index whose kind or name cannot be read is left
 *	out; of two enumerations of one name the later index stands.
 *
 *----------------------------------------------------------------------
 */

void
CConstantLibrary::ReadGroups()
{
    UINT count = m_Library->GetTypeInfoCount();
    for (UINT index = 0; index < count; index++) {
	TYPEKIND kind = TKIND_MAX;
	if (m_Library->GetTypeInfoType(index, &kind) != S_OK
		|| kind != TKIND_ENUM) {
	    continue;
	}

	CBstr nameBstr;
	HRESULT hr = m_Library->GetDocumentation((INT) index, nameBstr.Out(),
		nullptr, nullptr, nullptr);
	if (FAILED(hr)) {
	    (void) nameBstr.Detach();	/* a failed call handed out nothing */
	}
	if (hr != S_OK || !nameBstr) {
	    continue;
	}
	std::unique_ptr<char[]> name = BstrToAnsi(nameBstr.Get());
	m_NamesAsRead.push_back(name.get());

	std::unique_ptr<CConstantGroup> group(new (std::nothrow)
		CConstantGroup{index, (int) m_AllGroups.size(), false, nullptr,
		nullptr, {}, {}});
	ASSERT_FATAL(group != nullptr);
	int isNew = 0;
	Tcl_HashEntry *entry = Tcl_CreateHashEntry(&m_Groups, name.get(),
		&isNew);
	Tcl_SetHashValue(entry, group.get());
	m_AllGroups.push_back(std::move(group));
    }
    m_GroupsRead = true;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantLibrary::FindGroup --
 *
 * Results:
 *	The group of a name once the groups were read, or null.
 *
 *----------------------------------------------------------------------
 */

CConstantGroup *
CConstantLibrary::FindGroup(const char *name) const
{
    Tcl_HashEntry *entry = Tcl_FindHashEntry(&m_Groups, name);
    return entry != nullptr
	    ? static_cast<CConstantGroup *>(Tcl_GetHashValue(entry)) : nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantLibrary::CachedCount, FreeCache --
 *
 *	The number of libraries in the cache; the cache's table freed at
 *	shutdown. Every user is gone by then, so every entry is too; an entry
 *	still there is freed with its reference on the type library.
 *
 *----------------------------------------------------------------------
 */

int
CConstantLibrary::CachedCount()
{
    return g_LibrariesReady ? g_Libraries.numEntries : 0;
}

void
CConstantLibrary::FreeCache()
{
    if (!g_LibrariesReady) {
	return;
    }
    Tcl_HashSearch search;
    Tcl_HashEntry *entry;
    while ((entry = Tcl_FirstHashEntry(&g_Libraries, &search)) != nullptr) {
	delete static_cast<CConstantLibrary *>(Tcl_GetHashValue(entry));
    }
    Tcl_DeleteHashTable(&g_Libraries);
    g_LibrariesReady = false;
}
