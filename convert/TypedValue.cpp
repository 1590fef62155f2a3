/*
 * TypedValue.cpp --
 *
 *	Typed values {TYPE TEXT}, the notation of the server package, in both
 *	directions, and the results of the call commands as scripts see them.
 *	Texts going out never depend on a locale: integers in decimal, reals
 *	as the shortest text that reads back the same value, currency and
 *	decimals exactly, dates as YYYY-MM-DD HH:MM:SS.
 */

#include <ctype.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "convert/Utf16Text.h"
#include "convert/Values.h"
#include "convert/VarTypeNames.h"

/*
 *----------------------------------------------------------------------
 *
 * ParseTypeSpec --
 *
 *	Reads the type word of a typed value: a type name as ParseTypeName
 *	reads it, with the flags ARRAY and BYREF at most (ARRAY|I4,
 *	BYREF|VARIANT, 0x2003), or MISSING in any letter case. An array has
 *	one dimension with lower bound 0 until ParseTypedValue reads its
 *	options.
 *
 * Results:
 *	TCL_OK with *spec filled; TCL_ERROR with the message
 *	'bad type "WORD"'.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

int
ParseTypeSpec(
    Tcl_Interp *interp,		/* for the message */
    Tcl_Obj *word,		/* the type word */
    CTypeSpec *spec)		/* receives the type */
{
    const char *text = Tcl_GetString(word);
    spec->m_Type = VT_EMPTY;
    spec->m_Lower.clear();
    spec->m_ByRef = false;
    spec->m_Missing = SameLetters(text, strlen(text), "MISSING");
    if (spec->m_Missing) {
	spec->m_Type = VT_ERROR;
	return TCL_OK;
    }
    VARTYPE vt;
    if (ParseTypeName(word, &vt)) {
	VARTYPE base = (VARTYPE) (vt & VT_TYPEMASK);
	VARTYPE flags = (VARTYPE) (vt & ~VT_TYPEMASK);
	/* Nothing can be held by reference or in an array of no value. */
	if ((flags & ~(VT_ARRAY | VT_BYREF)) == 0 && (flags == 0
		|| (base != VT_EMPTY && base != VT_NULL))) {
	    spec->m_Type = base;
	    spec->m_ByRef = (flags & VT_BYREF) != 0;
	    if (flags & VT_ARRAY) {
		spec->m_Lower.assign(1, 0);
	    }
	    return TCL_OK;
	}
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad type \"%s\"", text));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseTypedValue --
 *
 *	Reads the words of a typed value: {TYPE ?TEXT?}, and for an array
 *	type {TYPE TEXT ?-dims N? ?-lbounds LIST?} as the server package
 *	writes it (-dims the number of dimensions, default 1 or the length
 *	of -lbounds; -lbounds a lower bound per dimension, default 0).
 *
 * Results:
 *	TCL_OK with *spec filled and *textPtr the text (null for none);
 *	TCL_ERROR with a message.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

