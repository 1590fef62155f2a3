/*
 * conformance_table.cpp --
 *
 *	The differential conformance table: one program, built against the
 *	project's runtime here and against the platform in the Windows build
 *	(like the other programs of this folder), that makes a fixed list of
 *	cases and writes each one's answer as one line, "KEY<TAB>ANSWER":
 *
 *	    cv   VariantChangeType between every pair of scalar types over
 *		 edge values, with the flags that change answers
 *	    rnd  a seeded random part of the same (counted with cv)
 *	    lc   VariantChangeTypeEx under en-US, de-DE and fr-FR, with and
 *		 without VARIANT_NOUSEROVERRIDE, and the default locales
 *	    dp   calls through the standard dispatch: argument placement,
 *		 coercion, references, optional and variable parameters
 *	    sa   SafeArray creation, flags, bounds, locks, elements, copies
 *		 and SafeArrayRedim
 *	    vt   SystemTimeToVariantTime and VariantTimeToSystemTime
 *	    fm   FormatMessageW and FormatMessageA of result codes
 *
 *	    conformance_table print
 *		writes every case with this build's answer
 *	    conformance_table check TABLE DEVIATIONS ?PATTERN?
 *		compares this build's answers (those whose key matches
 *		PATTERN, when given) with TABLE (the platform's,
 *		recorded under Wine; see conformance.txt) and prints the
 *		agreement per area and every difference; exits with 1 on any.
 *		In the Windows build a key that DEVIATIONS lists (a pattern
 *		in which * stands for any characters) may answer otherwise:
 *		those are the places where Wine answers otherwise than the
 *		documented platform, whose answer the table holds.
 *	    conformance_table merge RAW DEVIATIONS
 *		(this build only) writes RAW, the answers printed under Wine,
 *		with this build's answer for each listed deviation: the way
 *		TABLE is made anew.
 *
 *	The cases avoid what differs between two machines of one platform:
 *	a date text without a year, which names a day of the current year,
 *	is shown as such ("DATE this-year M/D ..."), and the user locale is
 *	what the suite sets (en-US) unless a case names its own.
 */

#include "automation.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <charconv>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "conformance_table.h"

