/*
 * Text.cpp --
 *
 *	UTF-8 texts and UTF-16 automation strings (see Text.h).
 */

#include "Text.h"

// Converts in two passes: the first call, given no buffer, returns the number of units needed, and
// the second fills a string of that size.
COleText
OleText(const std::string &utf8)
{
    // MultiByteToWideChar fails on a length of zero, so empty text must return before it.
    if (utf8.empty()) {
	return COleText();
    }
    int units = MultiByteToWideChar(AUTOMATION_TEXT_CP, 0, utf8.data(),
	    (int) utf8.size(), nullptr, 0);
    COleText out((size_t) units, 0);
    MultiByteToWideChar(AUTOMATION_TEXT_CP, 0, utf8.data(), (int) utf8.size(),
	    &out[0], units);
    return out;
}

BSTR
NewBstr(const std::string &utf8)
{
    COleText units = OleText(utf8);
    // The explicit length keeps embedded NULs; empty text gives an allocated BSTR of length 0.
    return SysAllocStringLen(units.data(), (UINT) units.size());
}

BSTR
NewBstrOrNull(const std::string &utf8)
{
    return utf8.empty() ? nullptr : NewBstr(utf8);
}

std::string
Utf8Text(const OLECHAR *units, size_t count)
{
    if (units == nullptr || count == 0) {
	return std::string();
    }
    // With an explicit count, bytes includes no terminator: one unit U+00E9 gives 2.
    int bytes = WideCharToMultiByte(AUTOMATION_TEXT_CP, 0, units,
	    (int) count, nullptr, 0, nullptr, nullptr);
    std::string out((size_t) bytes, '\0');
    WideCharToMultiByte(AUTOMATION_TEXT_CP, 0, units, (int) count, &out[0],
	    bytes, nullptr, nullptr);
    return out;
}

std::string
Utf8Text(const OLECHAR *text)
{
    size_t n = 0;
    // Null leaves n at 0, which the counted overload handles.
    while (text != nullptr && text[n] != 0) {
	n++;
    }
    return Utf8Text(text, n);
}
