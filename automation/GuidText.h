/*
 * GuidText.h --
 *
 *	The text of a GUID, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: written
 *	by FormatGuidText, read by one parser for the 8-bit texts of scripts
 *	(ParseGuidText) and the 16-bit ones of the platform's CLSIDFromString
 *	(ParseBracedGuid over OLECHAR), so that the extension, the server
 *	package and the runtime read the same form. Needs no Tcl, so that the
 *	runtime can use it.
 */

#ifndef ZEMBA_GUIDTEXT_H
#define ZEMBA_GUIDTEXT_H

#include "automation.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

/*
 * FormatGuidText --
 *	Writes a GUID as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} into a buffer
 *	of GUID_TEXT_SIZE bytes.
 */

#define GUID_TEXT_SIZE 39

inline void
FormatGuidText(const GUID &g, char (&buf)[GUID_TEXT_SIZE])
{
    snprintf(buf, sizeof(buf),
	    "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
	    (unsigned) g.Data1, (unsigned) g.Data2, (unsigned) g.Data3,
	    g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
	    g.Data4[5], g.Data4[6], g.Data4[7]);
}

/*
 * ParseGuidDigits --
 *	Reads the 36 characters XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX at text
 *	(hexadecimal digits in either case), of any character type; stops at
 *	the first one out of place, so a shorter text is read no further than
 *	its terminator. Returns false, leaving *guid as it was, when they are
 *	no GUID.
 */

template <typename Char>
inline bool
ParseGuidDigits(const Char *text, GUID *guid)
{
    unsigned char bytes[16];
    int n = 0;
    for (size_t i = 0; i < 36;) {
	if (i == 8 || i == 13 || i == 18 || i == 23) {
	    if (text[i] != (Char) '-') {
		return false;
	    }
	    i++;
	    continue;
	}
	int value = 0;
	for (size_t k = i; k < i + 2; k++) {
	    Char c = text[k];
	    int digit = c >= '0' && c <= '9' ? (int) (c - '0')
		    : c >= 'a' && c <= 'f' ? (int) (c - 'a') + 10
		    : c >= 'A' && c <= 'F' ? (int) (c - 'A') + 10 : -1;
	    if (digit < 0) {
		return false;
	    }
	    value = value * 16 + digit;
	}
	bytes[n++] = (unsigned char) value;
	i += 2;
    }
    guid->Data1 = ((uint32_t) bytes[0] << 24) | ((uint32_t) bytes[1] << 16)
	    | ((uint32_t) bytes[2] << 8) | bytes[3];
    guid->Data2 = (uint16_t) ((bytes[4] << 8) | bytes[5]);
    guid->Data3 = (uint16_t) ((bytes[6] << 8) | bytes[7]);
    memcpy(guid->Data4, bytes + 8, 8);
    return true;
}

/*
 * ParseBracedGuid --
 *	Reads a NUL-terminated text that is exactly the platform's form, the
 *	38 characters {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}. Returns false,
 *	leaving *guid as it was, for any other text.
 */

template <typename Char>
inline bool
ParseBracedGuid(const Char *text, GUID *guid)
{
    GUID parsed;
    if (text[0] != (Char) '{' || !ParseGuidDigits(text + 1, &parsed)
	    || text[37] != (Char) '}' || text[38] != 0) {
	return false;
    }
    *guid = parsed;
    return true;
}

/*
 * ParseGuidText --
 *	Reads a GUID written as FormatGuidText writes it, the braces optional,
 *	hexadecimal digits in either case. Returns false, leaving *guid as it
 *	was, when the text is no GUID.
 */

inline bool
ParseGuidText(const char *text, GUID *guid)
{
    size_t length = strlen(text);
    if (length == 38) {
	return ParseBracedGuid(text, guid);
    }
    return length == 36 && ParseGuidDigits(text, guid);
}

#endif /* ZEMBA_GUIDTEXT_H */
