/*
 * TypedWrite.cpp --
 *
 *	Values written for scripts: as typed values {TYPE TEXT}, whose texts
 *	never depend on a locale (integers in decimal, reals as the shortest
 *	text that reads back the same value, currency and decimals exactly,
 *	dates as YYYY-MM-DD HH:MM:SS), and as the call commands give them.
 *	Objects are written by the package's hook.
 */

#include <stdio.h>

#include <string>

#include "automation/Holders.h"
#include "convert/Convert.h"
#include "convert/HotPath.h"
#include "convert/ValueFaults.h"
#include "convert/ValueText.h"
#include "convert/Values.h"

/*
 *----------------------------------------------------------------------
 *
 * IntegerText, ExactText --
 *
 *	The decimal text of an integer or boolean held at p; the text of a
 *	real, currency, decimal or date held at p, or of an error code, that
 *	no locale changes.
 *
 * Results:
 *	A new object, or null for a type of the other kind.
 *
 *----------------------------------------------------------------------
 */

static HOT_PATH Tcl_Obj *
IntegerText(
    VARTYPE vt,			/* the type, no flags */
    const void *p)		/* where the value is */
{
    char buffer[24];
    switch (vt) {
    case VT_I1:
	return Tcl_NewIntObj(*(const CHAR *) p);
    case VT_UI1:
	return Tcl_NewIntObj(*(const BYTE *) p);
    case VT_I2:
	return Tcl_NewIntObj(*(const SHORT *) p);
    case VT_UI2:
	return Tcl_NewIntObj(*(const USHORT *) p);
    case VT_I4:
	return Tcl_NewIntObj(*(const LONG *) p);
    case VT_INT:
	return Tcl_NewIntObj(*(const INT *) p);
    case VT_UI4:
	return Tcl_NewWideIntObj(*(const ULONG *) p);
    case VT_UINT:
	return Tcl_NewWideIntObj(*(const UINT *) p);
    case VT_I8:
	return Tcl_NewWideIntObj(*(const LONGLONG *) p);
    case VT_UI8:
	snprintf(buffer, sizeof(buffer), "%llu",
		(unsigned long long) *(const ULONGLONG *) p);
	return Tcl_NewStringObj(buffer, -1);
    case VT_BOOL:
	return Tcl_NewIntObj(*(const VARIANT_BOOL *) p ? -1 : 0);
    default:
	return nullptr;
    }
}

