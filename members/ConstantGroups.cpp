/*
 * ConstantGroups.cpp --
 *
 *	One wrapper's view of its library's constant groups (see
 *	ConstantGroups.h): it reaches the shared library on first use, lets
 *	the library read its groups and each group its constants once, and
 *	remembers what it read itself, which decides the order of what it
 *	lists.
 */

#include "members/ConstantGroups.h"

#include "members/ConstantLibrary.h"
#include "members/EnumReader.h"
#include "members/InterfaceMembers.h"

/*
 *----------------------------------------------------------------------
 *
 * CConstantReport::Fail --
 *
 *	Notes a failure: its message replaces what was said, or with add
 *	follows it; its errorCode replaces any earlier one.
 *
 *----------------------------------------------------------------------
 */

void
CConstantReport::Fail(
    bool add,			/* the message follows what was said */
    const std::string &message,	/* the step's message */
    const char *reason,		/* errorCode's reason */
    HRESULT hr,			/* the failed call's, or S_OK */
    bool group,			/* errorCode names the group */
    bool constant)		/* errorCode names the constant */
{
    m_Message = add ? m_Message + message : message;
    m_pReason = reason;
    m_Hr = hr;
    m_NamesGroup = group;
    m_NamesConstant = constant;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::CConstantGroups, ~CConstantGroups --
 *
 *	Makes a view that has read nothing yet; gives back its use of the
 *	library.
 *
 *----------------------------------------------------------------------
 */

CConstantGroups::CConstantGroups(CInterfaceMembers *members)
    : m_pMembers(members), m_pLibrary(nullptr), m_GroupsRead(false)
{
}

CConstantGroups::~CConstantGroups()
{
    if (m_pLibrary != nullptr) {
	m_pLibrary->Release();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::ReachGroups --
 *
 *	The view's first read of the groups: reaches the library (shared)
 *	and lets it read its groups when no view did before.
 *
 * Results:
 *	true, or false with "Error accessing type library." (errorCode
 *	NOTYPELIB) when the library cannot be reached; the view then has
 *	read nothing.
 *
 *----------------------------------------------------------------------
 */

bool
CConstantGroups::ReachGroups(
    CConstantReport *report)	/* receives a failure */
{
    if (m_pLibrary == nullptr) {
	HRESULT hr = S_OK;
	if (m_pMembers != nullptr) {
	    m_pLibrary = CConstantLibrary::Acquire(m_pMembers->GetTypeInfo(),
		    m_pMembers, &hr);
	}
	if (m_pLibrary == nullptr) {
	    report->Fail(false, "Error accessing type library.", "NOTYPELIB",
		    hr);
	    return false;
	}
    }
    if (!m_pLibrary->GroupsRead()) {
	m_pLibrary->ReadGroups();
    }
    m_GroupsRead = true;
    m_GroupRead.assign(m_pLibrary->GroupCount(), false);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::FindGroup, HasRead --
 *
 *	The group of a name in the view (null before the view read the
 *	groups, or for a name no group has); whether the view read a
 *	group's constants.
 *
 *----------------------------------------------------------------------
 */

CConstantGroup *
CConstantGroups::FindGroup(const char *name) const
{
    return m_GroupsRead ? m_pLibrary->FindGroup(name) : nullptr;
}

bool
CConstantGroups::HasRead(const CConstantGroup *group) const
{
    return m_GroupRead[(size_t) group->m_Ordinal];
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::ReadGroup --
 *
 *	The view's first read of a group's constants: the group reads its
 *	enumeration when no view did before. Each view's read tells of the
 *	variables that are no constants, as a read of its own would.
 *
 * Results:
 *	true, or false with the failure of the enumeration's read.
 *
 *----------------------------------------------------------------------
 */

bool
CConstantGroups::ReadGroup(
    CConstantGroup *group,	/* the group */
    CConstantReport *report)	/* receives a failure */
{
    if (!group->m_Read && !ReadEnumeration(m_pLibrary->GetLibrary(), group,
	    report)) {
	return false;
    }
    report->m_NotConstants.insert(report->m_NotConstants.end(),
	    group->m_NotConstants.begin(), group->m_NotConstants.end());
    m_GroupRead[(size_t) group->m_Ordinal] = true;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::GroupNames --
 *
 *	The names of the enumerations: in library order on the view's first
 *	read, in the group table's walk order afterwards.
 *
 * Results:
 *	true (no names without type information), or false with the failure
 *	of the first read.
 *
 *----------------------------------------------------------------------
 */

bool
CConstantGroups::GroupNames(
    std::vector<const char *> *names,	/* receives the names */
    CConstantReport *report)	/* receives a failure */
{
    if (m_pMembers == nullptr) {
	return true;
    }
    if (!m_GroupsRead) {
	if (!ReachGroups(report)) {
	    return false;
	}
	for (const std::string &name : m_pLibrary->NamesAsRead()) {
	    names->push_back(name.c_str());
	}
	return true;
    }
    Tcl_HashTable *groups = m_pLibrary->Groups();
    Tcl_HashSearch search;
    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(groups, &search);
	    entry != nullptr; entry = Tcl_NextHashEntry(&search)) {
	names->push_back(static_cast<const char *>(
		Tcl_GetHashKey(groups, entry)));
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::Constants --
 *
 *	One group's constants: in declaration order on the view's first read
 *	of the group, in the constant table's walk order afterwards.
 *
 * Results:
 *	true, or false with "Enumerator does not exist." (errorCode NOGROUP
 *	naming the group) when there is no type information or no such
 *	group, or with the failure of the group's read.
 *
 *----------------------------------------------------------------------
 */

bool
CConstantGroups::Constants(
    const char *groupName,	/* enumeration name, matched exactly */
    std::vector<CConstantItem> *items,	/* receives the constants */
    CConstantReport *report)	/* receives a failure */
{
    if (m_pMembers != nullptr && !m_GroupsRead) {
	(void) ReachGroups(report);
    }
    CConstantGroup *group = m_pMembers != nullptr ? FindGroup(groupName)
	    : nullptr;
    if (group == nullptr) {
	report->Fail(false, "Enumerator does not exist.", "NOGROUP", S_OK,
		true);
	return false;
    }
    if (!HasRead(group)) {
	if (!ReadGroup(group, report)) {
	    return false;
	}
	for (const auto &constant : group->m_AsRead) {
	    items->push_back({constant.first.c_str(), constant.second});
	}
	return true;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(group->m_pConstants,
	    &search); entry != nullptr; entry = Tcl_NextHashEntry(&search)) {
	items->push_back({static_cast<const char *>(
		Tcl_GetHashKey(group->m_pConstants, entry)),
		static_cast<VARIANT *>(Tcl_GetHashValue(entry))});
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::Constant --
 *
 *	Finds a constant of a group, reading what it needs. A name that the
 *	constant table lacks is looked up through the enumeration's own name
 *	lookup (LookUpConstant).
 *
 * Results:
 *	The constant's stored value, or null with the failure in report
 *	(each step's message set or added as its text says): "Type Library
 *	not available." without type information, "Enumerator not found:
 *	GROUP" added to a failed first read's message, and those of the
 *	reads.
 *
 *----------------------------------------------------------------------
 */

VARIANT *
CConstantGroups::Constant(
    const char *groupName,	/* enumeration name, matched exactly */
    const char *name,		/* constant name */
    CConstantReport *report)	/* receives a failure */
{
    if (m_pMembers == nullptr) {
	report->Fail(false, "Type Library not available.", "NOTYPELIB");
	return nullptr;
    }
    if (!m_GroupsRead) {
	(void) ReachGroups(report);
    }
    CConstantGroup *group = FindGroup(groupName);
    if (group == nullptr) {
	report->Fail(true, std::string("Enumerator not found: ") + groupName,
		"NOGROUP", S_OK, true);
	return nullptr;
    }
    if (!HasRead(group)) {
	(void) ReadGroup(group, report);
    }
    Tcl_HashEntry *entry = nullptr;
    if (group->m_pConstants != nullptr) {
	entry = Tcl_FindHashEntry(group->m_pConstants, name);
	Tcl_HashEntry *alias = entry == nullptr && group->m_pAliases != nullptr
		? Tcl_FindHashEntry(group->m_pAliases, name) : nullptr;
	if (alias != nullptr) {
	    entry = static_cast<Tcl_HashEntry *>(Tcl_GetHashValue(alias));
	}
    }
    if (entry == nullptr) {
	entry = LookUpConstant(m_pLibrary->GetLibrary(), group, name, report);
	if (entry == nullptr) {
	    return nullptr;
	}
	m_GroupRead[(size_t) group->m_Ordinal] = true;
    }
    return static_cast<VARIANT *>(Tcl_GetHashValue(entry));
}