namespace conftable {

/* The cases made, in order. */
std::vector<std::pair<std::string, std::string>> g_Cases;

void
Add(const std::string &key, const std::string &answer)
{
    g_Cases.emplace_back(key, answer);
}

/*
 * Text of values: HRESULTs by name, numbers exact (the shortest text that
 * reads back as the same value), texts quoted with \uXXXX for anything
 * beyond printable ASCII (and for the quote, backslash, tab).
 */

std::string
HrName(HRESULT hr)
{
    static const struct {
	HRESULT hr;
	const char *name;
    } names[] = {
	{S_OK, "S_OK"}, {S_FALSE, "S_FALSE"},
	{DISP_E_TYPEMISMATCH, "TYPEMISMATCH"},
	{DISP_E_OVERFLOW, "OVERFLOW"}, {DISP_E_BADVARTYPE, "BADVARTYPE"},
	{E_INVALIDARG, "E_INVALIDARG"}, {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
	{E_NOINTERFACE, "E_NOINTERFACE"}, {E_NOTIMPL, "E_NOTIMPL"},
	{E_POINTER, "E_POINTER"}, {E_UNEXPECTED, "E_UNEXPECTED"},
	{E_FAIL, "E_FAIL"}, {DISP_E_BADINDEX, "BADINDEX"},
	{DISP_E_ARRAYISLOCKED, "ARRAYISLOCKED"},
	{DISP_E_PARAMNOTFOUND, "PARAMNOTFOUND"},
	{DISP_E_BADPARAMCOUNT, "BADPARAMCOUNT"},
	{DISP_E_PARAMNOTOPTIONAL, "PARAMNOTOPTIONAL"},
	{DISP_E_NONAMEDARGS, "NONAMEDARGS"},
	{DISP_E_MEMBERNOTFOUND, "MEMBERNOTFOUND"},
	{DISP_E_UNKNOWNNAME, "UNKNOWNNAME"},
	{DISP_E_UNKNOWNINTERFACE, "UNKNOWNINTERFACE"},
	{DISP_E_EXCEPTION, "EXCEPTION"}, {DISP_E_UNKNOWNLCID, "UNKNOWNLCID"},
    };
    for (const auto &n : names) {
	if (n.hr == hr) {
	    return n.name;
	}
    }
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08lx", (unsigned long) (ULONG) hr);
    return buf;
}

std::string
Real(double d)
{
    if (isnan(d)) {
	return "nan";
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

std::string
Real4(float f)
{
    if (isnan(f)) {
	return "nan";
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, r.ptr);
}

std::string
Quote(const OLECHAR *s, UINT n)
{
    std::string out = "\"";
    for (UINT i = 0; i < n; i++) {
	unsigned c = (unsigned) s[i];
	if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
	    out += (char) c;
	} else {
	    char buf[8];
	    snprintf(buf, sizeof buf, "\\u%04x", c);
	    out += buf;
	}
    }
    return out + "\"";
}

/*
 * CivilFromDays --
 *	Days since 1 January 1970 to a Gregorian year, month and day.
 */

void
CivilFromDays(long days, int *y, int *m, int *d)
{
    days += 719468;
    long era = (days >= 0 ? days : days - 146096) / 146097;
    long doe = days - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    *d = (int) (doy - (153 * mp + 2) / 5 + 1);
    *m = (int) (mp < 10 ? mp + 3 : mp - 9);
    *y = (int) (yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

int
ThisYear()
{
    time_t now = time(nullptr);
    struct tm *parts = localtime(&now);
    return parts->tm_year + 1900;
}

/* A date: its serial number, but a day of the current year as such. */
std::string
DateText(DATE value)
{
    if (value > 0 && value < 2958466) {
	int y, m, d;
	double whole = floor(value);
	CivilFromDays((long) whole - 25569, &y, &m, &d);
	if (y == ThisYear()) {
	    char buf[64];
	    snprintf(buf, sizeof buf, "this-year %d/%d +%s", m, d,
		    Real(value - whole).c_str());
	    return buf;
	}
    }
    return Real(value);
}

/* What a reference points at. */
std::string
ShowRef(const VARIANT &v, bool answer)
{
    VARIANT plain;
    VariantInit(&plain);
    VARTYPE base = v.vt & ~VT_BYREF;
    if (v.byref == nullptr) {
	return "BYREF null";
    }
    if (base == VT_VARIANT) {
	return "BYREF VARIANT(" + Show(*v.pvarVal, answer) + ")";
    }
    if (base & VT_ARRAY) {
	return "BYREF ARRAY";
    }
    if (FAILED(VariantCopyInd(&plain, const_cast<VARIANT *>(&v)))) {
	return "BYREF ?";
    }
    std::string text = "BYREF " + Show(plain, answer);
    VariantClear(&plain);
    return text;
}

std::string
Show(const VARIANT &v, bool answer)
{
    char buf[96];
    if (v.vt & VT_BYREF) {
	return ShowRef(v, answer);
    }
    if (v.vt & VT_ARRAY) {
	snprintf(buf, sizeof buf, "ARRAY %u", (unsigned) (v.vt & VT_TYPEMASK));
	return buf;
    }
    switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I1: return "I1 " + std::to_string((int) (signed char) v.cVal);
    case VT_UI1: return "UI1 " + std::to_string((unsigned) v.bVal);
    case VT_I2: return "I2 " + std::to_string(v.iVal);
    case VT_UI2: return "UI2 " + std::to_string(v.uiVal);
    case VT_I4: return "I4 " + std::to_string((long) v.lVal);
    case VT_UI4: return "UI4 " + std::to_string((unsigned long) v.ulVal);
    case VT_INT: return "INT " + std::to_string(v.intVal);
    case VT_UINT: return "UINT " + std::to_string(v.uintVal);
    case VT_I8: return "I8 " + std::to_string((long long) v.llVal);
    case VT_UI8:
	return "UI8 " + std::to_string((unsigned long long) v.ullVal);
    case VT_R4: return "R4 " + Real4(v.fltVal);
    case VT_R8: return "R8 " + Real(v.dblVal);
    case VT_DATE:
	return "DATE " + (answer ? DateText(v.date) : Real(v.date));
    case VT_CY: return "CY " + std::to_string((long long) v.cyVal.int64);
    case VT_BOOL: return "BOOL " + std::to_string(v.boolVal);
    case VT_ERROR:
	snprintf(buf, sizeof buf, "ERROR 0x%08lx",
		(unsigned long) (ULONG) v.scode);
	return buf;
    case VT_BSTR:
	if (v.bstrVal == nullptr) {
	    return "BSTR null";
	}
	return "BSTR " + Quote(v.bstrVal, SysStringLen(v.bstrVal));
    case VT_DECIMAL:
	snprintf(buf, sizeof buf, "DECIMAL %s%llx:%016llx e-%u",
		(v.decVal.sign & 0x80) ? "-" : "",
		(unsigned long long) v.decVal.Hi32,
		(unsigned long long) v.decVal.Lo64, (unsigned) v.decVal.scale);
	return buf;
    case VT_DISPATCH:
	return v.pdispVal == nullptr ? "DISPATCH null" : "DISPATCH object";
    case VT_UNKNOWN:
	return v.punkVal == nullptr ? "UNKNOWN null" : "UNKNOWN object";
    default:
	snprintf(buf, sizeof buf, "VT %u", (unsigned) v.vt);
	return buf;
    }
}

/* An answer: the HRESULT and, on success, the value. */
std::string
Answer(HRESULT hr, const VARIANT &v)
{
    return SUCCEEDED(hr) ? HrName(hr) + " " + Show(v, true) : HrName(hr);
}

BSTR
Bstr(const char16_t *text)
{
    UINT n = 0;
    while (text[n] != 0) {
	n++;
    }
    BSTR b = SysAllocStringLen(nullptr, n);
    for (UINT i = 0; i < n; i++) {
	b[i] = (OLECHAR) text[i];
    }
    return b;
}

/* Variants of each kind, owned by the caller. */
VARIANT
Make(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.llVal = 0;
    return v;
}

VARIANT
Int(VARTYPE vt, long long n)
{
    VARIANT v = Make(vt);
    switch (vt) {
    case VT_I1: v.cVal = (CHAR) n; break;
    case VT_UI1: v.bVal = (BYTE) n; break;
    case VT_I2: v.iVal = (SHORT) n; break;
    case VT_UI2: v.uiVal = (USHORT) n; break;
    case VT_I4: v.lVal = (LONG) n; break;
    case VT_UI4: v.ulVal = (ULONG) n; break;
    case VT_INT: v.intVal = (INT) n; break;
    case VT_UINT: v.uintVal = (UINT) n; break;
    case VT_I8: v.llVal = n; break;
    case VT_UI8: v.ullVal = (ULONGLONG) n; break;
    case VT_BOOL: v.boolVal = (VARIANT_BOOL) n; break;
    case VT_ERROR: v.scode = (SCODE) n; break;
    case VT_CY: v.cyVal.int64 = n; break;
    default: break;
    }
    return v;
}

VARIANT
Dbl(VARTYPE vt, double d)
{
    VARIANT v = Make(vt);
    if (vt == VT_R4) {
	v.fltVal = (float) d;
    } else {
	v.dblVal = d;			/* R8 and DATE */
    }
    return v;
}

VARIANT
Text(const char16_t *text)
{
    VARIANT v = Make(VT_BSTR);
    v.bstrVal = Bstr(text);
    return v;
}

VARIANT
Dec(bool neg, ULONG hi, ULONGLONG lo, BYTE scale)
{
    VARIANT v;
    VariantInit(&v);
    v.decVal.Hi32 = hi;
    v.decVal.Lo64 = lo;
    v.decVal.scale = scale;
    v.decVal.sign = neg ? 0x80 : 0;
    v.vt = VT_DECIMAL;			/* after decVal, which overlays it */
    return v;
}

const VARTYPE g_Targets[] = {VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8,
    VT_CY, VT_DATE, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL, VT_UNKNOWN,
    VT_DECIMAL, VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT,
    VT_UINT};

const char *
TypeName(VARTYPE vt)
{
    static const char *const names[] = {"EMPTY", "NULL", "I2", "I4", "R4",
	"R8", "CY", "DATE", "BSTR", "DISPATCH", "ERROR", "BOOL", "VARIANT",
	"UNKNOWN", "DECIMAL", "15", "I1", "UI1", "UI2", "UI4", "I8", "UI8",
	"INT", "UINT"};
    return vt < sizeof names / sizeof names[0] ? names[vt] : "?";
}

/* The texts every conversion from a text reads. */
const char16_t *const g_Texts[] = {
    u"", u"0", u"1", u"-1", u" 12 ", u"\t7\n", u"+5", u"5-", u"(5)",
    u"$5", u"5$", u"$-5", u"1,000", u"1,5", u"12,345,678", u",5", u"5,",
    u"1.5", u"2.5", u"-2.5", u"0.5", u"0.1", u"0.40", u".5", u"5.",
    u"1e3", u"1E-3", u"1e", u"1e400", u"1e-400", u"1e-50", u"4.9e-324",
    u"3.4028235e38", u"3.5e38", u"255", u"256", u"-129", u"32768",
    u"65536", u"2147483648", u"4294967296", u"922337203685477.5807",
    u"922337203685477.5808", u"9223372036854775808",
    u"18446744073709551616", u"79228162514264337593543950336",
    u"0.0000000000000000000000000001", u"&H10", u"&hFF", u"&HFFFF",
    u"&H80000000", u"&HFFFFFFFF", u"&H100000000", u"&O17", u"&O8",
    u"&B1", u"0x10", u"\u00a012\u00a0", u"\u300012\u3000", u"\u200912",
    u"True", u"false", u"TRUE ", u"#true#", u"#FALSE#", u"Yes", u"abc",
    u"1 2", u"1 000", u"12/25/2026", u"25/12/2026", u"2026-12-25",
    u"2026/12/25 18:30", u"December 25, 2026", u"25 Dec 2026",
    u"Fri, 25 Dec 2026", u"12:30", u"12:30 PM", u"1:02:03 AM",
    u"23:59:59", u"24:00", u"13:00 PM", u"1.2.3", u"12/25/2026 6:30 PM",
    u"2/30/2026", u"1/1/100", u"12/31/9999", u"1/1/10000", u"1/1/99",
    u"1/1/29", u"1/1/30",
};

/* Every source of the conversion table, in order. */
std::vector<VARIANT>
Sources()
{
    std::vector<VARIANT> s;
    s.push_back(Make(VT_EMPTY));
    s.push_back(Make(VT_NULL));
    for (long long n : {-128LL, -1LL, 0LL, 1LL, 127LL}) {
	s.push_back(Int(VT_I1, n));
    }
    for (long long n : {0LL, 1LL, 127LL, 128LL, 255LL}) {
	s.push_back(Int(VT_UI1, n));
    }
    for (long long n : {-32768LL, -129LL, -1LL, 0LL, 1LL, 255LL, 256LL,
	    32767LL}) {
	s.push_back(Int(VT_I2, n));
    }
    for (long long n : {0LL, 255LL, 256LL, 32767LL, 32768LL, 65535LL}) {
	s.push_back(Int(VT_UI2, n));
    }
    for (VARTYPE vt : {VT_I4, VT_INT}) {
	for (long long n : {-2147483647LL - 1, -32769LL, -1LL, 0LL, 1LL,
		65535LL, 65536LL, 2147483647LL}) {
	    s.push_back(Int(vt, n));
	}
    }
    for (VARTYPE vt : {VT_UI4, VT_UINT}) {
	for (long long n : {0LL, 1LL, 2147483647LL, 2147483648LL,
		4294967295LL}) {
	    s.push_back(Int(vt, n));
	}
    }
    for (long long n : {-9223372036854775807LL - 1, -4294967296LL,
	    -922337203685478LL, -922337203685477LL, -1LL, 0LL, 1LL,
	    4294967296LL, 922337203685477LL, 922337203685478LL,
	    9007199254740993LL, 9223372036854775807LL}) {
	s.push_back(Int(VT_I8, n));
    }
    for (unsigned long long n : {0ULL, 1ULL, 9223372036854775807ULL,
	    9223372036854775808ULL, 18446744073709551615ULL}) {
	s.push_back(Int(VT_UI8, (long long) n));
    }
    for (double d : {0.0, -0.0, 0.1, 0.5, 1.5, 2.5, -2.5, 1e-45, 3.4e38,
	    16777217.0, 255.5, 1e10}) {
	s.push_back(Dbl(VT_R4, d));
    }
    for (double d : {0.0, -0.0, 0.1, 0.5, 1.5, 2.5, -0.5, -1.5, 255.5,
	    32767.5, 2147483647.5, 922337203685477.0, 922337203685477.58,
	    -922337203685477.58, 1e20, 1e-300, 5e-324,
	    1.7976931348623157e308, 3.141592653589793, 123456789.5, 1e15,
	    1e16, 0.000012345, (double) INFINITY}) {
	s.push_back(Dbl(VT_R8, d));
    }
    for (long long n : {0LL, 1LL, 5000LL, 15000LL, 25000LL, -5000LL,
	    -15000LL, -10000LL, -10001LL, -2500LL, -4999LL, -5001LL,
	    -7500LL, -12500LL, -14999LL, -15001LL, -20000LL, -25000LL,
	    -27500LL, -35000LL, -45000LL, 12345678LL,
	    -9223372036854775807LL - 1, 9223372036854775807LL}) {
	s.push_back(Int(VT_CY, n));
    }
    for (double d : {0.0, 1.0, -1.0, -0.5, -1.5, 0.5, 2.5, 36526.75,
	    2958465.99999, -657434.0, 2958466.0, -657435.0,
	    46380.396, 46380.770833333336}) {
	s.push_back(Dbl(VT_DATE, d));
    }
    for (long long n : {0LL, -1LL, 1LL, 2LL, 255LL, -2LL, 32767LL}) {
	s.push_back(Int(VT_BOOL, n));
    }
    for (long long n : {0LL, (long long) DISP_E_PARAMNOTFOUND, 1LL}) {
	s.push_back(Int(VT_ERROR, n));
    }
    s.push_back(Dec(false, 0, 0, 0));
    s.push_back(Dec(false, 0, 0, 2));
    s.push_back(Dec(true, 0, 0, 0));
    s.push_back(Dec(false, 0, 15, 1));
    s.push_back(Dec(true, 0, 25, 1));
    s.push_back(Dec(false, 0, 125, 3));
    s.push_back(Dec(false, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFULL, 0));
    s.push_back(Dec(true, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFULL, 0));
    s.push_back(Dec(false, 0, 1, 28));
    s.push_back(Dec(false, 0, 123456789, 4));
    s.push_back(Dec(false, 0, 9223372036854775807ULL, 4));
    for (const char16_t *t : g_Texts) {
	s.push_back(Text(t));
    }
    return s;
}

IDispatch *g_Object = nullptr;

/*
 * Conversions --
 *	Every source to every target with no flags; the flags that change
 *	answers (ALPHABOOL, LOCALBOOL, NOVALUEPROP) for the sources they
 *	concern (booleans, texts, objects) to every target, and for every
 *	source to the targets they concern (BSTR, BOOL).
 */

void
Convert(const char *area, const std::string &label, const VARIANT &src,
	USHORT flags, VARTYPE vt)
{
    VARIANT dest;
    VariantInit(&dest);
    HRESULT hr = VariantChangeType(&dest, const_cast<VARIANT *>(&src),
	    flags, vt);
    char key[64];
    snprintf(key, sizeof key, " -> %s f%u", TypeName(vt), (unsigned) flags);
    Add(std::string(area) + " " + label + key, Answer(hr, dest));
    VariantClear(&dest);
}

void
Conversions()
{
    std::vector<VARIANT> sources = Sources();
    VARIANT object = Make(VT_DISPATCH);
    object.pdispVal = g_Object;
    g_Object->AddRef();
    sources.push_back(object);
    sources.push_back(Make(VT_DISPATCH));	/* a null object */
    sources.push_back(Make(VT_UNKNOWN));
    const USHORT flagSet[] = {VARIANT_ALPHABOOL, VARIANT_LOCALBOOL,
	VARIANT_NOVALUEPROP};
    for (VARIANT &src : sources) {
	std::string label = Show(src);
	bool flagged = src.vt == VT_BOOL || src.vt == VT_BSTR ||
		src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN;
	for (VARTYPE vt : g_Targets) {
	    Convert("cv", label, src, 0, vt);
	    for (USHORT f : flagSet) {
		if (flagged || vt == VT_BSTR || vt == VT_BOOL) {
		    Convert("cv", label, src, f, vt);
		}
	    }
	}
	VariantClear(&src);
    }
}

/*
 * The random part: a seeded generator (splitmix64), the same on every
 * build, picks a source type, a value of it, a target and a flag.
 */

unsigned long long g_Seed = 20261224;

unsigned long long
Next()
{
    unsigned long long z = (g_Seed += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

/* A number as a script or a user writes one: small, with a few
 * decimals, sometimes huge or tiny; read from its text, so that every
 * build makes the same double. */
double
RandomReal()
{
    long long mant = (long long) (Next() % 2000001) - 1000000;
    int scale = (int) (Next() % 9) - 2;
    if (Next() % 8 == 0) {
	scale = (int) (Next() % 80) - 40;
    }
    std::string text = std::to_string(mant) + "e" + std::to_string(-scale);
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

VARIANT
RandomText()
{
    static const char alphabet[] = "0123456789012345678901234567890123"
	    "456789..,,--+  $()eE&H";
    char16_t text[12];
    int n = 1 + (int) (Next() % 10);
    for (int i = 0; i < n; i++) {
	text[i] = (char16_t) alphabet[Next() % (sizeof alphabet - 1)];
    }
    text[n] = 0;
    return Text(text);
}

VARIANT
RandomSource()
{
    static const VARTYPE types[] = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4,
	VT_UI4, VT_I8, VT_UI8, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL,
	VT_DECIMAL, VT_BSTR, VT_BSTR, VT_BSTR};
    VARTYPE vt = types[Next() % (sizeof types / sizeof types[0])];
    switch (vt) {
    case VT_R4: case VT_R8: case VT_DATE:
	return Dbl(vt, RandomReal());
    case VT_BSTR:
	return RandomText();
    case VT_DECIMAL:
	return Dec(Next() % 2 == 0, (ULONG) (Next() % 3 == 0 ? Next() : 0),
		Next() >> (Next() % 64), (BYTE) (Next() % 29));
    default:
	break;
    }
    long long n = (long long) Next();
    if (Next() % 2 == 0) {
	n = (long long) (Next() % 200001) - 100000;
    }
    return Int(vt, n);
}

void
RandomConversions(int count)
{
    const USHORT flagSet[] = {0, 0, VARIANT_ALPHABOOL, VARIANT_LOCALBOOL,
	VARIANT_NOVALUEPROP};
    for (int i = 0; i < count; i++) {
	VARIANT src = RandomSource();
	const size_t targets = sizeof g_Targets / sizeof g_Targets[0];
	VARTYPE vt = g_Targets[Next() % targets];
	USHORT flags = flagSet[Next() % 5];
	if (src.vt == VT_BSTR && vt == VT_DATE) {
	    vt = VT_R8;			/* texts of the current year aside */
	}
	Convert("rnd", std::to_string(i) + " " + Show(src), src, flags, vt);
	VariantClear(&src);
    }
}

/*
 * Locales --
 *	VariantChangeTypeEx under three locales, with and without
 *	VARIANT_NOUSEROVERRIDE: texts that read differently in each, and
 *	values written in each; and the default locales.
 */

void
Locales()
{
    static const char16_t *const texts[] = {
	u"1.5", u"1,5", u"1.234,5", u"1,234.5", u"1.234.567", u"1 234,5",
	u"1\u00a0234,5", u"1\u202f234,5", u"-1,5", u"1,5-", u"1,5 \u20ac",
	u"$1.5", u"12/25/2026", u"25.12.2026", u"25/12/2026",
	u"2026-12-25", u"13:45", u"1:45 PM", u"25.12.2026 18:30:00",
	u"12/25/2026 6:30:00 PM", u"True", u"Wahr", u"Vrai", u"Falsch",
	u"Faux",
    };
    static const VARTYPE textTargets[] = {VT_R8, VT_CY, VT_DECIMAL,
	VT_DATE, VT_BOOL, VT_I4};
    std::vector<VARIANT> values;
    values.push_back(Dbl(VT_R8, 1234.5));
    values.push_back(Dbl(VT_R8, -0.25));
    values.push_back(Dbl(VT_R4, 2.5));
    values.push_back(Int(VT_CY, 12345000));
    values.push_back(Dec(true, 0, 1250, 4));
    values.push_back(Dbl(VT_DATE, 46380.770833333336));
    values.push_back(Dbl(VT_DATE, 0.5));
    values.push_back(Dbl(VT_DATE, 46380.0));
    values.push_back(Int(VT_BOOL, -1));
    values.push_back(Int(VT_BOOL, 0));
    for (LCID lcid : {0x409u, 0x407u, 0x40cu}) {
	for (USHORT extra : {(USHORT) 0, (USHORT) VARIANT_NOUSEROVERRIDE}) {
	    char prefix[32];
	    snprintf(prefix, sizeof prefix, "lc %04x f%u ", (unsigned) lcid,
		    (unsigned) extra);
	    auto one = [&](const VARIANT &src, USHORT flags, VARTYPE vt) {
		VARIANT dest;
		VariantInit(&dest);
		HRESULT hr = VariantChangeTypeEx(&dest,
			const_cast<VARIANT *>(&src), lcid,
			(USHORT) (flags | extra), vt);
		Add(prefix + Show(src) + " -> " + TypeName(vt) + " f" +
			std::to_string(flags), Answer(hr, dest));
		VariantClear(&dest);
	    };
	    for (const char16_t *t : texts) {
		VARIANT src = Text(t);
		for (VARTYPE vt : textTargets) {
		    one(src, 0, vt);
		}
		one(src, VARIANT_LOCALBOOL, VT_BOOL);
		VariantClear(&src);
	    }
	    for (const VARIANT &v : values) {
		one(v, 0, VT_BSTR);
		if (v.vt == VT_BOOL) {
		    one(v, VARIANT_LOCALBOOL, VT_BSTR);
		    one(v, VARIANT_ALPHABOOL, VT_BSTR);
		}
	    }
	}
    }
    VARIANT src = Text(u"1,5");
    for (LCID lcid : {(LCID) LOCALE_USER_DEFAULT, (LCID) LOCALE_SYSTEM_DEFAULT,
	    (LCID) LOCALE_NEUTRAL, (LCID) LOCALE_INVARIANT, (LCID) 0x12345}) {
	VARIANT dest;
	VariantInit(&dest);
	HRESULT hr = VariantChangeTypeEx(&dest, &src, lcid, 0, VT_R8);
	char key[64];
	snprintf(key, sizeof key, "lc %04x \"1,5\" -> R8", (unsigned) lcid);
	Add(key, Answer(hr, dest));
	VariantClear(&dest);
    }
    VariantClear(&src);
    char lcids[64];
    snprintf(lcids, sizeof lcids, "%04x %04x", (unsigned) GetUserDefaultLCID(),
	    (unsigned) GetSystemDefaultLCID());
    Add("lc default user system", lcids);
}

/*
 * Times --
 *	SystemTimeToVariantTime and VariantTimeToSystemTime over edge values:
 *	the days of the date range, times of day, invalid parts.
 */

void
Times()
{
    static const WORD parts[][7] = {	/* y m d h min s ms */
	{2026, 12, 24, 18, 30, 0, 0}, {2026, 12, 24, 18, 30, 0, 500},
	{1899, 12, 30, 0, 0, 0, 0}, {1899, 12, 29, 6, 0, 0, 0},
	{100, 1, 1, 0, 0, 0, 0}, {9999, 12, 31, 23, 59, 59, 0},
	{99, 1, 1, 0, 0, 0, 0}, {10000, 1, 1, 0, 0, 0, 0},
	{2027, 2, 29, 0, 0, 0, 0}, {2028, 2, 29, 0, 0, 0, 0},
	{2026, 0, 1, 0, 0, 0, 0}, {2026, 13, 1, 0, 0, 0, 0},
	{2026, 1, 32, 0, 0, 0, 0}, {2026, 1, 0, 0, 0, 0, 0},
	{2026, 1, 1, 24, 0, 0, 0}, {2026, 1, 1, 0, 60, 0, 0},
	{2026, 1, 1, 0, 0, 60, 0},
    };
    for (const auto &p : parts) {
	SYSTEMTIME st = {p[0], p[1], 3, p[2], p[3], p[4], p[5], p[6]};
	DOUBLE d = -1;
	INT ok = SystemTimeToVariantTime(&st, &d);
	char key[96];
	snprintf(key, sizeof key, "vt from %u-%u-%u %u:%u:%u.%u", p[0], p[1],
		p[2], p[3], p[4], p[5], p[6]);
	Add(key, ok ? "TRUE " + Real(d) : "FALSE");
    }
    for (double d : {0.0, 0.5, -0.5, -1.25, 46380.770833333336, 1e-9,
	    0.999999999, 2958465.9999999, 2958466.0, -657434.0, -657435.0,
	    -0.000001}) {
	SYSTEMTIME st = {};
	INT ok = VariantTimeToSystemTime(d, &st);
	char text[96];
	snprintf(text, sizeof text, "TRUE %u-%u-%u %u:%u:%u.%u day %u",
		st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
		st.wMilliseconds, st.wDayOfWeek);
	Add("vt to " + Real(d), ok ? text : "FALSE");
    }
}

/*
 * ReadTable --
 *	The KEY<TAB>ANSWER lines of a file (blank and # lines skipped).
 */

bool
ReadTable(const char *path, std::vector<std::pair<std::string,
	std::string>> *out)
{
    std::ifstream in(path);
    if (!in) {
	fprintf(stderr, "cannot read %s\n", path);
	return false;
    }
    std::string line;
    while (std::getline(in, line)) {
	if (!line.empty() && line.back() == '\r') {
	    line.pop_back();
	}
	if (line.empty() || line[0] == '#') {
	    continue;
	}
	size_t tab = line.find('\t');
	out->emplace_back(line.substr(0, tab), tab == std::string::npos ? ""
		: line.substr(tab + 1));
    }
    return true;
}

/* Whether text matches a pattern in which * stands for any characters. */
bool
Matches(const char *p, const char *text)
{
    if (*p == 0) {
	return *text == 0;
    }
    if (*p == '*') {
	for (const char *t = text;; t++) {
	    if (Matches(p + 1, t)) {
		return true;
	    }
	    if (*t == 0) {
		return false;
	    }
	}
    }
    return *p == *text && Matches(p + 1, text + 1);
}

/* Whether a key is among the deviations. */
bool
Listed(const std::vector<std::pair<std::string, std::string>> &devs,
	const std::string &key)
{
    for (const auto &d : devs) {
	if (Matches(d.first.c_str(), key.c_str())) {
	    return true;
	}
    }
    return false;
}

/* The area of a key, as the report counts it. */
std::string
Area(const std::string &key)
{
    std::string word = key.substr(0, key.find(' '));
    if (word == "cv" || word == "rnd") {
	return "conversions";
    }
    if (word == "lc") {
	return "locales";
    }
    if (word == "vt") {
	return "times";
    }
    if (word == "fm") {
	return "messages";
    }
    return word == "dp" ? "dispatch" : "arrays";
}

int
Check(const char *tablePath, const char *devPath, const char *only)
{
    std::vector<std::pair<std::string, std::string>> table, devs;
    if (!ReadTable(tablePath, &table) || !ReadTable(devPath, &devs)) {
	return 2;
    }
    std::map<std::string, std::string> expected(table.begin(), table.end());
    std::map<std::string, std::pair<int, int>> agree;	/* area: ok, all */
    int failures = 0;
#if defined(_WIN32)
    const bool mayDeviate = true;	/* Wine answers these otherwise */
#else
    const bool mayDeviate = false;
#endif
    size_t checked = 0;
    for (const auto &c : g_Cases) {
	if (only != nullptr && !Matches(only, c.first.c_str())) {
	    continue;
	}
	checked++;
	auto &tally = agree[Area(c.first)];
	tally.second++;
	auto it = expected.find(c.first);
	if (it != expected.end() && it->second == c.second) {
	    tally.first++;
	    continue;
	}
	if (mayDeviate && Listed(devs, c.first)) {
	    tally.first++;
	    continue;
	}
	failures++;
	printf("DIFFERS %s\n  got      %s\n  expected %s\n", c.first.c_str(),
		c.second.c_str(), it == expected.end() ? "(no such case)"
		: it->second.c_str());
    }
    for (const auto &a : agree) {
	printf("%-12s %d of %d agree (%.1f%%)\n", a.first.c_str(),
		a.second.first, a.second.second,
		100.0 * a.second.first / a.second.second);
    }
    if (only == nullptr && table.size() != g_Cases.size()) {
	printf("the table has %zu cases, this build makes %zu\n",
		table.size(), g_Cases.size());
	failures++;
    }
    printf("%d passed, %d failed\n", (int) checked - failures, failures);
    return failures == 0 ? 0 : 1;
}

int
Merge(const char *rawPath, const char *devPath)
{
    std::vector<std::pair<std::string, std::string>> raw, devs;
    if (!ReadTable(rawPath, &raw) || !ReadTable(devPath, &devs)) {
	return 2;
    }
    std::map<std::string, std::string> mine(g_Cases.begin(), g_Cases.end());
    for (const auto &c : raw) {
	const std::string &answer = Listed(devs, c.first) &&
		mine.count(c.first) ? mine[c.first] : c.second;
	printf("%s\t%s\n", c.first.c_str(), answer.c_str());
    }
    return 0;
}

}  // namespace conftable

using namespace conftable;

int
main(int argc, char **argv)
{
    if (argc < 2 || (strcmp(argv[1], "print") != 0 && argc < 4)) {
	fprintf(stderr, "usage: conformance_table print | check TABLE "
		"DEVIATIONS | merge RAW DEVIATIONS\n");
	return 2;
    }
    OleInitialize(nullptr);
    g_Object = MakeObject();
    if (g_Object == nullptr) {
	fprintf(stderr, "cannot make the conformance object\n");
	return 2;
    }
    Conversions();
    RandomConversions(3000);
    Locales();
    DispatchCases(g_Object);
    ArrayCases();
    Times();
    MessageCases();
    g_Object->Release();
    OleUninitialize();
    if (strcmp(argv[1], "print") == 0) {
	for (const auto &c : g_Cases) {
	    printf("%s\t%s\n", c.first.c_str(), c.second.c_str());
	}
	return 0;
    }
    if (strcmp(argv[1], "check") == 0) {
	return Check(argv[2], argv[3], argc > 4 ? argv[4] : nullptr);
    }
    return Merge(argv[2], argv[3]);
}
