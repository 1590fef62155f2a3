/*
 * convert_test.cpp --
 *
 *	Unit tests of the text and variant conversions and of the automation
 *	error messages: the cases that a script cannot reach (null and empty
 *	strings, a NUL inside a string, texts longer than 16-bit counts,
 *	characters of several bytes, every failure code).
 */

#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>

#include "convert/Convert.h"
#include "convert/Utf16Text.h"
#include "tests/helpers/CountsCheck.h"
#include "zrt.h"

extern Tcl_Interp *g_TestInterp;

namespace {

/* The UTF-16 units of a BSTR, whole length. */
std::u16string
Units(BSTR bstr)
{
    return std::u16string(bstr, SysStringLen(bstr));
}

/* BstrToAnsi as a std::string, releasing the converted copy. */
std::string
ToText(BSTR bstr)
{
    std::unique_ptr<char[]> text = BstrToAnsi(bstr);
    return std::string(text.get());
}

/* é, ü and ñ (two bytes each) and 日本語 (three bytes each) in UTF-8. */
const char kAccented[] = "\xc3\xa9\xc3\xbc\xc3\xb1";
const char kCjk[] = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";

} // namespace

/*
 * AnsiToBstr and BstrToAnsi.
 */

TEST(AnsiToBstr, EmptyTextGivesEmptyNonNullString)
{
    zrt::Counts before = zrt::GetCounts();
    BSTR bstr = AnsiToBstr("");
    ASSERT_NE(bstr, nullptr);
    EXPECT_EQ(SysStringLen(bstr), 0u);
    EXPECT_EQ(bstr[0], u'\0');
    SysFreeString(bstr);
    EXPECT_TRUE(ztest::CountsAreBack(before));
}

TEST(AnsiToBstr, MultiByteCharactersBecomeOneUnitEach)
{
    struct Case {
	const char *text;
	std::u16string units;
    } cases[] = {
	{"Name", u"Name"},
	{kAccented, u"\u00e9\u00fc\u00f1"},
	{kCjk, u"\u65e5\u672c\u8a9e"},
	/*
	 * A character beyond the 16-bit plane, in standard UTF-8 and in
	 * the form Tcl keeps it in (two three-byte surrogate halves):
	 * a surrogate pair either way.
	 */
	{"\xf0\x9f\x98\x80", u"\U0001F600"},
	{"\xed\xa0\xbd\xed\xb8\x80", u"\U0001F600"},
	/* Tcl writes a NUL inside a text as C0 80: it stays in the string. */
	{"a\xc0\x80" "b", std::u16string(u"a\0b", 3)},
    };
    for (const Case &c : cases) {
	BSTR bstr = AnsiToBstr(c.text);
	ASSERT_NE(bstr, nullptr) << c.text;
	EXPECT_EQ(Units(bstr), c.units) << c.text;
	SysFreeString(bstr);
    }
}

TEST(AnsiToBstr, TextBeyondSixteenBitCountsIsConvertedWhole)
{
    /* 13334 times 日本語: 120006 bytes, 40002 units, and a tail. */
    std::string text;
    std::u16string units;
    for (int i = 0; i < 13334; i++) {
	text += kCjk;
	units += u"\u65e5\u672c\u8a9e";
    }
    text += "end";
    units += u"end";
    zrt::Counts before = zrt::GetCounts();
    BSTR bstr = AnsiToBstr(text.c_str());
    ASSERT_NE(bstr, nullptr);
    EXPECT_EQ(SysStringLen(bstr), 40005u);
    EXPECT_TRUE(Units(bstr) == units);
    EXPECT_TRUE(ToText(bstr) == text);
    SysFreeString(bstr);
    EXPECT_TRUE(ztest::CountsAreBack(before));
}

TEST(BstrToAnsi, NullAndEmptyStringsGiveEmptyText)
{
    EXPECT_EQ(ToText(nullptr), "");
    BSTR empty = SysAllocString(u"");
    EXPECT_EQ(ToText(empty), "");
    SysFreeString(empty);
}

