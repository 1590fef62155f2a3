/*
 * ConstantGroups.h --
 *
 *	CConstantGroups: the enumerations (constant groups) of the type
 *	library that holds an object's type information, and their constants,
 *	read on first use and kept in two levels of tables. It writes the
 *	listings and messages of the three constant sub-commands into the
 *	interpreter result.
 */

#ifndef ZEMBA_CONSTANTGROUPS_H
#define ZEMBA_CONSTANTGROUPS_H

#include <tcl.h>

#include <memory>

#include "automation/automation.h"

/* One enumeration of the library. */
struct ConstantGroup {
    UINT m_TypeInfoIndex;	/* index in the type library */
    Tcl_HashTable *m_pConstants;/* name -> VARIANT*; null until read */
};

class CConstantGroups {
public:
    /*
     * Reads through typeInfo (null: the object has none), whose reference
     * the caller keeps for the life of this object, and reports to interp.
     */
    CConstantGroups(Tcl_Interp *interp, ITypeInfo *typeInfo)
	: m_pInterp(interp), m_pTypeInfo(typeInfo),
	  m_pConstantGroups(nullptr) {}
    ~CConstantGroups() { FreeConstantGroups(); }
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
    void FreeConstantGroups();
    void FreeConstantGroup(ConstantGroup *group);
    int LoadConstants(ConstantGroup *group, Listing listing);
    Tcl_HashEntry *FindConstant(const char *group, const char *name);
    void AppendConstant(const char *name, VARIANT *value);

    Tcl_Interp *m_pInterp;		/* where results go */
    ITypeInfo *m_pTypeInfo;		/* the object's, or null */
    Tcl_HashTable *m_pConstantGroups;	/* name -> ConstantGroup*; owned;
					 * null until read */
};

#endif /* ZEMBA_CONSTANTGROUPS_H */
