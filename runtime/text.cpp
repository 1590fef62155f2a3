/*
 * text.cpp --
 *
 *	The runtime's own small text helpers: NUL-terminated UTF-16 names to
 *	UTF-8 (for ProgIDs and call logs) and BSTRs of texts. Names match by
 *	NameRule.h's rule.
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
