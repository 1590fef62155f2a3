/*
 * Values.cpp --
 *
 *	The text forms the server package's commands share: type names,
 *	HRESULTs by name or number, object ids, and typed values {TYPE TEXT}
 *	in both directions.
 */

#include "Server.h"
#include "ValueSizes.h"

#include "convert/Convert.h"
#include "convert/ObjectId.h"
#include "convert/Utf16Text.h"
#include "convert/Values.h"
#include "convert/VarTypeNames.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

/*
 * ParseVarType --
 *	Reads a type: one of the type names (in any letter case), such a
 *	name with flags joined by '|' (ARRAY|I4, BYREF|BSTR), or a VARTYPE
 *	number. Returns TCL_OK with *vt set, or TCL_ERROR with a message
 *	(when interp is not null).
 */

int
ParseVarType(Tcl_Interp *interp, Tcl_Obj *obj, VARTYPE *vt)
{
    const char *text = Tcl_GetString(obj);
    if (ParseTypeName(obj, vt)) {
	return TCL_OK;
    }
    if (interp != nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"bad type \"%s\": must be a type name or a VARTYPE number",
		text));
	Tcl_SetErrorCode(interp, "ZSRV", "TYPE", text, (char *) NULL);
    }
    return TCL_ERROR;
}

/*
 * VarTypeName --
 *	The name of a plain type, ARRAY|NAME for an array of a named type, or
 *	the VARTYPE as 0x%04x when it has other flags or no name.
 */

std::string
VarTypeName(VARTYPE vt)
{
    char buf[TYPE_NAME_SIZE];
    return TypeName(vt, buf, sizeof(buf));
}

/*
 * ParseHresult --
 *	Reads an HRESULT written by name or as a number (decimal, 0x
 *	hexadecimal, negative or as the unsigned 32-bit pattern). Returns
 *	TCL_OK with *hr set, or TCL_ERROR with a message.
 */

int
ParseHresult(Tcl_Interp *interp, Tcl_Obj *obj, HRESULT *hr)
{
    const char *text = Tcl_GetString(obj);
    if (ReadHresult(obj, hr)) {
	return TCL_OK;
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
	    "bad HRESULT \"%s\": must be a number or a name such as E_FAIL",
	    text));
    Tcl_SetErrorCode(interp, "ZSRV", "HRESULT", text, (char *) NULL);
    return TCL_ERROR;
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
 * FormatHresult --
 *	An HRESULT as 0x%08X.
 */

std::string
FormatHresult(HRESULT hr)
{
    char buf[16];
    snprintf(buf, sizeof(buf), "0x%08X", (unsigned) (uint32_t) hr);
    return buf;
}

/*
 * FindRuntimeObject --
 *	Reads an object id exactly and checks that it names a live runtime
 *	object (or is 0, when allowNull). Returns TCL_OK with *pointer set,
 *	or TCL_ERROR with "ID: not a runtime object".
 */

