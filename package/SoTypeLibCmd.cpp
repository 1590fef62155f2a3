/*
 * SoTypeLibCmd.cpp --
 *
 *	sotypelib: the type library of a script object, or a registered one,
 *	described as a Tcl dict (members/TypeLibDescribe.cpp writes it), each
 *	coclass with the ProgIDs its class is registered under.
 */

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "package/Package.h"
#include "object/ScriptObjectTable.h"
#include "object/AutoInterface.h"
#include "automation/Holders.h"
#include "members/TypeLibDescribe.h"
#include "automation/TypeNames.h"
#include "convert/Convert.h"
#include "convert/Utf16Text.h"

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
 * ClassKeyText --
 *
 *	The text of the default value of HKEY_CLASSES_ROOT\CLSID\{guid}\key.
 *
 * Results:
 *	A new object (reference count 0), or null when the key or its text
 *	is not there.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static Tcl_Obj *
ClassKeyText(
    const char *guid,		/* the class id in braces */
    const char *key)		/* ProgID or VersionIndependentProgID */
{
    std::string path = std::string("CLSID\\") + guid + "\\" + key;
    Tcl_DString units;
    Tcl_DStringInit(&units);
    Tcl_Size count;
    const OLECHAR *wide = TextToUtf16(path.c_str(), (Tcl_Size) path.size(),
	    &units, &count);
    HKEY handle;
    LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, (LPCWSTR) wide, 0,
	    KEY_READ, &handle);
    Tcl_DStringFree(&units);
    if (status != ERROR_SUCCESS) {
	return nullptr;
    }
    /* The buffer is sized from the value by a first query. */
    DWORD type = REG_NONE, size = 0;
    status = RegQueryValueExW(handle, nullptr, nullptr, &type, nullptr,
	    &size);
    std::vector<OLECHAR> text(size / sizeof(OLECHAR) + 1, 0);
    if (status == ERROR_SUCCESS && type == REG_SZ) {
	status = RegQueryValueExW(handle, nullptr, nullptr, &type,
		(LPBYTE) text.data(), &size);
    }
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS || type != REG_SZ) {
	return nullptr;
    }
    Tcl_Size length = 0;
    while ((size_t) length < size / sizeof(OLECHAR) && text[length] != 0) {
	length++;
    }
    return length > 0 ? Utf16ToObj(text.data(), length) : nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * AddProgIds --
 *
 *	Adds to each coclass of a description the key progids: the ProgID
 *	its class id is registered under, then the version-independent one
 *	when that differs, as the registry's classes name them; an empty
 *	list for a class registered under none.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Changes the description, which must not be shared.
 *
 *----------------------------------------------------------------------
 */

static void
AddProgIds(
    Tcl_Obj *description)	/* the dict DescribeTypeLib answered */
{
    Tcl_Obj *keys[3] = {Tcl_NewStringObj("coclasses", -1), nullptr,
	    Tcl_NewStringObj("progids", -1)};
    Tcl_Obj *guidKey = Tcl_NewStringObj("guid", -1);
    for (Tcl_Obj *key : {keys[0], keys[2], guidKey}) {
	Tcl_IncrRefCount(key);
    }
    Tcl_Obj *classes = nullptr;
    std::vector<std::pair<Tcl_Obj *, Tcl_Obj *>> found;	/* name, list */
    Tcl_DictSearch search;
    Tcl_Obj *name, *coclass, *guid;
    int done = 1;
    if (Tcl_DictObjGet(nullptr, description, keys[0], &classes) == TCL_OK
	    && classes != nullptr) {
	Tcl_DictObjFirst(nullptr, classes, &search, &name, &coclass, &done);
    }
    for (; !done; Tcl_DictObjNext(&search, &name, &coclass, &done)) {
	Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
	if (Tcl_DictObjGet(nullptr, coclass, guidKey, &guid) == TCL_OK
		&& guid != nullptr) {
	    Tcl_Obj *progId = ClassKeyText(Tcl_GetString(guid), "ProgID");
	    Tcl_Obj *independent = ClassKeyText(Tcl_GetString(guid),
		    "VersionIndependentProgID");
	    for (Tcl_Obj *text : {progId, independent}) {
		if (text != nullptr && (text == progId || progId == nullptr
			|| strcmp(Tcl_GetString(text),
			Tcl_GetString(progId)) != 0)) {
		    Tcl_ListObjAppendElement(nullptr, list, text);
		} else if (text != nullptr) {
		    Tcl_DecrRefCount(text);
		}
	    }
	}
	Tcl_IncrRefCount(name);
	found.emplace_back(name, list);
    }
    if (classes != nullptr) {
	Tcl_DictObjDone(&search);
    }
    for (const auto &entry : found) {
	keys[1] = entry.first;
	Tcl_DictObjPutKeyList(nullptr, description, 3, keys, entry.second);
	Tcl_DecrRefCount(entry.first);
    }
    for (Tcl_Obj *key : {keys[0], keys[2], guidKey}) {
	Tcl_DecrRefCount(key);
    }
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
    AddProgIds(description);
    Tcl_SetObjResult(interp, description);
    Tcl_DecrRefCount(description);
    return TCL_OK;
}
