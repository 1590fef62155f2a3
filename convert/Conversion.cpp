/*
 * Conversion.cpp --
 *
 *	The conversions between interpreter text and automation strings, the
 *	coercion of a script word into a typed argument, and the key under
 *	which member names match without regard to case.
 *
 *	Interpreter text and automation strings cross through UTF-16
 *	explicitly, with Tcl's own conversions (convert/Utf16Text.h), so
 *	that every character, one beyond U+FFFF and a NUL included, keeps
 *	its value under Tcl 8.6 and Tcl 9 alike.
 */

#include <ctype.h>
#include <string.h>

#include <new>

#include "convert/Convert.h"
#include "convert/HotPath.h"
#include "convert/NumberWord.h"
#include "convert/Utf16Text.h"

#include "convert/AssertFatal.h"


/*
 *----------------------------------------------------------------------
 *
 * AnsiToBstr --
 *
 *	Converts a NUL-terminated interpreter text into an automation string.
 *	Tcl writes a NUL inside a text as the bytes C0 80, so a NUL that the
 *	script wrote into the text stays in the string.
 *
 * Results:
 *	A new BSTR that the caller releases with SysFreeString, or null when
 *	the automation layer cannot allocate one. An empty text gives an
 *	empty, non-null BSTR.
 *
 * Side effects:
 *	None beyond the allocation.
 *
 *----------------------------------------------------------------------
 */