int
ParseTypedValue(
    Tcl_Interp *interp,		/* for a message */
    Tcl_Obj *typed,		/* the typed value */
    CTypeSpec *spec,		/* receives the type */
    Tcl_Obj **textPtr)		/* receives the text, or null */
{
    Tcl_Size count;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(nullptr, typed, &count, &elems) != TCL_OK
	    || count < 1) {
	goto bad;
    }
    if (ParseTypeSpec(interp, elems[0], spec) != TCL_OK) {
	return TCL_ERROR;
    }
    *textPtr = count >= 2 ? elems[1] : nullptr;
    if (count <= 2) {
	return TCL_OK;
    }
    if (spec->m_Lower.empty() || count % 2 != 0) {
	goto bad;
    }
    {
	int dims = -1;
	bool haveBounds = false;
	for (int i = 2; i < count; i += 2) {
	    const char *option = Tcl_GetString(elems[i]);
	    if (strcmp(option, "-dims") == 0) {
		if (Tcl_GetIntFromObj(nullptr, elems[i + 1], &dims) != TCL_OK
			|| dims < 1 || dims > 64) {
		    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			    "bad -dims \"%s\": must be 1 to 64",
			    Tcl_GetString(elems[i + 1])));
		    return TCL_ERROR;
		}
	    } else if (strcmp(option, "-lbounds") == 0) {
		Tcl_Size n;
		Tcl_Obj **bounds;
		spec->m_Lower.clear();
		if (Tcl_ListObjGetElements(nullptr, elems[i + 1], &n, &bounds)
			!= TCL_OK) {
		    n = -1;
		}
		for (int b = 0; b < n; b++) {
		    int lower;
		    if (Tcl_GetIntFromObj(nullptr, bounds[b], &lower)
			    != TCL_OK) {
			n = -1;
			break;
		    }
		    spec->m_Lower.push_back((LONG) lower);
		}
		if (n <= 0) {
		    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			    "bad -lbounds \"%s\": must be a list of integers",
			    Tcl_GetString(elems[i + 1])));
		    return TCL_ERROR;
		}
		haveBounds = true;
	    } else {
		goto bad;
	    }
	}
	if (dims == -1) {
	    dims = (int) spec->m_Lower.size();
	}
	if (!haveBounds) {
	    spec->m_Lower.assign((size_t) dims, 0);
	} else if ((size_t) dims != spec->m_Lower.size()) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "-lbounds gives %d bounds for %d dimensions",
		    (int) spec->m_Lower.size(), dims));
	    return TCL_ERROR;
	}
    }
    return TCL_OK;

bad:
    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
	    "bad typed value \"%s\": must be {TYPE TEXT}, for an array "
	    "{TYPE TEXT ?-dims N? ?-lbounds LIST?}", Tcl_GetString(typed)));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * DaysFromCivil, CivilFromDays --
 *
 *	Days since 1970-01-01 of a date of the proleptic Gregorian calendar,
 *	and back.
 *
 *----------------------------------------------------------------------
 */

