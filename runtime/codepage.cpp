/*
 * codepage.cpp --
 *
 *	The code-page conversions of the runtime: MultiByteToWideChar and
 *	WideCharToMultiByte for the ANSI code page and UTF-8, which are the same
 *	thing here, and the whole-length helpers BstrFromUtf8 and Utf8FromBstr.
 *
 *	Decoding follows the platform's contract for UTF-8: a source length of
 *	-1 converts and counts the terminator, an output size of 0 asks for the
 *	size needed, a buffer too small gives 0, characters beyond U+FFFF become
 *	surrogate pairs, and malformed input becomes U+FFFD, one replacement for
 *	each maximal ill-formed subsequence, without ever reading past the given
 *	length.
 *
 *	Two forms that strict UTF-8 calls malformed are decoded on purpose,
 *	because they are how Tcl 8.6 (built with three-byte characters, as
 *	8.6.13 is) hands text to a command:
 *
 *	- a character beyond U+FFFF arrives as its surrogate pair, each half
 *	  written as a three-byte sequence (ED A0..AF xx followed by ED B0..BF
 *	  xx). That is what Tcl stores for such a character read through its
 *	  utf-8 encoding (a \U escape beyond U+FFFF already becomes U+FFFD when
 *	  the script is parsed, so only text that came in through an encoding
 *	  carries one). Decoding the two halves into the pair makes the
 *	  character survive. A half without its partner stays malformed and
 *	  becomes U+FFFD.
 *	- NUL arrives as the two bytes C0 80, so that the text has no zero byte.
 *	  It is decoded to U+0000, so embedded NULs survive as well.
 *
 *	Encoding writes standard UTF-8 as the platform does: a pair becomes one
 *	four-byte sequence, U+0000 a zero byte, a lone surrogate U+FFFD. Tcl 8.6
 *	takes a four-byte sequence in a command's result only partly: it counts
 *	it as two characters, but some string commands (string toupper among
 *	them) fail on it, up to a crash. Text bound for an interpreter is
 *	therefore best passed through Tcl's own utf-8 encoding
 *	(Tcl_ExternalToUtfDString), which turns it into the interpreter's form;
 *	that holds on the platform as much as here.
 */

#include "internal.h"

#include <string>

namespace {

const char32_t REPLACEMENT = 0xFFFD;	/* what malformed input becomes */

/*
 * IsCont --
 *	Whether the byte at s[i] exists within n and is a continuation byte in
 *	the range lo..hi.
 */

inline bool
IsCont(const unsigned char *s, size_t i, size_t n, unsigned lo = 0x80,
	unsigned hi = 0xBF)
{
    return i < n && s[i] >= lo && s[i] <= hi;
}

/*
 * DecodeOne --
 *	Decodes the character that starts at s[i] (i < n). Returns its code
 *	point, or REPLACEMENT with *bad set for a malformed sequence; *used
 *	receives the bytes taken, which for a malformed sequence is its maximal
 *	subpart (at least one byte). A surrogate pair written as two three-byte
 *	sequences comes back as one code point beyond U+FFFF.
 */

char32_t
DecodeOne(const unsigned char *s, size_t i, size_t n, size_t *used, bool *bad)
{
    unsigned b = s[i];
    *bad = false;
    if (b < 0x80) {
	*used = 1;
	return b;
    }
    if (b == 0xC0 && IsCont(s, i + 1, n, 0x80, 0x80)) {
	*used = 2;			/* Tcl's NUL */
	return 0;
    }
    if (b >= 0xC2 && b <= 0xDF) {
	if (IsCont(s, i + 1, n)) {
	    *used = 2;
	    return ((b & 0x1F) << 6) | (s[i + 1] & 0x3F);
	}
    } else if (b >= 0xE0 && b <= 0xEF) {
	unsigned lo = (b == 0xE0) ? 0xA0 : 0x80;
	unsigned hi = (b == 0xED) ? 0x9F : 0xBF;
	if (b == 0xED && IsCont(s, i + 1, n, 0xA0, 0xAF) && IsCont(s, i + 2, n)
		&& i + 3 < n && s[i + 3] == 0xED
		&& IsCont(s, i + 4, n, 0xB0, 0xBF) && IsCont(s, i + 5, n)) {
	    char32_t high = 0xD000 | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
	    char32_t low = 0xD000 | ((s[i + 4] & 0x3F) << 6) | (s[i + 5] & 0x3F);
	    *used = 6;
	    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
	}
	if (IsCont(s, i + 1, n, lo, hi)) {
	    if (IsCont(s, i + 2, n)) {
		*used = 3;
		return ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6)
			| (s[i + 2] & 0x3F);
	    }
	    *used = 2;
	    *bad = true;
	    return REPLACEMENT;
	}
    } else if (b >= 0xF0 && b <= 0xF4) {
	unsigned lo = (b == 0xF0) ? 0x90 : 0x80;
	unsigned hi = (b == 0xF4) ? 0x8F : 0xBF;
	if (IsCont(s, i + 1, n, lo, hi)) {
	    if (IsCont(s, i + 2, n)) {
		if (IsCont(s, i + 3, n)) {
		    *used = 4;
		    return ((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12)
			    | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
		}
		*used = 3;
	    } else {
		*used = 2;
	    }
	    *bad = true;
	    return REPLACEMENT;
	}
    }
    *used = 1;
    *bad = true;
    return REPLACEMENT;
}

/*
 * DecodeUtf8 --
 *	Decodes n bytes into UTF-16, appending to *out. Returns false, with
 *	*out incomplete, when strict is set and the input is malformed.
 */

bool
DecodeUtf8(const unsigned char *s, size_t n, bool strict, std::u16string *out)
{
    size_t i = 0;
    while (i < n) {
	size_t used;
	bool bad;
	char32_t c = DecodeOne(s, i, n, &used, &bad);
	if (bad && strict) {
	    return false;
	}
	i += used;
	if (c >= 0x10000) {
	    c -= 0x10000;
	    out->push_back((char16_t) (0xD800 + (c >> 10)));
	    out->push_back((char16_t) (0xDC00 + (c & 0x3FF)));
	} else {
	    out->push_back((char16_t) c);
	}
    }
    return true;
}

/*
 * EncodeUtf8 --
 *	Encodes n UTF-16 units as UTF-8, appending to *out. Returns false when
 *	strict is set and a lone surrogate is met; otherwise such a unit becomes
 *	U+FFFD.
 */

bool
EncodeUtf8(const char16_t *s, size_t n, bool strict, std::string *out)
{
    for (size_t i = 0; i < n; i++) {
	char32_t c = s[i];
	if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00
		&& s[i + 1] <= 0xDFFF) {
	    c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
	    i++;
	} else if (c >= 0xD800 && c <= 0xDFFF) {
	    if (strict) {
		return false;
	    }
	    c = REPLACEMENT;
	}
	if (c < 0x80) {
	    out->push_back((char) c);
	} else if (c < 0x800) {
	    out->push_back((char) (0xC0 | (c >> 6)));
	    out->push_back((char) (0x80 | (c & 0x3F)));
	} else if (c < 0x10000) {
	    out->push_back((char) (0xE0 | (c >> 12)));
	    out->push_back((char) (0x80 | ((c >> 6) & 0x3F)));
	    out->push_back((char) (0x80 | (c & 0x3F)));
	} else {
	    out->push_back((char) (0xF0 | (c >> 18)));
	    out->push_back((char) (0x80 | ((c >> 12) & 0x3F)));
	    out->push_back((char) (0x80 | ((c >> 6) & 0x3F)));
	    out->push_back((char) (0x80 | (c & 0x3F)));
	}
    }
    return true;
}

