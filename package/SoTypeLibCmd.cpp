/*
 * SoTypeLibCmd.cpp --
 *
 *	sotypelib: the type library of a script object, or a registered one,
 *	described as a Tcl dict (members/TypeLibDescribe.cpp writes it).
 */

#include <stdio.h>
#include <string.h>

#include "package/Package.h"
#include "object/ScriptObjectTable.h"
#include "object/AutoInterface.h"
#include "automation/Holders.h"
#include "members/TypeLibDescribe.h"
#include "automation/TypeNames.h"
#include "convert/Convert.h"

/*
 *----------------------------------------------------------------------
 *
 * ObjectTypeLib --
 *
 *	The type library holding a script object's type information.
 *
 * Results:
 *	TCL_OK with the library in *lib (one reference), or TCL_ERROR with a
 *	message when the id names no object, the object offers no type
 *	information or it does not lead to a library.
 *
 * Side effects:
 *	None beyond the reference handed out.
 *
 *----------------------------------------------------------------------
 */

static int
ObjectTypeLib(
    Tcl_Interp *interp,		/* for the message */
    const char *id,		/* the object's id */
    ITypeLib **lib)		/* the library */
{
    CAutoInterface *object = CScriptObjectTable::Find(interp, id, ID_LENIENT);
    if (object == nullptr) {
	return TCL_ERROR;
    }
    /* The calls may wait on another process, where an incoming event may
     * run a script that destroys the object. */
    CObjectPin pin(object);
    IDispatch *dispatch = object->GetDispatch();
    UINT count = 0;
    CInterfaceRef<ITypeInfo> info;
    HRESULT hr = dispatch->GetTypeInfoCount(&count);
    if (hr == S_OK && count > 0) {
	hr = dispatch->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, info.Out());
    }
    if (ServerUnreachable(hr)) {
	char buf[16];
	snprintf(buf, sizeof(buf), "0x%08X", (unsigned) hr);
	Tcl_AppendResult(interp, id, ": its server cannot be reached (", buf,
		")", NULL);
	SetErrorCode(interp, CFailure(hr).Add("object", id));
	return TCL_ERROR;
    }
    if (hr != S_OK || count == 0 || !info) {
	Tcl_AppendResult(interp, id, ": the object offers no type information",
		NULL);
	SetErrorCode(interp, CFailure("NOTYPEINFO", hr).Add("object", id));
	return TCL_ERROR;
    }
    UINT index = 0;
    hr = info->GetContainingTypeLib(lib, &index);
    if (hr != S_OK || *lib == nullptr) {
	char buf[16];
	snprintf(buf, sizeof(buf), "0x%08X", (unsigned) hr);
	Tcl_AppendResult(interp, id, ": GetContainingTypeLib failed: ", buf,
		NULL);
	SetErrorCode(interp, CFailure("NOTYPELIB", hr).Add("object", id));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * RegisteredTypeLib --
 *
 *	A registered type library, by GUID and MAJOR.MINOR version (and
 *	lcid, 0 by default), through LoadRegTypeLib.
 *
 * Results:
 *	TCL_OK with the library in *lib (one reference), or TCL_ERROR with a
 *	message for a bad GUID, version or lcid, or a library that is not
 *	registered.
 *
 * Side effects:
 *	None beyond the reference handed out.
 *
 *----------------------------------------------------------------------
 */

static int
RegisteredTypeLib(
    Tcl_Interp *interp,		/* for the message */
    Tcl_Obj *guidObj,		/* GUID */
    Tcl_Obj *versionObj,	/* MAJOR.MINOR */
    Tcl_Obj *lcidObj,		/* lcid, or null */
    ITypeLib **lib)		/* the library */
{
    GUID guid;
    const char *guidText = Tcl_GetString(guidObj);
    if (!ParseGuidText(guidText, &guid)) {
	Tcl_AppendResult(interp, "bad GUID \"", guidText, "\"", NULL);
	SetErrorCode(interp, CFailure("BADVALUE").Add("value", guidText));
	return TCL_ERROR;
    }
    WORD major = 0, minor = 0;
    const char *versionText = Tcl_GetString(versionObj);
    if (!ParseVersionText(versionText, &major, &minor)) {
	Tcl_AppendResult(interp, "bad version \"", versionText,
		"\": must be MAJOR.MINOR", NULL);
	SetErrorCode(interp, CFailure("BADVALUE").Add("value", versionText));
	return TCL_ERROR;
    }
    Tcl_WideInt lcid = 0;
    if (lcidObj != nullptr && (Tcl_GetWideIntFromObj(interp, lcidObj, &lcid)
	    != TCL_OK || lcid < 0 || lcid > 0xFFFFFFFF)) {
	Tcl_ResetResult(interp);
	Tcl_AppendResult(interp, "bad lcid \"", Tcl_GetString(lcidObj), "\"",
		NULL);
	SetErrorCode(interp, CFailure("BADVALUE").Add("value", lcidObj));
	return TCL_ERROR;
    }
    HRESULT hr = LoadRegTypeLib(guid, major, minor, (LCID) lcid, lib);
    if (hr != S_OK || *lib == nullptr) {
	char buf[16];
	snprintf(buf, sizeof(buf), "0x%08X", (unsigned) hr);
	Tcl_AppendResult(interp, "no registered type library ", guidText, " ",
		versionText, ": ", buf, NULL);
	SetErrorCode(interp, CFailure("NOTYPELIB", hr).Add("guid", guidText)
		.Add("version", versionText));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SoTypeLibCmd --
 *
 *	sotypelib ID
 *	sotypelib -registered GUID MAJOR.MINOR ?LCID?
 *	Describes the type library of the script object ID (the library that
 *	holds its type information), or the registered library of that GUID
 *	and version.
 *
 * Results:
 *	TCL_OK with the description dict (see doc/zemba1.n), or TCL_ERROR
 *	with a message.
 *
 * Side effects:
 *	None: every reference taken is given back.
 *
 *----------------------------------------------------------------------
 */

int
SoTypeLibCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    CInterfaceRef<ITypeLib> lib;
    int code;
    if (objc == 2) {
	code = ObjectTypeLib(interp, Tcl_GetString(objv[1]), lib.Out());
    } else if ((objc == 4 || objc == 5) &&
	    strcmp(Tcl_GetString(objv[1]), "-registered") == 0) {
	code = RegisteredTypeLib(interp, objv[2], objv[3],
		objc == 5 ? objv[4] : nullptr, lib.Out());
    } else {
	Tcl_SetObjResult(interp, Tcl_NewStringObj("wrong # args: should be "
		"\"sotypelib ID\" or \"sotypelib -registered GUID MAJOR.MINOR "
		"?LCID?\"", -1));
	SetUsageErrorCode(interp);
	return TCL_ERROR;
    }
    if (code != TCL_OK) {
	return TCL_ERROR;
    }
    CDescribeError error;
    Tcl_Obj *description = DescribeTypeLib(lib.Get(), &error);
    if (description == nullptr) {
	char hr[16];
	snprintf(hr, sizeof(hr), "0x%08X", (unsigned) error.m_Hr);
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s failed: %s",
		error.m_What.c_str(), hr));
	SetErrorCode(interp, CFailure(error.m_Hr).Add("step",
		error.m_What.c_str()));
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, description);
    Tcl_DecrRefCount(description);
    return TCL_OK;
}