int
FindRuntimeObject(Tcl_Interp *interp, Tcl_Obj *obj, bool allowNull,
	void **pointer)
{
    const char *text = Tcl_GetString(obj);
    void *p = nullptr;
    if (ParseObjectId(text, ID_EXACT, &p) && ((p == nullptr && allowNull)
	    || (p != nullptr && zrt::IsObject(p)))) {
	*pointer = p;
	return TCL_OK;
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: not a runtime object", text));
    Tcl_SetErrorCode(interp, "ZSRV", "OBJECT", text, (char *) NULL);
    return TCL_ERROR;
}

/*
 * BstrFromObj --
 *	A new BSTR with the object's text, character for character (embedded
 *	NULs and surrogate pairs included). The caller frees it.
 */

BSTR
BstrFromObj(Tcl_Obj *obj)
{
    return ObjToBstr(obj);
}

/*
 * ObjFromBstr --
 *	A new Tcl object with the string's text (empty for a null string).
 */

Tcl_Obj *
ObjFromBstr(BSTR bstr)
{
    if (bstr == nullptr) {
	return Tcl_NewObj();
    }
    return Utf16ToObj(bstr, (Tcl_Size) SysStringLen(bstr));
}

/*
 * ValueFromText --
 *	Makes a value of type vt from text into *out (which must hold nothing
 *	that needs clearing): EMPTY, NULL and VOID take no text, DISPATCH and
 *	UNKNOWN an object id or 0, ERROR an HRESULT, BSTR and VARIANT the text
 *	itself, an array type a one-dimensional array from 0 (Arrays.cpp);
 *	every other type converts the text with the runtime's
 *	VariantChangeType from a BSTR (a DATE that is no date text but a
 *	number converts from that number). Returns TCL_OK, or TCL_ERROR with a
 *	message and *out empty.
 */

int
ValueFromText(Tcl_Interp *interp, VARTYPE vt, Tcl_Obj *text, VARIANT *out)
{
    VariantInit(out);
    switch (vt) {
    case VT_EMPTY:
    case VT_VOID:
	return TCL_OK;
    case VT_NULL:
	out->vt = VT_NULL;
	return TCL_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
	void *p;
	if (FindRuntimeObject(interp, text, true, &p) != TCL_OK) {
	    return TCL_ERROR;
	}
	IUnknown *object = static_cast<IUnknown *>((IDispatch *) p);
	if (object != nullptr) {
	    object->AddRef();
	}
	out->vt = vt;
	if (vt == VT_DISPATCH) {
	    out->pdispVal = (IDispatch *) p;
	} else {
	    out->punkVal = object;
	}
	return TCL_OK;
    }
    case VT_ERROR: {
	HRESULT hr;
	if (ParseHresult(interp, text, &hr) != TCL_OK) {
	    return TCL_ERROR;
	}
	out->vt = VT_ERROR;
	out->scode = hr;
	return TCL_OK;
    }
    case VT_BSTR:
    case VT_VARIANT:
	out->vt = VT_BSTR;
	out->bstrVal = BstrFromObj(text);
	return TCL_OK;
    default:
	break;
    }
    if ((vt & (VT_BYREF | VT_ARRAY | VT_VECTOR)) == VT_ARRAY) {
	return ArrayFromText(interp, vt, text, std::vector<LONG>(1, 0), out);
    }
    if (vt & (VT_BYREF | VT_ARRAY | VT_VECTOR)) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"cannot make a value of type %s", VarTypeName(vt).c_str()));
	Tcl_SetErrorCode(interp, "ZSRV", "VALUE", (char *) NULL);
	return TCL_ERROR;
    }
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = BstrFromObj(text);
    HRESULT hr = VariantChangeType(out, &source, 0, vt);
    VariantClear(&source);
    double number;
    if (hr != S_OK && vt == VT_DATE
	    && Tcl_GetDoubleFromObj(nullptr, text, &number) == TCL_OK) {
	/* A number is the DATE itself: days since 12/30/1899. */
	VariantInit(&source);
	source.vt = VT_R8;
	source.dblVal = number;
	hr = VariantChangeType(out, &source, 0, vt);
    }
    if (hr != S_OK) {
	VariantClear(out);
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"cannot convert \"%s\" to %s: %s", Tcl_GetString(text),
		VarTypeName(vt).c_str(), FormatHresult(hr).c_str()));
	Tcl_SetErrorCode(interp, "ZSRV", "VALUE", FormatHresult(hr).c_str(),
		(char *) NULL);
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * ParseTypedValue --
 *	Reads a typed value {TYPE TEXT} ({TYPE} alone means an empty text;
 *	an array type also takes -dims and -lbounds after the text) into
 *	*out, which the caller clears. Returns TCL_OK, or TCL_ERROR with a
 *	message and *out empty.
 */

int
ParseTypedValue(Tcl_Interp *interp, Tcl_Obj *obj, VARIANT *out)
{
    Tcl_Size count;
    Tcl_Obj **elems;
    VariantInit(out);
    if (Tcl_ListObjGetElements(interp, obj, &count, &elems) != TCL_OK) {
	return TCL_ERROR;
    }
    VARTYPE vt = VT_EMPTY;
    bool array = count >= 1 &&
	    ParseVarType(nullptr, elems[0], &vt) == TCL_OK &&
	    (vt & (VT_BYREF | VT_ARRAY | VT_VECTOR)) == VT_ARRAY;
    if (array) {
	return ParseArrayValue(interp, obj, vt, count, elems, out);
    }
    if (count != 1 && count != 2) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"bad typed value \"%s\": must be {TYPE TEXT}",
		Tcl_GetString(obj)));
	Tcl_SetErrorCode(interp, "ZSRV", "VALUE", (char *) NULL);
	return TCL_ERROR;
    }
    if (ParseVarType(interp, elems[0], &vt) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Obj *text = count == 2 ? elems[1] : Tcl_NewObj();
    Tcl_IncrRefCount(text);
    int code = ValueFromText(interp, vt, text, out);
    Tcl_DecrRefCount(text);
    return code;
}

/*
 * TakeTypedValue --
 *	Reads a typed value into an owning Variant, which keeps what it held
 *	on a failure. Returns TCL_OK or TCL_ERROR.
 */

int
TakeTypedValue(Tcl_Interp *interp, Tcl_Obj *obj, zrt::Variant &out)
{
    VARIANT value;
    if (ParseTypedValue(interp, obj, &value) != TCL_OK) {
	return TCL_ERROR;
    }
    out = zrt::Variant(value);
    VariantClear(&value);
    return TCL_OK;
}

/*
 * ValueTextObj --
 *	The text of a value: {} for EMPTY and NULL, the id for an object, the
 *	hexadecimal HRESULT for ERROR, an array's text (Arrays.cpp), else the
 *	runtime's conversion to a BSTR (reading through a reference); {} when
 *	there is none.
 */

