/*
 * ConstantGroups.h --
 *
 *	One wrapper's view of the constant groups of its object's library
 *	(CConstantLibrary, shared): the groups' names, one group's constants,
 *	one constant's value, as data. What a failed read says comes back in
 *	a CConstantReport; the texts of the sub-commands are the caller's.
 *
 *	A view lists the groups, and a group's constants, in the order the
 *	library declares them the first time it lists them or looks one of
 *	them up, and in the order of the tables' walk afterwards, as it would
 *	had it read them itself.
 */

#ifndef ZEMBA_CONSTANTGROUPS_H
#define ZEMBA_CONSTANTGROUPS_H

#include "convert/TclCompat.h"

#include <string>
#include <vector>

#include "automation/automation.h"

class CConstantLibrary;
class CInterfaceMembers;
struct CConstantGroup;

/*
 * CConstantReport --
 *	What the steps of one request said: the message (each failing step
 *	sets it or adds to it, as its text says), the errorCode of the last
 *	failure (its reason and HRESULT; whether it names the group and the
 *	constant the request asked for), and the indexes of the variables a
 *	first read met that are no constants (the caller tells of each).
 */

struct CConstantReport {
    std::string m_Message;
    const char *m_pReason = nullptr;	/* null: nothing failed */
    HRESULT m_Hr = S_OK;
    bool m_NamesGroup = false;
    bool m_NamesConstant = false;
    std::vector<USHORT> m_NotConstants;

    /* A failure; with add, its text follows what was said before. */
    void Fail(bool add, const std::string &message, const char *reason,
	    HRESULT hr = S_OK, bool group = false, bool constant = false);
};

/* A constant as a listing gives it: its declared name and stored value. */
struct CConstantItem {
    const char *m_pName;
    VARIANT *m_pValue;
};

class CConstantGroups {
public:
    /*
     * One wrapper's view, through the member cache of its interface (null:
     * the object has no type information), which the wrapper keeps for
     * the life of this object.
     */
    explicit CConstantGroups(CInterfaceMembers *members);
    ~CConstantGroups();
    CConstantGroups(const CConstantGroups &) = delete;
    CConstantGroups &operator=(const CConstantGroups &) = delete;

    /*
     * GroupNames: the groups' names (none without type information).
     * Constants: a group's constants. Constant: one constant's value, or
     * null. The pointers stay good while the view lives. Each answers
     * false (null) with the failure in report.
     */
    bool GroupNames(std::vector<const char *> *names,
	    CConstantReport *report);
    bool Constants(const char *group, std::vector<CConstantItem> *items,
	    CConstantReport *report);
    VARIANT *Constant(const char *group, const char *name,
	    CConstantReport *report);

private:
    bool ReachGroups(CConstantReport *report);
    CConstantGroup *FindGroup(const char *name) const;
    bool ReadGroup(CConstantGroup *group, CConstantReport *report);
    bool HasRead(const CConstantGroup *group) const;

    CInterfaceMembers *m_pMembers;	/* the wrapper's, or null */
    CConstantLibrary *m_pLibrary;	/* one use once reached, or null */
    bool m_GroupsRead;			/* this view read the groups */
    std::vector<bool> m_GroupRead;	/* by ordinal: this view read the
					 * group's constants */
};

#endif /* ZEMBA_CONSTANTGROUPS_H */