BSTR
AnsiToBstr(
    const char *text)		/* NUL-terminated interpreter text */
{
    static const OLECHAR empty[1] = {0};

    if (text == nullptr || text[0] == '\0') {
	return SysAllocString(empty);
    }

    /* A text of ASCII alone (names, ProgIDs) has a unit per byte. */
    const unsigned char *end = (const unsigned char *) text;
    while (*end != '\0' && *end < 0x80) {
	end++;
    }
    if (*end == '\0') {
	UINT count = (UINT) (end - (const unsigned char *) text);
	BSTR result = SysAllocStringLen(nullptr, count);
	if (result != nullptr) {
	    for (UINT i = 0; i < count; i++) {
		result[i] = (OLECHAR) text[i];
	    }
	}
	return result;
    }

    Tcl_DString units;
    Tcl_DStringInit(&units);
    Tcl_Size count;
    const OLECHAR *first = TextToUtf16(text, -1, &units, &count);
    BSTR result = SysAllocStringLen(first, (UINT) count);
    Tcl_DStringFree(&units);
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * BstrToAnsi --
 *
 *	Converts an automation string into interpreter text, up to the
 *	string's first NUL. The result is in Tcl's own form, so characters
 *	beyond U+FFFF are safe in every Tcl command.
 *
 * Results:
 *	A new NUL-terminated text owned by the pointer handed back. A null
 *	or empty BSTR gives an empty text.
 *
 * Side effects:
 *	A failed allocation ends the process through ASSERT_FATAL.
 *
 *----------------------------------------------------------------------
 */

static std::unique_ptr<char[]>
CopyText(const char *bytes, Tcl_Size length)
{
    std::unique_ptr<char[]> text(new (std::nothrow) char[length + 1]);
    ASSERT_FATAL(text != nullptr);
    memcpy(text.get(), bytes, (size_t) length);
    text[length] = '\0';
    return text;
}

/*
 *----------------------------------------------------------------------
 *
 * HoldsNul --
 *
 *	Whether interpreter text holds U+0000, which Tcl's text writes as
 *	the two bytes C0 80.
 *
 *----------------------------------------------------------------------
 */

bool
HoldsNul(
    const char *text)		/* interpreter text */
{
    return strstr(text, "\xC0\x80") != nullptr;
}

/* The units of a string before its first NUL. */
static Tcl_Size
UnitsBeforeNul(BSTR bstr)
{
    UINT length = SysStringLen(bstr);
    UINT n = 0;
    while (n < length && bstr[n] != 0) {
	n++;
    }
    return (Tcl_Size) n;
}

std::unique_ptr<char[]>
BstrToAnsi(
    BSTR bstr)			/* string to convert; may be null */
{
    Tcl_Size count = UnitsBeforeNul(bstr);
    if (count == 0) {
	return CopyText("", 0);
    }
    Tcl_DString text;
    Tcl_DStringInit(&text);
    Utf16ToText(bstr, count, &text);
    std::unique_ptr<char[]> copy = CopyText(Tcl_DStringValue(&text),
	    Tcl_DStringLength(&text));
    Tcl_DStringFree(&text);
    return copy;
}

/*
 *----------------------------------------------------------------------
 *
 * BstrToObj --
 *
 *	Converts an automation string into a Tcl object, the whole string:
 *	an embedded NUL is a character of the text as any other. A string of
 *	ASCII characters without a NUL, the common case, is the same in
 *	every one of the forms and is copied straight into the object.
 *
 * Results:
 *	A new object with reference count 0.
 *
 * Side effects:
 *	None beyond the allocation; a failed one is fatal.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH Tcl_Obj *
BstrToObj(
    BSTR bstr)			/* string to convert; may be null */
{
    UINT length = SysStringLen(bstr);
    UINT ascii = 0;

    while (ascii < length && bstr[ascii] != 0 && bstr[ascii] < 0x80) {
	ascii++;
    }
    if (ascii == length) {
	/* A fresh object has no other form: its bytes are written in place. */
	Tcl_Obj *obj = Tcl_NewObj();
	Tcl_SetObjLength(obj, (Tcl_Size) ascii);
	for (UINT i = 0; i < ascii; i++) {
	    obj->bytes[i] = (char) bstr[i];
	}
	return obj;
    }
    return Utf16ToObj(bstr, (Tcl_Size) length);
}

/*
 *----------------------------------------------------------------------
 *
 * CoerceValue --
 *
 *	Converts a value to another type as the platform does, the
 *	conversions between text and numbers, currency, decimals and dates
 *	among them: every such conversion of the codec is made here, in one
 *	locale whatever the user's or the system's, US English (0x409) with
 *	none of a user's own settings. A text with a comma where no grouping
 *	of three digits puts one ("1,5") is no number of a numeric type:
 *	the platform would drop the comma and read 15.
 *
 * Results:
 *	The platform's HRESULT; DISP_E_TYPEMISMATCH for a misplaced comma.
 *
 * Side effects:
 *	Fills *out (which may be in itself); a failure leaves it as it
 *	was.
 *
 *----------------------------------------------------------------------
 */

/* The one locale of every conversion: US English. */
static const LCID g_ValueLocale = 0x0409;

HRESULT
CoerceValue(
    VARIANT *out,		/* receives the value; initialised */
    const VARIANT *in,		/* the value */
    VARTYPE vt)			/* the type to make */
{
    if (IsNumericType(vt)) {
	const BSTR *text = V_VT(in) == VT_BSTR ? &V_BSTR(in)
		: V_VT(in) == (VT_BYREF | VT_BSTR) ? in->pbstrVal : nullptr;
	if (text != nullptr && *text != nullptr
		&& MisplacedGrouping(*text, SysStringLen(*text))) {
	    return DISP_E_TYPEMISMATCH;
	}
    }
    return VariantChangeTypeEx(out, const_cast<VARIANT *>(in),
	    g_ValueLocale, VARIANT_NOUSEROVERRIDE, vt);
}

/*
 *----------------------------------------------------------------------
 *
 * ParseDecimalLong --
 *
 *	Reads a word that is an optionally signed run of decimal digits with
 *	blanks allowed around it, and checks that its value fits in a LONG.
 *
 * Results:
 *	1 with the value in *valuePtr when the word is such a number within
 *	range; 0 otherwise (*valuePtr is then untouched).
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
ParseDecimalLong(
    const char *text,		/* the word */
    LONG *valuePtr)		/* receives the value */
{
    const char *p = text;
    int negative = 0;

    while (IsNumberBlank(*p)) {
	p++;
    }
    if (*p == '+' || *p == '-') {
	negative = (*p == '-');
	p++;
    }
    if (!isdigit((unsigned char) *p)) {
	return 0;
    }

    /*
     * The magnitude is kept below the first value out of range, so leading
     * zeros of any number are harmless and nothing overflows.
     */

    const long long limit = negative ? 2147483648LL : 2147483647LL;
    long long magnitude = 0;
    while (isdigit((unsigned char) *p)) {
	magnitude = magnitude * 10 + (*p - '0');
	if (magnitude > limit) {
	    return 0;
	}
	p++;
    }
    while (IsNumberBlank(*p)) {
	p++;
    }
    if (*p != '\0') {
	return 0;
    }
    *valuePtr = (LONG) (negative ? -magnitude : magnitude);
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseBooleanWord --
 *
 *	Reads the words true and false in any letter case.
 *
 * Results:
 *	1 with VARIANT_TRUE or VARIANT_FALSE in *valuePtr for one of the two
 *	words; 0 for any other text.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

int
ParseBooleanWord(
    const char *text,		/* the word */
    VARIANT_BOOL *valuePtr)	/* receives the value */
{
    static const char *const words[2] = {"FALSE", "TRUE"};

    for (int i = 0; i < 2; i++) {
	const char *w = words[i];
	const char *p = text;
	while (*w != '\0' && toupper((unsigned char) *p) == *w) {
	    w++;
	    p++;
	}
	if (*w == '\0' && *p == '\0') {
	    *valuePtr = i ? VARIANT_TRUE : VARIANT_FALSE;
	    return 1;
	}
    }
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * StringToVariant --
 *
 *	Turns a script word into a typed argument for an automation call:
 *	the guess of the object commands, which never loses a value. The
 *	candidates are tried in this order:
 *	- VT_I4 for an optionally signed run of decimal digits (blanks
 *	  around allowed) whose value fits in 32 bits, so "2.5" is never
 *	  rounded to 2;
 *	- VT_BOOL for the words true and false in any case, so no number
 *	  becomes a boolean;
 *	- a number in Tcl's decimal notation (ReadNumberWord) as VT_R4 when
 *	  a float holds exactly the double it means ("2.5", "1e10",
 *	  "3000000000"), else as VT_R8 ("0.1", "3.141592653589793"); an
 *	  integer beyond 2^53, where doubles no longer hold every integer,
 *	  as VT_I8;
 *	- else the word stays a VT_BSTR ("12,5", "(5)", "$5", "&H10",
 *	  "1 000", "Inf"), which the object reads as it reads a text.
 *
 * Results:
 *	None. The caller owns the variant and clears it with VariantClear.
 *
 * Side effects:
 *	Fills *variant, which need not be initialised. A string that the
 *	automation layer cannot allocate leaves a VT_BSTR with a null string.
 *
 *----------------------------------------------------------------------
 */

/* A number as the narrowest type that holds it exactly. */
static void
ExactNumber(
    VARIANT *variant,		/* an empty variant; receives the number */
    NumberForm form,		/* what ReadNumberWord read */
    long long integer,
    double real)
{
    VARTYPE vt = form == NUMBER_INTEGER ? HeldExactly(integer)
	    : HeldExactly(real);
    if (form == NUMBER_INTEGER) {
	real = (double) integer;
    }
    if (vt == VT_R4) {
	V_VT(variant) = VT_R4;
	V_R4(variant) = (FLOAT) real;
    } else if (vt == VT_R8) {
	V_VT(variant) = VT_R8;
	V_R8(variant) = real;
    } else {
	V_VT(variant) = VT_I8;
	variant->llVal = integer;
    }
}

void
StringToVariant(
    VARIANT *variant,		/* variant to fill */
    const char *text)		/* the script word */
{
    LONG number;
    VARIANT_BOOL flag;
    long long integer = 0;
    double real = 0;

    /* What VariantInit does, without a call for every argument. */
    memset(variant, 0, sizeof(*variant));
    V_VT(variant) = VT_EMPTY;
    if (ParseDecimalLong(text, &number)) {
	V_VT(variant) = VT_I4;
	V_I4(variant) = number;
	return;
    }
    if (ParseBooleanWord(text, &flag)) {
	V_VT(variant) = VT_BOOL;
	V_BOOL(variant) = flag;
	return;
    }
    NumberForm form = ReadNumberWord(text, true, &integer, &real);
    if (form != NUMBER_NONE) {
	ExactNumber(variant, form, integer, real);
	return;
    }
    V_VT(variant) = VT_BSTR;
    V_BSTR(variant) = AnsiToBstr(text);
}

/*
 *----------------------------------------------------------------------
 *
 * UpperCaseKey --
 *
 *	Makes the key under which a member name matches without regard to
 *	case: a to z become capitals, every other byte (0x80 and above
 *	included) is kept.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The key holds a copy exactly as long as the name; it grows on the
 *	heap only for a name longer than its own static space.
 *
 *----------------------------------------------------------------------
 */

void
UpperCaseKey(
    const char *name,		/* member name */
    Tcl_DString *key)		/* initialised; receives the key */
{
    int n = (int) strlen(name);
    Tcl_DStringSetLength(key, n);
    char *out = Tcl_DStringValue(key);

    for (int i = 0; i < n; i++) {
	unsigned char c = (unsigned char) name[i];
	/* toupper of the "C" locale changes a to z and nothing else. */
	out[i] = (c >= 'a' && c <= 'z') ? (char) toupper(c) : (char) c;
    }
}
