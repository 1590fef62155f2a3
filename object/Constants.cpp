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
#include "object/Constants.h"

#include "object/AutoInterface.h"
#include "object/ScriptObjectTable.h"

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

    return object == nullptr ? TCL_ERROR
	    : object->GetConstants()->ListConstantGroups();
}

int
ConstantsCmd(Tcl_Interp *interp, CAutoInterface *own, const char *name,
	const char *group)
{
    CAutoInterface *object = FindWrapper(interp, own, name);

    return object == nullptr ? TCL_ERROR
	    : object->GetConstants()->ListConstants(group);
}

int
ConstantCmd(Tcl_Interp *interp, CAutoInterface *own, const char *name,
	const char *group, const char *constant)
{
    CAutoInterface *object = FindWrapper(interp, own, name);

    if (object == nullptr) {
	return TCL_ERROR;
    }
    std::unique_ptr<char[]> text = object->GetConstants()->GetConstantText(
	    group, constant);
    if (text == nullptr) {
	return TCL_ERROR;
    }
    Tcl_SetResult(interp, text.get(), TCL_VOLATILE);
    return TCL_OK;
}
