/*
 * InterfaceMembers.cpp --
 *
 *	The process-wide cache of interface members: one CInterfaceMembers per
 *	interface identity (see InterfaceMembers.h), counted by its users.
 *	A wrapper of an interface seen before costs GetTypeInfoCount and
 *	GetTypeInfo, and GetTypeAttr when the object hands out a type
 *	information other than the cached one; only the first one of an
 *	interface reads its descriptions and names. An unused interface stays
 *	in the kept list, newest first, up to its limit.
 */

#include "members/InterfaceMembers.h"

#include <string.h>

#include <new>
#include <vector>

#include "convert/AssertFatal.h"
#include "members/ConstantLibrary.h"

namespace {

/*
 * The key of an interface: the fields of its attribute block that tell
 * one description from another (see InterfaceMembers.h), zero-filled
 * around them so that the bytes compare as the fields do. Tcl's array keys
 * count ints.
 */

struct CInterfaceKey {
    GUID m_Guid;
    LCID m_Lcid;
    int m_TypeKind;
    int m_Version;		/* major in the high half, minor in the low */
};

const int KEY_INTS = (int) (sizeof(CInterfaceKey) / sizeof(int));
static_assert(sizeof(CInterfaceKey) % sizeof(int) == 0,
	"the key is a whole number of ints");

/* The cache is the calling thread's: each thread has its objects and the
 * type information they hand out, which its own apartment uses. */
thread_local Tcl_HashTable g_Cache;	/* CInterfaceKey ->
					 * CInterfaceMembers */
thread_local Tcl_HashTable g_ByTypeInfo;	/* ITypeInfo * that a cached
					 * interface holds ->
					 * CInterfaceMembers */
thread_local bool g_CacheReady = false;	/* both initialised */

/* The interfaces kept beyond their last object, most recently used first:
 * the calling thread's, as the cache is. */
struct CKeptList {
    CInterfaceMembers *m_pNewest = nullptr;
    CInterfaceMembers *m_pOldest = nullptr;
    int m_Count = 0;
    int m_Limit = CInterfaceMembers::DEFAULT_KEEP_LIMIT;
};
thread_local CKeptList g_Kept;

/* Initialises the two tables on first use. */
void
ReadyCache()
{
    if (!g_CacheReady) {
	Tcl_InitHashTable(&g_Cache, KEY_INTS);
	Tcl_InitHashTable(&g_ByTypeInfo, TCL_ONE_WORD_KEYS);
	g_CacheReady = true;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * MakeKey --
 *
 *	Fills the key of an attribute block.
 *
 * Results:
 *	false when the block has a null guid and so no identity.
 *
 *----------------------------------------------------------------------
 */

bool
MakeKey(const TYPEATTR *attr, CInterfaceKey *key)
{
    static const GUID nullGuid = {};

    memset(key, 0, sizeof(*key));
    if (memcmp(&attr->guid, &nullGuid, sizeof(GUID)) == 0) {
	return false;
    }
    key->m_Guid = attr->guid;
    key->m_Lcid = attr->lcid;
    key->m_TypeKind = (int) attr->typekind;
    key->m_Version = (int) (((unsigned) attr->wMajorVerNum << 16)
	    | attr->wMinorVerNum);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * SameContract --
 *
 *	Whether two keys name one interface in one locale and kind, whatever
 *	their versions.
 *
 *----------------------------------------------------------------------
 */

bool
SameContract(const CInterfaceKey &a, const CInterfaceKey &b)
{
    return memcmp(&a.m_Guid, &b.m_Guid, sizeof(GUID)) == 0
	    && a.m_Lcid == b.m_Lcid && a.m_TypeKind == b.m_TypeKind;
}

/*
 *----------------------------------------------------------------------
 *
 * IsProxy --
 *
 *	Whether a type information is a proxy of another process or
 *	apartment, which may end while it is kept: proxies answer
 *	IClientSecurity, the type information of the process does not.
 *
 *----------------------------------------------------------------------
 */

bool
IsProxy(ITypeInfo *typeInfo)
{
    IUnknown *security = nullptr;
    HRESULT hr = typeInfo->QueryInterface(IID_IClientSecurity,
	    reinterpret_cast<void **>(&security));
    if (hr != S_OK) {
	return false;
    }
    if (security != nullptr) {
	security->Release();
    }
    return true;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * CInterfaceMembers::CInterfaceMembers --
 *
 *	Makes empty lists over a type information whose reference it takes.
 *
 *----------------------------------------------------------------------
 */

CInterfaceMembers::CInterfaceMembers(CInterfaceRef<ITypeInfo> typeInfo)
    : m_Users(1), m_Keepable(false), m_Kept(false), m_pKeptNewer(nullptr),
      m_pKeptOlder(nullptr), m_TypeInfo(std::move(typeInfo)),
      m_pCacheEntry(nullptr), m_pInfoEntry(nullptr), m_pConstants(nullptr)
{
}

/*
 *----------------------------------------------------------------------
 *
 * CInterfaceMembers::SetConstantLibrary --
 *
 *	Remembers the constant groups of the interface's library, with a use
 *	of its own; the first one stays.
 *
 *----------------------------------------------------------------------
 */

void
CInterfaceMembers::SetConstantLibrary(CConstantLibrary *library)
{
    if (m_pConstants == nullptr) {
	library->AddRef();
	m_pConstants = library;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CInterfaceMembers::~CInterfaceMembers --
 *
 *	Leaves the cache and gives back its use of the constant groups; the
 *	lists destroy their records and the holder releases the type
 *	information.
 *
 *----------------------------------------------------------------------
 */

CInterfaceMembers::~CInterfaceMembers()
{
    if (m_Kept) {
	Unkeep();
    }
    if (m_pConstants != nullptr) {
	m_pConstants->Release();
    }
    if (m_pCacheEntry != nullptr) {
	Tcl_DeleteHashEntry(m_pCacheEntry);
    }
    /* Out of the table before the holder releases the type information,
     * whose address may then be another object's. */
    if (m_pInfoEntry != nullptr) {
	Tcl_DeleteHashEntry(m_pInfoEntry);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CInterfaceMembers::AddRef, Release --
 *
 *	One use more (an interface found while kept leaves the kept list);
 *	one less.
 *
 * Side effects:
 *	The last use keeps a keepable interface as the most recently used
 *	(which may free the least recently used one beyond the limit), and
 *	frees any other: its members, its cache entries and its type
 *	information.
 *
 *----------------------------------------------------------------------
 */

void
CInterfaceMembers::AddRef()
{
    if (m_Kept) {
	Unkeep();
    }
    m_Users++;
}

void
CInterfaceMembers::Release()
{
    if (--m_Users > 0) {
	return;
    }
    if (m_Keepable && g_Kept.m_Limit > 0) {
	Keep();
	return;
    }
    delete this;
}

/*
 *----------------------------------------------------------------------
 *
 * CInterfaceMembers::Keep, Unkeep, TrimKept --
 *
 *	An unused interface enters the kept list as the newest; leaves it;
 *	the oldest ones are freed until no more than limit are kept.
 *
 *----------------------------------------------------------------------
 */

void
CInterfaceMembers::Keep()
{
    m_Kept = true;
    m_pKeptNewer = nullptr;
    m_pKeptOlder = g_Kept.m_pNewest;
    if (g_Kept.m_pNewest != nullptr) {
	g_Kept.m_pNewest->m_pKeptNewer = this;
    } else {
	g_Kept.m_pOldest = this;
    }
    g_Kept.m_pNewest = this;
    g_Kept.m_Count++;
    TrimKept(g_Kept.m_Limit);
}

void
CInterfaceMembers::Unkeep()
{
    if (m_pKeptNewer != nullptr) {
	m_pKeptNewer->m_pKeptOlder = m_pKeptOlder;
    } else {
	g_Kept.m_pNewest = m_pKeptOlder;
    }
    if (m_pKeptOlder != nullptr) {
	m_pKeptOlder->m_pKeptNewer = m_pKeptNewer;
    } else {
	g_Kept.m_pOldest = m_pKeptNewer;
    }
    m_pKeptNewer = m_pKeptOlder = nullptr;
    m_Kept = false;
    g_Kept.m_Count--;
}

void
CInterfaceMembers::TrimKept(int limit)
{
    while (g_Kept.m_Count > limit) {
	delete g_Kept.m_pOldest;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CInterfaceMembers::Acquire --
 *
 *	Finds or reads the members of an object's type information (see
 *	InterfaceMembers.h).
 *
 * Results:
 *	One use of the members, or null without type information; then
 *	*failed tells whether GetTypeInfo was asked and failed.
 *
 * Side effects:
 *	GetTypeInfoCount and GetTypeInfo on every call, and what Find asks.
 *	Only S_OK counts as success: a failed call hands out nothing, so its
 *	pointer is never looked at, and a reference that another success
 *	code handed out goes back.
 *
 *----------------------------------------------------------------------
 */

CInterfaceMembers *
CInterfaceMembers::Acquire(
    IDispatch *dispatch,	/* the object */
    bool *failed)		/* receives whether GetTypeInfo failed */
{
    *failed = false;
    UINT count = 0;
    if (dispatch->GetTypeInfoCount(&count) != S_OK || count == 0) {
	return nullptr;
    }

    CInterfaceRef<ITypeInfo> typeInfo;
    HRESULT hr = dispatch->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT,
	    typeInfo.Out());
    if (hr != S_OK || !typeInfo) {
	if (FAILED(hr)) {
	    (void) typeInfo.Detach();	/* a failed call handed out nothing */
	}
	*failed = true;
	return nullptr;
    }
    return Find(std::move(typeInfo));
}

/*
 *----------------------------------------------------------------------
 *
 * CInterfaceMembers::Find --
 *
 *	The cached members of a type information, or those of its identity,
 *	or, for an interface not in the cache, its members read anew and
 *	entered.
 *
 * Results:
 *	One use of the members.
 *
 * Side effects:
 *	GetTypeAttr when the type information is not one the cache holds;
 *	for an interface not in the cache, the reads of LoadMembers and new
 *	cache entries. When the attribute block cannot be read the lists are
 *	empty and not shared.
 *
 *----------------------------------------------------------------------
 */

CInterfaceMembers *
CInterfaceMembers::Find(
    CInterfaceRef<ITypeInfo> typeInfo)	/* the object's; taken over */
{
    ReadyCache();
    Tcl_HashEntry *byInfo = Tcl_FindHashEntry(&g_ByTypeInfo,
	    reinterpret_cast<const char *>(typeInfo.Get()));
    if (byInfo != nullptr) {
	CInterfaceMembers *members = static_cast<CInterfaceMembers *>(
		Tcl_GetHashValue(byInfo));
	members->AddRef();
	return members;
    }

    CTypeAttrRef attr;
    TYPEATTR **attrOut = attr.Out(typeInfo.Get());
    HRESULT hr = typeInfo->GetTypeAttr(attrOut);
    if (hr != S_OK || !attr) {
	if (FAILED(hr)) {
	    *attrOut = nullptr;
	}
	/* No identity and nothing to read: empty lists of its own. */
	CInterfaceMembers *members = new (std::nothrow)
		CInterfaceMembers(std::move(typeInfo));
	ASSERT_FATAL(members != nullptr);
	return members;
    }

    CInterfaceKey key;
    bool shared = MakeKey(attr.Get(), &key);
    if (shared) {
	Tcl_HashEntry *entry = Tcl_FindHashEntry(&g_Cache,
		reinterpret_cast<const char *>(&key));
	if (entry != nullptr) {
	    CInterfaceMembers *members = static_cast<CInterfaceMembers *>(
		    Tcl_GetHashValue(entry));
	    members->AddRef();
	    return members;
	}
    }

    WORD funcCount = attr->cFuncs;
    WORD varCount = attr->cVars;
    attr.Reset();
    return Read(std::move(typeInfo), funcCount, varCount,
	    shared ? &key : nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * CInterfaceMembers::Read --
 *
 *	Reads the members of an interface not in the cache and enters them
 *	under its type information and, when it has one, its identity. The
 *	other versions of the same guid in the cache stand for a contract
 *	that was replaced: the kept ones are freed, those in use are no
 *	longer kept once unused.
 *
 * Results:
 *	The new members, with one use.
 *
 * Side effects:
 *	The reads of LoadMembers, and the type information's
 *	QueryInterface for IClientSecurity when the interface has an
 *	identity.
 *
 *----------------------------------------------------------------------
 */

CInterfaceMembers *
CInterfaceMembers::Read(
    CInterfaceRef<ITypeInfo> typeInfo,	/* taken over */
    WORD funcCount,		/* its functions */
    WORD varCount,		/* and variables */
    const void *key)		/* its CInterfaceKey, or null for none */
{
    CInterfaceMembers *members = new (std::nothrow)
	    CInterfaceMembers(std::move(typeInfo));
    ASSERT_FATAL(members != nullptr);
    LoadMembers(members->GetTypeInfo(), funcCount, varCount,
	    &members->m_Methods, &members->m_Properties);

    /*
     * Entered only now: reading the members may have run scripts that
     * wrapped another object of the same interface.
     */
    int isNew = 0;
    Tcl_HashEntry *infoEntry = Tcl_CreateHashEntry(&g_ByTypeInfo,
	    reinterpret_cast<const char *>(members->GetTypeInfo()), &isNew);
    if (isNew) {
	Tcl_SetHashValue(infoEntry, members);
	members->m_pInfoEntry = infoEntry;
    }
    if (key == nullptr) {
	return members;
    }
    const CInterfaceKey &own = *static_cast<const CInterfaceKey *>(key);
    std::vector<CInterfaceMembers *> replaced;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *other = Tcl_FirstHashEntry(&g_Cache, &search);
	    other != nullptr; other = Tcl_NextHashEntry(&search)) {
	const CInterfaceKey *otherKey = reinterpret_cast<const CInterfaceKey *>(
		Tcl_GetHashKey(&g_Cache, other));
	if (SameContract(*otherKey, own)
		&& otherKey->m_Version != own.m_Version) {
	    replaced.push_back(static_cast<CInterfaceMembers *>(
		    Tcl_GetHashValue(other)));
	}
    }
    for (CInterfaceMembers *old : replaced) {
	old->m_Keepable = false;
	if (old->m_Kept) {
	    delete old;
	}
    }
    Tcl_HashEntry *entry = Tcl_CreateHashEntry(&g_Cache,
	    static_cast<const char *>(key), &isNew);
    if (isNew) {
	Tcl_SetHashValue(entry, members);
	members->m_pCacheEntry = entry;
	members->m_Keepable = !IsProxy(members->GetTypeInfo());
    }
    return members;
}

/*
 *----------------------------------------------------------------------
 *
 * CInterfaceMembers::CachedCount --
 *
 * Results:
 *	The number of interfaces in the cache.
 *
 *----------------------------------------------------------------------
 */

int
CInterfaceMembers::CachedCount()
{
    return g_CacheReady ? g_Cache.numEntries : 0;
}

/*
 *----------------------------------------------------------------------
 *
 * CInterfaceMembers::KeptCount, KeepLimit, SetKeepLimit, FlushKept --
 *
 *	The kept interfaces (see InterfaceMembers.h): their number, their
 *	limit, a new limit (the oldest beyond it are freed; a negative one
 *	counts as 0), all of them freed.
 *
 *----------------------------------------------------------------------
 */

int
CInterfaceMembers::KeptCount()
{
    return g_Kept.m_Count;
}

int
CInterfaceMembers::KeepLimit()
{
    return g_Kept.m_Limit;
}

void
CInterfaceMembers::SetKeepLimit(int limit)
{
    g_Kept.m_Limit = limit > 0 ? limit : 0;
    TrimKept(g_Kept.m_Limit);
}

int
CInterfaceMembers::FlushKept()
{
    int freed = g_Kept.m_Count;
    TrimKept(0);
    return freed;
}

/*
 *----------------------------------------------------------------------
 *
 * CInterfaceMembers::FreeCache --
 *
 *	Frees the cache's table at exit, before the platform is
 *	uninitialised. Every wrapper is gone by then: the entries left are
 *	the kept ones, and any other, each freed with its type information
 *	and constant groups, so that nothing is released afterwards.
 *
 *----------------------------------------------------------------------
 */

void
CInterfaceMembers::FreeCache()
{
    if (!g_CacheReady) {
	return;
    }
    Tcl_HashSearch search;
    Tcl_HashEntry *entry;
    while ((entry = Tcl_FirstHashEntry(&g_ByTypeInfo, &search)) != nullptr) {
	delete static_cast<CInterfaceMembers *>(Tcl_GetHashValue(entry));
    }
    while ((entry = Tcl_FirstHashEntry(&g_Cache, &search)) != nullptr) {
	delete static_cast<CInterfaceMembers *>(Tcl_GetHashValue(entry));
    }
    Tcl_DeleteHashTable(&g_ByTypeInfo);
    Tcl_DeleteHashTable(&g_Cache);
    g_CacheReady = false;
}
