/*
 * text.cpp --
 *
 *	The runtime's own small text helpers: the UTF-8 names of descriptions
 *	to UTF-16 and back (for names, ProgIDs and call logs), and name
 *	matching without regard to the case of ASCII letters, which is how the
 *	runtime's type information and dispatch compare names.
 */

#include "internal.h"

namespace zrt {
namespace internal {

/*
 * Utf16FromUtf8 --
 *	Decodes UTF-8; a malformed sequence becomes U+FFFD, characters beyond
 *	U+FFFF become surrogate pairs.
 */

std::u16string
Utf16FromUtf8(const std::string &utf8)
{
    std::u16string out;
    size_t i = 0, n = utf8.size();
    while (i < n) {
	unsigned char c = (unsigned char) utf8[i];
	uint32_t cp;
	size_t extra;
	if (c < 0x80) {
	    cp = c;
	    extra = 0;
	} else if ((c & 0xE0) == 0xC0) {
	    cp = c & 0x1F;
	    extra = 1;
	} else if ((c & 0xF0) == 0xE0) {
	    cp = c & 0x0F;
	    extra = 2;
	} else if ((c & 0xF8) == 0xF0) {
	    cp = c & 0x07;
	    extra = 3;
	} else {
	    out.push_back(0xFFFD);
	    i++;
	    continue;
	}
	size_t j = 1;
	for (; j <= extra && i + j < n; j++) {
	    unsigned char cc = (unsigned char) utf8[i + j];
	    if ((cc & 0xC0) != 0x80) {
		break;
	    }
	    cp = (cp << 6) | (cc & 0x3F);
	}
	if (j <= extra) {
	    out.push_back(0xFFFD);
	    i += j;
	    continue;
	}
	i += j;
	if (cp >= 0x10000 && cp <= 0x10FFFF) {
	    cp -= 0x10000;
	    out.push_back((char16_t) (0xD800 + (cp >> 10)));
	    out.push_back((char16_t) (0xDC00 + (cp & 0x3FF)));
	} else if (cp > 0x10FFFF) {
	    out.push_back(0xFFFD);
	} else {
	    out.push_back((char16_t) cp);
	}
    }
    return out;
}

/*
 * Utf8FromUtf16 --
 *	Encodes a NUL-terminated UTF-16 text (null gives "") as the code-page
 *	conversion does (Utf8FromUnits): a lone surrogate becomes U+FFFD.
 */

std::string
Utf8FromUtf16(const OLECHAR *text)
{
    if (text == nullptr) {
	return std::string();
    }
    return Utf8FromUnits(text, std::char_traits<OLECHAR>::length(text));
}

/*
 * NamesEqual --
 *	Whether a and the NUL-terminated b are the same name, ASCII letters
 *	matching in either case.
 */

static inline char16_t
Fold(char16_t c)
{
    return (c >= 'a' && c <= 'z') ? (char16_t) (c - 'a' + 'A') : c;
}

bool
NamesEqual(const std::u16string &a, const OLECHAR *b)
{
    if (b == nullptr) {
	return false;
    }
    size_t i = 0;
    for (; i < a.size(); i++) {
	if (b[i] == 0 || Fold(a[i]) != Fold(b[i])) {
	    return false;
	}
    }
    return b[i] == 0;
}

/*
 * AllocBstr --
 *	A BSTR holding text; null when memory is short.
 */

BSTR
AllocBstr(const std::u16string &text)
{
    return SysAllocStringLen(text.data(), (UINT) text.size());
}

}  // namespace internal
}  // namespace zrt
