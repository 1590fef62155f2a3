/*
 * coerce_test.cpp --
 *
 *	VariantChangeType's coercions as tables of cases: texts into numbers,
 *	booleans, currency and dates; values into text; numbers into numbers;
 *	then the conversions that involve references, objects and the rules for
 *	types and failures.
 */

#include <gtest/gtest.h>

#include "fixture.h"
#include "zrt.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

/*
 * Value --
 *	The numeric value of a plain variant, read by the test itself.
 */

long double
Value(const VARIANT &v)
{
    switch (v.vt) {
    case VT_I1: return (signed char) v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: return v.lVal;
    case VT_UI4: return v.ulVal;
    case VT_INT: return v.intVal;
    case VT_UINT: return v.uintVal;
    case VT_I8: return v.llVal;
    case VT_UI8: return v.ullVal;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_DATE: return v.date;
    case VT_BOOL: return v.boolVal;
    case VT_ERROR: return v.scode;
    case VT_CY: return v.cyVal.int64 / 10000.0L;
    case VT_DECIMAL: {
	long double m = (long double) v.decVal.Hi32 * 18446744073709551616.0L
		+ (long double) v.decVal.Lo64;
	for (int i = 0; i < v.decVal.scale; i++) {
	    m /= 10;
	}
	return (v.decVal.sign & 0x80) ? -m : m;
    }
    default:
	return NAN;
    }
}

/* An HRESULT as eight hexadecimal digits, for readable failures. */
std::string
Hex(HRESULT hr)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08x", (unsigned) hr);
    return buf;
}

/* One conversion and its expected outcome. */
struct ToNumberCase {
    const char *text;		/* the source text */
    VARTYPE vt;			/* the target */
    HRESULT hr;			/* the expected result */
    long double value;		/* the expected value on S_OK */
};

const HRESULT MISMATCH = DISP_E_TYPEMISMATCH;
const HRESULT OVERFLOW = DISP_E_OVERFLOW;

const double DEC22_2026 = 46378;	/* 22 December 2026 as an OLE date */

