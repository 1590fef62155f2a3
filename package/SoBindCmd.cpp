/*
 * SoBindCmd.cpp --
 *
 *	The commands of event bindings: sobind, sounbind and sobindings.
 */

#include "package/Package.h"

#include "convert/Convert.h"
#include "object/AutoInterface.h"
#include "object/EventSink.h"
#include "object/ScriptObjectTable.h"

/*
 *----------------------------------------------------------------------
 *
 * SoBindCmd --
 *
 *	sobind ID SCRIPT: runs SCRIPT, a command prefix, at global level
 *	with the event's name and arguments appended each time the object
 *	fires an event of its default source interface.
 *
 * Results:
 *	TCL_OK with the binding's token; TCL_ERROR with the usage text,
 *	"ID: not a script object." or BindEvents's message.
 *
 *----------------------------------------------------------------------
 */

int
SoBindCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "ID SCRIPT");
	return TCL_ERROR;
    }
    CAutoInterface *object = CScriptObjectTable::Find(interp, objv[1],
	    ID_LENIENT);
    if (object == nullptr) {
	return TCL_ERROR;
    }
    return BindEvents(interp, object, objv[2]);
}

/*
 *----------------------------------------------------------------------
 *
 * SoUnbindCmd --
 *
 *	sounbind TOKEN: ends a binding; its script runs no more, also when
 *	it is called from within that script.
 *
 * Results:
 *	TCL_OK with an empty result; TCL_ERROR with the usage text or
 *	"TOKEN: not an event binding.".
 *
 *----------------------------------------------------------------------
 */

int
SoUnbindCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "TOKEN");
	return TCL_ERROR;
    }
    return UnbindEvents(interp, Tcl_GetString(objv[1]));
}

/*
 *----------------------------------------------------------------------
 *
 * SoBindingsCmd --
 *
 *	sobindings ?ID?: the live bindings, of one object or of all, oldest
 *	first, each {TOKEN ID SCRIPT}.
 *
 * Results:
 *	TCL_OK with the list; TCL_ERROR with the usage text or "ID: not a
 *	script object.".
 *
 *----------------------------------------------------------------------
 */

int
SoBindingsCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc > 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "?ID?");
	return TCL_ERROR;
    }
    CAutoInterface *object = nullptr;
    if (objc == 2) {
	object = CScriptObjectTable::Find(interp, objv[1], ID_LENIENT);
	if (object == nullptr) {
	    return TCL_ERROR;
	}
    }
    ListBindings(interp, object);
    return TCL_OK;
}
