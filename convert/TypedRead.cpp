/*
 * TypedRead.cpp --
 *
 *	Typed values {TYPE TEXT} read into values, for the call commands'
 *	-typedargs and for everything the server package takes: the type
 *	word, an array's shape options, and the text of each type. Numbers
 *	and dates in Tcl's own forms are read without a locale; every other
 *	text is converted by the platform (CoerceValue).
 */

#include <math.h>
#include <string.h>

#include <string>

#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "convert/HotPath.h"
#include "convert/Utf16Text.h"
#include "convert/ValueFaults.h"
#include "convert/ValueText.h"
#include "convert/Values.h"

/*
 *----------------------------------------------------------------------
 *
 * ReadTypeWord, ReadHresultWord --
 *
 *	Read a word of the notation: a type word as ParseTypeName reads it
 *	(any VARTYPE), an HRESULT as ReadHresult reads it.
 *
 * Results:
 *	TCL_OK with the value; TCL_ERROR with the package's refusal.
 *
 *----------------------------------------------------------------------
 */

int
ReadTypeWord(
    Tcl_Interp *interp,		/* for the refusal */
    Tcl_Obj *word,		/* the word */
    const CObjectHooks &hooks,	/* whose words */
    VARTYPE *vt)		/* receives the type */
{
    if (ParseTypeName(word, vt)) {
	return TCL_OK;
    }
    return RefuseValue(interp, hooks, FAULT_TYPE, {Tcl_GetString(word)});
}

int
ReadHresultWord(
    Tcl_Interp *interp,		/* for the refusal */
    Tcl_Obj *word,		/* the word */
    const CObjectHooks &hooks,	/* whose words */
    HRESULT *hr)		/* receives the code */
{
    if (ReadHresult(word, hr)) {
	return TCL_OK;
    }
    return RefuseValue(interp, hooks, FAULT_HRESULT, {Tcl_GetString(word)});
}