const ToNumberCase TEXT_CASES[] = {
    /* Integers: blanks, leading zeros, rounding half to even. */
    {"12", VT_I4, S_OK, 12},
    {" 12 ", VT_I4, S_OK, 12},
    {"0042", VT_I4, S_OK, 42},
    {"2.5", VT_I4, S_OK, 2},
    {"3.5", VT_I4, S_OK, 4},
    {"-2.5", VT_I4, S_OK, -2},
    {"0.1", VT_I4, S_OK, 0},
    {"2.5000001", VT_I4, S_OK, 3},
    {"3000000000", VT_I4, OVERFLOW, 0},
    {"1e10", VT_I4, OVERFLOW, 0},
    {"2147483647", VT_I4, S_OK, 2147483647},
    {"2147483648", VT_I4, OVERFLOW, 0},
    {"2147483647.5", VT_I4, OVERFLOW, 0},
    {"-2147483648.5", VT_I4, S_OK, -2147483648.0L},
    {"1.5e1", VT_I4, S_OK, 15},
    /* Radix prefixes, separators, signs, currency. */
    {"&H10", VT_I4, S_OK, 16},
    {"&hff", VT_I4, S_OK, 255},
    {"&O17", VT_I4, S_OK, 15},
    {"&HFFFFFFFF", VT_I4, S_OK, -1},
    {"&HFFFF", VT_I2, S_OK, -1},
    {"&HFFFF", VT_I4, S_OK, 65535},
    {"&H100000000", VT_I4, OVERFLOW, 0},
    {"&O8", VT_I4, MISMATCH, 0},
    {"&H", VT_I4, MISMATCH, 0},
    {"1,000", VT_I4, S_OK, 1000},
    {"1,000,000.5", VT_R8, S_OK, 1000000.5},
    {"(12)", VT_I4, S_OK, -12},
    {"12-", VT_I4, S_OK, -12},
    {"+7", VT_I4, S_OK, 7},
    {"$5", VT_I4, S_OK, 5},
    /* Not numbers. */
    {"yes", VT_I4, MISMATCH, 0},
    {"abc", VT_I4, MISMATCH, 0},
    {"", VT_I4, MISMATCH, 0},
    {"nan", VT_I4, MISMATCH, 0},
    {"nan", VT_R8, MISMATCH, 0},
    {"inf", VT_R8, MISMATCH, 0},
    {"12abc", VT_I4, MISMATCH, 0},
    {"1 2", VT_I4, MISMATCH, 0},
    {"1e", VT_R8, MISMATCH, 0},
    {".", VT_R8, MISMATCH, 0},
    {"(12", VT_I4, MISMATCH, 0},
    /* Other integer widths. */
    {"32767", VT_I2, S_OK, 32767},
    {"32768", VT_I2, OVERFLOW, 0},
    {"-32768.5", VT_I2, S_OK, -32768},
    {"255", VT_UI1, S_OK, 255},
    {"256", VT_UI1, OVERFLOW, 0},
    {"-1", VT_UI1, OVERFLOW, 0},
    {"-128", VT_I1, S_OK, -128},
    {"4294967295", VT_UI4, S_OK, 4294967295.0L},
    {"9223372036854775807", VT_I8, S_OK, 9223372036854775807.0L},
    {"9223372036854775808", VT_I8, OVERFLOW, 0},
    {"18446744073709551615", VT_UI8, S_OK, 18446744073709551615.0L},
    {"-5", VT_INT, S_OK, -5},
    {"5", VT_UINT, S_OK, 5},
    /* Booleans: the two words in any case, and every number. */
    {"true", VT_BOOL, S_OK, -1},
    {"False", VT_BOOL, S_OK, 0},
    {"TRUE", VT_BOOL, S_OK, -1},
    {"12", VT_BOOL, S_OK, -1},
    {"2.5", VT_BOOL, S_OK, -1},
    {"1e10", VT_BOOL, S_OK, -1},
    {"0", VT_BOOL, S_OK, 0},
    {"0.0", VT_BOOL, S_OK, 0},
    {"yes", VT_BOOL, MISMATCH, 0},
    {"abc", VT_BOOL, MISMATCH, 0},
    {"", VT_BOOL, MISMATCH, 0},
    {"nan", VT_BOOL, MISMATCH, 0},
    {"true", VT_I4, MISMATCH, 0},
    /* Reals. */
    {"1e40", VT_R4, OVERFLOW, 0},
    {"1e40", VT_R8, S_OK, 1e40},
    {"1e400", VT_R8, OVERFLOW, 0},
    {"1e-320", VT_R8, S_OK, 1e-320},
    {"1e-400", VT_R8, S_OK, 0},
    {"-1.5e3", VT_R4, S_OK, -1500},
    /* Below the smallest float a text is out of range, unless it is zero
       already as a double. */
    {"1e-45", VT_R4, OVERFLOW, 0},
    {"-1e-46", VT_R4, OVERFLOW, 0},
    {"1.5e-45", VT_R4, S_OK, 1.40129846e-45L},
    {"1e-400", VT_R4, S_OK, 0},
    {"0.5", VT_R8, S_OK, 0.5},
    {"&H10", VT_R8, S_OK, 16},
    /* Beyond integers a radix text is a 32-bit two's complement number. */
    {"&H80000000", VT_R8, S_OK, -2147483648.0},
    {"&HFFFFFFFF", VT_R4, S_OK, -1},
    {"&H80000000", VT_CY, S_OK, -2147483648.0L},
    /* Currency: four decimals, rounded half to even. */
    {"1.5", VT_CY, S_OK, 1.5},
    {"1.23456", VT_CY, S_OK, 1.2346L},
    {"1.00005", VT_CY, S_OK, 1},
    {"1.00015", VT_CY, S_OK, 1.0002L},
    {"922337203685477.5807", VT_CY, S_OK, 922337203685477.5807L},
    {"922337203685477.5808", VT_CY, OVERFLOW, 0},
    {"abc", VT_CY, MISMATCH, 0},
    /* Decimals. */
    {"1.5", VT_DECIMAL, S_OK, 1.5},
    {"-0.0001", VT_DECIMAL, S_OK, -0.0001L},
    {"79228162514264337593543950335", VT_DECIMAL, S_OK,
	79228162514264337593543950335.0L},
    {"79228162514264337593543950336", VT_DECIMAL, OVERFLOW, 0},
    {"x", VT_DECIMAL, MISMATCH, 0},
    /* Dates. */
    {"12/22/2026", VT_DATE, S_OK, DEC22_2026},
    {"2026-12-22 15:04:05", VT_DATE, S_OK,
	DEC22_2026 + (15 * 3600 + 4 * 60 + 5) / 86400.0},
    {"12/22/2026 3:04:05 PM", VT_DATE, S_OK,
	DEC22_2026 + (15 * 3600 + 4 * 60 + 5) / 86400.0},
    {"22/12/2026", VT_DATE, S_OK, DEC22_2026},
    {"12/22/26", VT_DATE, S_OK, DEC22_2026},
    {"December 22, 2026", VT_DATE, S_OK, DEC22_2026},
    {"Tue 22 Dec 2026", VT_DATE, S_OK, DEC22_2026},
    {"6:00 AM", VT_DATE, S_OK, 0.25},
    {"12:00 AM", VT_DATE, S_OK, 0},
    {"12/29/1899 6:00 AM", VT_DATE, S_OK, -1.25},
    {"1/1/2000", VT_DATE, S_OK, 36526},
    {"2/29/2024", VT_DATE, S_OK, 45351},
    {"2/29/2026", VT_DATE, MISMATCH, 0},
    {"13/13/2026", VT_DATE, MISMATCH, 0},
    {"25:00", VT_DATE, MISMATCH, 0},
    /* Three numbers between dots are a time, two with AM or PM too. */
    {"1.2.3", VT_DATE, S_OK, (3600 + 2 * 60 + 3) / 86400.0},
    {"13.2.3", VT_DATE, S_OK, (13 * 3600 + 2 * 60 + 3) / 86400.0},
    {"1.2 PM", VT_DATE, S_OK, (13 * 3600 + 2 * 60) / 86400.0},
    {"3/15/2023 1.2.3", VT_DATE, S_OK, 45000 + 3723 / 86400.0},
    {"1.2.2003", VT_DATE, MISMATCH, 0},
    {"24.0.0", VT_DATE, MISMATCH, 0},
    {"1.2.3.4", VT_DATE, MISMATCH, 0},
    {"1.2.3 1.2.3", VT_DATE, MISMATCH, 0},
    {"12", VT_DATE, MISMATCH, 0},
    {"abc", VT_DATE, MISMATCH, 0},
    {"", VT_DATE, MISMATCH, 0},
};

