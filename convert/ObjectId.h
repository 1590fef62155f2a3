/*
 * ObjectId.h --
 *
 *	The text form of a script object's id, written and read in one place
 *	for the extension and the server package: the pointer as an unsigned
 *	number of pointer width in lower-case hexadecimal, zero-filled to at
 *	least eight digits (exactly eight where pointers have 32 bits).
 *
 *	Two readers: ParseObjectId reads as formatted input does (what the
 *	extension's commands accept), ParseExactObjectId accepts hexadecimal
 *	digits and nothing else (what the server package accepts).
 */

#ifndef ZEMBA_OBJECTID_H
#define ZEMBA_OBJECTID_H

#include <ctype.h>
#include <inttypes.h>
#include <stddef.h>
#include <stdio.h>

/* Holds the widest id text and its NUL. */
#define OBJECT_ID_SIZE (2 * sizeof(void *) + 4)

/*
 * The formatted-input reader takes at most as many hexadecimal digits as a
 * pointer has, so that an id of any live object reads back whole and
 * nothing wider is mistaken for one. Where pointers are wider than 32 bits,
 * ids have between eight and sixteen digits and leading zeros do not count
 * towards the sixteen: a run of more digits loses its excess leading zeros
 * before it is read, so an id written with more zeros still names its
 * pointer. Where pointers have 32 bits an id has exactly eight digits and
 * the first eight characters are read, whatever they are.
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
 * FormatObjectId --
 *
 *	Writes the id text of a pointer.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Fills buffer (size bytes; OBJECT_ID_SIZE holds every id) with the
 *	NUL-terminated text; a smaller buffer receives a truncated text.
 *
 *----------------------------------------------------------------------
 */

inline void
FormatObjectId(const void *pointer, char *buffer, size_t size)
{
    snprintf(buffer, size, "%08" PRIxPTR, (uintptr_t) pointer);
}

/*
 *----------------------------------------------------------------------
 *
 * ParseObjectId --
 *
 *	Reads an id text back into a pointer as formatted input does: leading
 *	white space skipped, up to 2 * sizeof(void *) hexadecimal digits in
 *	either case (leading zeros not counted where pointers are wider than
 *	32 bits), whatever follows ignored.
 *
 * Results:
 *	true and the pointer in *pointer when a number was read; false when
 *	the text holds none (*pointer is then untouched).
 *
 *----------------------------------------------------------------------
 */

inline bool
ParseObjectId(const char *text, void **pointer)
{
    uintptr_t value = 0;

    if (text == NULL) {
	return false;
    }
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
    if (sscanf(text, OBJECT_ID_SCAN, &value) != 1) {
	return false;
    }
    *pointer = (void *) value;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseExactObjectId --
 *
 *	Reads an id text that is hexadecimal digits in either case and
 *	nothing else; leading zeros are optional and do not count towards
 *	the 2 * sizeof(void *) significant digits a pointer has.
 *
 * Results:
 *	true and the pointer in *pointer; false when the text is no id.
 *
 *----------------------------------------------------------------------
 */

inline bool
ParseExactObjectId(const char *text, void **pointer)
{
    uintptr_t value = 0;
    int significant = 0;

    if (text == NULL || *text == '\0') {
	return false;
    }
    for (const char *p = text; *p != '\0'; p++) {
	int digit;
	if (*p >= '0' && *p <= '9') {
	    digit = *p - '0';
	} else if (*p >= 'a' && *p <= 'f') {
	    digit = *p - 'a' + 10;
	} else if (*p >= 'A' && *p <= 'F') {
	    digit = *p - 'A' + 10;
	} else {
	    return false;
	}
	if (value != 0 || digit != 0) {
	    if (++significant > (int) (2 * sizeof(void *))) {
		return false;
	    }
	}
	value = (value << 4) | (uintptr_t) digit;
    }
    *pointer = (void *) value;
    return true;
}

#endif /* ZEMBA_OBJECTID_H */
