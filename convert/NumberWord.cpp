/*
 * NumberWord.cpp --
 *
 *	The number words of the guesses, read in Tcl's decimal notation and
 *	never in a locale's, so that "12,5", "(5)", "$5", "&H10" and "1 000"
 *	are no numbers to them; which real type holds a value exactly; and
 *	where the one locale's grouping separator may stand in a number's
 *	text.
 */

#include <ctype.h>
#include <errno.h>
#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "convert/TclCompat.h"
#include "convert/NumberWord.h"

/*
 *----------------------------------------------------------------------
 *
 * ScanDigits --
 *
 *	Skips a run of decimal digits.
 *
 * Results:
 *	The byte after the run; *nonZero is set when one of them is not 0.
 *
 *----------------------------------------------------------------------
 */

static const char *
ScanDigits(const char *p, bool *nonZero)
{
    while (isdigit((unsigned char) *p)) {
	if (*p != '0') {
	    *nonZero = true;
	}
	p++;
    }
    return p;
}

/*
 *----------------------------------------------------------------------
 *
 * ReadNumberWord --
 *
 *	Reads a word in Tcl's decimal notation (see NumberWord.h). The
 *	syntax is checked here, so that it is the same under every Tcl
 *	(Tcl 9 also reads digit separators); the value of a real is Tcl's
 *	reading of the same text, correctly rounded.
 *
 * Results:
 *	The form of the word, with its value.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

NumberForm
ReadNumberWord(
    const char *word,		/* the word */
    bool blanks,		/* blanks may surround it */
    long long *integer,		/* receives an integer's value */
    double *real)		/* receives a real's value */
{
    const char *first = word;
    while (blanks && IsNumberBlank(*first)) {
	first++;
    }
    const char *p = first + (*first == '+' || *first == '-');
    bool nonZero = false;
    const char *digitsEnd = ScanDigits(p, &nonZero);
    bool hasDigits = digitsEnd != p;
    bool isReal = false;
    p = digitsEnd;
    if (*p == '.') {
	const char *fraction = p + 1;
	p = ScanDigits(fraction, &nonZero);
	hasDigits = hasDigits || p != fraction;
	isReal = true;
    }
    if (!hasDigits) {
	return NUMBER_NONE;
    }
    if (*p == 'e' || *p == 'E') {
	const char *exponent = p + 1 + (p[1] == '+' || p[1] == '-');
	bool ignored = false;
	p = ScanDigits(exponent, &ignored);
	if (p == exponent) {
	    return NUMBER_NONE;
	}
	isReal = true;
    }
    const char *last = p;
    while (blanks && IsNumberBlank(*p)) {
	p++;
    }
    if (*p != '\0') {
	return NUMBER_NONE;
    }
    std::string text(first, (size_t) (last - first));
    if (!isReal) {
	errno = 0;
	char *end = nullptr;
	*integer = strtoll(text.c_str(), &end, 10);
	return errno == 0 && *end == '\0' ? NUMBER_INTEGER : NUMBER_NONE;
    }
    if (Tcl_GetDouble(nullptr, text.c_str(), real) != TCL_OK
	    || !isfinite(*real) || (*real == 0 && nonZero)) {
	return NUMBER_NONE;
    }
    return NUMBER_REAL;
}

/*
 *----------------------------------------------------------------------
 *
 * HeldExactly --
 *
 *	The narrowest real type that holds a value exactly; for an integer,
 *	within the range where a double holds every integer (2^53).
 *
 * Results:
 *	VT_R4, VT_R8, or VT_EMPTY for an integer beyond that range.
 *
 *----------------------------------------------------------------------
 */

VARTYPE
HeldExactly(
    double real)		/* a finite value */
{
    return fabs(real) <= FLT_MAX && (double) (float) real == real
	    ? (VARTYPE) VT_R4 : (VARTYPE) VT_R8;
}

VARTYPE
HeldExactly(
    long long integer)		/* the value */
{
    /* Beyond 2^53 a double no longer holds every integer. */
    const long long exactRange = 9007199254740992LL;
    if (integer > exactRange || integer < -exactRange) {
	return VT_EMPTY;
    }
    return HeldExactly((double) integer);
}

/*
 *----------------------------------------------------------------------
 *
 * MisplacedGrouping --
 *
 *	Tells whether a text holds a comma that does not stand between
 *	groups of digits as the one locale groups them (see NumberWord.h).
 *
 * Results:
 *	True for a misplaced one.
 *
 *----------------------------------------------------------------------
 */

static bool
IsDigitUnit(OLECHAR c)
{
    return c >= '0' && c <= '9';
}

bool
MisplacedGrouping(
    const OLECHAR *text,	/* the text; may be null */
    UINT length)		/* its units */
{
    for (UINT i = 0; i < length; i++) {
	if (text[i] != ',') {
	    continue;
	}
	UINT after = i + 1;
	while (after < length && IsDigitUnit(text[after])) {
	    after++;
	}
	UINT before = i;
	while (before > 0 && IsDigitUnit(text[before - 1])) {
	    before--;
	}
	UINT run = i - before;
	bool grouped = before > 0 && text[before - 1] == ',';
	if (after - i - 1 != 3 || run == 0 || (grouped ? run != 3 : run > 3)
		|| (before > 0 && text[before - 1] == '.')) {
	    return true;
	}
    }
    return false;
}

bool
IsNumericType(
    VARTYPE vt)			/* a type, no flags */
{
    switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8: case VT_CY: case VT_DECIMAL:
	return true;
    default:
	return false;
    }
}
