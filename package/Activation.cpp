/*
 * Activation.cpp --
 *
 *	The ways a script reaches an automation object: a new object of a
 *	class in the context it asks for, here or on another host (sonew, and
 *	socreate, which asks for a local server here), the running instance
 *	of a class (soattach), and the object a display name names (sogetobject).
 *	Each ends in WrapDispatch, so an object that already has a script
 *	object gives its id with the count raised.
 */

#include <string.h>

#include "package/Package.h"

#include "automation/Holders.h"
#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "object/ScriptObjectTable.h"

/*
 *----------------------------------------------------------------------
 *
 * LookupClass --
 *
 *	The class id of a ProgID, or with acceptClassId of a class id written
 *	in braces.
 *
 * Results:
 *	TCL_OK with *clsid set; TCL_ERROR with the message and errorCode of
 *	the failed look-up.
 *
 * Side effects:
 *	None beyond the interpreter result.
 *
 *----------------------------------------------------------------------
 */

static int
LookupClass(
    Tcl_Interp *interp,		/* interpreter for a message */
    const char *progId,		/* the script's word */
    bool acceptClassId,		/* a word in braces is a class id */
    CLSID *clsid)		/* receives the class id */
{
    /*
     * The word crosses to the automation layer as every other text does,
     * whole and in the code page of Tcl's text.
     */

    CBstr wide(AnsiToBstr(progId));
    ASSERT_FATAL(wide.Get() != nullptr);
    /* The platform would read the word only up to a NUL. */
    HRESULT hr = HoldsNul(progId) ? CO_E_CLASSSTRING
	    : acceptClassId && progId[0] == '{'
	    ? CLSIDFromString(wide.Get(), clsid)
	    : CLSIDFromProgID(wide.Get(), clsid);

    switch (hr) {
    case S_OK:
	return TCL_OK;
    case CO_E_CLASSSTRING:
	Tcl_AppendResult(interp, progId, ":Object Not Found", NULL);
	break;
    case E_INVALIDARG:
	Tcl_AppendResult(interp, progId, "Invalid Object", NULL);
	break;
    case E_OUTOFMEMORY:
	Tcl_SetResult(interp, (char *) "Memory Error", TCL_STATIC);
	break;
    default:
	Tcl_SetResult(interp, (char *) "Unknown Error in Object Lookup",
		TCL_STATIC);
	break;
    }
    SetErrorCode(interp, CFailure(hr).Add("progid", progId));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * TookObject --
 *
 *	Whether a call that hands out an object did: only S_OK with an
 *	object counts.
 *
 * Results:
 *	true when the holder has the object to use.
 *
 * Side effects:
 *	Otherwise the holder is emptied: a reference that a success code
 *	other than S_OK handed out is given back, and whatever a failed call
 *	left in it is dropped unread, as a failed call hands out nothing.
 *
 *----------------------------------------------------------------------
 */

static bool
TookObject(
    HRESULT hr,			/* the call's answer */
    CInterfaceRef<IUnknown> &unknown)	/* what it filled */
{
    if (FAILED(hr)) {
	(void) unknown.Detach();
    }
    if (hr != S_OK) {
	unknown.Reset();
    }
    return hr == S_OK && unknown;
}

/*
 *----------------------------------------------------------------------
 *
 * WrapUnknown --
 *
 *	Makes a script object of the object that a creation, attachment or
 *	binding handed out, through its IDispatch.
 *
 * Results:
 *	TCL_OK with the id; TCL_ERROR with "NAME:Object does not support
 *	automation" when the object offers no IDispatch.
 *
 * Side effects:
 *	Gives back the holder's reference.
 *
 *----------------------------------------------------------------------
 */

static int
WrapUnknown(
    Tcl_Interp *interp,		/* interpreter for the object command */
    const char *name,		/* the word that named the object */
    const char *key,		/* errorCode key of that word */
    CInterfaceRef<IUnknown> &unknown)	/* the object; emptied */
{
    CInterfaceRef<IDispatch> dispatch;
    HRESULT hr = unknown->QueryInterface(IID_IDispatch, dispatch.OutVoid());
    unknown.Reset();
    if (FAILED(hr)) {
	(void) dispatch.Detach();	/* a failed call handed out nothing */
    }
    if (FAILED(hr) || !dispatch) {
	Tcl_AppendResult(interp, name, ":Object does not support automation",
		NULL);
	SetErrorCode(interp, CFailure("NOINTERFACE", FAILED(hr) ? hr : S_OK)
		.Add(key, name));
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, CScriptObjectTable::Wrap(interp,
	    dispatch.Detach()));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CreateObject --
 *
 *	Creates an object of a class in the contexts given, on this machine
 *	or, with a host, through the platform's remote activation, and makes
 *	it a script object.
 *
 * Results:
 *	TCL_OK with the id; TCL_ERROR with a message and errorCode when the
 *	class cannot be looked up, the object cannot be created ("Error in
 *	Object Creation", with " on HOST" for a host) or offers no IDispatch.
 *
 * Side effects:
 *	A new wrapper and object command, or one more reference on an
 *	existing one. A failure leaves no object and no reference behind.
 *
 *----------------------------------------------------------------------
 */

int
CreateObject(
    Tcl_Interp *interp,		/* interpreter for the object command */
    const char *progId,		/* ProgID, or class id in braces */
    unsigned long context,	/* CLSCTX_* */
    const char *host,		/* machine name, or null for this one */
    bool acceptClassId)		/* whether braces give a class id */
{
    CLSID clsid;
    if (LookupClass(interp, progId, acceptClassId, &clsid) != TCL_OK) {
	return TCL_ERROR;
    }

    CInterfaceRef<IUnknown> unknown;
    HRESULT hr;
    if (host == nullptr) {
	hr = CoCreateInstance(clsid, nullptr, context, IID_IUnknown,
		unknown.OutVoid());
    } else {
	CBstr wideHost(AnsiToBstr(host));
	ASSERT_FATAL(wideHost.Get() != nullptr);
	COSERVERINFO server;
	memset(&server, 0, sizeof(server));
	server.pwszName = wideHost.Get();
	MULTI_QI query = {&IID_IUnknown, nullptr, S_OK};
	hr = CoCreateInstanceEx(clsid, nullptr, context, &server, 1, &query);
	if (SUCCEEDED(hr)) {
	    *unknown.Out() = query.pItf;
	    hr = query.hr;
	}
    }
    if (!TookObject(hr, unknown)) {
	Tcl_AppendResult(interp, "Error in Object Creation", NULL);
	if (host != nullptr) {
	    Tcl_AppendResult(interp, " on ", host, NULL);
	}
	CFailure failure(hr == S_OK ? "FAILED" : HresultReason(hr), hr);
	failure.Add("progid", progId);
	if (host != nullptr) {
	    failure.Add("host", host);
	}
	SetErrorCode(interp, failure);
	return TCL_ERROR;
    }
    return WrapUnknown(interp, progId, "progid", unknown);
}

/*
 * The options of sonew, in the order of its usage text.
 */

static const char *const g_NewOptions[] = {"-context", "-host", "--",
	nullptr};
enum { NEW_CONTEXT, NEW_HOST, NEW_END };

static const char *const g_ContextNames[] = {"local", "inproc", "any",
	nullptr};
static const DWORD g_ContextBits[] = {
    CLSCTX_LOCAL_SERVER,
    CLSCTX_INPROC_SERVER,
    CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
};

static const char g_NewUsage[] =
	"?-context local|inproc|any? ?-host HOST? ?--? PROGID";

/*
 *----------------------------------------------------------------------
 *
 * SoNewCmd --
 *
 *	sonew ?-context local|inproc|any? ?-host HOST? ?--? PROGID: creates
 *	an object of the class PROGID (or a class id in braces) in the
 *	context given (a local server unless told otherwise; any: in-process
 *	or local, as the platform prefers) and makes it a script object. With
 *	-host the object is made on that machine through remote activation,
 *	which serves local-server classes only.
 *
 * Results:
 *	TCL_OK with the id; TCL_ERROR with the usage text (TCL WRONGARGS)
 *	for wrong words, with "an in-process class cannot be created on
 *	another host" for -context inproc with -host, or with the messages
 *	of CreateObject.
 *
 * Side effects:
 *	Those of CreateObject.
 *
 *----------------------------------------------------------------------
 */

int
SoNewCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int contextIndex = 0;
    const char *host = nullptr;
    int i = 1;

    while (i < objc) {
	const char *word = Tcl_GetString(objv[i]);
	if (word[0] != '-') {
	    break;
	}
	int option;
	if (Tcl_GetIndexFromObj(interp, objv[i], g_NewOptions, "option", 0,
		&option) != TCL_OK) {
	    SetUsageErrorCode(interp);
	    return TCL_ERROR;
	}
	i++;
	if (option == NEW_END) {
	    break;
	}
	if (i >= objc) {
	    Tcl_ResetResult(interp);
	    Tcl_AppendResult(interp, "value for \"", word, "\" missing", NULL);
	    SetUsageErrorCode(interp);
	    return TCL_ERROR;
	}
	if (option == NEW_CONTEXT) {
	    if (Tcl_GetIndexFromObj(interp, objv[i], g_ContextNames,
		    "context", TCL_EXACT, &contextIndex) != TCL_OK) {
		SetUsageErrorCode(interp);
		return TCL_ERROR;
	    }
	} else {
	    host = Tcl_GetString(objv[i]);
	}
	i++;
    }
    if (i != objc - 1) {
	Tcl_WrongNumArgs(interp, 1, objv, g_NewUsage);
	return TCL_ERROR;
    }
    const char *progId = Tcl_GetString(objv[i]);

    DWORD context = g_ContextBits[contextIndex];
    if (host != nullptr) {
	if (context == CLSCTX_INPROC_SERVER) {
	    Tcl_SetResult(interp, (char *) "an in-process class cannot be "
		    "created on another host", TCL_STATIC);
	    SetErrorCode(interp, CFailure("CANTREMOTE").Add("progid", progId)
		    .Add("host", host));
	    return TCL_ERROR;
	}
	/* Only a local server can be reached on another machine. */
	context = CLSCTX_REMOTE_SERVER;
    }
    return CreateObject(interp, progId, context, host, true);
}

/*
 *----------------------------------------------------------------------
 *
 * SoAttachCmd --
 *
 *	soattach PROGID: the running instance of the class PROGID (or a class
 *	id in braces), as the platform's running-object table holds it, made
 *	a script object. No object is ever created.
 *
 * Results:
 *	TCL_OK with the id; TCL_ERROR with the usage text, the look-up's
 *	messages, "PROGID:Object Not Running" when no instance is registered,
 *	"Error in Object Attachment" for any other failure of the table, or
 *	"PROGID:Object does not support automation".
 *
 * Side effects:
 *	A new wrapper and object command, or one more reference on the one
 *	the object already has.
 *
 *----------------------------------------------------------------------
 */

int
SoAttachCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "PROGID");
	return TCL_ERROR;
    }
    const char *progId = Tcl_GetString(objv[1]);

    CLSID clsid;
    if (LookupClass(interp, progId, true, &clsid) != TCL_OK) {
	return TCL_ERROR;
    }
    CInterfaceRef<IUnknown> unknown;
    HRESULT hr = GetActiveObject(clsid, nullptr, unknown.Out());
    if (!TookObject(hr, unknown)) {
	if (hr == MK_E_UNAVAILABLE) {
	    Tcl_AppendResult(interp, progId, ":Object Not Running", NULL);
	} else {
	    Tcl_SetResult(interp, (char *) "Error in Object Attachment",
		    TCL_STATIC);
	}
	SetErrorCode(interp, CFailure(hr == S_OK ? "FAILED"
		: HresultReason(hr), hr).Add("progid", progId));
	return TCL_ERROR;
    }
    return WrapUnknown(interp, progId, "progid", unknown);
}