TEST(BstrToAnsi, StopsAtAnInnerNul)
{
    const OLECHAR units[] = {u'a', u'b', u'\0', u'c', u'd'};
    BSTR bstr = SysAllocStringLen(units, 5);
    ASSERT_EQ(SysStringLen(bstr), 5u);
    EXPECT_EQ(ToText(bstr), "ab");
    SysFreeString(bstr);
}

TEST(BstrToAnsi, TextLongerThanOneBytePerUnitIsNotCut)
{
    /*
     * Three units that take nine bytes, and a surrogate pair (two units)
     * that takes six: a buffer of one byte per unit would be too small.
     */

    struct Case {
	std::u16string units;
	std::string text;
    } cases[] = {
	{u"\u65e5\u672c\u8a9e", kCjk},
	{u"x\u00e9", "x\xc3\xa9"},
	/*
	 * In Tcl's own form, which every Tcl command can handle: Tcl 9
	 * keeps the character whole, Tcl 8.6 as its two surrogate halves.
	 */
#if TCL_MAJOR_VERSION >= 9
	{u"\U0001F600", "\xf0\x9f\x98\x80"},
#else
	{u"\U0001F600", "\xed\xa0\xbd\xed\xb8\x80"},
#endif
    };
    for (const Case &c : cases) {
	BSTR bstr = SysAllocStringLen(c.units.data(),
		(UINT) c.units.size());
	EXPECT_EQ(ToText(bstr), c.text);
	SysFreeString(bstr);
    }
}

TEST(BstrToAnsi, ALoneSurrogateComesBackAsItself)
{
    /*
     * A string may hold half of a pair alone: it becomes Tcl's character
     * for that unit, not a replacement, and goes back as the same unit.
     */

    const OLECHAR units[] = {u'a', 0xD83D, u'b'};
    BSTR bstr = SysAllocStringLen(units, 3);
    std::string text = ToText(bstr);
    EXPECT_EQ(text, "a\xed\xa0\xbd" "b");
    BSTR back = AnsiToBstr(text.c_str());
    EXPECT_EQ(Units(back), std::u16string(units, 3));
    SysFreeString(back);
    SysFreeString(bstr);
}

/*
 * InvalidTextIndex: under Tcl 9, the character index of the first byte
 * sequence that is not text in Tcl's form; Tcl 8.6 reads every byte as a
 * character.
 */

TEST(InvalidTextIndex, FindsTheFirstSequenceThatIsNotText)
{
    struct Case {
	const char *text;
	Tcl_Size index;		/* under Tcl 9 */
    } cases[] = {
	{"plain", -1},
	{kCjk, -1},
	{"\xc0\x80", -1},			/* a NUL as Tcl writes it */
	{"\xed\xa0\xbd", -1},		/* a lone surrogate */
	{"\xf0\x9f\x98\x80", -1},		/* U+1F600 */
	{"\xf4\x8f\xbf\xbf", -1},		/* U+10FFFF */
	{"a\xc0z", 1},			/* a lead byte alone */
	{"\x80", 0},			/* a continuation byte alone */
	{"\xe6\x97\xa5\xc1\xbf", 1},	/* an overlong form */
	{"ok\xe0\x80\x80", 2},		/* an overlong form */
	{"\xf4\x90\x80\x80", 0},		/* beyond U+10FFFF */
	{"\xf8\x88\x80\x80\x80", 0},	/* no such lead byte */
	{"ab\xe6\x97", 2},			/* cut short by the end */
    };
    for (const Case &c : cases) {
	Tcl_Size expected = TCL_MAJOR_VERSION >= 9 ? c.index : -1;
	EXPECT_EQ(InvalidTextIndex(c.text, (Tcl_Size) strlen(c.text)),
		expected) << c.text;
    }
}

/*
 * StringToVariant.
 */

