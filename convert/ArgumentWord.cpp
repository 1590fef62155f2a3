/*
 * ArgumentWord.cpp --
 *
 *	What an untyped script word becomes as an argument: the type that the
 *	parameter declares, converted from the word's text as the platform
 *	converts a string, and where nothing is declared a guess. set and
 *	method calls keep their guess (StringToVariant); the call commands use
 *	a guess that never changes the word's text.
 */

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "convert/HotPath.h"
#include "convert/NumberWord.h"
#include "convert/Values.h"

/*
 *----------------------------------------------------------------------
 *
 * IsTextConvertible --
 *
 *	Tells whether a declared type is one that a text converts to
 *	directly.
 *
 * Results:
 *	True for the integer, real, currency, decimal, date, string and
 *	boolean types; false for VARIANT, objects, errors, pointers, arrays,
 *	user-defined types and everything else.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH bool
IsTextConvertible(
    VARTYPE vt)			/* declared type */
{
    switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8: case VT_CY: case VT_DECIMAL: case VT_DATE:
    case VT_BSTR: case VT_BOOL:
	return true;
    default:
	return false;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * DeclaredTypeToVariant --
 *
 *	Converts a word to the type its parameter declares: the word's text
 *	as a string, changed to that type with CoerceValue (a string
 *	type keeps the text as it is, a real type reads a number in Tcl's
 *	notation as Tcl does).
 *
 * Results:
 *	1 with *out holding the converted value; 0 with *out empty when the
 *	type is not convertible or the text does not convert to it.
 *
 * Side effects:
 *	Fills *out, which need not be initialised; the caller clears it. A
 *	string that cannot be allocated ends the process through
 *	ASSERT_FATAL.
 *
 *----------------------------------------------------------------------
 */

/*
 *----------------------------------------------------------------------
 *
 * RealWord --
 *
 *	A word in Tcl's decimal notation for a real parameter: the value
 *	Tcl reads, correctly rounded (the same number as the platform's
 *	reading of the text means, which some platforms round otherwise).
 *
 * Results:
 *	True with *out holding the R8 or R4; false for any other word, and
 *	for a value beyond the range of an R4, which the platform's
 *	conversion then refuses.
 *
 *----------------------------------------------------------------------
 */

static bool
RealWord(
    const char *word,		/* the script's word */
    VARIANT *out,		/* an empty variant; receives the value */
    VARTYPE declared)		/* VT_R8 or VT_R4 */
{
    long long integer;
    double real;
    NumberForm form = ReadNumberWord(word, true, &integer, &real);
    if (form == NUMBER_NONE) {
	return false;
    }
    if (form == NUMBER_INTEGER) {
	real = (double) integer;
    }
    if (declared == VT_R8) {
	V_VT(out) = VT_R8;
	V_R8(out) = real;
	return true;
    }
    if (fabs(real) > FLT_MAX) {
	return false;
    }
    V_VT(out) = VT_R4;
    V_R4(out) = (FLOAT) real;
    return true;
}

HOT_PATH int
DeclaredTypeToVariant(
    VARIANT *out,		/* receives the value */
    const char *word,		/* the script's word */
    VARTYPE declared)		/* the parameter's declared type */
{
    /* What VariantInit does, without a call for every argument. */
    memset(out, 0, sizeof(*out));
    V_VT(out) = VT_EMPTY;
    if (!IsTextConvertible(declared)) {
	return 0;
    }

    /*
     * A decimal integer word for a 32-bit integer parameter: the value the
     * platform's conversion of the text gives, without a string to make
     * and convert on every call.
     */

    LONG number;
    if ((declared == VT_I4 || declared == VT_INT)
	    && ParseDecimalLong(word, &number)) {
	V_VT(out) = declared;
	if (declared == VT_I4) {
	    V_I4(out) = number;
	} else {
	    out->intVal = (INT) number;
	}
	return 1;
    }
    if ((declared == VT_R8 || declared == VT_R4) && RealWord(word, out,
	    declared)) {
	return 1;
    }

    VARIANT text;
    VariantInit(&text);
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = AnsiToBstr(word);
    ASSERT_FATAL(V_BSTR(&text) != nullptr);
    if (declared == VT_BSTR) {
	*out = text;
	return 1;
    }
    HRESULT hr = CoerceValue(out, &text, declared);
    VariantClear(&text);
    if (hr != S_OK) {
	VariantClear(out);
	VariantInit(out);
	return 0;
    }
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * DeclaredTypeRefuses --
 *
 *	Tells whether the guess of a word that its declared type did not
 *	take must not reach the object: a text, for a type that texts
 *	convert to (but a string). The object would read the text in a
 *	locale of its own ("1,5" as 1.5 or 15, "1.2.2003" as a date or
 *	none), so the call fails as the object fails a value of the wrong
 *	type, the same in every locale. A guess that is a number goes, and
 *	the object says what it says of it.
 *
 * Results:
 *	True for such a guess.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH bool
DeclaredTypeRefuses(
    const VARIANT *guess,	/* what the guess made of the word */
    VARTYPE declared)		/* the parameter's declared type */
{
    return V_VT(guess) == VT_BSTR && declared != VT_BSTR
	    && IsTextConvertible(declared);
}

/*
 *----------------------------------------------------------------------
 *
 * WordToArgument --
 *
 *	The argument that a word of set or of a method call becomes: the
 *	declared type when the member cache knows one that the text converts
 *	to, and otherwise (VARIANT, no type information, a text that does
 *	not convert) StringToVariant's guess, so that the object reports its
 *	own error as it always did; but nothing for a guess that the
 *	declared type refuses (DeclaredTypeRefuses).
 *
 * Results:
 *	True, or false for a word refused (*out is then empty).
 *
 * Side effects:
 *	Fills *out, which the caller clears. A string that cannot be
 *	allocated ends the process through ASSERT_FATAL.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH bool
WordToArgument(
    VARIANT *out,		/* receives the value */
    const char *word,		/* the script's word */
    VARTYPE declared)		/* declared type, VT_EMPTY when unknown */
{
    if (DeclaredTypeToVariant(out, word, declared)) {
	return true;
    }
    StringToVariant(out, word);
    ASSERT_FATAL(V_VT(out) != VT_BSTR || V_BSTR(out) != nullptr);
    if (DeclaredTypeRefuses(out, declared)) {
	VariantClear(out);
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * IsIntegerWord --
 *
 *	Tells whether a word is written as C writes a 64-bit integer: an
 *	optional minus, then "0" or digits that do not start with 0.
 *
 * Results:
 *	True for such a word of at most 20 characters.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static HOT_PATH bool
IsIntegerWord(
    const char *word)		/* the word */
{
    const char *p = word + (word[0] == '-');
    size_t digits = 0;
    while (p[digits] >= '0' && p[digits] <= '9') {
	digits++;
    }
    if (digits == 0 || p[digits] != '\0' || digits > 19) {
	return false;
    }
    return !(p[0] == '0' && (digits > 1 || word[0] == '-'));
}

/*
 *----------------------------------------------------------------------
 *
 * ExactGuessToVariant --
 *
 *	The guess of the call commands, which never changes a word's text: a
 *	word becomes a number only when the number, written back, is the
 *	word itself ("42", "-5", "2.5", "1e+20", "2.0"), so "007", "1.10",
 *	"+7", "1e5", " 42" and "12,345" stay strings. An integer within 32
 *	bits is a VT_I4; a larger one a VT_R8 within 2^53, where a double
 *	holds every integer, as script hosts send such numbers, and a VT_I8
 *	beyond; a
 *	real is a VT_R8, written back as Tcl writes a real (the shortest
 *	text that reads back the same). A number that fits no 8-byte type
 *	stays a string. The words true and false in any letter case are
 *	VT_BOOL, as the object commands send them.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Fills *out, which need not be initialised; the caller clears it. A
 *	string that cannot be allocated ends the process through
 *	ASSERT_FATAL.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH void
ExactGuessToVariant(
    VARIANT *out,		/* receives the value */
    const char *word)		/* the script's word */
{
    V_VT(out) = VT_EMPTY;
    if (IsIntegerWord(word)) {
	/* At most 19 digits: the magnitude fits 64 unsigned bits. */
	bool negative = word[0] == '-';
	unsigned long long magnitude = 0;
	for (const char *p = word + negative; *p != '\0'; p++) {
	    magnitude = magnitude * 10 + (unsigned) (*p - '0');
	}
	if (magnitude <= (negative ? 0x8000000000000000ULL
		: 0x7FFFFFFFFFFFFFFFULL)) {
	    long long value = negative ? (long long) (0 - magnitude)
		    : (long long) magnitude;
	    if (value >= INT32_MIN && value <= INT32_MAX) {
		V_VT(out) = VT_I4;
		V_I4(out) = (LONG) value;
	    } else if (HeldExactly(value) != VT_EMPTY) {
		V_VT(out) = VT_R8;
		V_R8(out) = (double) value;
	    } else {
		V_VT(out) = VT_I8;
		out->llVal = (LONGLONG) value;
	    }
	    return;
	}
    }
    VARIANT_BOOL flag;
    if (ParseBooleanWord(word, &flag)) {
	V_VT(out) = VT_BOOL;
	V_BOOL(out) = flag;
	return;
    }

    /*
     * A real: Tcl reads numbers in the "C" locale, and Tcl_PrintDouble
     * writes the shortest text that reads back the same value.
     */

    double real;
    if (word[0] != '\0' && strpbrk(word, ".eE") != nullptr
	    && Tcl_GetDouble(nullptr, word, &real) == TCL_OK
	    && isfinite(real)) {
	char written[TCL_DOUBLE_SPACE];
	Tcl_PrintDouble(nullptr, real, written);
	if (strcmp(written, word) == 0) {
	    V_VT(out) = VT_R8;
	    V_R8(out) = real;
	    return;
	}
    }

    V_VT(out) = VT_BSTR;
    V_BSTR(out) = AnsiToBstr(word);
    ASSERT_FATAL(V_BSTR(out) != nullptr);
}