class TextToNumber : public rttest::RuntimeTest,
	public ::testing::WithParamInterface<ToNumberCase> {
};

TEST_P(TextToNumber, ConvertsAsThePlatform)
{
    const ToNumberCase &c = GetParam();
    zrt::Variant v = zrt::Variant::Str(c.text);
    VARIANT out;
    VariantInit(&out);
    HRESULT hr = VariantChangeType(&out, v.get(), 0, c.vt);
    EXPECT_EQ(Hex(hr), Hex(c.hr)) << "\"" << c.text << "\" to vt " << c.vt;
    if (SUCCEEDED(hr) && SUCCEEDED(c.hr)) {
	EXPECT_EQ(out.vt, c.vt);
	long double got = Value(out);
	long double tolerance = c.vt == VT_R4 ? 1e-6L * std::fabs(c.value)
		: c.vt == VT_DATE ? 1e-9L
		: c.vt == VT_DECIMAL ? 1e-15L * std::fabs(c.value) : 0;
	EXPECT_LE(std::fabs(got - c.value), tolerance)
		<< "\"" << c.text << "\" to vt " << c.vt << " gave "
		<< (double) got;
    } else {
	EXPECT_EQ(out.vt, VT_EMPTY);
    }
    VariantClear(&out);
}

/* PrintTo: how gtest names a case's parameter. */
void
PrintTo(const ToNumberCase &c, std::ostream *os)
{
    *os << "\"" << c.text << "\" to vt " << c.vt;
}

/* Test names: the case's index, its text in letters and digits, and its
 * target, so that a failing case is found at once. */
std::string
TextCaseName(const ::testing::TestParamInfo<ToNumberCase> &info)
{
    std::string name = "n" + std::to_string(info.index) + "_";
    for (const char *p = info.param.text; *p; p++) {
	name += isalnum((unsigned char) *p) ? *p : '_';
    }
    return name + "_vt" + std::to_string(info.param.vt);
}

INSTANTIATE_TEST_SUITE_P(Table, TextToNumber, ::testing::ValuesIn(TEXT_CASES),
	TextCaseName);

/* A value and the text it becomes. */
struct ToTextCase {
    zrt::Variant (*make)();	/* the source */
    USHORT flags;		/* of VariantChangeType */
    HRESULT hr;			/* the expected result */
    const char *text;		/* the expected text on S_OK */
};

/* Make<T, VT, FIELD>::With(value): a variant of type VT holding value. */
template <typename T, VARTYPE VT, T VARIANT::*FIELD>
struct Make {
    static zrt::Variant With(T value) {
	VARIANT v;
	VariantInit(&v);
	v.*FIELD = value;
	v.vt = VT;
	return zrt::Variant(v);
    }
};

/*
 * Date, Currency, Decimal, OfType, Holding --
 *	Sources of the tables: a VT_DATE, a VT_CY of ten-thousandths, a
 *	VT_DECIMAL, a zero value of any type, an object with a reference.
 */

zrt::Variant
Date(double d)
{
    return Make<DATE, VT_DATE, &VARIANT::date>::With(d);
}

zrt::Variant
Currency(LONGLONG tenThousandths)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_CY;
    v.cyVal.int64 = tenThousandths;
    return zrt::Variant(v);
}

zrt::Variant
Decimal(bool neg, ULONGLONG mant, BYTE scale)
{
    VARIANT v;
    v.decVal.Hi32 = 0;
    v.decVal.Lo64 = mant;
    v.decVal.scale = scale;
    v.decVal.sign = neg ? 0x80 : 0;
    v.vt = VT_DECIMAL;
    return zrt::Variant(v);
}

zrt::Variant
OfType(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.llVal = 0;
    return zrt::Variant(v);
}