static long
DaysFromCivil(long y, long m, long d)
{
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

static void
CivilFromDays(long z, long *y, long *m, long *d)
{
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp + (mp < 10 ? 3 : -9);
    *y = yoe + era * 400 + (*m <= 2);
}

/* Days from 1899-12-30, the day 0 of DATE, to 1970-01-01. */
static const long g_DateEpoch = 25569;

/*
 *----------------------------------------------------------------------
 *
 * ParseIsoDate --
 *
 *	Reads YYYY-MM-DD with an optional time HH:MM or HH:MM:SS after a
 *	blank or a T, the form in which typed dates are written.
 *
 * Results:
 *	True with the DATE in *out for a valid day of the years 100 to 9999
 *	and a valid time; false otherwise.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static bool
ParseIsoDate(
    const char *text,		/* the text */
    DATE *out)			/* receives the date */
{
    int y, mo, d, h = 0, mi = 0, s = 0, used = 0;
    if (sscanf(text, "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3
	    || used != 10) {
	return false;
    }
    const char *rest = text + used;
    if (*rest == ' ' || *rest == 'T') {
	int more = 0;
	if (sscanf(rest + 1, "%2d:%2d%n", &h, &mi, &more) != 2) {
	    return false;
	}
	rest += 1 + more;
	if (*rest == ':') {
	    if (sscanf(rest + 1, "%2d%n", &s, &more) != 1) {
		return false;
	    }
	    rest += 1 + more;
	}
    }
    if (*rest != '\0' || y < 100 || mo < 1 || mo > 12 || d < 1 || h > 23
	    || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) {
	return false;
    }
    long days = DaysFromCivil(y, mo, d);
    long y2, m2, d2;
    CivilFromDays(days, &y2, &m2, &d2);
    if (d2 != d) {
	return false;			/* no such day in that month */
    }
    double serial = (double) (days + g_DateEpoch);
    double time = (h * 3600 + mi * 60 + s) / 86400.0;
    /* Before day 0 the time still counts forward from midnight. */
    *out = serial < 0 ? serial - time : serial + time;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * FormatIsoDate --
 *
 *	Writes a DATE as YYYY-MM-DD HH:MM:SS, to the nearest second.
 *
 * Results:
 *	The text in buffer.
 *
 * Side effects:
 *	Writes into buffer.
 *
 *----------------------------------------------------------------------
 */

static void
FormatIsoDate(
    DATE date,			/* the value */
    char *buffer,		/* receives the text */
    size_t size)		/* its size */
{
    double day = date < 0 ? ceil(date) : floor(date);
    double fraction = fabs(date - day);
    long seconds = lround(fraction * 86400.0);
    long days = (long) day;
    if (seconds >= 86400) {
	seconds -= 86400;
	days += date < 0 ? -1 : 1;
    }
    if (date < 0 && day == 0 && fraction > 0) {
	days = 0;			/* -0.25 is 1899-12-30 06:00 */
    }
    long y, m, d;
    CivilFromDays(days - g_DateEpoch, &y, &m, &d);
    snprintf(buffer, size, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld", y, m, d,
	    seconds / 3600, seconds / 60 % 60, seconds % 60);
}

/*
 *----------------------------------------------------------------------
 *
 * ConvertFailed --
 *
 *	Sets the message of a text that does not convert to a type.
 *
 * Results:
 *	TCL_ERROR.
 *
 * Side effects:
 *	Sets the interpreter result.
 *
 *----------------------------------------------------------------------
 */

static int
ConvertFailed(
    Tcl_Interp *interp,		/* for the message */
    Tcl_Obj *text,		/* the text */
    VARTYPE vt)			/* the type */
{
    char buffer[16];
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("cannot convert \"%s\" to %s",
	    Tcl_GetString(text), TypeName(vt, buffer, sizeof(buffer))));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * TextToScalar --
 *
 *	Makes a single value of a plain type from its text: EMPTY takes no
 *	text, NULL none either; DISPATCH and UNKNOWN a script object's id,
 *	or 0 or nothing for no object; ERROR an HRESULT number; BSTR and
 *	VARIANT the text itself, character for character; R4 and R8 a
 *	number as Tcl reads it; DATE the form YYYY-MM-DD ?HH:MM?:SS?? or a
 *	number of days since 1899-12-30. Every other text, and a real or
 *	date text in any other form, is converted from a string with
 *	VariantChangeType.
 *
 * Results:
 *	TCL_OK with the value in *out; TCL_ERROR with a message and *out
 *	empty.
 *
 * Side effects:
 *	An object found takes one reference. Fills *out, which need not be
 *	initialised; the caller clears it.
 *
 *----------------------------------------------------------------------
 */

int
TextToScalar(
    Tcl_Interp *interp,		/* for a message */
    VARTYPE vt,			/* type to make */
    Tcl_Obj *text,		/* the text */
    const CObjectHooks &hooks,	/* how ids are found */
    VARIANT *out)		/* receives the value */
{
    VariantInit(out);
    const char *bytes = Tcl_GetString(text);
    switch (vt) {
    case VT_EMPTY:
	return TCL_OK;
    case VT_NULL:
	V_VT(out) = VT_NULL;
	return TCL_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
	IDispatch *object = nullptr;
	if (bytes[0] != '\0' && strcmp(bytes, "0") != 0) {
	    object = hooks.m_pFind(bytes, false);
	    if (object == nullptr) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"%s: not a script object.", bytes));
		return TCL_ERROR;
	    }
	    object->AddRef();
	}
	V_VT(out) = vt;
	/* An IDispatch is an IUnknown: the same pointer serves both. */
	V_DISPATCH(out) = object;
	return TCL_OK;
    }
    case VT_ERROR: {
	Tcl_WideInt number;
	if (Tcl_GetWideIntFromObj(nullptr, text, &number) != TCL_OK
		|| number < INT32_MIN || number > (Tcl_WideInt) UINT32_MAX) {
	    return ConvertFailed(interp, text, vt);
	}
	V_VT(out) = VT_ERROR;
	V_ERROR(out) = (SCODE) (ULONG) number;
	return TCL_OK;
    }
    case VT_BSTR:
    case VT_VARIANT: {
	V_VT(out) = VT_BSTR;
	V_BSTR(out) = ObjToBstr(text);
	ASSERT_FATAL(V_BSTR(out) != nullptr);
	return TCL_OK;
    }
    case VT_R4:
    case VT_R8: {
	double number;
	if (Tcl_GetDoubleFromObj(nullptr, text, &number) == TCL_OK) {
	    if (vt == VT_R8) {
		V_VT(out) = VT_R8;
		V_R8(out) = number;
		return TCL_OK;
	    }
	    if (!isfinite(number) || fabs(number) <= 3.402823466e38) {
		V_VT(out) = VT_R4;
		V_R4(out) = (FLOAT) number;
		return TCL_OK;
	    }
	    return ConvertFailed(interp, text, vt);
	}
	break;
    }
    case VT_DATE: {
	DATE date;
	double days;
	if (ParseIsoDate(bytes, &date)) {
	    V_VT(out) = VT_DATE;
	    V_DATE(out) = date;
	    return TCL_OK;
	}
	if (Tcl_GetDoubleFromObj(nullptr, text, &days) == TCL_OK) {
	    /* A number is the DATE itself, in range as the platform has it. */
	    VARIANT number;
	    VariantInit(&number);
	    V_VT(&number) = VT_R8;
	    V_R8(&number) = days;
	    if (VariantChangeType(out, &number, 0, VT_DATE) == S_OK) {
		return TCL_OK;
	    }
	    VariantClear(out);
	    return ConvertFailed(interp, text, vt);
	}
	break;
    }
    default:
	if (!IsTextConvertible(vt)) {
	    return ConvertFailed(interp, text, vt);
	}
	break;
    }

    if (DeclaredTypeToVariant(out, bytes, vt)) {
	return TCL_OK;
    }
    return ConvertFailed(interp, text, vt);
}