/*
 * What WideCharToMultiByte accepts for an ANSI code page besides
 * WC_ERR_INVALID_CHARS: WC_DISCARDNS, WC_SEPCHARS, WC_DEFAULTCHAR,
 * WC_COMPOSITECHECK and WC_NO_BEST_FIT_CHARS. UTF-8 can write every
 * character, so none of them changes the result.
 */

const DWORD WC_ACP_FLAGS = 0x10 | 0x20 | 0x40 | 0x200 | 0x400;

/* Whether the code page is one this runtime knows: both are UTF-8. */
inline bool
KnownCodePage(UINT cp)
{
    return cp == CP_ACP || cp == CP_UTF8;
}

/*
 * SourceLength --
 *	The number of units a conversion reads: the count given, or for a
 *	negative count the text up to and including its terminator.
 */

template <typename C>
size_t
SourceLength(const C *text, int count)
{
    if (count < 0) {
	return std::char_traits<C>::length(text) + 1;
    }
    return (size_t) count;
}

/*
 * Deliver --
 *	The end of both conversions: for an output size of 0 the size the
 *	converted text needs, else the text copied into out when it fits
 *	there. Returns the units written or needed, or 0 when out is too
 *	small.
 */

template <typename S, typename C>
int
Deliver(const S &text, C *out, int size)
{
    if (size == 0) {
	return (int) text.size();
    }
    if (text.size() > (size_t) size) {
	return 0;
    }
    text.copy(out, text.size());
    return (int) text.size();
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * MultiByteToWideChar --
 *
 *	Converts UTF-8 text (CP_ACP or CP_UTF8) into UTF-16.
 *
 * Results:
 *	The number of UTF-16 units written, or needed when cchWideChar is 0;
 *	0 on a failure: an unknown code page, flags the code page refuses
 *	(CP_UTF8 takes only MB_ERR_INVALID_CHARS; CP_ACP also MB_PRECOMPOSED and
 *	MB_USEGLYPHCHARS, which change nothing for UTF-8), a null or empty
 *	source, a bad output size, malformed input with MB_ERR_INVALID_CHARS,
 *	or an output buffer too small.
 *
 * Side effects:
 *	Writes at most cchWideChar units into lpWideCharStr.
 *
 *----------------------------------------------------------------------
 */

extern "C" ZRT_API int WINAPI
MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr,
	int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar)
{
    if (!KnownCodePage(CodePage)) {
	return 0;
    }
    DWORD allowed = MB_ERR_INVALID_CHARS;
    if (CodePage == CP_ACP) {
	allowed |= MB_PRECOMPOSED | MB_USEGLYPHCHARS;
    }
    if (dwFlags & ~allowed) {
	return 0;
    }
    if (lpMultiByteStr == NULL || cbMultiByte == 0 || cchWideChar < 0
	    || (cchWideChar > 0 && lpWideCharStr == NULL)) {
	return 0;
    }
    size_t n = SourceLength(lpMultiByteStr, cbMultiByte);

    std::u16string wide;
    if (!DecodeUtf8((const unsigned char *) lpMultiByteStr, n,
	    (dwFlags & MB_ERR_INVALID_CHARS) != 0, &wide)) {
	return 0;
    }
    return Deliver(wide, lpWideCharStr, cchWideChar);
}

