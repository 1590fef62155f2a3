/*
 * Values.cpp --
 *
 *	How the server package's values cross the codec (convert/Values.h):
 *	its object hooks, by which a typed value's word names a live runtime
 *	object and an object is written as its id, and the few readers of
 *	its commands that are no typed values (invoke flags, an object id
 *	argument). Also how a client finds a member and creates an object.
 */

#include "Server.h"
#include "RuntimeHooks.h"
#include "ServerObject.h"

#include "convert/Utf16Text.h"

#include "convert/Convert.h"

#include <string.h>

/*
 * IsKnownObject --
 *	Whether p is an object a script may name: a live object of a
 *	declared class, one the package holds for the script, one that a
 *	member call in progress holds (CallsHoldObject), or a live dispatch
 *	object of the runtime.
 */

static bool
IsKnownObject(void *p)
{
    if (CServerObject::Find(p) != nullptr || IsRuntimeObject(p)
	    || CallsHoldObject(p)) {
	return true;
    }
    for (IUnknown *held : g_Server.m_Held) {
	if (held == p) {
	    return true;
	}
    }
    return false;
}

/*
 * FindRuntimeObject --
 *	Reads an object id exactly and checks that it names an object a
 *	script may name (IsKnownObject), or is 0 when allowNull. Returns
 *	TCL_OK with *pointer set, or TCL_ERROR with "ID: not a runtime
 *	object".
 */

int
FindRuntimeObject(Tcl_Interp *interp, Tcl_Obj *obj, bool allowNull,
	void **pointer)
{
    const char *text = Tcl_GetString(obj);
    void *p = nullptr;
    if (ParseObjectId(text, ID_EXACT, &p) && ((p == nullptr && allowNull)
	    || (p != nullptr && IsKnownObject(p)))) {
	*pointer = p;
	return TCL_OK;
    }
    if (interp != nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: not a runtime object",
		text));
	Tcl_SetErrorCode(interp, "ZSRV", "OBJECT", text, (char *) NULL);
    }
    return TCL_ERROR;
}

/*
 * FindTypedObject, WriteObject --
 *	The package's object hooks: a typed value's word is a runtime
 *	object's id (00000000 for none), and an object is written as its id
 *	whatever its interface (00000000 for none).
 */

static bool
FindTypedObject(Tcl_Interp *interp, Tcl_Obj *word, IUnknown **object)
{
    void *p;
    if (FindRuntimeObject(interp, word, true, &p) != TCL_OK) {
	return false;
    }
    *object = static_cast<IUnknown *>(static_cast<IDispatch *>(p));
    return true;
}

static Tcl_Obj *
WriteObject(Tcl_Interp *, IUnknown *object, bool)
{
    return ObjectIdObj(object);
}

const CObjectHooks g_ServerHooks = {FindTypedObject, WriteObject,
	WORDS_SERVER, true};

/*
 * TakeTypedValue --
 *	Reads a typed value into an owning Variant, which keeps what it held
 *	on a failure. Returns TCL_OK or TCL_ERROR.
 */

int
TakeTypedValue(Tcl_Interp *interp, Tcl_Obj *obj, CValue &out)
{
    VARIANT value;
    if (TypedToVariant(interp, obj, g_ServerHooks, &value) != TCL_OK) {
	return TCL_ERROR;
    }
    out = CValue(value);
    VariantClear(&value);
    return TCL_OK;
}

/*
 * ParseFlags --
 *	Reads invoke flags: a list of method, get, put and putref, or a
 *	number. Returns TCL_OK or TCL_ERROR.
 */

int
ParseFlags(Tcl_Interp *interp, Tcl_Obj *obj, WORD *flags)
{
    static const char *const words[] = {"method", "get", "put", "putref",
	    nullptr};
    static const WORD bits[] = {DISPATCH_METHOD, DISPATCH_PROPERTYGET,
	    DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF};
    int number;
    if (Tcl_GetIntFromObj(nullptr, obj, &number) == TCL_OK) {
	*flags = (WORD) number;
	return TCL_OK;
    }
    Tcl_Size count;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(interp, obj, &count, &elems) != TCL_OK) {
	return TCL_ERROR;
    }
    *flags = 0;
    for (int i = 0; i < count; i++) {
	int index;
	if (Tcl_GetIndexFromObj(interp, elems[i], words, "flag", 0, &index)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	*flags |= bits[index];
    }
    return TCL_OK;
}

/*
 * LookupName --
 *	The DISPID of a member name on an object as a client finds it:
 *	GetIDsOfNames with that one name. Returns GetIDsOfNames's HRESULT.
 */

HRESULT
LookupName(IDispatch *object, Tcl_Obj *name, DISPID *memid)
{
    BSTR wide = ObjToBstr(name);
    HRESULT hr = object->GetIDsOfNames(IID_NULL, &wide, 1,
	    LOCALE_SYSTEM_DEFAULT, memid);
    SysFreeString(wide);
    return hr;
}

/*
 * CreateByProgId --
 *	Creates an object of a registered class as a client would: the
 *	ProgID's class id from CLSIDFromProgID, then CoCreateInstance in
 *	context for IDispatch. Returns TCL_OK with *dispatch holding one
 *	reference, or TCL_ERROR with the failing HRESULT in the message.
 */

int
CreateByProgId(Tcl_Interp *interp, Tcl_Obj *progId, DWORD context,
	IDispatch **dispatch)
{
    BSTR name = ObjToBstr(progId);
    CLSID clsid;
    const char *step = "CLSIDFromProgID";
    HRESULT hr = CLSIDFromProgID(name, &clsid);
    SysFreeString(name);
    *dispatch = nullptr;
    if (hr == S_OK) {
	step = "CoCreateInstance";
	void *object = nullptr;
	hr = CoCreateInstance(clsid, nullptr, context, IID_IDispatch, &object);
	if (hr == S_OK && object == nullptr) {
	    hr = E_POINTER;
	}
	if (hr == S_OK) {
	    *dispatch = static_cast<IDispatch *>(object);
	    return TCL_OK;
	}
    }
    CHresultText text(hr);
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("cannot create \"%s\": %s %s",
	    Tcl_GetString(progId), step, text.Get()));
    Tcl_SetErrorCode(interp, "ZSRV", "HRESULT", text.Get(), (char *) NULL);
    return TCL_ERROR;
}