/*
 *----------------------------------------------------------------------
 *
 * ParseTypeForm --
 *
 *	Reads the type word of a typed value: a type name as ParseTypeName
 *	reads it, with the flags ARRAY and BYREF at most (ARRAY|I4,
 *	BYREF|VARIANT, 0x2003), or MISSING in any letter case. An array has
 *	one dimension with lower bound 0 until its options are read.
 *
 * Results:
 *	TCL_OK with *form filled; TCL_ERROR with the refusal of a word that
 *	is no type, or of a type no value is made of.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static HOT_PATH int
ParseTypeForm(
    Tcl_Interp *interp,		/* for the refusal */
    Tcl_Obj *word,		/* the type word */
    const CObjectHooks &hooks,	/* whose words */
    CTypeForm *form)		/* receives the type */
{
    const char *text = Tcl_GetString(word);
    form->m_Type = VT_EMPTY;
    form->m_Lower.clear();
    form->m_ByRef = false;
    form->m_Missing = false;
    VARTYPE vt;
    if (!ParseTypeName(word, &vt)) {
	/* MISSING is no type name: read only when the word is none. */
	form->m_Missing = SameLetters(text, strlen(text), "MISSING");
	if (form->m_Missing) {
	    form->m_Type = VT_ERROR;
	    return TCL_OK;
	}
	return ReadTypeWord(interp, word, hooks, &vt);
    }
    VARTYPE base = (VARTYPE) (vt & VT_TYPEMASK);
    VARTYPE flags = (VARTYPE) (vt & ~VT_TYPEMASK);
    /* Nothing can be held by reference or in an array of no value. */
    if ((flags & ~(VT_ARRAY | VT_BYREF)) != 0
	    || (flags != 0 && (base == VT_EMPTY || base == VT_NULL))) {
	char name[TYPE_NAME_SIZE];
	return RefuseValue(interp, hooks, FAULT_MAKE,
		{text, TypeName(vt, name, sizeof(name))});
    }
    form->m_Type = base;
    form->m_ByRef = (flags & VT_BYREF) != 0;
    if (flags & VT_ARRAY) {
	form->m_Lower.assign(1, 0);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseLowerBounds, ParseArrayShape --
 *
 *	Read the options of an array's typed value, from the third word on:
 *	-dims, the number of dimensions (default 1), and -lbounds, a list
 *	of exactly one lower bound per dimension (default 0).
 *
 * Results:
 *	TCL_OK with the bounds in *lower, form->m_Lower holding a bound per
 *	dimension; TCL_ERROR with the refusal.
 *
 *----------------------------------------------------------------------
 */

static int
ParseLowerBounds(
    Tcl_Interp *interp,		/* for the refusal */
    Tcl_Obj *word,		/* the option's value */
    const CObjectHooks &hooks,	/* whose words */
    std::vector<LONG> *lower)	/* receives the bounds */
{
    Tcl_Size count;
    Tcl_Obj **bounds;
    lower->clear();
    if (Tcl_ListObjGetElements(nullptr, word, &count, &bounds) != TCL_OK) {
	count = 0;
    }
    for (int b = 0; b < count; b++) {
	int bound;
	if (Tcl_GetIntFromObj(nullptr, bounds[b], &bound) != TCL_OK) {
	    count = 0;
	    break;
	}
	lower->push_back((LONG) bound);
    }
    if (count == 0) {
	return RefuseValue(interp, hooks, FAULT_LBOUNDS,
		{Tcl_GetString(word)});
    }
    return TCL_OK;
}

static int
ParseArrayShape(
    Tcl_Interp *interp,		/* for the refusal */
    Tcl_Obj *typed,		/* the whole typed value */
    Tcl_Size count,		/* its words */
    Tcl_Obj *const elems[],
    const CObjectHooks &hooks,	/* whose words */
    CTypeForm *form)		/* the type; receives the bounds */
{
    int dims = -1;
    bool haveBounds = false;
    if (count % 2 != 0) {
	return RefuseValue(interp, hooks, FAULT_ARRAYSHAPE,
		{Tcl_GetString(typed)});
    }
    for (int i = 2; i < count; i += 2) {
	const char *option = Tcl_GetString(elems[i]);
	if (strcmp(option, "-dims") == 0) {
	    if (Tcl_GetIntFromObj(nullptr, elems[i + 1], &dims) != TCL_OK
		    || dims < 1 || dims > 64) {
		return RefuseValue(interp, hooks, FAULT_DIMS,
			{Tcl_GetString(elems[i + 1])});
	    }
	} else if (strcmp(option, "-lbounds") == 0) {
	    if (ParseLowerBounds(interp, elems[i + 1], hooks, &form->m_Lower)
		    != TCL_OK) {
		return TCL_ERROR;
	    }
	    haveBounds = true;
	} else {
	    return RefuseValue(interp, hooks, FAULT_ARRAYSHAPE,
		    {Tcl_GetString(typed)});
	}
    }
    if (dims == -1) {
	/* One dimension unless -dims says more: -lbounds must give as
	 * many bounds, so that a list is never read as a deeper array
	 * than written. */
	dims = 1;
    }
    if (!haveBounds) {
	form->m_Lower.assign((size_t) dims, 0);
    } else if ((size_t) dims != form->m_Lower.size()) {
	return RefuseValue(interp, hooks, FAULT_BOUNDCOUNT,
		{std::to_string(form->m_Lower.size()), std::to_string(dims)});
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseTypedValue --
 *
 *	Reads the words of a typed value: {TYPE ?TEXT?}, and for an array
 *	type {TYPE TEXT ?-dims N? ?-lbounds LIST?}.
 *
 * Results:
 *	TCL_OK with *form filled and *textPtr the text (null for none);
 *	TCL_ERROR with the refusal.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
ParseTypedValue(
    Tcl_Interp *interp,		/* for the refusal */
    Tcl_Obj *typed,		/* the typed value */
    const CObjectHooks &hooks,	/* whose words */
    CTypeForm *form,		/* receives the type */
    Tcl_Obj **textPtr)		/* receives the text, or null */
{
    Tcl_Size count;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(nullptr, typed, &count, &elems) != TCL_OK
	    || count < 1) {
	return RefuseValue(interp, hooks, FAULT_SHAPE,
		{Tcl_GetString(typed)});
    }
    if (ParseTypeForm(interp, elems[0], hooks, form) != TCL_OK) {
	return TCL_ERROR;
    }
    *textPtr = count >= 2 ? elems[1] : nullptr;
    if (count <= 2) {
	return TCL_OK;
    }
    if (form->m_Lower.empty()) {
	return RefuseValue(interp, hooks, FAULT_SHAPE,
		{Tcl_GetString(typed)});
    }
    return ParseArrayShape(interp, typed, count, elems, hooks, form);
}

/*
 *----------------------------------------------------------------------
 *
 * ObjectOfText --
 *
 *	The object of a DISPATCH or UNKNOWN typed value: none for "" and
 *	"0", else the one the package's hook finds.
 *
 * Results:
 *	TCL_OK with *out holding the object (one reference taken) or none;
 *	TCL_ERROR with the package's message.
 *
 *----------------------------------------------------------------------
 */

static int
ObjectOfText(
    Tcl_Interp *interp,		/* for the message */
    VARTYPE vt,			/* VT_DISPATCH or VT_UNKNOWN */
    Tcl_Obj *text,		/* the word */
    const CObjectHooks &hooks,	/* how objects are found */
    VARIANT *out)		/* receives the value */
{
    const char *word = Tcl_GetString(text);
    IUnknown *object = nullptr;
    if (word[0] != '\0' && strcmp(word, "0") != 0
	    && !hooks.m_pFind(interp, text, &object)) {
	return TCL_ERROR;
    }
    if (object != nullptr) {
	object->AddRef();
    }
    V_VT(out) = vt;
    /* An IDispatch is an IUnknown: the same pointer serves both. */
    V_UNKNOWN(out) = object;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ConvertText --
 *
 *	Converts a text to a type as the platform converts a string.
 *
 * Results:
 *	TCL_OK with the value in *out; TCL_ERROR with the refusal naming the
 *	platform's HRESULT, and *out empty.
 *
 *----------------------------------------------------------------------
 */

static int
ConvertText(
    Tcl_Interp *interp,		/* for the refusal */
    VARTYPE vt,			/* the type */
    Tcl_Obj *text,		/* the text */
    const CObjectHooks &hooks,	/* whose words */
    VARIANT *out)		/* receives the value; empty */
{
    VARIANT source;
    VariantInit(&source);
    V_VT(&source) = VT_BSTR;
    V_BSTR(&source) = ObjToBstr(text);
    ASSERT_FATAL(V_BSTR(&source) != nullptr);
    HRESULT hr = CoerceValue(out, &source, vt);
    VariantClear(&source);
    if (hr == S_OK) {
	return TCL_OK;
    }
    VariantClear(out);
    char name[TYPE_NAME_SIZE];
    return RefuseValue(interp, hooks, FAULT_CONVERT, {Tcl_GetString(text),
	    TypeName(vt, name, sizeof(name)), CHresultText(hr).Get()});
}

/*
 *----------------------------------------------------------------------
 *
 * NumberOrDate --
 *
 *	Reads a real or a date written in a form that no locale changes:
 *	a real as Tcl reads a number (R4 within its range), a date as
 *	YYYY-MM-DD ?HH:MM?:SS?? or as a number of days since 1899-12-30
 *	within the range of DATE.
 *
 * Results:
 *	TCL_OK with the value; TCL_ERROR with the refusal of a number out
 *	of the type's range; TCL_CONTINUE for a text in no such form, which
 *	the platform is left to convert.
 *
 *----------------------------------------------------------------------
 */

static int
NumberOrDate(
    Tcl_Interp *interp,		/* for the refusal */
    VARTYPE vt,			/* VT_R4, VT_R8 or VT_DATE */
    Tcl_Obj *text,		/* the text */
    const CObjectHooks &hooks,	/* whose words */
    VARIANT *out)		/* receives the value; empty */
{
    char name[TYPE_NAME_SIZE];
    double number;
    if (vt == VT_DATE && ParseIsoDate(Tcl_GetString(text), &V_DATE(out))) {
	V_VT(out) = VT_DATE;
	return TCL_OK;
    }
    if (Tcl_GetDoubleFromObj(nullptr, text, &number) != TCL_OK) {
	return TCL_CONTINUE;
    }
    HRESULT hr = S_OK;
    if (vt == VT_DATE) {
	/* A number is the DATE itself, in range as the platform has it. */
	VARIANT days;
	VariantInit(&days);
	V_VT(&days) = VT_R8;
	V_R8(&days) = number;
	hr = CoerceValue(out, &days, VT_DATE);
    } else if (vt == VT_R8) {
	V_VT(out) = VT_R8;
	V_R8(out) = number;
    } else if (!isfinite(number) || fabs(number) <= 3.402823466e38) {
	V_VT(out) = VT_R4;
	V_R4(out) = (FLOAT) number;
    } else {
	hr = DISP_E_OVERFLOW;
    }
    if (hr == S_OK) {
	return TCL_OK;
    }
    VariantClear(out);
    return RefuseValue(interp, hooks, FAULT_CONVERT, {Tcl_GetString(text),
	    TypeName(vt, name, sizeof(name)), CHresultText(hr).Get()});
}

/*
 *----------------------------------------------------------------------
 *
 * TextToScalar --
 *
 *	Makes a single value of a plain type from its text (see Values.h).
 *
 * Results:
 *	TCL_OK with the value in *out; TCL_ERROR with the refusal and *out
 *	empty.
 *
 * Side effects:
 *	An object found takes one reference. Fills *out, which need not be
 *	initialised; the caller clears it.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
TextToScalar(
    Tcl_Interp *interp,		/* for the refusal */
    VARTYPE vt,			/* type to make */
    Tcl_Obj *text,		/* the text */
    const CObjectHooks &hooks,	/* how objects are found; whose words */
    VARIANT *out)		/* receives the value */
{
    VariantInit(out);
    switch (vt) {
    case VT_EMPTY:
    case VT_VOID:
	return TCL_OK;
    case VT_NULL:
	V_VT(out) = VT_NULL;
	return TCL_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN:
	return ObjectOfText(interp, vt, text, hooks, out);
    case VT_ERROR:
	if (ReadHresultWord(interp, text, hooks, &V_ERROR(out)) != TCL_OK) {
	    return TCL_ERROR;
	}
	V_VT(out) = VT_ERROR;
	return TCL_OK;
    case VT_BSTR:
    case VT_VARIANT:
	V_VT(out) = VT_BSTR;
	V_BSTR(out) = ObjToBstr(text);
	ASSERT_FATAL(V_BSTR(out) != nullptr);
	return TCL_OK;
    case VT_R4:
    case VT_R8:
    case VT_DATE: {
	int code = NumberOrDate(interp, vt, text, hooks, out);
	if (code != TCL_CONTINUE) {
	    return code;
	}
	break;
    }
    case VT_I4:
    case VT_INT:
	/* A decimal integer: what the platform reads, without a string. */
	if (ParseDecimalLong(Tcl_GetString(text), &V_I4(out))) {
	    V_VT(out) = vt;
	    return TCL_OK;
	}
	break;
    default:
	break;
    }
    return ConvertText(interp, vt, text, hooks, out);
}

/*
 *----------------------------------------------------------------------
 *
 * ValueOfType --
 *
 *	Makes the value of a parsed type word (not by reference) from its
 *	text: MISSING is the missing optional argument (VT_ERROR holding
 *	DISP_E_PARAMNOTFOUND) whatever the text, an array type an array made
 *	by ListToArray, any other type a TextToScalar value.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the refusal and *out empty.
 *
 * Side effects:
 *	Fills *out, which the caller clears.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
ValueOfType(
    Tcl_Interp *interp,		/* for the refusal */
    const CTypeForm &form,	/* the type */
    Tcl_Obj *text,		/* the text */
    const CObjectHooks &hooks,	/* how objects are found; whose words */
    VARIANT *out)		/* receives the value */
{
    VariantInit(out);
    if (form.m_Missing) {
	V_VT(out) = VT_ERROR;
	V_ERROR(out) = DISP_E_PARAMNOTFOUND;
	return TCL_OK;
    }
    if (!form.m_Lower.empty()) {
	SAFEARRAY *array = nullptr;
	if (ListToArray(interp, form, text, hooks, &array) != TCL_OK) {
	    return TCL_ERROR;
	}
	V_VT(out) = (VARTYPE) (VT_ARRAY | form.m_Type);
	out->parray = array;
	return TCL_OK;
    }
    return TextToScalar(interp, form.m_Type, text, hooks, out);
}

/*
 *----------------------------------------------------------------------
 *
 * ValueOfVarType --
 *
 *	Makes the value of a VARTYPE from a text: a single value, or for an
 *	array type an array of one dimension from index 0. A type with any
 *	flag but ARRAY is refused, as are arrays of no value.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the refusal and *out empty.
 *
 * Side effects:
 *	Fills *out, which the caller clears.
 *
 *----------------------------------------------------------------------
 */

int
ValueOfVarType(
    Tcl_Interp *interp,		/* for the refusal */
    VARTYPE vt,			/* the type */
    Tcl_Obj *text,		/* the text */
    const CObjectHooks &hooks,	/* how objects are found; whose words */
    VARIANT *out)		/* receives the value */
{
    VariantInit(out);
    CTypeForm form{(VARTYPE) (vt & VT_TYPEMASK), {}, false, false};
    if ((vt & ~(VT_TYPEMASK | VT_ARRAY)) != 0 || ((vt & VT_ARRAY)
	    && (form.m_Type == VT_EMPTY || form.m_Type == VT_NULL))) {
	char name[TYPE_NAME_SIZE];
	const char *typeName = TypeName(vt, name, sizeof(name));
	return RefuseValue(interp, hooks, FAULT_MAKE, {typeName, typeName});
    }
    if (vt & VT_ARRAY) {
	form.m_Lower.assign(1, 0);
    }
    return ValueOfType(interp, form, text, hooks, out);
}

/*
 *----------------------------------------------------------------------
 *
 * TypedToVariant --
 *
 *	Reads a typed value {TYPE TEXT} that is not by reference.
 *
 * Results:
 *	TCL_OK with the value in *out; TCL_ERROR with the refusal (a
 *	by-reference type is refused here) and *out empty.
 *
 * Side effects:
 *	Fills *out, which the caller clears.
 *
 *----------------------------------------------------------------------
 */

int
TypedToVariant(
    Tcl_Interp *interp,		/* for the refusal */
    Tcl_Obj *typed,		/* the typed value */
    const CObjectHooks &hooks,	/* how objects are found; whose words */
    VARIANT *out)		/* receives the value */
{
    VariantInit(out);
    Tcl_Obj *text;
    CTypeForm form;
    if (ParseTypedValue(interp, typed, hooks, &form, &text) != TCL_OK) {
	return TCL_ERROR;
    }
    if (form.m_ByRef) {
	Tcl_Obj *type;
	Tcl_ListObjIndex(nullptr, typed, 0, &type);
	VARTYPE vt = (VARTYPE) (VT_BYREF | form.m_Type
		| (form.m_Lower.empty() ? 0 : VT_ARRAY));
	char name[TYPE_NAME_SIZE];
	return RefuseValue(interp, hooks, FAULT_NOREF,
		{Tcl_GetString(type), TypeName(vt, name, sizeof(name))});
    }
    Tcl_Obj *empty = Tcl_NewObj();
    Tcl_IncrRefCount(empty);
    int code = ValueOfType(interp, form, text ? text : empty, hooks, out);
    Tcl_DecrRefCount(empty);
    return code;
}