/*
 *----------------------------------------------------------------------
 *
 * ValueOfType --
 *
 *	Makes the value of a parsed type word (not by reference) from its
 *	text: MISSING is the missing optional argument (VT_ERROR holding
 *	DISP_E_PARAMNOTFOUND) whatever the text, an array type an array
 *	made by ListToArray, any other type a TextToScalar value.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with a message and *out empty.
 *
 * Side effects:
 *	Fills *out, which the caller clears.
 *
 *----------------------------------------------------------------------
 */

int
ValueOfType(
    Tcl_Interp *interp,		/* for a message */
    const CTypeSpec &spec,	/* the type */
    Tcl_Obj *text,		/* the text */
    const CObjectHooks &hooks,	/* how ids are found */
    VARIANT *out)		/* receives the value */
{
    VariantInit(out);
    if (spec.m_Missing) {
	V_VT(out) = VT_ERROR;
	V_ERROR(out) = DISP_E_PARAMNOTFOUND;
	return TCL_OK;
    }
    if (!spec.m_Lower.empty()) {
	SAFEARRAY *array = nullptr;
	if (ListToArray(interp, spec, text, hooks, &array) != TCL_OK) {
	    return TCL_ERROR;
	}
	V_VT(out) = (VARTYPE) (VT_ARRAY | spec.m_Type);
	out->parray = array;
	return TCL_OK;
    }
    return TextToScalar(interp, spec.m_Type, text, hooks, out);
}

/*
 *----------------------------------------------------------------------
 *
 * TypedToVariant --
 *
 *	Reads a typed value {TYPE TEXT} that is not by reference.
 *
 * Results:
 *	TCL_OK with the value in *out; TCL_ERROR with a message (a
 *	by-reference type is refused here) and *out empty.
 *
 * Side effects:
 *	Fills *out, which the caller clears.
 *
 *----------------------------------------------------------------------
 */

