/*
 * text.cpp --
 *
 *	The runtime's own small text helpers: NUL-terminated UTF-16 names to
 *	UTF-8 (for ProgIDs and call logs), and name matching without regard to
 *	the case of ASCII letters, which is how the runtime's type information
 *	and dispatch compare names.
 */

#include "internal.h"

namespace zrt {
namespace internal {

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
 *	Whether a and the NUL-terminated b are the same name under
 *	FoldNameUnit's rule.
 */

bool
NamesEqual(const std::u16string &a, const OLECHAR *b)
{
    if (b == nullptr) {
	return false;
    }
    size_t i = 0;
    for (; i < a.size(); i++) {
	if (b[i] == 0 || FoldNameUnit(a[i]) != FoldNameUnit(b[i])) {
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

/*
 * NameKey --
 *	A name's key under FoldNameUnit's rule.
 */

std::string
NameKey(const std::string &utf8)
{
    std::string key(utf8);
    for (char &c : key) {
	c = (char) FoldNameUnit((unsigned char) c);
    }
    return key;
}

}  // namespace zrt
