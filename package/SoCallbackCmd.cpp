/*
 * SoCallbackCmd.cpp --
 *
 *	socallback: a callback object (object/Callback.h) as a script object.
 */

#include "package/Package.h"

#include <vector>

#include "convert/Convert.h"
#include "object/Callback.h"
#include "object/ScriptObjectTable.h"

/*
 *----------------------------------------------------------------------
 *
 * SoCallbackCmd --
 *
 *	socallback SCRIPT ?NAME SCRIPT ...?: a new object whose default
 *	member runs SCRIPT, a command prefix, with the call's arguments
 *	appended and answers its result, and whose member NAME (any letter
 *	case) runs the SCRIPT after it; an empty first SCRIPT gives it no
 *	default member.
 *
 * Results:
 *	TCL_OK with the id of the new script object; TCL_ERROR with the
 *	usage text.
 *
 *----------------------------------------------------------------------
 */

int
SoCallbackCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc < 2 || objc % 2 != 0) {
	Tcl_WrongNumArgs(interp, 1, objv, "SCRIPT ?NAME SCRIPT ...?");
	return TCL_ERROR;
    }
    Tcl_Size count = (objc - 2) / 2;
    std::vector<Tcl_Obj *> names, scripts{objv[1]};
    for (Tcl_Size i = 0; i < count; i++) {
	names.push_back(objv[2 + 2 * i]);
	scripts.push_back(objv[3 + 2 * i]);
    }
    IDispatch *callback = NewCallback(interp, count, names.data(),
	    scripts.data());
    Tcl_SetObjResult(interp, CScriptObjectTable::Wrap(interp, callback));
    return TCL_OK;
}
