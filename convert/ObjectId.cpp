/*
 * ObjectId.cpp --
 *
 *	The one writer and the one reader of object ids (see ObjectId.h).
 */

#include <ctype.h>
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "convert/HotPath.h"
#include "convert/ObjectId.h"

/*
 * The formatted-input reading takes at most as many hexadecimal digits as
 * a pointer has, so that an id of any live object reads back whole and
 * nothing wider is mistaken for one. Where pointers are wider than 32
 * bits, ids have between eight and sixteen digits and leading zeros do
 * not count towards the sixteen: a run of more digits loses its excess
 * leading zeros before it is read, so an id written with more zeros still
 * names its pointer. Where pointers have 32 bits an id has exactly eight
 * digits and the first eight characters are read, whatever they are.
 */

#if UINTPTR_MAX > 0xFFFFFFFFu
#define OBJECT_ID_SCAN "%16" SCNxPTR
#define OBJECT_ID_ZEROS_FREE 1
#else
#define OBJECT_ID_SCAN "%8" SCNxPTR
#define OBJECT_ID_ZEROS_FREE 0
#endif

/*
 *----------------------------------------------------------------------
 *
 * FormatObjectId, ObjectIdObj --
 *
 *	The id text of a pointer.
 *
 * Results:
 *	ObjectIdObj: a new object.
 *
 * Side effects:
 *	FormatObjectId fills buffer with the NUL-terminated text.
 *
 *----------------------------------------------------------------------
 */

void
FormatObjectId(
    const void *pointer,	/* the object */
    char *buffer,		/* receives the text */
    size_t size)		/* its size */
{
    /* "%08" PRIxPTR, written without formatted output: every wrap
     * writes one. */
    char digits[2 * sizeof(void *)];
    char *end = digits + sizeof(digits);
    char *first = end;
    uintptr_t value = (uintptr_t) pointer;
    do {
	*--first = "0123456789abcdef"[value & 0xF];
	value >>= 4;
    } while (value != 0 || end - first < 8);
    if (size == 0) {
	return;
    }
    size_t written = (size_t) (end - first);
    if (written > size - 1) {
	written = size - 1;
    }
    memcpy(buffer, first, written);
    buffer[written] = '\0';
}

Tcl_Obj *
ObjectIdObj(
    const void *pointer)	/* the object */
{
    return Tcl_NewStringObj(CObjectIdText(pointer).Get(), -1);
}

/*
 *----------------------------------------------------------------------
 *
 * ReadExactId, ReadLenientId --
 *
 *	Read an id text by the rules ID_EXACT and ID_LENIENT: hexadecimal
 *	digits alone, no more significant ones than a pointer has; or as
 *	formatted input does, leading white space skipped, up to 2 *
 *	sizeof(void *) hexadecimal digits in either case (leading zeros not
 *	counted where pointers are wider than 32 bits), whatever follows
 *	ignored.
 *
 * Results:
 *	True with the number in *value; false for a text that holds none.
 *
 *----------------------------------------------------------------------
 */

/* The value of a hexadecimal digit, capitals too when upper; -1 for
 * another character. */