TEST(StringToVariant, CoercesOnlyWhatLosesNothing)
{
    enum Kind { I4, BOOL, R4, STR };
    struct Case {
	const char *word;
	Kind kind;
	double number;		/* I4, BOOL (-1 or 0) and R4 */
    } cases[] = {
	{"12", I4, 12},
	{"0042", I4, 42},
	{"-7", I4, -7},
	{"+5", I4, 5},
	{"  9\t", I4, 9},
	{"42\n", I4, 42},
	{"\r\n-3 ", I4, -3},
	{"2147483647", I4, 2147483647.0},
	{"-2147483648", I4, -2147483648.0},
	{"00000000000000000001", I4, 1},
	{"true", BOOL, -1},
	{"FALSE", BOOL, 0},
	{"True", BOOL, -1},
	{"2.5", R4, 2.5},
	{"0.5", R4, 0.5},
	{"1e10", R4, 1e10},
	{"3000000000", R4, 3e9},
	{"2147483648", R4, 2147483648.0},
	{"abc", STR, 0},
	{"", STR, 0},
	{"yes", STR, 0},
	{"truer", STR, 0},
	{"12abc", STR, 0},
    };
    zrt::Counts before = zrt::GetCounts();
    for (const Case &c : cases) {
	VARIANT v;
	StringToVariant(&v, c.word);
	switch (c.kind) {
	case I4:
	    ASSERT_EQ(V_VT(&v), VT_I4) << c.word;
	    EXPECT_EQ((double) V_I4(&v), c.number) << c.word;
	    break;
	case BOOL:
	    ASSERT_EQ(V_VT(&v), VT_BOOL) << c.word;
	    EXPECT_EQ((double) V_BOOL(&v), c.number) << c.word;
	    break;
	case R4:
	    ASSERT_EQ(V_VT(&v), VT_R4) << c.word;
	    EXPECT_EQ(V_R4(&v), (float) c.number) << c.word;
	    break;
	case STR:
	    ASSERT_EQ(V_VT(&v), VT_BSTR) << c.word;
	    ASSERT_NE(V_BSTR(&v), nullptr) << c.word;
	    EXPECT_EQ(ToText(V_BSTR(&v)), c.word);
	    break;
	}
	VariantClear(&v);
    }
    EXPECT_TRUE(ztest::CountsAreBack(before));
}

TEST(StringToVariant, NonAsciiWordStaysTheSameString)
{
    VARIANT v;
    StringToVariant(&v, kCjk);
    ASSERT_EQ(V_VT(&v), VT_BSTR);
    EXPECT_EQ(Units(V_BSTR(&v)), u"\u65e5\u672c\u8a9e");
    VariantClear(&v);
}

/*
 * UpperCaseKey.
 */

/* The key of a name, its length taken from the key itself. */
static std::string
Key(const char *name)
{
    Tcl_DString key;
    Tcl_DStringInit(&key);
    UpperCaseKey(name, &key);
    std::string text(Tcl_DStringValue(&key), Tcl_DStringLength(&key));
    Tcl_DStringFree(&key);
    return text;
}

TEST(UpperCaseKey, LongNameGrowsTheKeyWhole)
{
    std::string name(1000, 'q');
    EXPECT_EQ(Key(name.c_str()), std::string(1000, 'Q'));
}

TEST(UpperCaseKey, ChangesOnlyLowerCaseAsciiLetters)
{
    struct Case {
	const char *name;
	const char *key;
    } cases[] = {
	{"", ""},
	{"name", "NAME"},
	{"NaMe_2z", "NAME_2Z"},
	{"az{}@[`", "AZ{}@[`"},
	/* é, ÿ and every byte from 0x80 up stay as they are. */
	{"\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9"},
	{"\xff\xe0\x80\xfe", "\xff\xe0\x80\xfe"},
    };
    for (const Case &c : cases) {
	EXPECT_EQ(Key(c.name), c.key) << c.name;
    }
}

TEST(UpperCaseKey, MixedAndLowerCaseGiveTheSameKey)
{
    EXPECT_EQ(Key("GetValue"), Key("getvalue"));
}

/*
 * ReportDispatchError.
 */

