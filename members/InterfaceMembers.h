/*
 * InterfaceMembers.h --
 *
 *	The members of one interface as its type information declares them,
 *	read once and shared by every wrapper of an object of that interface,
 *	and the loader that reads them.
 *
 *	Identity: a type information that a cached interface holds describes
 *	that interface's members; objects of one interface usually hand out
 *	the very same type information (a server keeps one per type, and a
 *	proxy stands for one remote object), which is found without asking it
 *	anything. Otherwise two type informations describe the same members
 *	when their
 *	attribute blocks agree on the guid, the locale, the type kind and the
 *	major and minor version. A guid alone is not enough: one guid may be
 *	described in several locales (with names in each), as a dispatch
 *	interface and as the interface behind it (other functions), and in
 *	several versions of its library. A type information whose guid is
 *	null has no identity and its members are read for its wrapper alone.
 *	The runtime gives a type that is declared again with anything else
 *	declared, in it or anywhere in its library, a new minor version, so
 *	no cached list (nor the constant groups reached through it) can stand
 *	for a changed contract.
 *
 *	Beyond the last object: the members of an interface whose type
 *	information is in the process stay cached after its last wrapper
 *	goes, so that the next object of it reads nothing again (a walk that
 *	gives back each element, a script that makes and drops the same kind
 *	of object in a loop). Such kept interfaces hold their type
 *	information, their lists and their use of the constant groups; the
 *	least recently used go first once there are more than the limit. An
 *	interface whose type information is a proxy (it answers
 *	IClientSecurity: it lives in another process or apartment, which may
 *	end) goes with its last wrapper, as does one whose guid was read again
 *	under another version (a changed declaration), and one without
 *	identity.
 */

#ifndef ZEMBA_INTERFACEMEMBERS_H
#define ZEMBA_INTERFACEMEMBERS_H

#include "convert/TclCompat.h"

#include "automation/Holders.h"
#include "automation/automation.h"
#include "members/AutoMemberList.h"

class CConstantLibrary;

class CInterfaceMembers {
public:
    /*
     * Acquire: the members of an object's type information, shared with
     * the other users of the same interface; one use for the caller,
     * given back with Release. Null when the object offers no type
     * information (GetTypeInfoCount answers no S_OK or 0, or GetTypeInfo
     * hands out nothing with S_OK); *failed tells whether GetTypeInfo
     * failed. When the attribute block cannot be read the lists are empty
     * and not shared.
     */
    static CInterfaceMembers *Acquire(IDispatch *dispatch, bool *failed);

    /* One use more; one less: the last one keeps the members or frees
     * them (see above). */
    void AddRef();
    void Release();

    ITypeInfo *GetTypeInfo() const { return m_TypeInfo.Get(); }
    CAutoMemberList *GetMethods() { return &m_Methods; }
    CAutoMemberList *GetProperties() { return &m_Properties; }

    /*
     * The constant groups of the library that holds the type information,
     * once a wrapper reached it (a use of their own, given back with the
     * members); null before.
     */
    CConstantLibrary *GetConstantLibrary() const { return m_pConstants; }
    void SetConstantLibrary(CConstantLibrary *library);

    /* How many interfaces the cache holds, kept ones included; for the
     * tests. */
    static int CachedCount();

    /*
     * The interfaces kept beyond their last object: how many; how many at
     * most (DEFAULT_KEEP_LIMIT at start-up; a new limit frees the least
     * recently used beyond it, 0 keeps none); FlushKept frees them all
     * and answers how many it freed.
     */
    static int KeptCount();
    static int KeepLimit();
    static void SetKeepLimit(int limit);
    static int FlushKept();

    /*
     * The default limit: an interface of 88 members keeps about 19 KB (its
     * records, names and tables), so 128 such interfaces hold under 2.5 MB,
     * while a script that drives a large object model rarely cycles
     * through more than a few dozen interfaces; a miss costs one read of
     * the interface again.
     */
    enum { DEFAULT_KEEP_LIMIT = 128 };

    /* Frees the calling thread's cache table at its shutdown, with any
     * entry left in it. */
    static void FreeCache();

private:
    static CInterfaceMembers *Find(CInterfaceRef<ITypeInfo> typeInfo);
    static CInterfaceMembers *Read(CInterfaceRef<ITypeInfo> typeInfo,
	    WORD funcCount, WORD varCount, const void *key);
    static void TrimKept(int limit);
    void Keep();
    void Unkeep();
    explicit CInterfaceMembers(CInterfaceRef<ITypeInfo> typeInfo);
    ~CInterfaceMembers();
    CInterfaceMembers(const CInterfaceMembers &) = delete;
    CInterfaceMembers &operator=(const CInterfaceMembers &) = delete;

    LONG m_Users;			/* wrappers using the members */
    bool m_Keepable;			/* shared, in the process and not
					 * superseded: kept when unused */
    bool m_Kept;			/* unused, in the kept list */
    CInterfaceMembers *m_pKeptNewer;	/* neighbours in the kept list, */
    CInterfaceMembers *m_pKeptOlder;	/* most recently used first */
    CInterfaceRef<ITypeInfo> m_TypeInfo;/* the first user's type info */
    CAutoMemberList m_Methods;
    CAutoMemberList m_Properties;
    Tcl_HashEntry *m_pCacheEntry;	/* this interface's entry in the
					 * cache, or null when not shared */
    Tcl_HashEntry *m_pInfoEntry;	/* its type information's entry in
					 * the cache by pointer, or null */
    CConstantLibrary *m_pConstants;	/* one use, or null */
};

/*
 * LoadMembers --
 *	Fills the two lists from a type information with funcCount functions
 *	and varCount variables: methods from the INVOKE_FUNC functions,
 *	properties from the get and put functions and from the variables, all
 *	functions before all variables, each in index order. Every
 *	description and name string goes back before it returns.
 */

void LoadMembers(ITypeInfo *typeInfo, WORD funcCount, WORD varCount,
	CAutoMemberList *methods, CAutoMemberList *properties);

#endif /* ZEMBA_INTERFACEMEMBERS_H */