static Tcl_Obj *
ExactText(
    VARTYPE vt,			/* the type, no flags */
    const void *p,		/* where the value is */
    const DECIMAL *decimal)	/* where a DECIMAL is */
{
    char buffer[64];
    switch (vt) {
    case VT_R4:
	ShortestReal(*(const FLOAT *) p, true, buffer, sizeof(buffer));
	return Tcl_NewStringObj(buffer, -1);
    case VT_R8:
	ShortestReal(*(const DOUBLE *) p, false, buffer, sizeof(buffer));
	return Tcl_NewStringObj(buffer, -1);
    case VT_CY: {
	LONGLONG units = ((const CY *) p)->int64;
	ULONGLONG magnitude = units < 0 ? 0 - (ULONGLONG) units
		: (ULONGLONG) units;
	return Tcl_NewStringObj(ScaledText(units < 0, 0, magnitude, 4).c_str(),
		-1);
    }
    case VT_DECIMAL:
	return Tcl_NewStringObj(ScaledText((decimal->sign & 0x80) != 0,
		decimal->Hi32, decimal->Lo64, decimal->scale).c_str(), -1);
    case VT_DATE:
	if (!DateInRange(*(const DATE *) p)) {
	    return nullptr;		/* refused by ScalarText */
	}
	FormatIsoDate(*(const DATE *) p, buffer, sizeof(buffer));
	return Tcl_NewStringObj(buffer, -1);
    case VT_ERROR:
    case VT_HRESULT:
	return Tcl_NewStringObj(CHresultText(*(const HRESULT *) p).Get(), -1);
    default:
	return nullptr;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ScalarText --
 *
 *	The text of a single value that no locale changes (see Values.h),
 *	read through a reference; a reference to nothing is the empty text.
 *
 * Results:
 *	A new object, or null with the refusal for a type without a text.
 *
 * Side effects:
 *	What the package's hook does with an object.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
ScalarText(
    Tcl_Interp *interp,		/* for the refusal and the hook */
    const VARIANT *value,	/* the value; not taken over */
    const CObjectHooks &hooks)	/* how objects are written */
{
    VARTYPE vt = V_VT(value);
    bool ref = (vt & VT_BYREF) != 0;
    const void *p = ref ? value->byref : (const void *) &value->llVal;

    if (ref && p == nullptr) {
	return Tcl_NewObj();
    }
    if (vt == (VT_BYREF | VT_VARIANT)
	    && V_VT(value->pvarVal) != (VT_BYREF | VT_VARIANT)) {
	/* One reference is followed; one to a reference has no text. */
	return ScalarText(interp, value->pvarVal, hooks);
    }
    VARTYPE base = (VARTYPE) (vt & ~VT_BYREF);
    Tcl_Obj *text = IntegerText(base, p);
    if (text == nullptr) {
	text = ExactText(base, p, ref ? value->pdecVal : &value->decVal);
    }
    if (text != nullptr) {
	return text;
    }
    switch (base) {
    case VT_EMPTY:
    case VT_NULL:
	return Tcl_NewObj();
    case VT_BSTR:
	return BstrToObj(*(const BSTR *) p);
    case VT_DISPATCH:
	return hooks.m_pWrap(interp, *(IUnknown *const *) p, true);
    case VT_UNKNOWN:
	text = hooks.m_pWrap(interp, *(IUnknown *const *) p, false);
	if (*(IUnknown *const *) p == nullptr || Tcl_GetCharLength(text) > 0) {
	    return text;
	}
	/* An object the package writes no word of: it is no object. */
	Tcl_IncrRefCount(text);
	Tcl_DecrRefCount(text);
	RefuseValue(interp, hooks, FAULT_NODISPATCH, {});
	return nullptr;
    default:
	break;
    }
    char name[TYPE_NAME_SIZE];
    if (base == VT_DATE) {
	ShortestReal(*(const DATE *) p, false, name, sizeof(name));
	RefuseValue(interp, hooks, FAULT_DATERANGE, {name});
	return nullptr;
    }
    RefuseValue(interp, hooks, FAULT_NOTEXT,
	    {TypeName(vt, name, sizeof(name))});
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * ArrayOf, TypedText --
 *
 *	The array that a value holds, directly or through a reference (null
 *	for an array value holding none, or with *isArray false for a value
 *	that is no array); the TEXT of a typed value: an array's list, a
 *	single value's ScalarText, for a reference to a variant the text of
 *	the variant it points to.
 *
 * Results:
 *	TypedText: a new object and in *array the array written (null for
 *	none); or null with the refusal.
 *
 *----------------------------------------------------------------------
 */

static SAFEARRAY *
ArrayOf(const VARIANT *value, bool *isArray)
{
    *isArray = (V_VT(value) & VT_ARRAY) != 0;
    if (!*isArray) {
	return nullptr;
    }
    if (V_VT(value) & VT_BYREF) {
	return value->pparray != nullptr ? *value->pparray : nullptr;
    }
    return value->parray;
}

static Tcl_Obj *
TypedText(
    Tcl_Interp *interp,		/* for the refusal and the hook */
    const VARIANT *value,	/* the value; not taken over */
    const CObjectHooks &hooks,	/* how objects are written */
    SAFEARRAY **array)		/* receives the array written */
{
    *array = nullptr;
    if (V_VT(value) == (VT_BYREF | VT_VARIANT) && value->pvarVal != nullptr
	    && V_VT(value->pvarVal) != (VT_BYREF | VT_VARIANT)) {
	return TypedText(interp, value->pvarVal, hooks, array);
    }
    bool isArray;
    *array = ArrayOf(value, &isArray);
    if (isArray) {
	return ArrayToObj(interp, *array, (VARTYPE) (V_VT(value)
		& VT_TYPEMASK), true, hooks);
    }
    return ScalarText(interp, value, hooks);
}

/*
 *----------------------------------------------------------------------
 *
 * VariantToTyped --
 *
 *	A value as a typed value: {TYPE TEXT} for a single value, {ARRAY|TYPE
 *	LIST ?-dims N? ?-lbounds LIST?} for an array (-dims beyond one
 *	dimension, -lbounds when a lower bound is not 0), whose elements are
 *	texts, or typed values themselves for an array of VARIANT. A
 *	reference gives the type of what it points to, or with the hooks'
 *	m_ShowReferences its own (0x4003), with the text of what it points
 *	to.
 *
 * Results:
 *	A new list, or null with the refusal.
 *
 * Side effects:
 *	What the package's hook does with an object.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
VariantToTyped(
    Tcl_Interp *interp,		/* for the refusal and the hook */
    const VARIANT *value,	/* the value; not taken over */
    const CObjectHooks &hooks)	/* how objects are written */
{
    VARTYPE vt = V_VT(value);
    if (!hooks.m_ShowReferences && vt == (VT_BYREF | VT_VARIANT)
	    && value->pvarVal != nullptr
	    && V_VT(value->pvarVal) != (VT_BYREF | VT_VARIANT)) {
	return VariantToTyped(interp, value->pvarVal, hooks);
    }
    SAFEARRAY *array;
    Tcl_Obj *text = TypedText(interp, value, hooks, &array);
    if (text == nullptr) {
	return nullptr;
    }
    if (!hooks.m_ShowReferences) {
	vt = (VARTYPE) (vt & ~VT_BYREF);
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, list, TypeNameObj(vt));
    Tcl_ListObjAppendElement(nullptr, list, text);
    AppendArrayShape(list, array);
    return list;
}

/*
 *----------------------------------------------------------------------
 *
 * TypedValueObj --
 *
 *	A value as VariantToTyped writes it where nothing may fail: one
 *	without a text (of a type that has none, an array that cannot be
 *	read) as {TYPE {}}.
 *
 * Results:
 *	A new list.
 *
 * Side effects:
 *	What the package's hook does with an object.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
TypedValueObj(
    const VARIANT *value,	/* the value; not taken over */
    const CObjectHooks &hooks)	/* how objects are written */
{
    Tcl_Obj *typed = VariantToTyped(nullptr, value, hooks);
    if (typed == nullptr) {
	Tcl_Obj *pair[2] = {TypeNameObj(V_VT(value)), Tcl_NewObj()};
	typed = Tcl_NewListObj(2, pair);
    }
    return typed;
}

/*
 *----------------------------------------------------------------------
 *
 * NoObjectFound, EmptyObjectWord, g_NoObjectHooks --
 *
 *	The hooks of values that hold no objects, such as a type library's
 *	constants: no word names an object, and an object is written as the
 *	empty word.
 *
 *----------------------------------------------------------------------
 */

static bool
NoObjectFound(Tcl_Interp *interp, Tcl_Obj *word, IUnknown **)
{
    if (interp != nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: not an object",
		Tcl_GetString(word)));
    }
    return false;
}