const ToTextCase FORMAT_CASES[] = {
    {[] { return zrt::Variant::Bool(true); }, 0, S_OK, "-1"},
    {[] { return zrt::Variant::Bool(false); }, 0, S_OK, "0"},
    {[] { return zrt::Variant::Bool(true); }, VARIANT_ALPHABOOL, S_OK, "True"},
    {[] { return zrt::Variant::I4(-5); }, 0, S_OK, "-5"},
    {[] { return zrt::Variant::I2(-32768); }, 0, S_OK, "-32768"},
    {[] { return Make<ULONG, VT_UI4, &VARIANT::ulVal>::With(4294967295u); },
	0, S_OK, "4294967295"},
    {[] { return Make<LONGLONG, VT_I8, &VARIANT::llVal>::With(INT64_MIN); },
	0, S_OK, "-9223372036854775808"},
    {[] { return Make<CHAR, VT_I1, &VARIANT::cVal>::With((CHAR) -3); },
	0, S_OK, "-3"},
    /* Reals: at most 7 (R4) or 15 (R8) significant digits. */
    {[] { return zrt::Variant::R4(0.1f); }, 0, S_OK, "0.1"},
    {[] { return zrt::Variant::R4(1.0f / 3); }, 0, S_OK, "0.3333333"},
    {[] { return zrt::Variant::R4(3e9f); }, 0, S_OK, "3E+09"},
    {[] { return zrt::Variant::R4(1234567.0f); }, 0, S_OK, "1234567"},
    {[] { return zrt::Variant::R4(12345678.0f); }, 0, S_OK, "1.234568E+07"},
    {[] { return zrt::Variant::R8(0.1 + 0.2); }, 0, S_OK, "0.3"},
    {[] { return zrt::Variant::R8(1.0 / 3); }, 0, S_OK, "0.333333333333333"},
    {[] { return zrt::Variant::R8(1e21); }, 0, S_OK, "1E+21"},
    {[] { return zrt::Variant::R8(1e15); }, 0, S_OK, "1E+15"},
    {[] { return zrt::Variant::R8(123456789012345.0); }, 0, S_OK,
	"123456789012345"},
    {[] { return zrt::Variant::R8(0.0001); }, 0, S_OK, "0.0001"},
    {[] { return zrt::Variant::R8(1e-5); }, 0, S_OK, "1E-05"},
    {[] { return zrt::Variant::R8(-1.5); }, 0, S_OK, "-1.5"},
    {[] { return zrt::Variant::R8(-0.0); }, 0, S_OK, "0"},
    {[] { return zrt::Variant::R8(0.1f); }, 0, S_OK, "0.100000001490116"},
    /* Dates: date and time, date alone, time alone. */
    {[] { return Date(DEC22_2026 + 0.5); }, 0, S_OK, "12/22/2026 12:00:00 PM"},
    {[] { return Date(DEC22_2026); }, 0, S_OK, "12/22/2026"},
    {[] { return Date(0.25); }, 0, S_OK, "6:00:00 AM"},
    {[] { return Date(0); }, 0, S_OK, "12:00:00 AM"},
    {[] { return Date(DEC22_2026 + (15 * 3600 + 4 * 60 + 5) / 86400.0); }, 0,
	S_OK, "12/22/2026 3:04:05 PM"},
    {[] { return Date(-1.25); }, 0, S_OK, "12/29/1899 6:00:00 AM"},
    {[] { return Date(2.0); }, 0, S_OK, "1/1/1900"},
    /* A year below 1000 has no leading zeros. */
    {[] { return Date(-657434.0); }, 0, S_OK, "1/1/100"},
    {[] { return Date(-328717.25); }, 0, S_OK, "12/31/999 6:00:00 AM"},
    {[] { return Date(1e7); }, 0, E_INVALIDARG, nullptr},
    /* Currency and decimals: their digits, no trailing zeros. */
    {[] { return Currency(15000); }, 0, S_OK, "1.5"},
    {[] { return Currency(12345); }, 0, S_OK, "1.2345"},
    {[] { return Currency(10000); }, 0, S_OK, "1"},
    {[] { return Currency(-1); }, 0, S_OK, "-0.0001"},
    {[] { return Decimal(false, 150, 2); }, 0, S_OK, "1.5"},
    {[] { return Decimal(true, 5, 3); }, 0, S_OK, "-0.005"},
    /* No text. */
    {[] { return OfType(VT_EMPTY); }, 0, S_OK, ""},
    {[] { return OfType(VT_NULL); }, 0, MISMATCH, nullptr},
    {[] { return OfType(VT_ERROR); }, 0, MISMATCH, nullptr},
    {[] { return OfType(VT_UNKNOWN); }, 0, MISMATCH, nullptr},
};

void
PrintTo(const ToTextCase &c, std::ostream *os)
{
    *os << "text " << (c.text ? c.text : "(none)");
}

class ValueToText : public rttest::RuntimeTest,
	public ::testing::WithParamInterface<ToTextCase> {
};