int
TypedToVariant(
    Tcl_Interp *interp,		/* for a message */
    Tcl_Obj *typed,		/* the typed value */
    const CObjectHooks &hooks,	/* how ids are found */
    VARIANT *out)		/* receives the value */
{
    VariantInit(out);
    Tcl_Obj *text;
    CTypeSpec spec;
    if (ParseTypedValue(interp, typed, &spec, &text) != TCL_OK) {
	return TCL_ERROR;
    }
    if (spec.m_ByRef) {
	Tcl_Obj *type;
	Tcl_ListObjIndex(nullptr, typed, 0, &type);
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"bad type \"%s\": no reference here", Tcl_GetString(type)));
	return TCL_ERROR;
    }
    Tcl_Obj *empty = Tcl_NewObj();
    Tcl_IncrRefCount(empty);
    int code = ValueOfType(interp, spec, text ? text : empty, hooks, out);
    Tcl_DecrRefCount(empty);
    return code;
}

/*
 *----------------------------------------------------------------------
 *
 * ShortestReal --
 *
 *	The shortest %g text of a real that reads back as the same value of
 *	its width; Inf, -Inf and NaN for values that are no numbers.
 *
 * Results:
 *	The text in buffer.
 *
 * Side effects:
 *	Writes into buffer.
 *
 *----------------------------------------------------------------------
 */