/*
 *----------------------------------------------------------------------
 *
 * SoGetObjectCmd --
 *
 *	sogetobject NAME: the object that the display name NAME names,
 *	through the platform's monikers (a file name, winmgmts:..., a prefix
 *	a server declared), made a script object.
 *
 * Results:
 *	TCL_OK with the id; TCL_ERROR with the usage text, "NAME:Invalid
 *	Object Name" when no moniker reads the name, "NAME:Error in Object
 *	Binding" when binding it fails, or "NAME:Object does not support
 *	automation".
 *
 * Side effects:
 *	Whatever binding the name does (it may start a server or create an
 *	object); a new wrapper or one more reference on an existing one.
 *
 *----------------------------------------------------------------------
 */

int
SoGetObjectCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "NAME");
	return TCL_ERROR;
    }
    const char *name = Tcl_GetString(objv[1]);

    CBstr wide(AnsiToBstr(name));
    ASSERT_FATAL(wide.Get() != nullptr);
    CInterfaceRef<IUnknown> unknown;
    HRESULT hr = HoldsNul(name) ? MK_E_SYNTAX : CoGetObject(wide.Get(),
	    nullptr, IID_IUnknown, unknown.OutVoid());
    if (!TookObject(hr, unknown)) {
	Tcl_AppendResult(interp, name, hr == MK_E_SYNTAX
		? ":Invalid Object Name" : ":Error in Object Binding", NULL);
	SetErrorCode(interp, CFailure(hr == S_OK ? "FAILED"
		: HresultReason(hr), hr).Add("name", name));
	return TCL_ERROR;
    }
    return WrapUnknown(interp, name, "name", unknown);
}