TEST_P(ValueToText, WritesAsThePlatform)
{
    const ToTextCase &c = GetParam();
    zrt::Variant v = c.make();
    HRESULT hr = VariantChangeType(v.get(), v.get(), c.flags, VT_BSTR);
    ASSERT_EQ(Hex(hr), Hex(c.hr)) << (c.text ? c.text : "");
    if (SUCCEEDED(hr)) {
	ASSERT_EQ(v.get()->vt, VT_BSTR);
	ASSERT_NE(v.get()->bstrVal, nullptr);
	EXPECT_EQ(zrt::Utf8FromBstr(v.get()->bstrVal), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ValueToText, ::testing::ValuesIn(FORMAT_CASES),
	[](const ::testing::TestParamInfo<ToTextCase> &info) {
	    return "n" + std::to_string(info.index);
	});

/* A value and the number it becomes. */
struct NumberCase {
    zrt::Variant (*make)();	/* the source */
    VARTYPE vt;			/* the target */
    HRESULT hr;			/* the expected result */
    long double value;		/* the expected value on S_OK */
};

const NumberCase NUMBER_CASES[] = {
    {[] { return zrt::Variant::R8(2.5); }, VT_I4, S_OK, 2},
    {[] { return zrt::Variant::R8(3.5); }, VT_I4, S_OK, 4},
    {[] { return zrt::Variant::R8(-2.5); }, VT_I4, S_OK, -2},
    {[] { return zrt::Variant::R8(-3.5); }, VT_I2, S_OK, -4},
    {[] { return zrt::Variant::R8(2.500001); }, VT_I4, S_OK, 3},
    {[] { return zrt::Variant::R8(2147483647.5); }, VT_I4, OVERFLOW, 0},
    {[] { return zrt::Variant::R8(1e10); }, VT_I4, OVERFLOW, 0},
    {[] { return zrt::Variant::R8(NAN); }, VT_I4, OVERFLOW, 0},
    {[] { return zrt::Variant::R4(254.5f); }, VT_UI1, S_OK, 254},
    {[] { return zrt::Variant::I4(70000); }, VT_I2, OVERFLOW, 0},
    {[] { return zrt::Variant::I4(-1); }, VT_UI1, OVERFLOW, 0},
    {[] { return zrt::Variant::I4(255); }, VT_UI1, S_OK, 255},
    {[] { return zrt::Variant::I4(-129); }, VT_I1, OVERFLOW, 0},
    {[] { return zrt::Variant::I4(-1); }, VT_UI8, OVERFLOW, 0},
    /* The other signedness of the same width takes the same bits. */
    {[] { return Make<ULONGLONG, VT_UI8, &VARIANT::ullVal>::With(UINT64_MAX); },
	VT_I8, S_OK, -1},
    {[] { return zrt::Variant::I4(-1); }, VT_UI4, S_OK, 4294967295.0L},
    {[] { return zrt::Variant::I2(-1); }, VT_UI4, OVERFLOW, 0},
    {[] { return Make<ULONGLONG, VT_UI8, &VARIANT::ullVal>::With(UINT64_MAX); },
	VT_R8, S_OK, 18446744073709551616.0L},
    {[] { return zrt::Variant::Bool(true); }, VT_I4, S_OK, -1},
    {[] { return zrt::Variant::Bool(true); }, VT_UI1, S_OK, 255},
    {[] { return zrt::Variant::Bool(true); }, VT_R8, S_OK, -1},
    {[] { return zrt::Variant::Bool(true); }, VT_CY, S_OK, -1},
    {[] { return Currency(25000); }, VT_I4, S_OK, 2},
    {[] { return Currency(35000); }, VT_I4, S_OK, 4},
    {[] { return Currency(-25000); }, VT_I4, S_OK, -2},
    {[] { return Currency(12345); }, VT_R8, S_OK, 1.2345L},
    {[] { return Currency(12345); }, VT_DECIMAL, S_OK, 1.2345L},
    {[] { return zrt::Variant::R8(1e40); }, VT_R4, OVERFLOW, 0},
    {[] { return zrt::Variant::R8(0.5); }, VT_R4, S_OK, 0.5},
    {[] { return zrt::Variant::R8(1.5); }, VT_CY, S_OK, 1.5},
    /* 1/32 and 3/32 are exact: 312.5 and 937.5 ten-thousandths. */
    {[] { return zrt::Variant::R8(0.03125); }, VT_CY, S_OK, 0.0312L},
    {[] { return zrt::Variant::R8(0.09375); }, VT_CY, S_OK, 0.0938L},
    {[] { return zrt::Variant::R8(1e300); }, VT_CY, OVERFLOW, 0},
    {[] { return zrt::Variant::R8(0.1); }, VT_DECIMAL, S_OK, 0.1L},
    {[] { return zrt::Variant::R8(1e30); }, VT_DECIMAL, OVERFLOW, 0},
    {[] { return Decimal(false, 25, 1); }, VT_I4, S_OK, 2},
    {[] { return Decimal(true, 35, 1); }, VT_I4, S_OK, -4},
    {[] { return Decimal(false, 123456, 5); }, VT_CY, S_OK, 1.2346L},
    {[] { return Date(1.5); }, VT_I4, S_OK, 2},
    {[] { return zrt::Variant::I4(1); }, VT_DATE, S_OK, 1},
    {[] { return zrt::Variant::R8(3e6); }, VT_DATE, OVERFLOW, 0},
    {[] { return zrt::Variant::R8(-657435.0); }, VT_DATE, OVERFLOW, 0},
    {[] { return zrt::Variant::R8(0.5); }, VT_BOOL, S_OK, -1},
    {[] { return zrt::Variant::R8(0); }, VT_BOOL, S_OK, 0},
    {[] { return Currency(1); }, VT_BOOL, S_OK, -1},
    {[] { return Date(0); }, VT_BOOL, S_OK, 0},
    /* VT_EMPTY is zero everywhere, VT_NULL nowhere. */
    {[] { return OfType(VT_EMPTY); }, VT_I4, S_OK, 0},
    {[] { return OfType(VT_EMPTY); }, VT_R8, S_OK, 0},
    {[] { return OfType(VT_EMPTY); }, VT_BOOL, S_OK, 0},
    {[] { return OfType(VT_EMPTY); }, VT_DATE, S_OK, 0},
    {[] { return OfType(VT_NULL); }, VT_I4, MISMATCH, 0},
    {[] { return OfType(VT_NULL); }, VT_BOOL, MISMATCH, 0},
    {[] { return OfType(VT_NULL); }, VT_EMPTY, MISMATCH, 0},
    /* VT_ERROR converts to and from nothing else, VT_I4 included. */
    {[] { return Make<SCODE, VT_ERROR, &VARIANT::scode>::With(DISP_E_PARAMNOTFOUND); },
	VT_I4, MISMATCH, 0},
    {[] { return zrt::Variant::I4(5); }, VT_ERROR, MISMATCH, 0},
    {[] { return Make<SCODE, VT_ERROR, &VARIANT::scode>::With(0); },
	VT_R8, MISMATCH, 0},
    {[] { return Make<SCODE, VT_ERROR, &VARIANT::scode>::With(0); },
	VT_EMPTY, MISMATCH, 0},
    {[] { return OfType(VT_UNKNOWN); }, VT_I4, MISMATCH, 0},
};

void
PrintTo(const NumberCase &c, std::ostream *os)
{
    *os << "to vt " << c.vt;
}

class NumberToNumber : public rttest::RuntimeTest,
	public ::testing::WithParamInterface<NumberCase> {
};

TEST_P(NumberToNumber, RangeCheckedAndRoundedHalfToEven)
{
    const NumberCase &c = GetParam();
    zrt::Variant v = c.make();
    VARIANT out;
    VariantInit(&out);
    HRESULT hr = VariantChangeType(&out, v.get(), 0, c.vt);
    EXPECT_EQ(Hex(hr), Hex(c.hr)) << "vt " << v.get()->vt << " to " << c.vt;
    if (SUCCEEDED(hr) && SUCCEEDED(c.hr)) {
	EXPECT_EQ(out.vt, c.vt);
	if (c.vt != VT_EMPTY) {
	    long double tolerance = c.vt == VT_DECIMAL || c.vt == VT_R8
		    ? 1e-15L * std::fabs(c.value) : 0;
	    EXPECT_LE(std::fabs(Value(out) - c.value), tolerance)
		    << "vt " << v.get()->vt << " to " << c.vt << " gave "
		    << (double) Value(out);
	}
    }
    VariantClear(&out);
}

INSTANTIATE_TEST_SUITE_P(Table, NumberToNumber, ::testing::ValuesIn(NUMBER_CASES),
	[](const ::testing::TestParamInfo<NumberCase> &info) {
	    return "n" + std::to_string(info.index) + "_to_vt"
		    + std::to_string(info.param.vt);
	});

/*
 * CValueObject --
 *	A dispatch object on the test's stack whose value property
 *	(DISPID_VALUE) answers a stored value, a failure, or the object itself.
 */

class CValueObject : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
	if (riid == IID_IUnknown || riid == IID_IDispatch) {
	    *ppv = static_cast<IDispatch *>(this);
	    AddRef();
	    return S_OK;
	}
	*ppv = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_Refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override {
	*n = 0;
	return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override {
	return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID,
	    DISPID *) override {
	return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags,
	    DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
	    UINT *) override {
	m_Invokes++;
	m_LastId = id;
	m_LastFlags = flags;
	m_LastArgs = params ? params->cArgs : 99;
	if (FAILED(m_Answer)) {
	    return m_Answer;
	}
	if (m_ReturnSelf) {
	    result->vt = VT_DISPATCH;
	    result->pdispVal = this;
	    AddRef();
	    return S_OK;
	}
	return VariantCopy(result, m_Value.get());
    }

    ULONG m_Refs = 1;			/* the test's own reference */
    HRESULT m_Answer = S_OK;		/* a failure Invoke answers */
    bool m_ReturnSelf = false;		/* the value is the object itself */
    zrt::Variant m_Value;		/* the value property's value */
    int m_Invokes = 0;			/* calls of Invoke */
    DISPID m_LastId = -99;		/* the last call's member */
    WORD m_LastFlags = 0;		/* the last call's wFlags */
    UINT m_LastArgs = 0;		/* the last call's cArgs */
};

zrt::Variant
Holding(IDispatch *disp)
{
    VARIANT v;
    v.vt = VT_DISPATCH;
    v.pdispVal = disp;
    return zrt::Variant(v);		/* adds a reference */
}

class CoerceTest : public rttest::RuntimeTest {
};

TEST_F(CoerceTest, ObjectConvertsThroughItsValueProperty)
{
    CValueObject obj;
    obj.m_Value = zrt::Variant::Str("42");
    {
	zrt::Variant v = Holding(&obj);
	ASSERT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_BSTR), S_OK);
	EXPECT_TRUE(rttest::IsStr(*v.get(), "42"));
	EXPECT_EQ(obj.m_LastId, DISPID_VALUE);
	EXPECT_EQ(obj.m_LastFlags, DISPATCH_PROPERTYGET);
	EXPECT_EQ(obj.m_LastArgs, 0u);

	zrt::Variant w = Holding(&obj);
	ASSERT_EQ(VariantChangeType(w.get(), w.get(), 0, VT_I4), S_OK);
	EXPECT_TRUE(rttest::IsI4(*w.get(), 42));
    }
    EXPECT_EQ(obj.m_Refs, 1u);
}