Tcl_Obj *
ValueTextObj(const VARIANT *value)
{
    if ((value->vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY) {
	return ArrayTextObj(value->parray);
    }
    if ((value->vt & (VT_ARRAY | VT_BYREF)) == (VT_ARRAY | VT_BYREF)) {
	return value->pparray ? ArrayTextObj(*value->pparray) : Tcl_NewObj();
    }
    switch (value->vt) {
    case VT_EMPTY:
    case VT_NULL:
	return Tcl_NewObj();
    case VT_BSTR:
	return ObjFromBstr(value->bstrVal);
    case VT_DISPATCH:
    case VT_UNKNOWN:
	return ObjectIdObj(value->punkVal);
    case VT_ERROR:
	return Tcl_NewStringObj(FormatHresult(value->scode).c_str(), -1);
    case VT_BYREF | VT_VARIANT:
	return value->pvarVal ? ValueTextObj(value->pvarVal) : Tcl_NewObj();
    case VT_BYREF | VT_BSTR:
	return value->pbstrVal ? ObjFromBstr(*value->pbstrVal) : Tcl_NewObj();
    case VT_BYREF | VT_DISPATCH:
    case VT_BYREF | VT_UNKNOWN:
	return value->ppunkVal ? ObjectIdObj(*value->ppunkVal) : Tcl_NewObj();
    case VT_BYREF | VT_ERROR:
	return value->pscode ? Tcl_NewStringObj(
		FormatHresult(*value->pscode).c_str(), -1) : Tcl_NewObj();
    default:
	break;
    }
    VARIANT text;
    VariantInit(&text);
    if (VariantChangeType(&text, value, 0, VT_BSTR) != S_OK) {
	VariantClear(&text);
	return Tcl_NewObj();
    }
    Tcl_Obj *obj = ObjFromBstr(text.bstrVal);
    VariantClear(&text);
    return obj;
}

/*
 * TypedValueObj --
 *	A value as the typed value {TYPE TEXT}; an array's also with the
 *	options that give its shape when it is not one dimension from 0.
 */

Tcl_Obj *
TypedValueObj(const VARIANT *value)
{
    Tcl_Obj *elems[2];
    elems[0] = Tcl_NewStringObj(VarTypeName(value->vt).c_str(), -1);
    elems[1] = ValueTextObj(value);
    Tcl_Obj *list = Tcl_NewListObj(2, elems);
    if (value->vt & VT_ARRAY) {
	::AppendArrayShape(list, !(value->vt & VT_BYREF) ? value->parray
		: value->pparray ? *value->pparray : nullptr);
    }
    return list;
}

/*
 * StoreThroughReference --
 *	Writes a value where a by-reference variant refers, as the object
 *	that received the reference would: converted to the type referred to
 *	(a VARIANT referred to takes the value as it is), giving back what
 *	was there (a string freed, an object released, an array destroyed).
 *	Returns S_OK, E_INVALIDARG for no reference, or the failure of the
 *	conversion, which leaves the referred value as it was.
 */

HRESULT
StoreThroughReference(VARIANT *ref, const VARIANT *value)
{
    if (!(ref->vt & VT_BYREF) || ref->byref == nullptr) {
	return E_INVALIDARG;
    }
    VARTYPE base = (VARTYPE) (ref->vt & ~VT_BYREF);
    if (base == VT_VARIANT) {
	return VariantCopy(ref->pvarVal, value);
    }
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = value->vt == base ? VariantCopy(&converted, value)
	    : VariantChangeType(&converted, value, 0, base);
    if (FAILED(hr)) {
	return hr;
    }
    VARIANT old;			/* what was referred to, owned */
    VariantInit(&old);
    size_t size = (base & VT_ARRAY) ? sizeof(SAFEARRAY *)
	    : VarTypeSize(base);
    if (size == 0) {
	size = 8;		/* any other type: the widest number's room */
    }
    if ((base & VT_ARRAY) || base == VT_BSTR || base == VT_DISPATCH ||
	    base == VT_UNKNOWN) {
	memcpy(&old.llVal, ref->byref, size);
	old.vt = base;
    }
    if (base == VT_DECIMAL) {
	memcpy(ref->byref, &converted.decVal, size);
    } else {
	memcpy(ref->byref, &converted.llVal, size);
    }
    VariantClear(&old);
    return S_OK;
}

/*
 * LookupName --
 *	The DISPID of a member name on an object as a client finds it:
 *	GetIDsOfNames with that one name. Returns GetIDsOfNames's HRESULT.
 */

HRESULT
LookupName(IDispatch *object, Tcl_Obj *name, DISPID *memid)
{
    BSTR wide = BstrFromObj(name);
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
    BSTR name = BstrFromObj(progId);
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
    std::string text = FormatHresult(hr);
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("cannot create \"%s\": %s %s",
	    Tcl_GetString(progId), step, text.c_str()));
    Tcl_SetErrorCode(interp, "ZSRV", "HRESULT", text.c_str(), (char *) NULL);
    return TCL_ERROR;
}
