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

Tcl_Obj *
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
 *	among them: every such conversion of the codec is made here.
 *
 * Results:
 *	The platform's HRESULT.
 *
 * Side effects:
 *	Fills *out (which may be in itself); a failure leaves it as it
 *	was.
 *
 *----------------------------------------------------------------------
 */

HRESULT
CoerceValue(
    VARIANT *out,		/* receives the value; initialised */
    const VARIANT *in,		/* the value */
    VARTYPE vt)			/* the type to make */
{
    return VariantChangeType(out, const_cast<VARIANT *>(in), 0, vt);
}

/*
 *----------------------------------------------------------------------
 *
 * IsBlank --
 *
 *	Tells whether a byte is a blank that may surround a number word: the
 *	white space that the automation layer's own number reading skips, so
 *	that a word such as "12" followed by a newline is an integer here as
 *	"12" is, and does not reach the float coercion.
 *
 * Results:
 *	Non-zero for a space, tab, newline, vertical tab, form feed or
 *	carriage return.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
IsBlank(
    char c)			/* byte to test */
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'
	    || c == '\r';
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

int
ParseDecimalLong(
    const char *text,		/* the word */
    LONG *valuePtr)		/* receives the value */
{
    const char *p = text;
    int negative = 0;

    while (IsBlank(*p)) {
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
    while (IsBlank(*p)) {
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

static int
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
 *	Turns a script word into a typed argument for an automation call.
 *	The candidates are tried in the order VT_I4, VT_BOOL, VT_R4, and a
 *	coercion is kept only when it loses nothing:
 *	- VT_I4 for an optionally signed run of decimal digits (blanks
 *	  around allowed) whose value fits in 32 bits, so "2.5" is never
 *	  rounded to 2;
 *	- VT_BOOL for the words true and false in any case, so no number
 *	  becomes a boolean;
 *	- VT_R4 for whatever the automation layer reads as a float;
 *	- else the word stays a VT_BSTR.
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

void
StringToVariant(
    VARIANT *variant,		/* variant to fill */
    const char *text)		/* the script word */
{
    LONG number;
    VARIANT_BOOL flag;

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

    V_VT(variant) = VT_BSTR;
    V_BSTR(variant) = AnsiToBstr(text);
    if (V_BSTR(variant) != nullptr) {
	/* A failed coercion leaves the string as it was. */
	CoerceValue(variant, variant, VT_R4);
    }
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