TEST_F(CoerceTest, ObjectWithoutValueIsMismatchAndKeepsItsReference)
{
    CValueObject obj;
    obj.m_Answer = DISP_E_MEMBERNOTFOUND;
    {
	zrt::Variant v = Holding(&obj);
	EXPECT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_BSTR), MISMATCH);
	EXPECT_EQ(v.get()->vt, VT_DISPATCH);
	EXPECT_EQ(v.get()->pdispVal, &obj);
	EXPECT_EQ(obj.m_Refs, 2u);
    }
    EXPECT_EQ(obj.m_Refs, 1u);
}

TEST_F(CoerceTest, NullObjectHasNoValueButIsANullInterface)
{
    VARIANT v;
    v.vt = VT_DISPATCH;
    v.pdispVal = nullptr;
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, VT_DISPATCH);
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(v.vt, VT_UNKNOWN);
    EXPECT_EQ(v.punkVal, nullptr);
}

TEST_F(CoerceTest, NoValuePropFlagRefusesObjects)
{
    CValueObject obj;
    obj.m_Value = zrt::Variant::I4(1);
    zrt::Variant v = Holding(&obj);
    EXPECT_EQ(VariantChangeType(v.get(), v.get(), VARIANT_NOVALUEPROP, VT_I4),
	    MISMATCH);
    EXPECT_EQ(obj.m_Invokes, 0);
}