namespace {

/* The message that ReportDispatchError leaves, from a dirty result. */
std::string
Report(HRESULT hr, EXCEPINFO *excepInfo)
{
    Tcl_SetResult(g_TestInterp, const_cast<char *>("stale"), TCL_STATIC);
    ReportDispatchError(hr, g_TestInterp, excepInfo);
    return Tcl_GetStringResult(g_TestInterp);
}

/* A deferred fill-in that supplies the texts only when it is run. */
HRESULT STDMETHODCALLTYPE
FillIn(EXCEPINFO *excepInfo)
{
    excepInfo->wCode = 42;
    excepInfo->bstrSource = SysAllocString(u"Filler");
    excepInfo->bstrDescription = SysAllocString(u"filled in late");
    excepInfo->bstrHelpFile = SysAllocString(u"help.hlp");
    return S_OK;
}

} // namespace

TEST(ReportDispatchError, FixedMessagesLeaveTheRecordAlone)
{
    struct Case {
	HRESULT hr;
	const char *message;
    } cases[] = {
	{DISP_E_MEMBERNOTFOUND, "member not found."},
	{DISP_E_PARAMNOTFOUND, "unknown parameter ID encountered"},
	{DISP_E_TYPEMISMATCH, "argument could not be coerced to correct type"},
	{DISP_E_NONAMEDARGS, "named arguments not supported."},
	{DISP_E_OVERFLOW,
		"unspecified argument could not be coerced to correct type."},
	{DISP_E_BADPARAMCOUNT, "incorrect number of arguments"},
	{DISP_E_PARAMNOTOPTIONAL, "a required parameter was omitted."},
	{DISP_E_UNKNOWNNAME, "Unknown Error"},
	{DISP_E_BADVARTYPE, "Unknown Error"},
	{E_INVALIDARG, "Unknown Error"},
	{E_FAIL, "Unknown Error"},
	{S_FALSE, "Unknown Error"},
    };

    /* A record with strings in it: only an exception may release them. */
    EXCEPINFO excepInfo;
    memset(&excepInfo, 0, sizeof(excepInfo));
    excepInfo.bstrSource = SysAllocString(u"kept");
    for (const Case &c : cases) {
	EXPECT_EQ(Report(c.hr, &excepInfo), c.message);
	EXPECT_EQ(Units(excepInfo.bstrSource), u"kept");
    }
    SysFreeString(excepInfo.bstrSource);
}

TEST(ReportDispatchError, ExceptionFormats)
{
    struct Case {
	WORD wCode;
	SCODE scode;
	const char16_t *source;	/* null: no string */
	const char16_t *description;
	const char *message;
    } cases[] = {
	{1000, 0, u"Src", u"went wrong", "Exception [1000] raised by Src: went wrong"},
	{65535, E_FAIL, u"S", u"D", "Exception [65535] raised by S: D"},
	{0, E_FAIL, u"Src", u"D", "Exception [80004005] raised by Src: D"},
	{0, 0x1234, u"a", u"b", "Exception [1234] raised by a: b"},
	/* No description: the platform's text of scode, a script
	 * runtime's words, the code's name, else the words of
	 * DISP_E_EXCEPTION. */
	{0, 0, nullptr, nullptr,
		"Exception [0] raised by : Exception occurred."},
	{7, 0, u"", u"", "Exception [7] raised by : Exception occurred."},
	{0, E_ACCESSDENIED, u"S", nullptr,
		"Exception [80070005] raised by S: Access is denied."},
	{0, (SCODE) 0x800A01C9, nullptr, u"", "Exception [800a01c9] "
		"raised by : key already in the collection"},
	{0, (SCODE) 0x800A7FFF, nullptr, nullptr,
		"Exception [800a7fff] raised by : Exception occurred."},
	{0, CONNECT_E_ADVISELIMIT, nullptr, nullptr,
		"Exception [80040201] raised by : CONNECT_E_ADVISELIMIT"},
	{0, (SCODE) 0x80041234, nullptr, nullptr,
		"Exception [80041234] raised by : Exception occurred."},
	{7, 0, u"\u65e5\u672c", u"caf\u00e9",
		"Exception [7] raised by \xe6\x97\xa5\xe6\x9c\xac: caf\xc3\xa9"},
	/* Words that look like formats are shown, not interpreted. */
	{1, 0, u"%s%n", u"100%", "Exception [1] raised by %s%n: 100%"},
    };
    zrt::Counts before = zrt::GetCounts();
    for (const Case &c : cases) {
	EXCEPINFO excepInfo;
	memset(&excepInfo, 0, sizeof(excepInfo));
	excepInfo.wCode = c.wCode;
	excepInfo.scode = c.scode;
	excepInfo.bstrSource = c.source ? SysAllocString(c.source) : nullptr;
	excepInfo.bstrDescription =
		c.description ? SysAllocString(c.description) : nullptr;
	excepInfo.bstrHelpFile = SysAllocString(u"unread.hlp");
	EXPECT_EQ(Report(DISP_E_EXCEPTION, &excepInfo), c.message);
	EXPECT_TRUE(ztest::CountsAreBack(before)) << c.message;
    }
}

