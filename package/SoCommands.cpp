/*
 * SoCommands.cpp --
 *
 *	The four global commands that manage script objects as a whole:
 *	socreate, sodestroy, sodestroyall and solist.
 */

#include "package/Package.h"

#include "automation/Holders.h"
#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "object/AutoInterface.h"
#include "object/ScriptObjectTable.h"

/*
 *----------------------------------------------------------------------
 *
 * SoCreateCmd --
 *
 *	socreate PROGID: creates an automation object in a local server and
 *	makes it a script object.
 *
 * Results:
 *	TCL_OK with the object's id (a new script object, or the existing one
 *	when the server handed out an object the script already holds);
 *	TCL_ERROR with a message when the ProgID is missing, cannot be looked
 *	up, the object cannot be created or offers no IDispatch.
 *
 * Side effects:
 *	A new wrapper and object command, or one more reference on the
 *	existing wrapper. A failure leaves no object and no reference behind.
 *
 *----------------------------------------------------------------------
 */

int
SoCreateCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) {
	Tcl_SetResult(interp, (char *) "No Object Specified", TCL_STATIC);
	SetUsageErrorCode(interp);
	return TCL_ERROR;
    }
    /* A ProgID only, and only a local server, as this command always did. */
    return CreateObject(interp, argv[1], CLSCTX_LOCAL_SERVER, NULL, false);
}

/*
 *----------------------------------------------------------------------
 *
 * SoDestroyCmd --
 *
 *	sodestroy ID ?ID ...?: destroys each named script object, whatever
 *	its count, in the order given.
 *
 * Results:
 *	TCL_OK with an empty result; TCL_ERROR with the usage text when no id
 *	is given, or with "ID: not a script object." at the first word that
 *	names no live object.
 *
 * Side effects:
 *	The objects named before a bad word stay destroyed; those after it
 *	are not touched.
 *
 *----------------------------------------------------------------------
 */

int
SoDestroyCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc < 2) {
	Tcl_SetResult(interp,
		(char *) "Usage: sodestroy objectid [objectid ...]",
		TCL_STATIC);
	SetUsageErrorCode(interp);
	return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    for (int i = 1; i < argc; i++) {
	CAutoInterface *object = CScriptObjectTable::Find(interp, argv[i],
		ID_LENIENT);

	if (object == NULL) {
	    return TCL_ERROR;
	}
	CScriptObjectTable::Destroy(object);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SoDestroyAllCmd --
 *
 *	sodestroyall ?ANY ...?: destroys every live script object of the
 *	interpreter.
 *
 * Results:
 *	TCL_OK; the result is left as it was handed over (empty).
 *
 * Side effects:
 *	Every wrapper of the interpreter is released until destroyed; its
 *	list ends empty.
 *
 *----------------------------------------------------------------------
 */

int
SoDestroyAllCmd(ClientData, Tcl_Interp *interp, int, const char *[])
{
    DestroyAllObjects(interp);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SoListCmd --
 *
 *	solist ?ANY ...?: lists the ids of the live script objects.
 *
 * Results:
 *	TCL_OK with the ids newest first, each followed by one blank; empty
 *	when there are none.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

int
SoListCmd(ClientData, Tcl_Interp *interp, int, const char *[])
{
    CScriptObjectTable *table = CScriptObjectTable::Of(interp);
    if (table == NULL) {
	return TCL_OK;
    }
    /* Each wrapper formatted its dispatch pointer into its id when made. */
    for (CAutoInterface *object = table->Newest(); object != NULL;
	    object = CScriptObjectTable::Older(object)) {
	Tcl_AppendResult(interp, object->GetId(), " ", NULL);
    }
    return TCL_OK;
}