TEST_F(CoerceTest, ObjectWhoseValueIsItselfEndsInMismatch)
{
    CValueObject obj;
    obj.m_ReturnSelf = true;
    {
	zrt::Variant v = Holding(&obj);
	EXPECT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_BSTR), MISMATCH);
	EXPECT_GT(obj.m_Invokes, 1);
    }
    EXPECT_EQ(obj.m_Refs, 1u);
}

TEST_F(CoerceTest, ObjectToUnknownAndBackThroughQueryInterface)
{
    CValueObject obj;
    {
	zrt::Variant v = Holding(&obj);
	ASSERT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_UNKNOWN), S_OK);
	EXPECT_EQ(v.get()->vt, VT_UNKNOWN);
	EXPECT_EQ(v.get()->punkVal, static_cast<IUnknown *>(&obj));
	ASSERT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_DISPATCH), S_OK);
	EXPECT_EQ(v.get()->vt, VT_DISPATCH);
	EXPECT_EQ(obj.m_Refs, 2u);
    }
    EXPECT_EQ(obj.m_Refs, 1u);
    EXPECT_EQ(obj.m_Invokes, 0);
}

TEST_F(CoerceTest, FailureLeavesSourceAndDestinationUnchanged)
{
    zrt::Variant src = zrt::Variant::Str("abc");
    BSTR before = src.get()->bstrVal;
    EXPECT_EQ(VariantChangeType(src.get(), src.get(), 0, VT_I4), MISMATCH);
    EXPECT_EQ(src.get()->vt, VT_BSTR);
    EXPECT_EQ(src.get()->bstrVal, before);
    EXPECT_EQ(zrt::Utf8FromBstr(src.get()->bstrVal), "abc");

    zrt::Variant dest = zrt::Variant::R8(7.5);
    EXPECT_EQ(VariantChangeType(dest.get(), src.get(), 0, VT_BOOL), MISMATCH);
    EXPECT_EQ(dest.get()->vt, VT_R8);
    EXPECT_EQ(dest.get()->dblVal, 7.5);
}

TEST_F(CoerceTest, SuccessInPlaceFreesTheOldString)
{
    zrt::Variant v = zrt::Variant::Str("12");
    long strings = zrt::GetCounts().strings;
    ASSERT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_I4), S_OK);
    EXPECT_TRUE(rttest::IsI4(*v.get(), 12));
    EXPECT_EQ(zrt::GetCounts().strings, strings - 1);

    /* StringToVariant's sequence: I4, then BOOL, then R4, in place. */
    zrt::Variant w = zrt::Variant::Str("2.5x");
    EXPECT_NE(VariantChangeType(w.get(), w.get(), 0, VT_I4), S_OK);
    EXPECT_NE(VariantChangeType(w.get(), w.get(), 0, VT_BOOL), S_OK);
    EXPECT_NE(VariantChangeType(w.get(), w.get(), 0, VT_R4), S_OK);
    EXPECT_TRUE(rttest::IsStr(*w.get(), "2.5x"));
}

TEST_F(CoerceTest, TextIsReadUpToItsFirstNul)
{
    VARIANT v;
    const OLECHAR text[] = {'1', '2', 0, '3'};
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(text, 4);
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_TRUE(rttest::IsI4(v, 12));
    VariantClear(&v);
}