TEST(ReportDispatchError, LongTextsAreNotCut)
{
    std::u16string description(20000, u'x');
    EXCEPINFO excepInfo;
    memset(&excepInfo, 0, sizeof(excepInfo));
    excepInfo.wCode = 3;
    excepInfo.bstrSource = SysAllocString(u"Source");
    excepInfo.bstrDescription = SysAllocString(description.c_str());
    std::string message = Report(DISP_E_EXCEPTION, &excepInfo);
    EXPECT_EQ(message, "Exception [3] raised by Source: "
	    + std::string(20000, 'x'));
}

TEST(ReportDispatchError, DeferredFillInRunsBeforeTheFieldsAreRead)
{
    zrt::Counts before = zrt::GetCounts();
    EXCEPINFO excepInfo;
    memset(&excepInfo, 0, sizeof(excepInfo));
    excepInfo.pfnDeferredFillIn = FillIn;
    EXPECT_EQ(Report(DISP_E_EXCEPTION, &excepInfo),
	    "Exception [42] raised by Filler: filled in late");
    EXPECT_TRUE(ztest::CountsAreBack(before));
}

/*
 * The errorCode of a failed Invoke: the argument position is counted from 1
 * in the script's order and only for the codes that give one, and only when
 * puArgErr names an argument that the call had.
 */

TEST(ReportDispatchError, ErrorCodeArgumentPosition)
{
    struct Case {
	HRESULT hr;
	UINT argError;
	const char *code;
    } cases[] = {
	{DISP_E_TYPEMISMATCH, 0,
		"ZEMBA TYPEMISMATCH 0x80020005 {argument 3 member M}"},
	{DISP_E_PARAMNOTFOUND, 2,
		"ZEMBA PARAMNOTFOUND 0x80020004 {argument 1 member M}"},
	{DISP_E_TYPEMISMATCH, 3, "ZEMBA TYPEMISMATCH 0x80020005 {member M}"},
	{DISP_E_OVERFLOW, 0, "ZEMBA OVERFLOW 0x8002000A {member M}"},
    };
    for (const Case &c : cases) {
	EXCEPINFO excepInfo;
	memset(&excepInfo, 0, sizeof(excepInfo));
	ReportDispatchError(c.hr, g_TestInterp, &excepInfo, "M", &c.argError,
		3);
	Tcl_Obj *options = Tcl_GetReturnOptions(g_TestInterp, TCL_ERROR);
	Tcl_IncrRefCount(options);
	Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
	Tcl_Obj *code = nullptr;
	Tcl_DictObjGet(nullptr, options, key, &code);
	ASSERT_NE(code, nullptr);
	EXPECT_STREQ(Tcl_GetString(code), c.code) << c.argError;
	Tcl_DecrRefCount(key);
	Tcl_DecrRefCount(options);
    }
}
