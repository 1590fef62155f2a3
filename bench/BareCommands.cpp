/*
 * BareCommands.cpp --
 *
 *	The loadable package zembabare: the bare commands that the benchmarks
 *	hold the extension against. Each makes exactly the platform call that
 *	the extension's operation makes, as directly as a C command can, so
 *	that the ratio of the two is what the extension adds.
 *
 *	bare::create PROGID
 *		CLSIDFromProgID, CoCreateInstance (local server, IUnknown) and
 *		QueryInterface for IDispatch: an id for the object, which the
 *		package holds until bare::release.
 *	bare::release ID
 *	bare::dispid ID NAME
 *		GetIDsOfNames, for the set-up of the commands below.
 *	bare::getter CMD ID DISPID, bare::setter CMD ID DISPID,
 *	bare::caller CMD ID DISPID
 *		make the command CMD that, called with the words of the
 *		extension's operation ("CMD get NAME", "CMD set NAME VALUE",
 *		"CMD NAME ARG ..."), makes one Invoke of the member (a property
 *		get, a put of a 32-bit integer, a method call with integer
 *		arguments) on the object and sets the result: an integer as
 *		such, a string as UTF-8, anything else empty. The words before
 *		the value or the arguments are not read: the command is bound
 *		to its member.
 */

#include "convert/TclCompat.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "automation/automation.h"

namespace {

/* The member one bare command calls. */
struct CBareMember {
    IDispatch *m_pDispatch;	/* the object (a reference of the package's) */
    DISPID m_DispId;		/* the member */
};

/* Reads an id written by bare::create; TCL_ERROR with a message if none. */
int
GetObject(Tcl_Interp *interp, Tcl_Obj *obj, IDispatch **dispatch)
{
    Tcl_WideInt value;
    if (Tcl_GetWideIntFromObj(interp, obj, &value) != TCL_OK) {
	return TCL_ERROR;
    }
    *dispatch = (IDispatch *) (uintptr_t) value;
    return TCL_OK;
}

/* Sets the interpreter result from a returned value, then clears it. */
void
SetValueResult(Tcl_Interp *interp, VARIANT *value)
{
    switch (V_VT(value)) {
    case VT_I4:
	Tcl_SetObjResult(interp, Tcl_NewIntObj(V_I4(value)));
	break;
    case VT_BSTR: {
	char small[256];
	int n = WideCharToMultiByte(CP_UTF8, 0, V_BSTR(value),
		(int) SysStringLen(V_BSTR(value)), small, sizeof(small),
		nullptr, nullptr);
	Tcl_SetObjResult(interp, Tcl_NewStringObj(small, n > 0 ? n : 0));
	break;
    }
    default:
	Tcl_ResetResult(interp);
	break;
    }
    VariantClear(value);
}

/* Reports a failed call as "NAME: 0x%08X". */
int
Failed(Tcl_Interp *interp, const char *what, HRESULT hr)
{
    char text[64];
    snprintf(text, sizeof(text), "%s: 0x%08X", what, (unsigned) hr);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_ERROR;
}

/* CMD get NAME: a property get. */
int
GetterCmd(ClientData data, Tcl_Interp *interp, int, Tcl_Obj *const[])
{
    CBareMember *m = (CBareMember *) data;
    DISPPARAMS params = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = m->m_pDispatch->Invoke(m->m_DispId, IID_NULL,
	    LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYGET, &params, &result,
	    nullptr, nullptr);
    if (hr != S_OK) {
	return Failed(interp, "Invoke", hr);
    }
    SetValueResult(interp, &result);
    return TCL_OK;
}

/* CMD set NAME VALUE: a put of a 32-bit integer; the result is VALUE. */
int
SetterCmd(ClientData data, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    CBareMember *m = (CBareMember *) data;
    int value;
    if (objc != 4 || Tcl_GetIntFromObj(interp, objv[3], &value) != TCL_OK) {
	return TCL_ERROR;
    }
    VARIANT argument;
    V_VT(&argument) = VT_I4;
    V_I4(&argument) = value;
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params = {&argument, &putId, 1, 1};
    HRESULT hr = m->m_pDispatch->Invoke(m->m_DispId, IID_NULL,
	    LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
	    nullptr, nullptr);
    if (hr != S_OK) {
	return Failed(interp, "Invoke", hr);
    }
    Tcl_SetObjResult(interp, objv[3]);
    return TCL_OK;
}

/* CMD NAME ARG ...: a method call with 32-bit integer arguments. */
int
CallerCmd(ClientData data, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    CBareMember *m = (CBareMember *) data;
    VARIANT arguments[8];
    int count = objc - 2;
    if (count > 8) {
	return TCL_ERROR;
    }
    for (int i = 0; i < count; i++) {
	int value;
	if (Tcl_GetIntFromObj(interp, objv[i + 2], &value) != TCL_OK) {
	    return TCL_ERROR;
	}
	V_VT(&arguments[count - 1 - i]) = VT_I4;
	V_I4(&arguments[count - 1 - i]) = value;
    }
    DISPPARAMS params = {arguments, nullptr, (UINT) count, 0};
    VARIANT result;
    VariantInit(&result);
    UINT argError = 0;
    HRESULT hr = m->m_pDispatch->Invoke(m->m_DispId, IID_NULL,
	    LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
	    &argError);
    if (hr != S_OK) {
	return Failed(interp, "Invoke", hr);
    }
    SetValueResult(interp, &result);
    return TCL_OK;
}

/* Frees a member record when its command goes. */
void
MemberDeleted(ClientData data)
{
    CBareMember *m = (CBareMember *) data;
    m->m_pDispatch->Release();
    delete m;
}

/* bare::getter|setter|caller CMD ID DISPID */
int
MakeMemberCmd(ClientData proc, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    IDispatch *dispatch;
    int dispId;
    if (objc != 4) {
	Tcl_WrongNumArgs(interp, 1, objv, "CMD ID DISPID");
	return TCL_ERROR;
    }
    if (GetObject(interp, objv[2], &dispatch) != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[3], &dispId) != TCL_OK) {
	return TCL_ERROR;
    }
    CBareMember *m = new CBareMember{dispatch, (DISPID) dispId};
    dispatch->AddRef();
    Tcl_CreateObjCommand(interp, Tcl_GetString(objv[1]),
	    (Tcl_ObjCmdProc *) proc, m, MemberDeleted);
    return TCL_OK;
}