/*
 *----------------------------------------------------------------------
 *
 * WideCharToMultiByte --
 *
 *	Converts UTF-16 text into UTF-8 (CP_ACP or CP_UTF8).
 *
 * Results:
 *	The number of bytes written, or needed when cbMultiByte is 0; 0 on a
 *	failure: an unknown code page, flags the code page refuses (CP_UTF8
 *	takes only WC_ERR_INVALID_CHARS; CP_ACP also the flags of an ANSI code
 *	page, which change nothing for UTF-8), a default character or its flag
 *	given with CP_UTF8 (the platform refuses them), a null or empty source, a bad output size, a lone
 *	surrogate with WC_ERR_INVALID_CHARS, or an output buffer too small.
 *
 * Side effects:
 *	Writes at most cbMultiByte bytes into lpMultiByteStr. With CP_ACP,
 *	*lpUsedDefaultChar (when given) is set to FALSE: UTF-8 can write every
 *	character.
 *
 *----------------------------------------------------------------------
 */

extern "C" ZRT_API int WINAPI
WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr,
	int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
	LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar)
{
    if (!KnownCodePage(CodePage)) {
	return 0;
    }
    DWORD allowed = WC_ERR_INVALID_CHARS;
    if (CodePage == CP_ACP) {
	allowed |= WC_ACP_FLAGS;
    }
    if (dwFlags & ~allowed) {
	return 0;
    }
    if (CodePage == CP_UTF8
	    && (lpDefaultChar != NULL || lpUsedDefaultChar != NULL)) {
	return 0;
    }
    if (lpWideCharStr == NULL || cchWideChar == 0 || cbMultiByte < 0
	    || (cbMultiByte > 0 && lpMultiByteStr == NULL)) {
	return 0;
    }
    size_t n = SourceLength(lpWideCharStr, cchWideChar);

    std::string narrow;
    if (!EncodeUtf8(lpWideCharStr, n, (dwFlags & WC_ERR_INVALID_CHARS) != 0,
	    &narrow)) {
	return 0;
    }
    if (lpUsedDefaultChar != NULL) {
	*lpUsedDefaultChar = FALSE;
    }
    return Deliver(narrow, lpMultiByteStr, cbMultiByte);
}

namespace zrt {

namespace internal {

/*
 * Utf16FromUtf8 --
 *	Decodes UTF-8 as MultiByteToWideChar does without flags; the names of
 *	declarative descriptions go through it.
 */

std::u16string
Utf16FromUtf8(const std::string &utf8)
{
    std::u16string out;
    DecodeUtf8((const unsigned char *) utf8.data(), utf8.size(), false, &out);
    return out;
}

/*
 * Utf8FromUnits --
 *	Encodes n UTF-16 units (NULs included) as WideCharToMultiByte does
 *	without flags; the runtime's own text helpers use it.
 */

std::string
Utf8FromUnits(const OLECHAR *text, size_t n)
{
    std::string out;
    EncodeUtf8(text, n, false, &out);
    return out;
}

}  // namespace internal

/*
 *----------------------------------------------------------------------
 *
 * BstrFromUtf8 --
 *
 *	Makes a BSTR of the whole of a UTF-8 text, embedded NULs included,
 *	decoded as MultiByteToWideChar decodes.
 *
 * Results:
 *	A new BSTR (empty, not null, for an empty text) that the caller frees;
 *	null when it cannot be allocated.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

BSTR
BstrFromUtf8(const std::string &utf8)
{
    return internal::AllocBstr(internal::Utf16FromUtf8(utf8));
}

/*
 *----------------------------------------------------------------------
 *
 * Utf8FromBstr --
 *
 *	Converts the whole length of a BSTR (SysStringLen units, embedded NULs
 *	included) into UTF-8, as WideCharToMultiByte encodes.
 *
 * Results:
 *	The text; empty for a null BSTR.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
Utf8FromBstr(BSTR bstr)
{
    if (bstr == NULL) {
	return std::string();
    }
    return internal::Utf8FromUnits(bstr, SysStringLen(bstr));
}

}  // namespace zrt
