/*
 * ConstantGroups.h --
 *
 *	The enumerations (constant groups) of a type library and their
 *	constants, read on first use and shared: CConstantLibrary holds what
 *	was read of one library for every wrapper of an object whose type
 *	information it holds; CConstantGroups is one wrapper's view of it,
 *	which writes the listings and messages of the three constant
 *	sub-commands into the interpreter result.
 *
 *	A library is identified by its attribute block: guid, locale, system
 *	kind and version (the runtime gives a library declared again with
 *	other contents a new minor version). A library whose attributes
 *	cannot be read, or whose guid is null, is read for the interface that
 *	found it alone.
 *
 *	A wrapper lists the groups, and a group's constants, in the order the
 *	library declares them the first time it lists them or looks one of
 *	them up, and in the order of the tables' walk afterwards, as it would
 *	had it read them itself.
 */

#ifndef ZEMBA_CONSTANTGROUPS_H
#define ZEMBA_CONSTANTGROUPS_H

#include "convert/TclCompat.h"

#include <memory>
#include <string>
#include <vector>

#include "automation/Holders.h"
#include "automation/automation.h"

class CInterfaceMembers;

/* One enumeration of a library, with its constants once they were read. */
struct CConstantGroup {
    UINT m_TypeInfoIndex;	/* index in the type library */
    int m_Ordinal;		/* its place among the library's groups */
    bool m_Read;		/* its variables were read */
    Tcl_HashTable *m_pConstants;/* name -> VARIANT*; null until read */
    Tcl_HashTable *m_pAliases;	/* a spelling the enumeration's own lookup
				 * resolved -> entry of m_pConstants */
    std::vector<std::pair<std::string, VARIANT *>> m_AsRead;
				/* every constant as the read met it */
    std::vector<USHORT> m_NotConstants;
				/* indexes of the variables that are no
				 * constants, reported by every view's read */
};

class CConstantLibrary {
public:
    /*
     * The library that holds typeInfo, shared, with one use for the caller;
     * members (null or the interface's) remembers it, so that its next
     * wrappers find it without a call. Null with *hr when the library
     * cannot be reached.
     */
    static CConstantLibrary *Acquire(ITypeInfo *typeInfo,
	    CInterfaceMembers *members, HRESULT *hr);
    void AddRef() { m_Users++; }
    void Release();

    /* How many libraries the cache holds; for the tests. */
    static int CachedCount();
    /* Frees the cache's table at shutdown, with any entry left in it. */
    static void FreeCache();

private:
    explicit CConstantLibrary(CInterfaceRef<ITypeLib> library);
    ~CConstantLibrary();
    CConstantLibrary(const CConstantLibrary &) = delete;
    CConstantLibrary &operator=(const CConstantLibrary &) = delete;
    void ReadGroups();
    friend class CConstantGroups;

    LONG m_Users;			/* views and interfaces using it */
    CInterfaceRef<ITypeLib> m_Library;	/* the library */
    bool m_GroupsRead;			/* m_Groups was filled */
    Tcl_HashTable m_Groups;		/* name -> CConstantGroup*; a later
					 * group of the same name stands */
    std::vector<std::string> m_NamesAsRead;	/* every group's name, in
						 * library order */
    std::vector<std::unique_ptr<CConstantGroup>> m_AllGroups;
					/* every group read; owned */
    Tcl_HashEntry *m_pCacheEntry;	/* its cache entry, or null */
};

class CConstantGroups {
public:
    /*
     * One wrapper's view, through the member cache of its interface (null:
     * the object has no type information), which the wrapper keeps for
     * the life of this object; reports to interp.
     */
    CConstantGroups(Tcl_Interp *interp, CInterfaceMembers *members);
    ~CConstantGroups();
    CConstantGroups(const CConstantGroups &) = delete;
    CConstantGroups &operator=(const CConstantGroups &) = delete;

    /* The three listings; each sets the interpreter result. */
    int ListConstantGroups();
    int ListConstants(const char *group);
    std::unique_ptr<char[]> GetConstantText(const char *group,
	    const char *name);

private:
    enum Listing { LIST_AS_READ, READ_ONLY };
    int LoadConstantGroups(Listing listing);
    CConstantGroup *FindGroup(const char *name) const;
    int LoadConstants(CConstantGroup *group, Listing listing);
    bool HasRead(const CConstantGroup *group) const;
    void MarkRead(const CConstantGroup *group);
    Tcl_HashEntry *FindConstant(const char *group, const char *name);
    void AppendConstant(const char *name, VARIANT *value);

    Tcl_Interp *m_pInterp;		/* where results go */
    CInterfaceMembers *m_pMembers;	/* the wrapper's, or null */
    CConstantLibrary *m_pLibrary;	/* one use once reached, or null */
    bool m_GroupsRead;			/* this view read the groups */
    std::vector<bool> m_GroupRead;	/* by ordinal: this view read the
					 * group's constants */
};

#endif /* ZEMBA_CONSTANTGROUPS_H */