static inline int
HexDigit(char c, bool upper)
{
    if (c >= '0' && c <= '9') {
	return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
	return c - 'a' + 10;
    }
    return upper && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

static bool
ReadExactId(
    const char *text,		/* the text */
    uintptr_t *value)		/* receives the number */
{
    uintptr_t number = 0;
    int significant = 0;
    if (*text == '\0') {
	return false;
    }
    for (const char *p = text; *p != '\0'; p++) {
	int digit = HexDigit(*p, true);
	if (digit < 0) {
	    return false;
	}
	if ((number != 0 || digit != 0)
		&& ++significant > (int) (2 * sizeof(void *))) {
	    return false;
	}
	number = (number << 4) | (uintptr_t) digit;
    }
    *value = number;
    return true;
}

static bool
ReadLenientId(
    const char *text,		/* the text */
    uintptr_t *value)		/* receives the number */
{
    if (OBJECT_ID_ZEROS_FREE) {
	/*
	 * Drop the leading zeros of a digit run longer than a pointer's
	 * digits, as many as it has beyond them: what stays is read as
	 * before, a "0x" prefix and a sign included.
	 */

	while (isspace((unsigned char) *text)) {
	    text++;
	}
	size_t run = 0;
	while (isxdigit((unsigned char) text[run])) {
	    run++;
	}
	while (run > 2 * sizeof(void *) && *text == '0') {
	    text++;
	    run--;
	}
    }
    return sscanf(text, OBJECT_ID_SCAN, value) == 1;
}

/* The value of each byte that is a lower-case hexadecimal digit; 16 for
 * every other byte, the NUL included. */
struct CWrittenDigits {
    unsigned char m_Value[256];
};

static constexpr CWrittenDigits
MakeWrittenDigits()
{
    CWrittenDigits digits{};
    for (int c = 0; c < 256; c++) {
	digits.m_Value[c] = (unsigned char) (c >= '0' && c <= '9' ? c - '0'
		: c >= 'a' && c <= 'f' ? c - 'a' + 10 : 16);
    }
    return digits;
}

static constexpr CWrittenDigits g_WrittenDigits = MakeWrittenDigits();

/*
 *----------------------------------------------------------------------
 *
 * ReadWrittenId --
 *
 *	Reads a text that is exactly as FormatObjectId writes an id:
 *	lower-case hexadecimal digits, eight of them zero-filled, or up to
 *	as many as a pointer has without a leading zero. Every such text
 *	reads the same under each rule; this reading makes no call.
 *
 * Results:
 *	True with the number in *value; false for any other text.
 *
 *----------------------------------------------------------------------
 */

static HOT_PATH bool
ReadWrittenId(
    const char *text,		/* the text */
    uintptr_t *value)		/* receives the number */
{
    const unsigned char *p = (const unsigned char *) text;
    uintptr_t number = 0;
    size_t length = 0;
    for (unsigned digit; (digit = g_WrittenDigits.m_Value[*p]) < 16;
	    p++, length++) {
	if (length == 2 * sizeof(void *)) {
	    return false;
	}
	number = (number << 4) | (uintptr_t) digit;
    }
    if (*p != '\0') {
	return false;
    }
    if (length < 8 || (length > 8 && text[0] == '0')) {
	return false;
    }
    *value = number;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseObjectId --
 *
 *	Reads an id text back into a pointer under a rule (see IdRule).
 *
 * Results:
 *	True with the pointer in *pointer; false when the text names none.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH bool
ParseObjectId(
    const char *text,		/* the id text, or null */
    IdRule rule,		/* how it is read */
    void **pointer)		/* receives the pointer */
{
    uintptr_t value = 0;
    if (text == nullptr) {
	return false;
    }
    /* The ids that the extension itself wrote, the common words, are
     * read without formatted input. */
    if (!ReadWrittenId(text, &value) && (rule == ID_AS_WRITTEN
	    || (rule == ID_LENIENT ? !ReadLenientId(text, &value)
	    : !ReadExactId(text, &value)))) {
	return false;
    }
    *pointer = (void *) value;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseObjectIdObj --
 *
 *	ParseObjectId of a word's text (see ObjectId.h). Every rule reads a
 *	text as written alike, so the pointer kept with such a word answers
 *	each of them.
 *
 * Results:
 *	As ParseObjectId.
 *
 * Side effects:
 *	A word of text alone that reads as written takes the internal form
 *	of an id.
 *
 *----------------------------------------------------------------------
 */

static void
DupIdRep(Tcl_Obj *src, Tcl_Obj *dup)
{
    dup->internalRep = src->internalRep;
    dup->typePtr = src->typePtr;
}

static const Tcl_ObjType g_IdWordType = {
    "zemba1 object id",
    nullptr,			/* freeIntRepProc: holds no memory */
    DupIdRep,
    nullptr,			/* updateStringProc: the text is kept */
    nullptr,			/* setFromAnyProc */
    TCL_OBJTYPE_V0
};

HOT_PATH bool
ParseObjectIdObj(
    Tcl_Obj *word,		/* the id word */
    IdRule rule,		/* how it is read */
    void **pointer)		/* receives the pointer */
{
    if (word->typePtr == &g_IdWordType) {
	*pointer = word->internalRep.otherValuePtr;
	return true;
    }
    const char *text = Tcl_GetString(word);
    uintptr_t value = 0;
    if (word->typePtr == nullptr && ReadWrittenId(text, &value)) {
	word->internalRep.otherValuePtr = (void *) value;
	word->typePtr = &g_IdWordType;
	*pointer = (void *) value;
	return true;
    }
    return ParseObjectId(text, rule, pointer);
}