static void
ShortestReal(
    double value,		/* the value */
    bool single,		/* a 4-byte float */
    char *buffer,		/* receives the text */
    size_t size)		/* its size */
{
    if (isnan(value)) {
	snprintf(buffer, size, "NaN");
	return;
    }
    if (isinf(value)) {
	snprintf(buffer, size, value < 0 ? "-Inf" : "Inf");
	return;
    }
    int most = single ? 9 : 17;
    for (int digits = 1; digits <= most; digits++) {
	snprintf(buffer, size, "%.*g", digits, value);
	if (single ? strtof(buffer, nullptr) == (float) value
		: strtod(buffer, nullptr) == value) {
	    return;
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ScaledText --
 *
 *	Writes a 96-bit magnitude divided by 10 to the power scale exactly,
 *	without trailing zeros after the point.
 *
 * Results:
 *	The text.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static std::string
ScaledText(
    bool negative,		/* the sign */
    ULONG hi,			/* the top 32 bits */
    ULONGLONG lo,		/* the low 64 bits */
    int scale)			/* decimal places */
{
    /* Repeated division by 10 of the three 32-bit parts. */
    ULONG parts[3] = {hi, (ULONG) (lo >> 32), (ULONG) lo};
    std::string digits;
    do {
	ULONGLONG rest = 0;
	for (ULONG &part : parts) {
	    ULONGLONG current = (rest << 32) | part;
	    part = (ULONG) (current / 10);
	    rest = current % 10;
	}
	digits.insert(digits.begin(), (char) ('0' + rest));
    } while (parts[0] != 0 || parts[1] != 0 || parts[2] != 0);

    while ((int) digits.size() <= scale) {
	digits.insert(digits.begin(), '0');
    }
    if (scale > 0) {
	digits.insert(digits.end() - scale, '.');
	while (digits.back() == '0') {
	    digits.pop_back();
	}
	if (digits.back() == '.') {
	    digits.pop_back();
	}
    }
    if (negative && digits != "0") {
	digits.insert(digits.begin(), '-');
    }
    return digits;
}

/*
 *----------------------------------------------------------------------
 *
 * BstrObj --
 *
 *	A string as a Tcl object, character for character.
 *
 *----------------------------------------------------------------------
 */

static Tcl_Obj *
BstrObj(BSTR bstr)
{
    if (bstr == nullptr) {
	return Tcl_NewObj();
    }
    return Utf16ToObj(bstr, (Tcl_Size) SysStringLen(bstr));
}

/*
 *----------------------------------------------------------------------
 *
 * ObjectObj --
 *
 *	A returned object as a script object's id: an IDispatch as it is,
 *	another object through QueryInterface for IDispatch.
 *
 * Results:
 *	The id; empty for no object or one without IDispatch.
 *
 * Side effects:
 *	The script object made or found holds one more reference.
 *
 *----------------------------------------------------------------------
 */

static Tcl_Obj *
ObjectObj(
    Tcl_Interp *interp,		/* interpreter of the script object */
    IUnknown *object,		/* the object, or null */
    bool isDispatch,		/* the pointer is an IDispatch */
    const CObjectHooks &hooks)	/* how objects become script objects */
{
    if (object == nullptr) {
	return Tcl_NewObj();
    }
    IDispatch *dispatch = nullptr;
    if (isDispatch) {
	dispatch = static_cast<IDispatch *>(object);
	dispatch->AddRef();
    } else if (object->QueryInterface(IID_IDispatch, (void **) &dispatch)
	    != S_OK || dispatch == nullptr) {
	return Tcl_NewObj();
    }
    return hooks.m_pWrap(interp, dispatch);
}

/*
 *----------------------------------------------------------------------
 *
 * ScalarText --
 *
 *	The text of a single value that no locale changes: {} for EMPTY and
 *	NULL, integers in decimal, booleans as -1 and 0, reals by
 *	ShortestReal, currency and decimals exactly, dates as
 *	YYYY-MM-DD HH:MM:SS, strings whole, errors as 0x%08X, objects as
 *	script objects. Read through a reference.
 *
 * Results:
 *	A new object with the text, or null with a message for a type
 *	without one.
 *
 * Side effects:
 *	An object becomes a script object, or one more reference of the one
 *	it has.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
ScalarText(
    Tcl_Interp *interp,		/* for a message and script objects */
    const VARIANT *value,	/* the value; not taken over */
    const CObjectHooks &hooks)	/* how objects become script objects */
{
    char buffer[64];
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
    switch (vt & ~VT_BYREF) {
    case VT_EMPTY:
    case VT_NULL:
	return Tcl_NewObj();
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
    case VT_DECIMAL: {
	const DECIMAL *d = ref ? value->pdecVal : &value->decVal;
	return Tcl_NewStringObj(ScaledText((d->sign & 0x80) != 0, d->Hi32,
		d->Lo64, d->scale).c_str(), -1);
    }
    case VT_DATE:
	FormatIsoDate(*(const DATE *) p, buffer, sizeof(buffer));
	return Tcl_NewStringObj(buffer, -1);
    case VT_BSTR:
	return BstrObj(*(const BSTR *) p);
    case VT_ERROR:
    case VT_HRESULT:
	snprintf(buffer, sizeof(buffer), "0x%08X",
		(unsigned) *(const ULONG *) p);
	return Tcl_NewStringObj(buffer, -1);
    case VT_DISPATCH:
	return ObjectObj(interp, *(IUnknown *const *) p, true, hooks);
    case VT_UNKNOWN:
	return ObjectObj(interp, *(IUnknown *const *) p, false, hooks);
    default:
	break;
    }
    char name[16];
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("no text for a value of type %s",
	    TypeName(vt, name, sizeof(name))));
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * ArrayOf --
 *
 *	The array that a value holds, directly or through a reference.
 *
 * Results:
 *	The array (null for an array value holding none), or null with
 *	*isArray false for a value that is no array.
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

/*
 *----------------------------------------------------------------------
 *
 * VariantToTyped --
 *
 *	A value as a typed value, as the server package writes one: {TYPE
 *	TEXT} for a single value (the type of the value a reference points
 *	to), {ARRAY|TYPE LIST ?-dims N? ?-lbounds LIST?} for an array (-dims
 *	beyond one dimension, -lbounds when a lower bound is not 0), whose
 *	elements are texts, or typed values themselves for an array of
 *	VARIANT.
 *
 * Results:
 *	A new list, or null with a message.
 *
 * Side effects:
 *	Objects become script objects.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
VariantToTyped(
    Tcl_Interp *interp,		/* for a message and script objects */
    const VARIANT *value,	/* the value; not taken over */
    const CObjectHooks &hooks)	/* how objects become script objects */
{
    if (V_VT(value) == (VT_BYREF | VT_VARIANT) && value->pvarVal != nullptr
	    && V_VT(value->pvarVal) != (VT_BYREF | VT_VARIANT)) {
	return VariantToTyped(interp, value->pvarVal, hooks);
    }
    VARTYPE base = (VARTYPE) (V_VT(value) & VT_TYPEMASK);
    char buffer[16];
    bool isArray;
    SAFEARRAY *array = ArrayOf(value, &isArray);
    Tcl_Obj *text = isArray ? ArrayToObj(interp, array, base, true, hooks)
	    : ScalarText(interp, value, hooks);
    if (text == nullptr) {
	return nullptr;
    }
    std::string type = TypeName(base, buffer, sizeof(buffer));
    if (isArray) {
	type = "ARRAY|" + type;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, list,
	    Tcl_NewStringObj(type.c_str(), -1));
    Tcl_ListObjAppendElement(nullptr, list, text);
    AppendArrayShape(list, array);
    return list;
}

/*
 *----------------------------------------------------------------------
 *
 * VariantToObj --
 *
 *	A value as get gives it: an object as its script object's id (empty
 *	for none), NULL as "NULL", EMPTY as {}, an array as a list (a list of
 *	rows for two dimensions, deeper for more; a byte array for UI1
 *	elements), a reference as the value it points to (empty for one
 *	that points to nothing), anything else as the platform's text of it.
 *
 * Results:
 *	A new object, or null with the message "Error coercing Get return to
 *	String." for a value without a text.
 *
 * Side effects:
 *	Objects become script objects.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
VariantToObj(
    Tcl_Interp *interp,		/* for a message and script objects */
    const VARIANT *value,	/* the value; not taken over */
    const CObjectHooks &hooks)	/* how objects become script objects */
{
    VARTYPE vt = V_VT(value);
    if ((vt & VT_BYREF) && value->byref == nullptr) {
	return Tcl_NewObj();		/* a reference to nothing */
    }
    if (vt == (VT_BYREF | VT_VARIANT)) {
	if (V_VT(value->pvarVal) != (VT_BYREF | VT_VARIANT)) {
	    return VariantToObj(interp, value->pvarVal, hooks);
	}
	/* A reference to a reference has no text. */
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"Error coercing Get return to String.", -1));
	return nullptr;
    }
    bool isArray;
    SAFEARRAY *array = ArrayOf(value, &isArray);
    if (isArray) {
	return ArrayToObj(interp, array, (VARTYPE) (vt & VT_TYPEMASK), false,
		hooks);
    }
    switch (vt & ~VT_BYREF) {
    case VT_NULL:
	return Tcl_NewStringObj("NULL", -1);
    case VT_EMPTY:
    case VT_DISPATCH:
	return ScalarText(interp, value, hooks);
    case VT_UNKNOWN: {
	Tcl_Obj *id = ScalarText(interp, value, hooks);
	if (id != nullptr && Tcl_GetCharLength(id) > 0) {
	    return id;
	}
	if (id != nullptr) {
	    Tcl_DecrRefCount(id);
	}
	if (*(IUnknown *const *) ((vt & VT_BYREF) ? value->byref
		: (const void *) &value->punkVal) == nullptr) {
	    return Tcl_NewObj();
	}
	break;
    }
    default: {
	VARIANT text;
	VariantInit(&text);
	if (VariantChangeType(&text, const_cast<VARIANT *>(value), 0, VT_BSTR)
		== S_OK) {
	    Tcl_Obj *obj = Tcl_NewStringObj(BstrToAnsi(V_BSTR(&text)).get(),
		    -1);
	    VariantClear(&text);
	    return obj;
	}
	VariantClear(&text);
	break;
    }
    }
    Tcl_SetObjResult(interp,
	    Tcl_NewStringObj("Error coercing Get return to String.", -1));
    return nullptr;
}
