/*
 * codepage_test.cpp --
 *
 *	MultiByteToWideChar and WideCharToMultiByte for CP_ACP and CP_UTF8:
 *	decoding and encoding tables (malformed input included), the length
 *	and buffer contract, the flags each code page refuses, the forms in
 *	which Tcl 8.6 hands text over, and BstrFromUtf8/Utf8FromBstr.
 */

#include <gtest/gtest.h>

#include "fixture.h"
#include "zrt.h"

#include <string>
#include <vector>

namespace {

/*
 * Decode / Encode --
 *	A whole conversion through the counting call and the converting call,
 *	checking that both agree.
 */

std::u16string
Decode(const std::string &bytes, UINT cp = CP_UTF8, DWORD flags = 0)
{
    /* An exact-size copy, so that reading past the length is caught by the
     * address sanitizer. */
    std::vector<char> in(bytes.begin(), bytes.end());
    int n = MultiByteToWideChar(cp, flags, in.data(), (int) in.size(),
	    nullptr, 0);
    std::u16string out((size_t) n, u'?');
    if (n > 0) {
	EXPECT_EQ(MultiByteToWideChar(cp, flags, in.data(), (int) in.size(),
		&out[0], n), n);
    }
    return out;
}

std::string
Encode(const std::u16string &units, UINT cp = CP_UTF8, DWORD flags = 0)
{
    std::vector<char16_t> in(units.begin(), units.end());
    int n = WideCharToMultiByte(cp, flags, in.data(), (int) in.size(),
	    nullptr, 0, nullptr, nullptr);
    std::string out((size_t) n, '?');
    if (n > 0) {
	EXPECT_EQ(WideCharToMultiByte(cp, flags, in.data(), (int) in.size(),
		&out[0], n, nullptr, nullptr), n);
    }
    return out;
}

struct DecodeCase {
    const char *what;		/* the case, for the failure message */
    std::string bytes;		/* the input */
    std::u16string units;	/* the UTF-16 it decodes to */
};

const char16_t FFFD = 0xFFFD;

TEST(CodePage, DecodesUtf8AndReplacesMalformedInput)
{
    const DecodeCase cases[] = {
	{"ASCII", "abc", u"abc"},
	{"accented", "\xC3\xA9t\xC3\xA9", u"\u00e9t\u00e9"},
	{"CJK", "\xE4\xB8\xAD\xE6\x96\x87", u"\u4e2d\u6587"},
	{"beyond U+FFFF", "\xF0\x9F\x98\x80", u"\U0001F600"},
	{"highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
	{"NUL byte", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
	{"lone continuation", "a\x80z", {'a', FFFD, 'z'}},
	{"invalid lead", "\xFF\xFE", {FFFD, FFFD}},
	{"truncated at end", "a\xE4\xB8", {'a', FFFD}},
	{"truncated before ASCII", "\xE4\xB8z", {FFFD, 'z'}},
	{"truncated four-byte", "\xF0\x9F\x98", {FFFD}},
	{"overlong two-byte", "\xC1\x81", {FFFD, FFFD}},
	{"overlong three-byte", "\xE0\x80\x80", {FFFD, FFFD, FFFD}},
	{"overlong four-byte", "\xF0\x80\x80\x80", {FFFD, FFFD, FFFD, FFFD}},
	{"lone encoded surrogate", "\xED\xA0\xBD", {FFFD, FFFD, FFFD}},
	{"low surrogate first", "\xED\xB8\x80\xED\xA0\xBD",
	    {FFFD, FFFD, FFFD, FFFD, FFFD, FFFD}},
	{"beyond U+10FFFF", "\xF4\x90\x80\x80", {FFFD, FFFD, FFFD, FFFD}},
	{"five-byte lead", "\xF8\x88\x80\x80\x80",
	    {FFFD, FFFD, FFFD, FFFD, FFFD}},
	/* The forms in which Tcl 8.6 hands text to a command. */
	{"Tcl's NUL", "a\xC0\x80z", std::u16string(u"a\0z", 3)},
	{"Tcl's pair", "\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},
	{"Tcl's pair in text", "x\xED\xA0\xBD\xED\xB8\x80y", u"x\U0001F600y"},
    };
    for (const DecodeCase &c : cases) {
	EXPECT_EQ(Decode(c.bytes), c.units) << c.what;
	EXPECT_EQ(Decode(c.bytes, CP_ACP), c.units) << c.what << " (ACP)";
    }
}

TEST(CodePage, DecodingStopsAtTheGivenLength)
{
    /* The length ends inside a character: the rest is never looked at. */
    const char text[] = "\xE4\xB8\xAD";
    char16_t out[4] = {0, 0, 0, 0};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, 2, out, 4), 1);
    EXPECT_EQ(out[0], FFFD);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(Decode(std::string("\xED\xA0\xBD\xED\xB8", 5)),
	    std::u16string({FFFD, FFFD, FFFD, FFFD, FFFD}));
}

TEST(CodePage, LengthAndBufferContract)
{
    char16_t out[8];
    /* -1: the terminator is converted and counted. */
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0), 3);
    std::fill(out, out + 8, u'#');
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, out, 8), 3);
    EXPECT_EQ(std::u16string(out, 3), std::u16string(u"h\u00e9\0", 3));
    EXPECT_EQ(out[3], u'#');
    /* Too small: 0, and nothing written beyond the buffer. */
    std::fill(out, out + 8, u'#');
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", 4, out, 3), 0);
    EXPECT_EQ(out[3], u'#');
    /* Exactly big enough. */
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", 4, out, 4), 4);
    /* Bad arguments. */
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, out, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, out, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, out, -1), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 8), 0);

    char bytes[8];
    const char16_t wide[] = u"h\u00e9";
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr,
	    nullptr), 4);
    std::fill(bytes, bytes + 8, '#');
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, bytes, 8, nullptr,
	    nullptr), 4);
    EXPECT_EQ(std::string(bytes, 4), std::string("h\xC3\xA9\0", 4));
    EXPECT_EQ(bytes[4], '#');
    std::fill(bytes, bytes + 8, '#');
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 2, bytes, 2, nullptr,
	    nullptr), 0);
    EXPECT_EQ(bytes[2], '#');
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, nullptr, 2, bytes, 8, nullptr,
	    nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 0, bytes, 8, nullptr,
	    nullptr), 0);
}