/* bare::create PROGID */
int
CreateCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "PROGID");
	return TCL_ERROR;
    }
    Tcl_Size length;
    const char *text = Tcl_GetStringFromObj(objv[1], &length);
    OLECHAR wide[256];
    int n = MultiByteToWideChar(CP_UTF8, 0, text, (int) length, wide, 255);
    wide[n > 0 ? n : 0] = 0;
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(wide, &clsid);
    if (hr != S_OK) {
	return Failed(interp, "CLSIDFromProgID", hr);
    }
    IUnknown *unknown = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
	    (void **) &unknown);
    if (hr != S_OK) {
	return Failed(interp, "CoCreateInstance", hr);
    }
    IDispatch *dispatch = nullptr;
    hr = unknown->QueryInterface(IID_IDispatch, (void **) &dispatch);
    unknown->Release();
    if (hr != S_OK) {
	return Failed(interp, "QueryInterface", hr);
    }
    Tcl_SetObjResult(interp,
	    Tcl_NewWideIntObj((Tcl_WideInt) (uintptr_t) dispatch));
    return TCL_OK;
}

/* bare::release ID */
int
ReleaseCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *dispatch;
    if (objc != 2 || GetObject(interp, objv[1], &dispatch) != TCL_OK) {
	return TCL_ERROR;
    }
    dispatch->Release();
    return TCL_OK;
}

/* bare::dispid ID NAME */
int
DispIdCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *dispatch;
    if (objc != 3 || GetObject(interp, objv[1], &dispatch) != TCL_OK) {
	return TCL_ERROR;
    }
    OLECHAR wide[256];
    Tcl_Size length;
    const char *text = Tcl_GetStringFromObj(objv[2], &length);
    int n = MultiByteToWideChar(CP_UTF8, 0, text, (int) length, wide, 255);
    wide[n > 0 ? n : 0] = 0;
    BSTR name = SysAllocString(wide);
    DISPID dispId = 0;
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, &name, 1,
	    LOCALE_SYSTEM_DEFAULT, &dispId);
    SysFreeString(name);
    if (hr != S_OK) {
	return Failed(interp, "GetIDsOfNames", hr);
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj((int) dispId));
    return TCL_OK;
}

}  // namespace

extern "C" DLLEXPORT int
Zembabare_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6-", 0) == nullptr) {
	return TCL_ERROR;
    }
    Tcl_CreateObjCommand(interp, "bare::create", CreateCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "bare::release", ReleaseCmd, nullptr,
	    nullptr);
    Tcl_CreateObjCommand(interp, "bare::dispid", DispIdCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "bare::getter", MakeMemberCmd,
	    (ClientData) GetterCmd, nullptr);
    Tcl_CreateObjCommand(interp, "bare::setter", MakeMemberCmd,
	    (ClientData) SetterCmd, nullptr);
    Tcl_CreateObjCommand(interp, "bare::caller", MakeMemberCmd,
	    (ClientData) CallerCmd, nullptr);
    return Tcl_PkgProvide(interp, "zembabare", "1.0");
}
