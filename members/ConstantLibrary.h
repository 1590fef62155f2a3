/*
 * ConstantLibrary.h --
 *
 *	The enumerations (constant groups) of a type library and their
 *	constants, read on first use and shared: CConstantLibrary holds what
 *	was read of one library for every wrapper of an object whose type
 *	information it holds, each wrapper seeing it through its own
 *	CConstantGroups (ConstantGroups.h).
 *
 *	A library is identified by its attribute block: guid, locale, system
 *	kind and version (the runtime gives a library declared again with
 *	other contents a new minor version). A library whose attributes
 *	cannot be read, or whose guid is null, is read for the interface that
 *	found it alone.
 */

#ifndef ZEMBA_CONSTANTLIBRARY_H
#define ZEMBA_CONSTANTLIBRARY_H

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

    /* The groups, read once (ReadGroups). */
    ITypeLib *GetLibrary() const { return m_Library.Get(); }
    bool GroupsRead() const { return m_GroupsRead; }
    void ReadGroups();
    CConstantGroup *FindGroup(const char *name) const;
    size_t GroupCount() const { return m_AllGroups.size(); }
    Tcl_HashTable *Groups() { return &m_Groups; }
    const std::vector<std::string> &NamesAsRead() const {
	return m_NamesAsRead;
    }

    /* How many libraries the cache holds; for the tests. */
    static int CachedCount();
    /* Frees the calling thread's cache table at its shutdown, with any
     * entry left in it. */
    static void FreeCache();

private:
    explicit CConstantLibrary(CInterfaceRef<ITypeLib> library);
    ~CConstantLibrary();
    CConstantLibrary(const CConstantLibrary &) = delete;
    CConstantLibrary &operator=(const CConstantLibrary &) = delete;

    LONG m_Users;			/* views and interfaces using it */
    CInterfaceRef<ITypeLib> m_Library;	/* the library */
    bool m_GroupsRead;			/* m_Groups was filled */
    mutable Tcl_HashTable m_Groups;	/* name -> CConstantGroup*; a later
					 * group of the same name stands */
    std::vector<std::string> m_NamesAsRead;	/* every group's name, in
						 * library order */
    std::vector<std::unique_ptr<CConstantGroup>> m_AllGroups;
					/* every group read; owned */
    Tcl_HashEntry *m_pCacheEntry;	/* its cache entry, or null */
};

#endif /* ZEMBA_CONSTANTLIBRARY_H */