TEST(CodePage, FlagsAndCodePages)
{
    char16_t out[8];
    char bytes[8];
    BOOL used = TRUE;
    const char16_t wide[] = u"ab";
    struct {
	UINT cp;
	DWORD flags;
	bool accepted;
    } mb[] = {
	{CP_ACP, 0, true},
	{CP_ACP, MB_PRECOMPOSED, true},
	{CP_ACP, MB_PRECOMPOSED | MB_ERR_INVALID_CHARS, true},
	{CP_UTF8, 0, true},
	{CP_UTF8, MB_ERR_INVALID_CHARS, true},
	{CP_UTF8, MB_PRECOMPOSED, false},
	{CP_UTF8, MB_USEGLYPHCHARS, false},
	{1252, 0, false},
	{CP_OEMCP, 0, false},
    };
    for (const auto &c : mb) {
	EXPECT_EQ(MultiByteToWideChar(c.cp, c.flags, "ab", 2, out, 8),
		c.accepted ? 2 : 0) << "cp " << c.cp << " flags " << c.flags;
    }
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 2, bytes, 8, nullptr,
	    nullptr), 2);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 2, bytes, 8, nullptr,
	    &used), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 2, bytes, 8, "?",
	    nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 2, bytes, 8, "?", &used), 2);
    EXPECT_EQ(used, FALSE);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, wide, 2, bytes, 8, nullptr,
	    nullptr), 0);
    const DWORD noBestFit = 0x400;	/* an ANSI code page's flag */
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, noBestFit, wide, 2, bytes, 8,
	    nullptr, nullptr), 2);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, noBestFit, wide, 2, bytes, 8,
	    nullptr, nullptr), 0);

    /* Strict decoding and encoding refuse what they would replace. */
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\x80", 2,
	    out, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
	    "\xF0\x9F\x98\x80", 4, out, 8), 2);
    const char16_t lone[] = {'a', 0xD800, 'b'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3,
	    bytes, 8, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, bytes, 8, nullptr,
	    nullptr), 5);
}

TEST(CodePage, EncodesUtf8)
{
    const struct {
	const char *what;
	std::u16string units;
	std::string bytes;
    } cases[] = {
	{"accented", u"\u00e9", "\xC3\xA9"},
	{"CJK", u"\u4e2d", "\xE4\xB8\xAD"},
	{"U+FFFF", u"\uFFFF", "\xEF\xBF\xBF"},
	{"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
	{"NUL", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
	{"lone high", {'x', 0xD83D}, "x\xEF\xBF\xBD"},
	{"lone low", {0xDE00, 'x'}, "\xEF\xBF\xBDx"},
	{"pair reversed", {0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto &c : cases) {
	EXPECT_EQ(Encode(c.units), c.bytes) << c.what;
	EXPECT_EQ(Encode(c.units, CP_ACP), c.bytes) << c.what << " (ACP)";
    }
}

TEST(CodePage, TclTextSurvivesARoundTrip)
{
    /* Accented, CJK and beyond U+FFFF, in standard UTF-8 and in the forms
     * Tcl 8.6 stores (a pair as two three-byte sequences, NUL as C0 80):
     * each decodes to the same UTF-16, which encodes back to standard
     * UTF-8. */
    const std::string standard = "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    const std::string tcl = "\xC3\xA9\xE4\xB8\xAD\xED\xA0\xBD\xED\xB8\x80";
    EXPECT_EQ(Decode(tcl), Decode(standard));
    EXPECT_EQ(Encode(Decode(tcl)), standard);
    EXPECT_EQ(Encode(Decode(standard)), standard);
    EXPECT_EQ(Encode(Decode("a\xC0\x80z")), std::string("a\0z", 3));
}

class CodePageBstr : public rttest::RuntimeTest {
};

TEST_F(CodePageBstr, WholeLengthConversions)
{
    const std::string text("\xC3\xA9\0x\xF0\x9F\x98\x80", 8);
    BSTR b = zrt::BstrFromUtf8(text);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(SysStringLen(b), 5u);
    EXPECT_EQ(std::u16string(b, 5), std::u16string(u"\u00e9\0x\U0001F600", 5));
    EXPECT_EQ(zrt::Utf8FromBstr(b), text);
    SysFreeString(b);

    b = zrt::BstrFromUtf8("");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 0u);
    EXPECT_EQ(zrt::Utf8FromBstr(b), "");
    SysFreeString(b);
    EXPECT_EQ(zrt::Utf8FromBstr(nullptr), "");

    b = zrt::BstrFromUtf8("a\xC0\x80" "b");
    ASSERT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(b[1], 0);
    SysFreeString(b);
}

}  // namespace
