/*
 * Constants.cpp --
 *
 *	The three constant sub-commands of an object's command:
 *	"constantgrps" lists the enumerations (the constant groups) of the
 *	object's type library, "constants GROUP" lists one group's constants
 *	with their values and "constant GROUP NAME" gives one value as text.
 *	The wrapper's CConstantGroups reads and keeps what they list; the
 *	sub-commands find the wrapper again by the word under which the
 *	script invoked the object's command.
 */

#include <new>

#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "members/ConstantGroups.h"
#include "object/AutoInterface.h"
#include "object/ScriptObjectTable.h"

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::ListConstantGroups --
 *
 *	"OBJECT constantgrps": lists the enumerations of the object's type
 *	library, each followed by one blank: in library order on the call
 *	that reads them, in the group table's walk order afterwards.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR when the first read cannot reach the library.
 *	Without type information the result is empty and TCL_OK.
 *
 * Side effects:
 *	Resets the result; the first call reads the groups.
 *
 *----------------------------------------------------------------------
 */

int
CAutoInterface::ListConstantGroups()
{
    return GetConstants()->ListConstantGroups();
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::ListConstants --
 *
 *	"OBJECT constants GROUP": lists one enumeration's constants as
 *	"{NAME VALUE} " items: in declaration order on the call that reads
 *	them, in the constant table's walk order afterwards.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with "Enumerator does not exist." when there is
 *	no type information or no such group, or with the message of a first
 *	read that failed.
 *
 * Side effects:
 *	Resets the result; may read the groups and the group's constants.
 *
 *----------------------------------------------------------------------
 */

int
CAutoInterface::ListConstants(
    const char *group)		/* enumeration name, matched exactly */
{
    return GetConstants()->ListConstants(group);
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::GetConstant --
 *
 *	"OBJECT constant GROUP NAME": gives one constant's value as text.
 *
 * Results:
 *	TCL_OK with the value text as the result, or TCL_ERROR with the
 *	message of the step that failed.
 *
 * Side effects:
 *	May read the groups and the group's constants, and may add the
 *	constant found through the enumeration's own name lookup.
 *
 *----------------------------------------------------------------------
 */

int
CAutoInterface::GetConstant(
    const char *group,		/* enumeration name */
    const char *name)		/* constant name */
{
    Tcl_ResetResult(m_pInterp);
    std::unique_ptr<char[]> text = GetConstants()->GetConstantText(group,
	    name);
    if (text == nullptr) {
	return TCL_ERROR;
    }
    Tcl_SetResult(m_pInterp, text.get(), TCL_VOLATILE);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * FindWrapper --
 *
 *	Checks that the word under which the script invoked an object's
 *	command names that command's own wrapper, after resetting the result.
 *	A command renamed to another name, or onto the id of another object,
 *	is refused: the word must not lead to an object the command does not
 *	carry.
 *
 * Results:
 *	The wrapper, or null when the word is no id of it; then the result
 *	holds the word followed by ": not a script object.".
 *
 *----------------------------------------------------------------------
 */

static CAutoInterface *
FindWrapper(
    Tcl_Interp *interp,		/* interpreter of the command */
    CAutoInterface *own,	/* the wrapper the command carries */
    const char *name)		/* the command word as the script wrote it */
{
    Tcl_ResetResult(interp);

    CAutoInterface *object = CScriptObjectTable::Find(interp, name,
	    ID_LENIENT);
    if (object != nullptr && object != own) {
	NotAnObject(interp, name);
	object = nullptr;
    }
    return object;
}

/*
 *----------------------------------------------------------------------
 *
 * ConstantGroupsCmd, ConstantsCmd, ConstantCmd --
 *
 *	"OBJECT constantgrps", "OBJECT constants GROUP" and "OBJECT constant
 *	GROUP NAME" for the object that the command word names, which must
 *	be the command's own.
 *
 * Results:
 *	What the wrapper's operation returns, or TCL_ERROR when the word
 *	names no script object or another one than the command's.
 *
 *----------------------------------------------------------------------
 */

int
ConstantGroupsCmd(Tcl_Interp *interp, CAutoInterface *own, const char *name)
{
    CAutoInterface *object = FindWrapper(interp, own, name);

    return object == nullptr ? TCL_ERROR : object->ListConstantGroups();
}

int
ConstantsCmd(Tcl_Interp *interp, CAutoInterface *own, const char *name,
	const char *group)
{
    CAutoInterface *object = FindWrapper(interp, own, name);

    return object == nullptr ? TCL_ERROR : object->ListConstants(group);
}

int
ConstantCmd(Tcl_Interp *interp, CAutoInterface *own, const char *name,
	const char *group, const char *constant)
{
    CAutoInterface *object = FindWrapper(interp, own, name);

    return object == nullptr ? TCL_ERROR
	    : object->GetConstant(group, constant);
}
