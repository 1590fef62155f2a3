/*
 * Conversion.cpp --
 *
 *	The conversions between interpreter text and automation strings, the
 *	coercion of a script word into a typed argument, and the key under
 *	which member names match without regard to case.
 *
 *	Interpreter text is UTF-8 (Tcl hands commands UTF-8), so every text
 *	conversion uses AUTOMATION_TEXT_CP and no flags.
 */

#include <ctype.h>
#include <string.h>

#include <new>

#include "convert/Convert.h"

#include "convert/AssertFatal.h"

static_assert(sizeof(Tcl_UniChar) == sizeof(OLECHAR),
	"Tcl's characters are UTF-16 units, as automation strings are");

/*
 *----------------------------------------------------------------------
 *
 * CUtf8Text --
 *
 *	Tcl keeps text in a form of its own that is not quite UTF-8: a NUL
 *	is written as the bytes C0 80, and a character beyond U+FFFF as its
 *	two surrogate halves, each in three bytes. The code page of the
 *	automation layer reads and writes standard UTF-8, so text crossing
 *	between the two goes through Tcl's own "utf-8" encoding, which turns
 *	one form into the other. CUtf8Text holds one such converted text.
 *
 *----------------------------------------------------------------------
 */

namespace {

/* Tcl's "utf-8" encoding, looked up on first use and kept. */
Tcl_Encoding g_Utf8 = nullptr;

Tcl_Encoding
Utf8Encoding()
{
    if (g_Utf8 == nullptr) {
	g_Utf8 = Tcl_GetEncoding(nullptr, "utf-8");
    }
    return g_Utf8;
}

class CUtf8Text {
public:
    enum Direction { TO_STANDARD, TO_TCL };

    CUtf8Text(const char *text, int length, Direction direction)
    {
	Tcl_DStringInit(&m_Text);
	if (direction == TO_STANDARD) {
	    Tcl_UtfToExternalDString(Utf8Encoding(), text, length, &m_Text);
	} else {
	    Tcl_ExternalToUtfDString(Utf8Encoding(), text, length, &m_Text);
	}
    }
    ~CUtf8Text() { Tcl_DStringFree(&m_Text); }
    CUtf8Text(const CUtf8Text &) = delete;
    CUtf8Text &operator=(const CUtf8Text &) = delete;