TEST_F(CoerceTest, SameTypeIsACopy)
{
    const OLECHAR text[] = {'a', 0, 'b'};
    VARIANT v, out;
    VariantInit(&out);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(text, 3);
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_BSTR), S_OK);
    ASSERT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(out.bstrVal, v.bstrVal);
    EXPECT_EQ(SysStringLen(out.bstrVal), 3u);
    EXPECT_EQ(out.bstrVal[2], 'b');
    VariantClear(&out);
    VariantClear(&v);
}

TEST_F(CoerceTest, ReferencesAreReadThrough)
{
    LONG number = 5;
    BSTR text = SysAllocString(u" 12 ");
    VARIANT inner;
    inner.vt = VT_R8;
    inner.dblVal = 2.5;
    struct {
	VARTYPE vt;
	void *ref;
	VARTYPE target;
	const char *expected;
    } cases[] = {
	{VT_BYREF | VT_I4, &number, VT_BSTR, "5"},
	{VT_BYREF | VT_I4, &number, VT_I4, "5"},
	{VT_BYREF | VT_BSTR, &text, VT_I4, "12"},
	{VT_BYREF | VT_BSTR, &text, VT_BSTR, " 12 "},
	{VT_BYREF | VT_VARIANT, &inner, VT_BSTR, "2.5"},
	{VT_BYREF | VT_VARIANT, &inner, VT_I4, "2"},
    };
    for (const auto &c : cases) {
	VARIANT ref, out;
	VariantInit(&out);
	ref.vt = c.vt;
	ref.byref = c.ref;
	ASSERT_EQ(VariantChangeType(&out, &ref, 0, c.target), S_OK) << c.expected;
	EXPECT_EQ(out.vt, c.target);	/* a plain value, no reference */
	ASSERT_EQ(VariantChangeType(&out, &out, 0, VT_BSTR), S_OK);
	EXPECT_TRUE(rttest::IsStr(out, c.expected));
	VariantClear(&out);
    }
    EXPECT_EQ(number, 5);
    EXPECT_EQ(zrt::Utf8FromBstr(text), " 12 ");
    SysFreeString(text);
}

TEST_F(CoerceTest, InvalidTypesAndTargets)
{
    LONG number = 1;
    VARIANT nullRef;			/* a variant holding a null reference */
    nullRef.vt = VT_BYREF | VT_I4;
    nullRef.byref = nullptr;
    struct {
	VARTYPE source;
	void *ref;
	VARTYPE target;
	HRESULT hr;
    } cases[] = {
	{VT_I4, nullptr, VT_VARIANT, DISP_E_BADVARTYPE},
	{VT_I4, nullptr, 15, DISP_E_BADVARTYPE},
	{VT_I4, nullptr, VT_VOID, DISP_E_BADVARTYPE},
	{VT_I4, nullptr, VT_VECTOR | VT_I4, DISP_E_BADVARTYPE},
	{15, nullptr, VT_I4, DISP_E_BADVARTYPE},
	{VT_HRESULT, nullptr, VT_I4, DISP_E_BADVARTYPE},
	{VT_BYREF | VT_EMPTY, &number, VT_I4, DISP_E_BADVARTYPE},
	{VT_BYREF | VT_I4, nullptr, VT_I4, MISMATCH},
	{VT_BYREF | VT_VARIANT, &nullRef, VT_I4, MISMATCH},
	{VT_I4, nullptr, VT_ARRAY | VT_I4, MISMATCH},
	{VT_I4, nullptr, VT_DISPATCH, MISMATCH},
	{VT_BSTR, nullptr, VT_UNKNOWN, MISMATCH},
    };
    for (const auto &c : cases) {
	VARIANT src, out;
	src.vt = c.source;
	if (c.source == VT_BSTR) {
	    src.bstrVal = nullptr;
	} else if (c.source & VT_BYREF) {
	    src.byref = c.ref;
	} else {
	    src.lVal = 1;
	}
	out.vt = VT_I2;
	out.iVal = 77;
	EXPECT_EQ(Hex(VariantChangeType(&out, &src, 0, c.target)), Hex(c.hr))
		<< "vt " << c.source << " to " << c.target;
	EXPECT_EQ(out.vt, VT_I2);
	EXPECT_EQ(out.iVal, 77);
    }
}

TEST_F(CoerceTest, EmptyAndNullTargets)
{
    zrt::Variant s = zrt::Variant::Str("x");
    long strings = zrt::GetCounts().strings;
    ASSERT_EQ(VariantChangeType(s.get(), s.get(), 0, VT_NULL), S_OK);
    EXPECT_EQ(s.get()->vt, VT_NULL);
    EXPECT_EQ(zrt::GetCounts().strings, strings - 1);
    ASSERT_EQ(VariantChangeType(s.get(), s.get(), 0, VT_NULL), S_OK);
    EXPECT_EQ(VariantChangeType(s.get(), s.get(), 0, VT_EMPTY), MISMATCH);

    zrt::Variant i = zrt::Variant::I4(3);
    ASSERT_EQ(VariantChangeType(i.get(), i.get(), 0, VT_EMPTY), S_OK);
    EXPECT_EQ(i.get()->vt, VT_EMPTY);
}

}  // namespace