static Tcl_Obj *
EmptyObjectWord(Tcl_Interp *, IUnknown *, bool)
{
    return Tcl_NewObj();
}

const CObjectHooks g_NoObjectHooks = {NoObjectFound, EmptyObjectWord,
	WORDS_EXTENSION, false};

/*
 *----------------------------------------------------------------------
 *
 * PlainText --
 *
 *	See Values.h: the integers as IntegerText writes them, but a
 *	boolean, whose stored number the platform writes.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH Tcl_Obj *
PlainText(
    const VARIANT *value)	/* the value; not taken over */
{
    switch (V_VT(value)) {
    case VT_BOOL:
	return Tcl_NewIntObj(V_BOOL(value));
    case VT_BSTR:
	return BstrToObj(V_BSTR(value));
    default:
	return IntegerText(V_VT(value), &value->llVal);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * PlatformText --
 *
 *	A value as the platform writes it as a string in the one locale
 *	(CoerceValue), the whole string; a real whose text in
 *	the platform's digits would not read back the same value in the
 *	digits that do (WholeReal).
 *
 * Results:
 *	S_OK with a new object in *text, or the conversion's failure.
 *
 *----------------------------------------------------------------------
 */

HRESULT
PlatformText(
    const VARIANT *value,	/* the value */
    Tcl_Obj **text)		/* receives the text */
{
    CVariant converted;
    HRESULT hr = CoerceValue(converted.Get(), value, VT_BSTR);
    if (hr != S_OK) {
	return hr;
    }
    *text = BstrToObj(V_BSTR(converted.Get()));
    VARTYPE vt = V_VT(value);
    bool ref = (vt & VT_BYREF) != 0;
    vt = (VARTYPE) (vt & ~VT_BYREF);
    if (vt == VT_R8 || vt == VT_R4) {
	double real = vt == VT_R8 ? (ref ? *value->pdblVal : V_R8(value))
		: (ref ? *value->pfltVal : V_R4(value));
	std::string whole = WholeReal(real, vt == VT_R4,
		Tcl_GetString(*text));
	Tcl_SetStringObj(*text, whole.c_str(), (Tcl_Size) whole.size());
    }
    return S_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * VariantToObj --
 *
 *	A value as the call commands give it: an object by the package's
 *	hook (empty for none, and for one without IDispatch none at all),
 *	NULL as "NULL", EMPTY as {}, an array as a list (a list of rows for
 *	two dimensions, deeper for more; a byte array for UI1 elements), a
 *	reference as the value it points to (empty for one that points to
 *	nothing), anything else as the platform's text of it.
 *
 * Results:
 *	A new object, or null with the message "Error coercing Get return to
 *	String." for a value without a text.
 *
 * Side effects:
 *	What the package's hook does with an object.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
VariantToObj(
    Tcl_Interp *interp,		/* for the message and the hook */
    const VARIANT *value,	/* the value; not taken over */
    const CObjectHooks &hooks)	/* how objects are written */
{
    VARTYPE vt = V_VT(value);
    if ((vt & VT_BYREF) && value->byref == nullptr) {
	return Tcl_NewObj();		/* a reference to nothing */
    }
    bool isArray;
    SAFEARRAY *array = ArrayOf(value, &isArray);
    Tcl_Obj *obj = nullptr;
    if (vt == (VT_BYREF | VT_VARIANT)) {
	/* One reference is followed; one to a reference has no text. */
	if (V_VT(value->pvarVal) != (VT_BYREF | VT_VARIANT)) {
	    return VariantToObj(interp, value->pvarVal, hooks);
	}
    } else if (isArray) {
	return ArrayToObj(interp, array, (VARTYPE) (vt & VT_TYPEMASK), false,
		hooks);
    } else if ((vt & ~VT_BYREF) == VT_NULL) {
	return Tcl_NewStringObj("NULL", -1);
    } else if ((vt & ~VT_BYREF) == VT_EMPTY
	    || (vt & ~VT_BYREF) == VT_DISPATCH) {
	return ScalarText(interp, value, hooks);
    } else if ((vt & ~VT_BYREF) == VT_UNKNOWN) {
	IUnknown *object = *(IUnknown *const *) ((vt & VT_BYREF)
		? value->byref : (const void *) &value->punkVal);
	obj = ScalarText(interp, value, hooks);
	if (obj != nullptr && object != nullptr
		&& Tcl_GetCharLength(obj) == 0) {
	    Tcl_DecrRefCount(obj);	/* an object without IDispatch */
	    obj = nullptr;
	}
    } else {
	obj = PlainText(value);
	if (obj == nullptr && PlatformText(value, &obj) != S_OK) {
	    obj = nullptr;
	}
    }
    if (obj == nullptr && interp != nullptr) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"Error coercing Get return to String.", -1));
    }
    return obj;
}