    const char *Bytes() { return Tcl_DStringValue(&m_Text); }
    int Length() { return Tcl_DStringLength(&m_Text); }

private:
    Tcl_DString m_Text;		/* the converted bytes, NUL-terminated */
};

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * FreeConversions --
 *
 *	Gives back the utf-8 encoding kept since its first use.
 *
 *----------------------------------------------------------------------
 */

void
FreeConversions()
{
    if (g_Utf8 != nullptr) {
	Tcl_FreeEncoding(g_Utf8);
	g_Utf8 = nullptr;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * AnsiToBstr --
 *
 *	Converts a NUL-terminated interpreter text into an automation string.
 *	A first call only counts the UTF-16 units that the text needs, so a
 *	text of any length is converted whole. A NUL that the script wrote
 *	into the text stays in the string.
 *
 * Results:
 *	A new BSTR that the caller releases with SysFreeString, or null when
 *	the automation layer cannot allocate one. An empty text gives an
 *	empty, non-null BSTR.
 *
 * Side effects:
 *	A failed allocation of the temporary buffer ends the process through
 *	ASSERT_FATAL.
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

    CUtf8Text standard(text, -1, CUtf8Text::TO_STANDARD);
    int count = MultiByteToWideChar(AUTOMATION_TEXT_CP, 0, standard.Bytes(),
	    standard.Length(), nullptr, 0);
    if (count <= 0) {
	/* Nothing the code page could convert: no text to carry. */
	return SysAllocString(empty);
    }

    OLECHAR *buffer = new (std::nothrow) OLECHAR[count];
    ASSERT_FATAL(buffer != nullptr);
    int written = MultiByteToWideChar(AUTOMATION_TEXT_CP, 0, standard.Bytes(),
	    standard.Length(), buffer, count);
    BSTR result = SysAllocStringLen(buffer, (UINT) (written > 0 ? written : 0));
    delete[] buffer;
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * BstrToAnsi --
 *
 *	Converts an automation string into interpreter text, up to the
 *	string's first NUL. The buffer is sized by a first call that only
 *	counts, so characters that take several bytes are never cut; the
 *	result is in Tcl's own form, so characters beyond U+FFFF are safe in
 *	every Tcl command.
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
CopyText(const char *bytes, int length)
{
    std::unique_ptr<char[]> text(new (std::nothrow) char[length + 1]);
    ASSERT_FATAL(text != nullptr);
    memcpy(text.get(), bytes, (size_t) length);
    text[length] = '\0';
    return text;
}

std::unique_ptr<char[]>
BstrToAnsi(
    BSTR bstr)			/* string to convert; may be null */
{
    int bytes = 0;

    if (SysStringLen(bstr) > 0) {
	/* Bytes needed up to the first NUL, the terminator included. */
	bytes = WideCharToMultiByte(AUTOMATION_TEXT_CP, 0, bstr, -1,
		nullptr, 0, nullptr, nullptr);
    }
    if (bytes <= 1) {
	return CopyText("", 0);
    }

    std::unique_ptr<char[]> standard(new (std::nothrow) char[bytes]);
    ASSERT_FATAL(standard != nullptr);
    int written = WideCharToMultiByte(AUTOMATION_TEXT_CP, 0, bstr, -1,
	    standard.get(), bytes, nullptr, nullptr);
    int length = written > 0 ? written - 1 : 0;

    CUtf8Text tcl(standard.get(), length, CUtf8Text::TO_TCL);
    return CopyText(tcl.Bytes(), tcl.Length());
}

/*
 *----------------------------------------------------------------------
 *
 * BstrToObj --
 *
 *	Converts an automation string into a Tcl object with the text that
 *	BstrToAnsi gives. A string of ASCII characters up to its first NUL,
 *	the common case, is the same in every one of the forms and is copied
 *	straight into the object.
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
    if (ascii == length || bstr[ascii] == 0) {
	/* A fresh object has no other form: its bytes are written in place. */
	Tcl_Obj *obj = Tcl_NewObj();
	Tcl_SetObjLength(obj, (int) ascii);
	for (UINT i = 0; i < ascii; i++) {
	    obj->bytes[i] = (char) bstr[i];
	}
	return obj;
    }
    std::unique_ptr<char[]> text = BstrToAnsi(bstr);
    return Tcl_NewStringObj(text.get(), -1);
}

/*
 *----------------------------------------------------------------------
 *
 * ObjToBstrWhole, BstrToObjWhole --
 *
 *	The whole text of a Tcl object as an automation string and back,
 *	UTF-16 unit for unit: embedded NULs stay, and a character beyond
 *	U+FFFF is the surrogate pair it is in both.
 *
 * Results:
 *	A new BSTR that the caller frees; a new Tcl object (empty for a null
 *	string).
 *
 * Side effects:
 *	A string that cannot be allocated ends the process through
 *	ASSERT_FATAL.
 *
 *----------------------------------------------------------------------
 */

BSTR
ObjToBstrWhole(
    Tcl_Obj *obj)		/* the text */
{
    int length;
    const Tcl_UniChar *chars = Tcl_GetUnicodeFromObj(obj, &length);
    BSTR bstr = SysAllocStringLen((const OLECHAR *) chars, (UINT) length);
    ASSERT_FATAL(bstr != nullptr);
    return bstr;
}

Tcl_Obj *
BstrToObjWhole(
    BSTR bstr)			/* the string, or null */
{
    if (bstr == nullptr) {
	return Tcl_NewObj();
    }
    return Tcl_NewUnicodeObj((const Tcl_UniChar *) bstr,
	    (int) SysStringLen(bstr));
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
