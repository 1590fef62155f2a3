/*
 * Utf16Text.cpp --
 *
 *	Interpreter text and UTF-16 strings, through Tcl's own conversions
 *	for the Tcl the extension is built against, and the check that a
 *	word's bytes are text at all (see Utf16Text.h).
 */

#include <stdio.h>
#include <string.h>

#include "convert/Convert.h"
#include "convert/Utf16Text.h"

#if TCL_MAJOR_VERSION < 9
static_assert(sizeof(Tcl_UniChar) == sizeof(OLECHAR),
	"Tcl 8.6's characters are UTF-16 units, as automation strings are");
#endif

/*
 *----------------------------------------------------------------------
 *
 * TextToUtf16 --
 *
 *	The UTF-16 units of an interpreter text: Tcl 9's
 *	Tcl_UtfToChar16DString, Tcl 8.6's Tcl_UtfToUniCharDString.
 *
 * Results:
 *	The first unit, in units; *count receives their number.
 *
 * Side effects:
 *	Appends the units to the DString.
 *
 *----------------------------------------------------------------------
 */

const OLECHAR *
TextToUtf16(
    const char *text,		/* interpreter text */
    Tcl_Size length,		/* its bytes, or -1 up to its NUL */
    Tcl_DString *units,		/* initialised; receives the units */
    Tcl_Size *count)		/* receives the number of units */
{
    Tcl_Size before = Tcl_DStringLength(units);
#if TCL_MAJOR_VERSION >= 9
    Tcl_UtfToChar16DString(text, length, units);
#else
    Tcl_UtfToUniCharDString(text, length, units);
#endif
    *count = (Tcl_DStringLength(units) - before) / (Tcl_Size) sizeof(OLECHAR);
    return (const OLECHAR *) (Tcl_DStringValue(units) + before);
}

/*
 *----------------------------------------------------------------------
 *
 * Utf16ToText --
 *
 *	The interpreter text of UTF-16 units: Tcl 9's
 *	Tcl_Char16ToUtfDString, Tcl 8.6's Tcl_UniCharToUtfDString.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Appends the text to the DString.
 *
 *----------------------------------------------------------------------
 */

void
Utf16ToText(
    const OLECHAR *units,	/* the units */
    Tcl_Size count,		/* how many */
    Tcl_DString *text)		/* initialised; receives the text */
{
#if TCL_MAJOR_VERSION >= 9
    Tcl_Char16ToUtfDString((const unsigned short *) units, count, text);
#else
    Tcl_UniCharToUtfDString((const Tcl_UniChar *) units, (int) count, text);
#endif
}

/*
 *----------------------------------------------------------------------
 *
 * ObjToBstr --
 *
 *	The object's whole text as an automation string, embedded NULs and
 *	surrogate pairs included. Tcl 8.6 keeps the units themselves as the
 *	object's form; Tcl 9 converts its text.
 *
 * Results:
 *	A new BSTR that the caller frees, or null when none can be
 *	allocated.
 *
 * Side effects:
 *	Under Tcl 8.6 the object may take the form of its units.
 *
 *----------------------------------------------------------------------
 */

BSTR
ObjToBstr(
    Tcl_Obj *obj)		/* the text */
{
#if TCL_MAJOR_VERSION >= 9
    Tcl_Size length;
    const char *text = Tcl_GetStringFromObj(obj, &length);
    Tcl_DString units;
    Tcl_DStringInit(&units);
    Tcl_Size count;
    const OLECHAR *first = TextToUtf16(text, length, &units, &count);
    BSTR bstr = SysAllocStringLen(first, (UINT) count);
    Tcl_DStringFree(&units);
    return bstr;
#else
    int length;
    const Tcl_UniChar *units = Tcl_GetUnicodeFromObj(obj, &length);
    return SysAllocStringLen((const OLECHAR *) units, (UINT) length);
#endif
}

/*
 *----------------------------------------------------------------------
 *
 * Utf16ToObj --
 *
 *	UTF-16 units as a Tcl object.
 *
 * Results:
 *	A new object with reference count 0.
 *
 * Side effects:
 *	None beyond the allocation.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
Utf16ToObj(
    const OLECHAR *units,	/* the units; may be null when count is 0 */
    Tcl_Size count)		/* how many */
{
    if (count == 0) {
	return Tcl_NewObj();
    }
#if TCL_MAJOR_VERSION >= 9
    Tcl_DString text;
    Tcl_DStringInit(&text);
    Utf16ToText(units, count, &text);
    Tcl_Obj *obj = Tcl_NewStringObj(Tcl_DStringValue(&text),
	    Tcl_DStringLength(&text));
    Tcl_DStringFree(&text);
    return obj;
#else
    return Tcl_NewUnicodeObj((const Tcl_UniChar *) units, (int) count);
#endif
}

#if TCL_MAJOR_VERSION >= 9
/*
 *----------------------------------------------------------------------
 *
 * SequenceLength --
 *
 *	The length of the character that starts at s in Tcl 9's form of
 *	text: UTF-8 with a NUL as C0 80 and surrogates as three bytes each
 *	allowed, no overlong form otherwise, nothing beyond U+10FFFF.
 *
 * Results:
 *	1 to 4, or 0 when the bytes there are no such character (a
 *	sequence cut short by the end included).
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
SequenceLength(
    const unsigned char *s,	/* the character's first byte */
    Tcl_Size left)		/* bytes from there to the end */
{
    unsigned char c = s[0];
    int length;
    unsigned char low = 0x80, high = 0xBF;	/* range of the 2nd byte */

    if (c < 0x80) {
	return 1;
    }
    if (c == 0xC0) {
	return (left >= 2 && s[1] == 0x80) ? 2 : 0;
    }
    if (c >= 0xC2 && c <= 0xDF) {
	length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
	length = 3;
	low = (c == 0xE0) ? 0xA0 : 0x80;
    } else if (c >= 0xF0 && c <= 0xF4) {
	length = 4;
	low = (c == 0xF0) ? 0x90 : 0x80;
	high = (c == 0xF4) ? 0x8F : 0xBF;
    } else {
	return 0;
    }
    if (left < length || s[1] < low || s[1] > high) {
	return 0;
    }
    for (int i = 2; i < length; i++) {
	if (s[i] < 0x80 || s[i] > 0xBF) {
	    return 0;
	}
    }
    return length;
}

/*
 *----------------------------------------------------------------------
 *
 * FindInvalidText --
 *
 *	Finds the first byte sequence that is not a character of Tcl 9's
 *	form of text (see SequenceLength).
 *
 * Results:
 *	Its index counted in characters, with its byte offset in *offset,
 *	or -1 when the text is valid.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static Tcl_Size
FindInvalidText(
    const char *text,		/* the text */
    Tcl_Size length,		/* its bytes */
    Tcl_Size *offset)		/* receives the sequence's byte offset */
{
    const unsigned char *s = (const unsigned char *) text;
    Tcl_Size index = 0;

    for (Tcl_Size i = 0; i < length; index++) {
	if (s[i] < 0x80) {
	    i++;
	    continue;
	}
	int n = SequenceLength(s + i, length - i);
	if (n == 0) {
	    *offset = i;
	    return index;
	}
	i += n;
    }
    return -1;
}
#endif

/*
 *----------------------------------------------------------------------
 *
 * InvalidTextIndex --
 *
 *	The first byte sequence of a text that is not a character, under
 *	Tcl 9. Tcl 8.6 reads every byte as some character, as it always
 *	has.
 *
 * Results:
 *	Its index counted in characters, or -1 when the text is valid.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

Tcl_Size
InvalidTextIndex(
    const char *text,		/* the text */
    Tcl_Size length)		/* its bytes */
{
#if TCL_MAJOR_VERSION >= 9
    Tcl_Size offset;
    return FindInvalidText(text, length, &offset);
#else
    (void) text;
    (void) length;
    return -1;
#endif
}

/*
 *----------------------------------------------------------------------
 *
 * HoldsInvalidText --
 *
 *	Whether a word's text would hold a byte sequence that is not a
 *	character, read without making the text of a list that has none:
 *	Tcl writes a list from its elements' texts, so a list without a
 *	string form holds one only if an element does (an element shared
 *	by its neighbours is read once). Any other value is read as text.
 *
 * Results:
 *	True when the text holds such a sequence.
 *
 * Side effects:
 *	The words and elements read as text take their string forms.
 *
 *----------------------------------------------------------------------
 */

#if TCL_MAJOR_VERSION >= 9
static bool
HoldsInvalidText(
    Tcl_Obj *word,		/* the word or element */
    int depth)			/* lists to go into at most */
{
    static const Tcl_ObjType *s_pListType = Tcl_GetObjType("list");
    Tcl_Size count;
    Tcl_Obj **elements;
    if (depth > 0 && !Tcl_HasStringRep(word) && word->typePtr == s_pListType
	    && Tcl_ListObjGetElements(nullptr, word, &count, &elements)
		== TCL_OK) {
	for (Tcl_Size i = 0; i < count; i++) {
	    if ((i == 0 || elements[i] != elements[i - 1])
		    && HoldsInvalidText(elements[i], depth - 1)) {
		return true;
	    }
	}
	return false;
    }
    Tcl_Size length, offset;
    const char *text = Tcl_GetStringFromObj(word, &length);
    return FindInvalidText(text, length, &offset) >= 0;
}
#endif

/*
 *----------------------------------------------------------------------
 *
 * CheckWordsText --
 *
 *	Refuses a command whose words include one whose bytes are not text,
 *	before any of them is converted: Tcl 9 would otherwise read such
 *	bytes as other characters, silently. (Tcl 8.6 has the inline one of
 *	Utf16Text.h, which lets every word pass.)
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the message and errorCode that
 *	Utf16Text.h gives.
 *
 * Side effects:
 *	The words take their string forms, but for lists whose elements
 *	are all valid (see HoldsInvalidText): a typed word may be a list
 *	whose text would be far larger than the list.
 *
 *----------------------------------------------------------------------
 */

#if TCL_MAJOR_VERSION >= 9
int
CheckWordsText(
    Tcl_Interp *interp,		/* for the error */
    Tcl_Size objc,		/* number of words */
    Tcl_Obj *const objv[])	/* the words */
{
    for (Tcl_Size w = 0; w < objc; w++) {
	if (!HoldsInvalidText(objv[w], 8)) {
	    continue;
	}
	Tcl_Size length, offset;
	const char *text = Tcl_GetStringFromObj(objv[w], &length);
	Tcl_Size index = FindInvalidText(text, length, &offset);
	if (index < 0) {
	    continue;
	}
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("invalid byte sequence in word"
		" %ld at index %ld: '\\x%02X'", (long) w, (long) index,
		(unsigned) (unsigned char) text[offset]));
	SetErrorCode(interp, CFailure("TEXT").Add("word", (long) w)
		.Add("index", (long) index));
	return TCL_ERROR;
    }
    return TCL_OK;
}
#endif
