/*
 * coerce.cpp --
 *
 *	The coercion engine behind VariantChangeType. Every conversion goes
 *	through one intermediate Number that keeps the source exact (an
 *	integer, a double, a currency count of ten-thousandths, a decimal, or
 *	the digits of a text), and each target type takes from it what it can
 *	hold: integers are rounded half to even and range-checked
 *	(DISP_E_OVERFLOW), reals and dates are range-checked, texts that are no
 *	number are DISP_E_TYPEMISMATCH.
 *
 *	Texts are read and written as an English (United States) system does
 *	with the default flags: "." as the decimal point, "," as the thousands
 *	separator (accepted anywhere in the integer part, as the platform
 *	accepts it), "$" as the currency sign, "&H" and "&O" for hexadecimal and
 *	octal, "True"/"False" for booleans, dates as month/day/year with a
 *	twelve-hour clock.
 */

#include "coerce.h"

#include <charconv>
#include <cfloat>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace zrt {
namespace coerce {

namespace {

typedef unsigned __int128 U128;
typedef __int128 I128;

const U128 DEC_LIMIT = (U128) 1 << 96;	/* a DECIMAL's mantissa is below */
const int DEC_MAX_SCALE = 28;		/* and its scale at most this */
const double DATE_LOW = -657435.0;	/* dates lie strictly between: */
const double DATE_HIGH = 2958466.0;	/* 1 Jan 100 and 31 Dec 9999 */
const long OLE_EPOCH_OFFSET = 25569;	/* days from 30 Dec 1899 to 1970 */
const int DISPATCH_DEPTH_LIMIT = 16;	/* value properties followed */

/*
 * CDecimal --
 *	A DECIMAL as sign, mantissa and scale: the value is
 *	(-1)^neg * m_Mant / 10^m_Scale.
 */

struct CDecimal {
    bool m_Neg = false;			/* negative */
    U128 m_Mant = 0;			/* below DEC_LIMIT */
    int m_Scale = 0;			/* 0 to DEC_MAX_SCALE */
};

/*
 * CTextNumber --
 *	A number text as the parser read it: either the bits of a hexadecimal
 *	or octal text, or sign, significant digits and a decimal exponent.
 */

struct CTextNumber {
    bool m_Radix = false;		/* &H or &O: m_Bits holds the value */
    uint64_t m_Bits = 0;		/* value of a hexadecimal or octal text */
    bool m_Neg = false;			/* a minus sign or parentheses */
    std::string m_Digits;		/* significant digits, no leading or
					 * trailing zeros; empty for zero */
    long m_Exp10 = 0;			/* value = m_Digits * 10^m_Exp10 */
};

enum NumberKind {
    NUM_INT,				/* m_Int */
    NUM_UINT,				/* m_Uint */
    NUM_BOOL,				/* m_Int, the VARIANT_BOOL's value */
    NUM_REAL,				/* m_Real (also a date) */
    NUM_CY,				/* m_Int, ten-thousandths */
    NUM_DEC,				/* m_Dec */
    NUM_TEXT				/* m_Text */
};

/*
 * CNumber --
 *	Any numeric source, exact as it came.
 */

struct CNumber {
    NumberKind m_Kind = NUM_INT;	/* which field holds the value */
    int64_t m_Int = 0;			/* NUM_INT, NUM_BOOL, NUM_CY */
    uint64_t m_Uint = 0;		/* NUM_UINT */
    double m_Real = 0;			/* NUM_REAL */
    CDecimal m_Dec;			/* NUM_DEC */
    CTextNumber m_Text;			/* NUM_TEXT */
};

/*
 * Pow10 --
 *	10^n as a 128-bit integer, for n from 0 to 38.
 */

U128
Pow10(int n)
{
    U128 p = 1;
    while (n-- > 0) {
	p *= 10;
    }
    return p;
}

/*
 * Magnitude, Signed --
 *	A signed 64-bit value as its sign and magnitude (INT64_MIN's included),
 *	and a sign and magnitude as a signed 128-bit value.
 */

U128
Magnitude(int64_t v, bool *neg)
{
    *neg = v < 0;
    return *neg ? (U128) (-(I128) v) : (U128) v;
}

I128
Signed(bool neg, U128 mag)
{
    return neg ? -(I128) mag : (I128) mag;
}

/*
 * RoundDiv --
 *	value / divisor rounded half to even; sticky tells that digits below
 *	value, already dropped, were non-zero (so an exact half is more than a
 *	half).
 */

U128
RoundDiv(U128 value, U128 divisor, bool sticky = false)
{
    U128 q = value / divisor;
    U128 r = value % divisor;
    U128 twice = r * 2;
    if (twice > divisor || (twice == divisor && (sticky || (q & 1)))) {
	q++;
    }
    return q;
}

/*
 * RoundHalfEven --
 *	A double rounded to the nearest integer, halves to the even one.
 */

double
RoundHalfEven(double v)
{
    double f = std::floor(v);
    double diff = v - f;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0)) {
	f += 1.0;
    }
    return f;
}

/*
 * RadixValue --
 *	The number of a hexadecimal or octal text for a target that is not
 *	an integer (a real, currency, decimal or date): the platform reads
 *	such a text as a 32-bit two's complement number there, so &H80000000
 *	is -2147483648. A text beyond 32 bits keeps its unsigned value.
 *	(Integer targets wrap the bits to their own width instead.)
 */

static I128
RadixValue(const CTextNumber &t)
{
    if (t.m_Bits <= 0xFFFFFFFFu) {
	return (I128) (int32_t) (uint32_t) t.m_Bits;
    }
    return (I128) t.m_Bits;
}

/*
 * TextValue --
 *	The number of a text times 10^shift, rounded half to even to an
 *	integer, in *out. Returns S_OK or DISP_E_OVERFLOW when the value does
 *	not fit 38 digits.
 */

HRESULT
TextValue(const CTextNumber &t, int shift, I128 *out)
{
    if (t.m_Radix) {
	I128 v = RadixValue(t) * (I128) Pow10(shift);
	*out = t.m_Neg ? -v : v;
	return S_OK;
    }
    if (t.m_Digits.empty()) {
	*out = 0;
	return S_OK;
    }
    long exp = t.m_Exp10 + shift;
    long n = (long) t.m_Digits.size();
    if (n + exp > 38) {
	return DISP_E_OVERFLOW;
    }
    U128 whole = 0;
    long intDigits = n + exp;		/* digits left of the point */
    for (long i = 0; i < intDigits; i++) {
	whole = whole * 10 + (i < n ? (unsigned) (t.m_Digits[i] - '0') : 0);
    }
    if (exp < 0 && intDigits >= 0 && intDigits < n) {
	/* The first dropped digit decides; any later one makes a half more.
	 * (When zeros come first, below 0.1, the value rounds to 0.) */
	unsigned first = (unsigned) (t.m_Digits[intDigits] - '0');
	bool rest = intDigits + 1 < n;
	if (first > 5 || (first == 5 && (rest || (whole & 1)))) {
	    whole++;
	}
    }
    *out = Signed(t.m_Neg, whole);
    return S_OK;
}

/*
 * TextToDouble --
 *	The double nearest to a text's number. Returns S_OK or
 *	DISP_E_OVERFLOW; a value too small for a double becomes 0.
 */

HRESULT
TextToDouble(const CTextNumber &t, double *out)
{
    if (t.m_Radix) {
	*out = (double) RadixValue(t);
	return S_OK;
    }
    if (t.m_Digits.empty()) {
	*out = 0.0;
	return S_OK;
    }
    std::string text = t.m_Digits + "e" + std::to_string(t.m_Exp10);
    double v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
	if ((long) t.m_Digits.size() + t.m_Exp10 > 0) {
	    return DISP_E_OVERFLOW;
	}
	/* Below the normal doubles: the nearest subnormal one, or zero. */
	v = std::strtod(text.c_str(), nullptr);
    } else if (res.ec != std::errc() || std::isinf(v)) {
	return DISP_E_OVERFLOW;
    }
    *out = t.m_Neg ? -v : v;
    return S_OK;
}

/*
 * IsBlank --
 *	Whether c is white space as the number parser skips it.
 */

inline bool
IsBlank(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'
	    || c == '\r';
}

/* Whether c is a decimal digit. */
inline bool
IsDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

/*
 * ParseNumber --
 *	Reads a number text: white space, a sign, "(" and "$" before it;
 *	digits with "," in the integer part, one ".", an exponent; white space,
 *	a trailing sign, ")" and "$" after it. Or "&H"/"&O" and hexadecimal or
 *	octal digits between white space. Returns S_OK, DISP_E_TYPEMISMATCH
 *	for anything else, DISP_E_OVERFLOW for more than 64 bits of
 *	hexadecimal or octal digits.
 */

HRESULT
ParseNumber(const std::u16string &s, CTextNumber *out)
{
    size_t n = s.size();
    size_t i = 0;
    *out = CTextNumber();
    while (i < n && IsBlank(s[i])) {
	i++;
    }

    if (i + 1 < n && s[i] == '&') {
	char16_t r = s[i + 1];
	unsigned shift;
	if (r == 'h' || r == 'H') {
	    shift = 4;
	} else if (r == 'o' || r == 'O') {
	    shift = 3;
	} else {
	    return DISP_E_TYPEMISMATCH;
	}
	i += 2;
	uint64_t bits = 0;
	size_t count = 0;
	for (; i < n; i++, count++) {
	    char16_t c = s[i];
	    unsigned d;
	    if (IsDigit(c)) {
		d = c - '0';
	    } else if (shift == 4 && c >= 'a' && c <= 'f') {
		d = c - 'a' + 10;
	    } else if (shift == 4 && c >= 'A' && c <= 'F') {
		d = c - 'A' + 10;
	    } else {
		break;
	    }
	    if (shift == 3 && d > 7) {
		return DISP_E_TYPEMISMATCH;
	    }
	    if (bits >> (64 - shift)) {
		return DISP_E_OVERFLOW;
	    }
	    bits = (bits << shift) | d;
	}
	while (i < n && IsBlank(s[i])) {
	    i++;
	}
	if (count == 0 || i != n) {
	    return DISP_E_TYPEMISMATCH;
	}
	out->m_Radix = true;
	out->m_Bits = bits;
	return S_OK;
    }

    bool sign = false, paren = false, currency = false;
    for (; i < n; i++) {
	char16_t c = s[i];
	if (IsBlank(c)) {
	    continue;
	} else if ((c == '+' || c == '-') && !sign) {
	    sign = true;
	    out->m_Neg = (c == '-');
	} else if (c == '(' && !paren) {
	    paren = true;
	} else if (c == '$' && !currency) {
	    currency = true;
	} else {
	    break;
	}
    }

    std::string digits;
    long fractionDigits = 0;
    bool point = false;
    size_t seen = 0;
    for (; i < n; i++) {
	char16_t c = s[i];
	if (IsDigit(c)) {
	    seen++;
	    if (digits.empty() && c == '0') {
		if (point) {
		    fractionDigits++;
		}
		continue;
	    }
	    digits.push_back((char) c);
	    if (point) {
		fractionDigits++;
	    }
	} else if (c == ',' && !point && seen > 0) {
	    continue;
	} else if (c == '.' && !point) {
	    point = true;
	} else {
	    break;
	}
    }
    if (seen == 0) {
	return DISP_E_TYPEMISMATCH;
    }

    long exponent = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
	size_t j = i + 1;
	bool negExp = false;
	if (j < n && (s[j] == '+' || s[j] == '-')) {
	    negExp = (s[j] == '-');
	    j++;
	}
	if (j >= n || !IsDigit(s[j])) {
	    return DISP_E_TYPEMISMATCH;
	}
	for (; j < n && IsDigit(s[j]); j++) {
	    if (exponent < 100000) {
		exponent = exponent * 10 + (s[j] - '0');
	    }
	}
	if (negExp) {
	    exponent = -exponent;
	}
	i = j;
    }

    for (; i < n; i++) {
	char16_t c = s[i];
	if (IsBlank(c)) {
	    continue;
	} else if ((c == '+' || c == '-') && !sign) {
	    sign = true;
	    out->m_Neg = (c == '-');
	} else if (c == ')' && paren) {
	    paren = false;
	    out->m_Neg = true;
	} else if (c == '$' && !currency) {
	    currency = true;
	} else {
	    return DISP_E_TYPEMISMATCH;
	}
    }
    if (paren) {
	return DISP_E_TYPEMISMATCH;
    }

    long exp10 = exponent - fractionDigits;
    while (!digits.empty() && digits.back() == '0') {
	digits.pop_back();
	exp10++;
    }
    out->m_Digits = digits;
    out->m_Exp10 = digits.empty() ? 0 : exp10;
    if (digits.empty()) {
	out->m_Neg = false;
    }
    return S_OK;
}

/*
 * TextOf --
 *	The text of a VT_BSTR up to its first NUL, as the platform's string
 *	conversions read an OLECHAR string.
 */

std::u16string
TextOf(BSTR b)
{
    if (b == NULL) {
	return std::u16string();
    }
    return std::u16string(b, std::char_traits<char16_t>::length(b));
}

/*
 * GetNumber --
 *	The numeric value of a plain source. Returns S_OK, or
 *	DISP_E_TYPEMISMATCH for a source that is no number (VT_NULL, VT_ERROR,
 *	objects, a text that does not read as one), DISP_E_OVERFLOW for an
 *	oversized hexadecimal text, E_INVALIDARG for a malformed DECIMAL.
 */

HRESULT
GetNumber(const VARIANT *src, CNumber *n)
{
    switch (src->vt) {
    case VT_EMPTY:
	n->m_Kind = NUM_INT;
	n->m_Int = 0;
	return S_OK;
    case VT_I1:
	n->m_Kind = NUM_INT;
	n->m_Int = (signed char) src->cVal;
	return S_OK;
    case VT_I2:
	n->m_Kind = NUM_INT;
	n->m_Int = src->iVal;
	return S_OK;
    case VT_I4:
	n->m_Kind = NUM_INT;
	n->m_Int = src->lVal;
	return S_OK;
    case VT_INT:
	n->m_Kind = NUM_INT;
	n->m_Int = src->intVal;
	return S_OK;
    case VT_I8:
	n->m_Kind = NUM_INT;
	n->m_Int = src->llVal;
	return S_OK;
    case VT_UI1:
	n->m_Kind = NUM_UINT;
	n->m_Uint = src->bVal;
	return S_OK;
    case VT_UI2:
	n->m_Kind = NUM_UINT;
	n->m_Uint = src->uiVal;
	return S_OK;
    case VT_UI4:
	n->m_Kind = NUM_UINT;
	n->m_Uint = src->ulVal;
	return S_OK;
    case VT_UINT:
	n->m_Kind = NUM_UINT;
	n->m_Uint = src->uintVal;
	return S_OK;
    case VT_UI8:
	n->m_Kind = NUM_UINT;
	n->m_Uint = src->ullVal;
	return S_OK;
    case VT_BOOL:
	n->m_Kind = NUM_BOOL;
	n->m_Int = src->boolVal;
	return S_OK;
    case VT_R4:
	n->m_Kind = NUM_REAL;
	n->m_Real = src->fltVal;
	return S_OK;
    case VT_R8:
	n->m_Kind = NUM_REAL;
	n->m_Real = src->dblVal;
	return S_OK;
    case VT_DATE:
	n->m_Kind = NUM_REAL;
	n->m_Real = src->date;
	return S_OK;
    case VT_CY:
	n->m_Kind = NUM_CY;
	n->m_Int = src->cyVal.int64;
	return S_OK;
    case VT_DECIMAL:
	if (src->decVal.scale > DEC_MAX_SCALE
		|| (src->decVal.sign & 0x7F) != 0) {
	    return E_INVALIDARG;
	}
	n->m_Kind = NUM_DEC;
	n->m_Dec.m_Neg = (src->decVal.sign & 0x80) != 0;
	n->m_Dec.m_Mant = ((U128) src->decVal.Hi32 << 64) | src->decVal.Lo64;
	n->m_Dec.m_Scale = src->decVal.scale;
	return S_OK;
    case VT_BSTR: {
	n->m_Kind = NUM_TEXT;
	return ParseNumber(TextOf(src->bstrVal), &n->m_Text);
    }
    default:
	return DISP_E_TYPEMISMATCH;
    }
}

/*
 * ToInteger --
 *	A number as an integer of the given range, rounded half to even. An
 *	unsigned target takes a boolean's bits (true is all ones) and a signed
 *	one of the given width takes a hexadecimal or octal text's bits as its
 *	two's complement. Returns S_OK or DISP_E_OVERFLOW.
 */

HRESULT
ToInteger(const CNumber &n, I128 lo, I128 hi, int bits, I128 *out)
{
    I128 v = 0;
    bool isSigned = lo < 0;
    switch (n.m_Kind) {
    case NUM_INT:
	v = n.m_Int;
	break;
    case NUM_UINT:
	v = n.m_Uint;
	break;
    case NUM_BOOL:
	v = n.m_Int;
	if (!isSigned && v < 0) {
	    v += (I128) 1 << bits;
	}
	break;
    case NUM_REAL: {
	double d = n.m_Real;
	if (std::isnan(d) || std::isinf(d) || std::fabs(d) >= 1e30) {
	    return DISP_E_OVERFLOW;
	}
	d = RoundHalfEven(d);
	v = (I128) d;
	break;
    }
    case NUM_CY: {
	bool neg;
	U128 mag = Magnitude(n.m_Int, &neg);
	v = Signed(neg, RoundDiv(mag, 10000));
	break;
    }
    case NUM_DEC:
	v = Signed(n.m_Dec.m_Neg, RoundDiv(n.m_Dec.m_Mant,
		Pow10(n.m_Dec.m_Scale)));
	break;
    case NUM_TEXT:
	if (n.m_Text.m_Radix) {
	    v = n.m_Text.m_Bits;
	    if (isSigned && v > hi && v < ((I128) 1 << bits)) {
		v -= (I128) 1 << bits;
	    }
	} else {
	    HRESULT hr = TextValue(n.m_Text, 0, &v);
	    if (FAILED(hr)) {
		return hr;
	    }
	}
	break;
    }
    if (v < lo || v > hi) {
	return DISP_E_OVERFLOW;
    }
    *out = v;
    return S_OK;
}

/*
 * ToDouble --
 *	A number as a double. Returns S_OK or DISP_E_OVERFLOW.
 */

HRESULT
ToDouble(const CNumber &n, double *out)
{
    switch (n.m_Kind) {
    case NUM_INT:
    case NUM_BOOL:
	*out = (double) n.m_Int;
	return S_OK;
    case NUM_UINT:
	*out = (double) n.m_Uint;
	return S_OK;
    case NUM_REAL:
	*out = n.m_Real;
	return S_OK;
    case NUM_CY:
	*out = (double) n.m_Int / 10000.0;
	return S_OK;
    case NUM_DEC: {
	long double v = (long double) n.m_Dec.m_Mant;
	v /= (long double) Pow10(n.m_Dec.m_Scale);
	*out = (double) (n.m_Dec.m_Neg ? -v : v);
	return S_OK;
    }
    case NUM_TEXT:
	return TextToDouble(n.m_Text, out);
    }
    return DISP_E_TYPEMISMATCH;
}

/*
 * ToCurrency --
 *	A number as a currency count of ten-thousandths, rounded half to even.
 *	Returns S_OK or DISP_E_OVERFLOW.
 */

HRESULT
ToCurrency(const CNumber &n, int64_t *out)
{
    I128 v = 0;
    switch (n.m_Kind) {
    case NUM_INT:
    case NUM_BOOL:
	v = (I128) n.m_Int * 10000;
	break;
    case NUM_UINT:
	v = (I128) n.m_Uint * 10000;
	break;
    case NUM_CY:
	v = n.m_Int;
	break;
    case NUM_REAL: {
	double d = n.m_Real * 10000.0;
	if (std::isnan(d) || std::fabs(d) >= 9.3e18) {
	    return DISP_E_OVERFLOW;
	}
	v = (I128) RoundHalfEven(d);
	break;
    }
    case NUM_DEC: {
	U128 mag;
	if (n.m_Dec.m_Scale <= 4) {
	    mag = n.m_Dec.m_Mant * Pow10(4 - n.m_Dec.m_Scale);
	} else {
	    mag = RoundDiv(n.m_Dec.m_Mant, Pow10(n.m_Dec.m_Scale - 4));
	}
	v = Signed(n.m_Dec.m_Neg, mag);
	break;
    }
    case NUM_TEXT: {
	HRESULT hr = TextValue(n.m_Text, 4, &v);
	if (FAILED(hr)) {
	    return hr;
	}
	break;
    }
    }
    if (v < (I128) INT64_MIN || v > (I128) INT64_MAX) {
	return DISP_E_OVERFLOW;
    }
    *out = (int64_t) v;
    return S_OK;
}

/*
 * FitDecimal --
 *	Makes mant / 10^scale (with sticky telling of non-zero digits already
 *	dropped) fit a DECIMAL, dropping digits of the fraction with rounding
 *	half to even. Returns S_OK or DISP_E_OVERFLOW.
 */

HRESULT
FitDecimal(bool neg, U128 mant, int scale, bool sticky, CDecimal *out)
{
    while (scale > DEC_MAX_SCALE || mant >= DEC_LIMIT) {
	if (scale == 0) {
	    return DISP_E_OVERFLOW;
	}
	int drop = scale > DEC_MAX_SCALE ? scale - DEC_MAX_SCALE : 1;
	if (drop > 38) {
	    mant = 0;
	    scale -= drop;
	    continue;
	}
	mant = RoundDiv(mant, Pow10(drop), sticky);
	sticky = false;
	scale -= drop;
    }
    out->m_Neg = neg && mant != 0;
    out->m_Mant = mant;
    out->m_Scale = scale;
    return S_OK;
}

/*
 * TextToDecimal --
 *	A text's number as a DECIMAL. Returns S_OK or DISP_E_OVERFLOW.
 */

HRESULT
TextToDecimal(const CTextNumber &t, CDecimal *out)
{
    if (t.m_Radix) {
	I128 v = RadixValue(t);
	return FitDecimal(t.m_Neg != (v < 0), (U128) (v < 0 ? -v : v), 0,
		false, out);
    }
    std::string digits = t.m_Digits;
    long exp = t.m_Exp10;
    bool sticky = false;
    if (digits.size() > 36) {
	exp += (long) digits.size() - 36;
	digits.resize(36);
	sticky = true;			/* the dropped digits end non-zero */
    }
    if (exp > 0) {
	if ((long) digits.size() + exp > 29) {
	    return DISP_E_OVERFLOW;
	}
	digits.append((size_t) exp, '0');
	exp = 0;
    }
    U128 mant = 0;
    for (char c : digits) {
	mant = mant * 10 + (unsigned) (c - '0');
    }
    if (-exp > 38 + DEC_MAX_SCALE) {
	mant = 0;
	exp = -DEC_MAX_SCALE;
    }
    return FitDecimal(t.m_Neg, mant, (int) -exp, sticky, out);
}

/*
 * ToDecimal --
 *	A number as a DECIMAL. A double is taken at its 15 significant digits,
 *	as it is written as text. Returns S_OK or DISP_E_OVERFLOW.
 */

HRESULT
ToDecimal(const CNumber &n, CDecimal *out)
{
    switch (n.m_Kind) {
    case NUM_INT:
    case NUM_BOOL:
    case NUM_CY: {
	bool neg;
	U128 mag = Magnitude(n.m_Int, &neg);
	return FitDecimal(neg, mag, n.m_Kind == NUM_CY ? 4 : 0, false, out);
    }
    case NUM_UINT:
	return FitDecimal(false, n.m_Uint, 0, false, out);
    case NUM_DEC:
	*out = n.m_Dec;
	return S_OK;
    case NUM_REAL: {
	double d = n.m_Real;
	if (std::isnan(d) || std::isinf(d) || std::fabs(d) >= 7.9228162514264338e28) {
	    return DISP_E_OVERFLOW;
	}
	char buf[64];
	snprintf(buf, sizeof buf, "%.14e", d);
	std::u16string text(buf, buf + strlen(buf));
	CTextNumber t;
	HRESULT hr = ParseNumber(text, &t);
	if (FAILED(hr)) {
	    return hr;
	}
	return TextToDecimal(t, out);
    }
    case NUM_TEXT:
	return TextToDecimal(n.m_Text, out);
    }
    return DISP_E_TYPEMISMATCH;
}

/*
 * NumberAsDouble --
 *	A plain source's numeric value as a double. Returns S_OK or the failure
 *	of reading the source or of the conversion (see GetNumber, ToDouble).
 */

HRESULT
NumberAsDouble(const VARIANT *src, double *out)
{
    CNumber n;
    HRESULT hr = GetNumber(src, &n);
    if (SUCCEEDED(hr)) {
	hr = ToDouble(n, out);
    }
    return hr;
}

/*
 * IsNonZero --
 *	Whether a number is non-zero, as a boolean reads it. Returns S_OK or
 *	the failure of reading a text.
 */

HRESULT
IsNonZero(const CNumber &n, bool *out)
{
    switch (n.m_Kind) {
    case NUM_INT:
    case NUM_BOOL:
    case NUM_CY:
	*out = n.m_Int != 0;
	return S_OK;
    case NUM_UINT:
	*out = n.m_Uint != 0;
	return S_OK;
    case NUM_REAL:
	*out = n.m_Real != 0.0;
	return S_OK;
    case NUM_DEC:
	*out = n.m_Dec.m_Mant != 0;
	return S_OK;
    case NUM_TEXT: {
	double d;
	HRESULT hr = TextToDouble(n.m_Text, &d);
	if (FAILED(hr)) {
	    return hr;
	}
	*out = d != 0.0;
	return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

/*
 * DigitsOf --
 *	The decimal digits of an unsigned 128-bit value.
 */

std::string
DigitsOf(U128 v)
{
    std::string s;
    do {
	s.insert(s.begin(), (char) ('0' + (int) (v % 10)));
	v /= 10;
    } while (v != 0);
    return s;
}

/*
 * FormatScaled --
 *	mant / 10^scale as plain decimal text, without trailing zeros in the
 *	fraction, with a minus sign when negative and non-zero.
 */

std::string
FormatScaled(bool neg, U128 mant, int scale)
{
    std::string digits = DigitsOf(mant);
    if (scale > 0) {
	if ((int) digits.size() <= scale) {
	    digits.insert(0, (size_t) (scale - (int) digits.size() + 1), '0');
	}
	digits.insert(digits.size() - (size_t) scale, ".");
	while (digits.back() == '0') {
	    digits.pop_back();
	}
	if (digits.back() == '.') {
	    digits.pop_back();
	}
    }
    if (neg && mant != 0) {
	digits.insert(0, "-");
    }
    return digits;
}

/*
 * MakeBstr --
 *	Stores an ASCII text as the VT_BSTR of *dest. Returns S_OK or
 *	E_OUTOFMEMORY.
 */

HRESULT
MakeBstr(VARIANT *dest, const std::string &text)
{
    std::u16string wide(text.begin(), text.end());
    BSTR b = SysAllocStringLen(wide.data(), (UINT) wide.size());
    if (b == NULL) {
	return E_OUTOFMEMORY;
    }
    dest->vt = VT_BSTR;
    dest->bstrVal = b;
    return S_OK;
}

/*
 * ToText --
 *	The text of a plain source. Returns S_OK, DISP_E_TYPEMISMATCH for
 *	sources without a text (VT_NULL, VT_ERROR, VT_UNKNOWN), E_INVALIDARG
 *	for a date out of range or a malformed DECIMAL, E_OUTOFMEMORY.
 */

HRESULT
ToText(VARIANT *dest, const VARIANT *src, USHORT flags)
{
    char buf[64];
    switch (src->vt) {
    case VT_EMPTY:
	return MakeBstr(dest, "");
    case VT_BOOL:
	if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) {
	    return MakeBstr(dest, src->boolVal ? "True" : "False");
	}
	snprintf(buf, sizeof buf, "%d", (int) src->boolVal);
	return MakeBstr(dest, buf);
    case VT_R4:
	return MakeBstr(dest, FormatReal(src->fltVal, 7));
    case VT_R8:
	return MakeBstr(dest, FormatReal(src->dblVal, 15));
    case VT_DATE: {
	std::string text;
	HRESULT hr = FormatDate(src->date, &text);
	if (FAILED(hr)) {
	    return hr;
	}
	return MakeBstr(dest, text);
    }
    case VT_CY: {
	bool neg;
	U128 mag = Magnitude(src->cyVal.int64, &neg);
	return MakeBstr(dest, FormatScaled(neg, mag, 4));
    }
    case VT_DECIMAL: {
	CNumber n;
	HRESULT hr = GetNumber(src, &n);
	if (FAILED(hr)) {
	    return hr;
	}
	return MakeBstr(dest, FormatScaled(n.m_Dec.m_Neg, n.m_Dec.m_Mant,
		n.m_Dec.m_Scale));
    }
    case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_I8: {
	CNumber n;
	GetNumber(src, &n);
	snprintf(buf, sizeof buf, "%lld", (long long) n.m_Int);
	return MakeBstr(dest, buf);
    }
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT: case VT_UI8: {
	CNumber n;
	GetNumber(src, &n);
	snprintf(buf, sizeof buf, "%llu", (unsigned long long) n.m_Uint);
	return MakeBstr(dest, buf);
    }
    default:
	return DISP_E_TYPEMISMATCH;
    }
}

/*
 * EqualsAscii --
 *	Whether text equals word (ASCII, lower case) without regard to case.
 */

bool
EqualsAscii(const std::u16string &text, const char *word)
{
    size_t n = strlen(word);
    if (text.size() != n) {
	return false;
    }
    for (size_t i = 0; i < n; i++) {
	char16_t c = text[i];
	if (c >= 'A' && c <= 'Z') {
	    c = (char16_t) (c - 'A' + 'a');
	}
	if (c != (unsigned char) word[i]) {
	    return false;
	}
    }
    return true;
}

/*
 * ToBoolean --
 *	A plain source as a boolean: a text is "True" or "False" in any case
 *	(or "#TRUE#"/"#FALSE#"), else any number, non-zero being true.
 *	Returns S_OK or the failure of reading the source.
 */

HRESULT
ToBoolean(const VARIANT *src, bool *out)
{
    if (src->vt == VT_BSTR) {
	std::u16string text = TextOf(src->bstrVal);
	if (EqualsAscii(text, "true") || EqualsAscii(text, "#true#")) {
	    *out = true;
	    return S_OK;
	}
	if (EqualsAscii(text, "false") || EqualsAscii(text, "#false#")) {
	    *out = false;
	    return S_OK;
	}
    }
    CNumber n;
    HRESULT hr = GetNumber(src, &n);
    if (FAILED(hr)) {
	return hr;
    }
    return IsNonZero(n, out);
}

/*
 * ToDate --
 *	A plain source as an OLE date: a text through ParseDate, a number as
 *	its value. Returns S_OK, DISP_E_TYPEMISMATCH, or DISP_E_OVERFLOW for a
 *	value outside the years 100 to 9999.
 */

HRESULT
ToDate(const VARIANT *src, DATE *out)
{
    if (src->vt == VT_BSTR) {
	return ParseDate(TextOf(src->bstrVal), out);
    }
    double d = 0;
    HRESULT hr = NumberAsDouble(src, &d);
    if (FAILED(hr)) {
	return hr;
    }
    if (!(d > DATE_LOW && d < DATE_HIGH)) {
	return DISP_E_OVERFLOW;
    }
    *out = d;
    return S_OK;
}

/*
 * IntegerRange --
 *	The range and width of an integer type; false for other types.
 */

bool
IntegerRange(VARTYPE vt, I128 *lo, I128 *hi, int *bits)
{
    switch (vt) {
    case VT_I1: *lo = INT8_MIN; *hi = INT8_MAX; *bits = 8; return true;
    case VT_UI1: *lo = 0; *hi = UINT8_MAX; *bits = 8; return true;
    case VT_I2: *lo = INT16_MIN; *hi = INT16_MAX; *bits = 16; return true;
    case VT_UI2: *lo = 0; *hi = UINT16_MAX; *bits = 16; return true;
    case VT_I4:
    case VT_INT: *lo = INT32_MIN; *hi = INT32_MAX; *bits = 32; return true;
    case VT_UI4:
    case VT_UINT: *lo = 0; *hi = UINT32_MAX; *bits = 32; return true;
    case VT_I8: *lo = INT64_MIN; *hi = INT64_MAX; *bits = 64; return true;
    case VT_UI8: *lo = 0; *hi = UINT64_MAX; *bits = 64; return true;
    default: return false;
    }
}

/*
 * StoreInteger --
 *	Stores v, known to be in range, as the integer type vt in *dest.
 */

void
StoreInteger(VARIANT *dest, VARTYPE vt, I128 v)
{
    switch (vt) {
    case VT_I1: dest->cVal = (CHAR) (signed char) v; break;
    case VT_UI1: dest->bVal = (BYTE) v; break;
    case VT_I2: dest->iVal = (SHORT) v; break;
    case VT_UI2: dest->uiVal = (USHORT) v; break;
    case VT_I4: dest->lVal = (LONG) v; break;
    case VT_INT: dest->intVal = (INT) v; break;
    case VT_UI4: dest->ulVal = (ULONG) v; break;
    case VT_UINT: dest->uintVal = (UINT) v; break;
    case VT_I8: dest->llVal = (LONGLONG) v; break;
    case VT_UI8: dest->ullVal = (ULONGLONG) v; break;
    default: break;
    }
    dest->vt = vt;
}

thread_local int t_DispatchDepth = 0;	/* value properties being followed */

/*
 * FromDispatch --
 *	Converts an object through its value property: Invoke of DISPID_VALUE
 *	as a property get without arguments, then the value is converted to vt.
 *	Returns S_OK, DISP_E_BADVARTYPE for a null object, DISP_E_TYPEMISMATCH
 *	when the object has no value (or the chain of values is too deep), or
 *	the failure of converting the value.
 */

HRESULT
FromDispatch(VARIANT *dest, IDispatch *disp, USHORT flags, VARTYPE vt)
{
    if (disp == NULL) {
	return DISP_E_BADVARTYPE;
    }
    if (t_DispatchDepth >= DISPATCH_DEPTH_LIMIT) {
	return DISP_E_TYPEMISMATCH;
    }
    DISPPARAMS none = {NULL, NULL, 0, 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, LOCALE_SYSTEM_DEFAULT,
	    DISPATCH_PROPERTYGET, &none, &value, NULL, NULL);
    if (FAILED(hr)) {
	VariantClear(&value);
	return DISP_E_TYPEMISMATCH;
    }
    t_DispatchDepth++;
    hr = VariantChangeType(dest, &value, flags, vt);
    t_DispatchDepth--;
    VariantClear(&value);
    return hr;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * FormatReal --
 *
 *	Writes a double with at most digits significant digits in the
 *	platform's general format: plain notation while the decimal exponent
 *	lies from -5 to digits - 1, else exponent notation with a sign and at
 *	least two exponent digits; no trailing zeros; a negative zero is "0".
 *
 * Results:
 *	The text.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
FormatReal(double value, int digits)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%.*G", digits, value);
    if (buf[0] == '-' && strspn(buf + 1, "0.") == strlen(buf + 1)) {
	return "0";
    }
    return buf;
}

/*
 * CivilFromDays / DaysFromCivil --
 *	Days since 1 January 1970 to a proleptic Gregorian date and back.
 */

static void
CivilFromDays(long days, int *year, int *month, int *day)
{
    days += 719468;			/* from 1 March of year 0 */
    long era = (days >= 0 ? days : days - 146096) / 146097;
    long doe = days - era * 146097;	/* day of the 400-year era */
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;	/* month counted from March */
    *day = (int) (doy - (153 * mp + 2) / 5 + 1);
    *month = (int) (mp < 10 ? mp + 3 : mp - 9);
    *year = (int) (yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

static long
DaysFromCivil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    long era = (year >= 0 ? year : year - 399) / 400;
    long yoe = year - era * 400;
    long doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

/* The days of a month (1 to 12) of the Gregorian calendar. */
static int
DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) {
	return 29;
    }
    return days[month - 1];
}

/*
 *----------------------------------------------------------------------
 *
 * FormatDate --
 *
 *	Writes an OLE date as an English (United States) system does: "M/D/Y
 *	h:mm:ss AM", the year without leading zeros (1/1/100); a date without
 *	time of day gives the date alone, and a value on 30 December 1899
 *	(day 0) gives the time alone. The time is rounded to the second. A
 *	negative value counts its days back from day 0 and its fraction
 *	forward within that day.
 *
 * Results:
 *	S_OK, or E_INVALIDARG for a value outside the years 100 to 9999.
 *
 * Side effects:
 *	Sets *out.
 *
 *----------------------------------------------------------------------
 */

HRESULT
FormatDate(DATE value, std::string *out)
{
    if (!(value > DATE_LOW && value < DATE_HIGH)) {
	return E_INVALIDARG;
    }
    double whole = std::trunc(value);
    long days = (long) whole;
    long seconds = (long) std::floor(std::fabs(value - whole) * 86400.0 + 0.5);
    if (seconds >= 86400) {
	seconds -= 86400;
	days++;
    }
    int year, month, day;
    CivilFromDays(days - OLE_EPOCH_OFFSET, &year, &month, &day);
    char date[32], time[32];
    snprintf(date, sizeof date, "%d/%d/%d", month, day, year);
    int hour = (int) (seconds / 3600);
    snprintf(time, sizeof time, "%d:%02d:%02d %s",
	    hour % 12 == 0 ? 12 : hour % 12, (int) (seconds / 60 % 60),
	    (int) (seconds % 60), hour < 12 ? "AM" : "PM");
    if (days == 0) {
	*out = time;
    } else if (seconds == 0) {
	*out = date;
    } else {
	*out = std::string(date) + " " + time;
    }
    return S_OK;
}

/*
 * CDateToken --
 *	One word of a date text.
 */

struct CDateToken {
    enum Type { NUMBER, WORD, SEPARATOR } m_Type;	/* what it is */
    long m_Value = 0;			/* NUMBER: its value */
    int m_Length = 0;			/* NUMBER: its digits */
    std::string m_Word;			/* WORD: lower case */
    char16_t m_Sep = 0;			/* SEPARATOR: the character */
};

/*
 * MonthOfWord --
 *	The month (1 to 12) that an English month name or its three-letter
 *	abbreviation (or "sept") in lower case names; 0 for other words.
 */

static int
MonthOfWord(const std::string &w)
{
    static const char *const names[] = {"january", "february", "march",
	"april", "may", "june", "july", "august", "september", "october",
	"november", "december"};
    for (int i = 0; i < 12; i++) {
	if (w == names[i] || (w.size() == 3 && w == std::string(names[i], 3))
		|| (i == 8 && w == "sept")) {
	    return i + 1;
	}
    }
    return 0;
}

/* Whether w (lower case) is an English weekday name or its abbreviation. */
static bool
IsWeekdayWord(const std::string &w)
{
    static const char *const names[] = {"sunday", "monday", "tuesday",
	"wednesday", "thursday", "friday", "saturday"};
    for (const char *name : names) {
	if (w == name || (w.size() == 3 && w == std::string(name, 3))) {
	    return true;
	}
    }
    return false;
}

/*
 * FullYear --
 *	A year as written: one or two digits are 1930 to 2029, as the
 *	platform's default two-digit-year window reads them.
 */

static int
FullYear(const CDateToken &t)
{
    if (t.m_Length <= 2) {
	return (int) (t.m_Value < 30 ? 2000 + t.m_Value : 1900 + t.m_Value);
    }
    return (int) t.m_Value;
}

/* The current year of the local calendar: a date text without a year. */
static int
CurrentYear()
{
    time_t now = time(NULL);
    struct tm parts;
    localtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

/*
 * SeparatedNumber --
 *	Whether the number token at i is followed by the separator sep and
 *	another number.
 */

static bool
SeparatedNumber(const std::vector<CDateToken> &tokens, size_t i, char16_t sep)
{
    return i + 2 < tokens.size()
	    && tokens[i + 1].m_Type == CDateToken::SEPARATOR
	    && tokens[i + 1].m_Sep == sep
	    && tokens[i + 2].m_Type == CDateToken::NUMBER;
}

/* Whether the token at i is the word AM or PM. */
static bool
IsAmPm(const std::vector<CDateToken> &tokens, size_t i)
{
    return i < tokens.size() && tokens[i].m_Type == CDateToken::WORD
	    && (tokens[i].m_Word == "am" || tokens[i].m_Word == "pm");
}

/*
 *----------------------------------------------------------------------
 *
 * ParseDate --
 *
 *	Reads a date, a time or both as an English (United States) system
 *	does: numeric dates month/day/year (separated by "/", "-" or blanks;
 *	three numbers between dots are a time), year/month/day when the first number has three or more digits
 *	or exceeds 31, day/month/year when the month would exceed 12 and the
 *	day would not; month names and their abbreviations with the day and
 *	year in either order; weekday names ignored; a missing year is the
 *	current one, a missing day the first; times h:mm[:ss] with an optional
 *	AM or PM, or an hour with AM or PM; dots in place of the colons when
 *	the time has seconds or AM or PM (h.mm.ss, h.mm PM). A time alone is
 *	a time on day 0.
 *
 * Results:
 *	S_OK, or DISP_E_TYPEMISMATCH for a text that is no date or names an
 *	impossible one.
 *
 * Side effects:
 *	Sets *out on success.
 *
 *----------------------------------------------------------------------
 */

HRESULT
ParseDate(const std::u16string &text, DATE *out)
{
    std::vector<CDateToken> tokens;
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
	char16_t c = text[i];
	CDateToken t;
	if (c >= '0' && c <= '9') {
	    t.m_Type = CDateToken::NUMBER;
	    while (i < n && text[i] >= '0' && text[i] <= '9') {
		if (t.m_Length < 9) {
		    t.m_Value = t.m_Value * 10 + (text[i] - '0');
		}
		t.m_Length++;
		i++;
	    }
	} else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
	    t.m_Type = CDateToken::WORD;
	    while (i < n && ((text[i] >= 'a' && text[i] <= 'z')
		    || (text[i] >= 'A' && text[i] <= 'Z'))) {
		char16_t l = text[i];
		t.m_Word.push_back((char) (l >= 'A' && l <= 'Z' ? l - 'A' + 'a' : l));
		i++;
	    }
	} else if (c == '/' || c == '-' || c == '.' || c == ',' || c == ':'
		|| IsBlank(c)) {
	    i++;
	    if (IsBlank(c)) {
		continue;		/* blanks only part tokens */
	    }
	    t.m_Type = CDateToken::SEPARATOR;
	    t.m_Sep = c;
	} else {
	    return DISP_E_TYPEMISMATCH;
	}
	tokens.push_back(t);
    }

    bool haveTime = false;
    int hour = 0, minute = 0, second = 0;
    int month = 0;
    std::vector<CDateToken> numbers;
    for (size_t i = 0; i < tokens.size(); i++) {
	const CDateToken &t = tokens[i];
	if (t.m_Type == CDateToken::NUMBER) {
	    bool colon = SeparatedNumber(tokens, i, ':');
	    bool ampm = IsAmPm(tokens, i + 1);
	    /*
	     * Dots separate the parts of a time too: h.mm.ss, or h.mm with
	     * AM or PM ("1.2.3" is 1:02:03 AM, not a date).
	     */
	    bool dotted = SeparatedNumber(tokens, i, '.')
		    && (SeparatedNumber(tokens, i + 2, '.') || IsAmPm(tokens, i + 3));
	    if (!colon && !ampm && !dotted) {
		numbers.push_back(t);
		continue;
	    }
	    if (haveTime) {
		return DISP_E_TYPEMISMATCH;
	    }
	    haveTime = true;
	    hour = (int) t.m_Value;
	    if (colon || dotted) {
		char16_t sep = colon ? ':' : '.';
		minute = (int) tokens[i + 2].m_Value;
		i += 2;
		if (SeparatedNumber(tokens, i, sep)) {
		    second = (int) tokens[i + 2].m_Value;
		    i += 2;
		}
		if (dotted && i + 1 < tokens.size()
			&& tokens[i + 1].m_Type == CDateToken::SEPARATOR) {
		    return DISP_E_TYPEMISMATCH;	/* 1.2.3.4, 1.2.3,4 */
		}
	    }
	    if (hour > 23 || minute > 59 || second > 59) {
		return DISP_E_TYPEMISMATCH;
	    }
	    if (i + 1 < tokens.size() && tokens[i + 1].m_Type == CDateToken::WORD
		    && (tokens[i + 1].m_Word == "am" || tokens[i + 1].m_Word == "pm")) {
		if (hour > 12) {
		    return DISP_E_TYPEMISMATCH;
		}
		bool pm = tokens[i + 1].m_Word == "pm";
		hour = (hour % 12) + (pm ? 12 : 0);
		i++;
	    }
	} else if (t.m_Type == CDateToken::WORD) {
	    int m = MonthOfWord(t.m_Word);
	    if (m != 0 && month == 0) {
		month = m;
	    } else if (!IsWeekdayWord(t.m_Word)) {
		return DISP_E_TYPEMISMATCH;
	    }
	} else if (t.m_Sep == ':') {
	    return DISP_E_TYPEMISMATCH;
	}
    }

    int year = 0, day = 0;
    bool haveDate = true;
    if (month != 0) {
	if (numbers.size() == 2) {
	    bool yearFirst = numbers[0].m_Length >= 3 || numbers[0].m_Value > 31;
	    const CDateToken &d = numbers[yearFirst ? 1 : 0];
	    const CDateToken &y = numbers[yearFirst ? 0 : 1];
	    day = (int) d.m_Value;
	    year = FullYear(y);
	} else if (numbers.size() == 1) {
	    if (numbers[0].m_Length >= 3 || numbers[0].m_Value > 31) {
		year = FullYear(numbers[0]);
		day = 1;
	    } else {
		day = (int) numbers[0].m_Value;
		year = CurrentYear();
	    }
	} else {
	    return DISP_E_TYPEMISMATCH;
	}
    } else if (numbers.size() == 3) {
	const CDateToken &a = numbers[0], &b = numbers[1], &c = numbers[2];
	if (a.m_Length >= 3 || a.m_Value > 31) {
	    year = FullYear(a);
	    month = (int) b.m_Value;
	    day = (int) c.m_Value;
	} else {
	    month = (int) a.m_Value;
	    day = (int) b.m_Value;
	    year = FullYear(c);
	    if (month > 12 && day <= 12) {
		std::swap(month, day);
	    }
	}
    } else if (numbers.size() == 2) {
	const CDateToken &a = numbers[0], &b = numbers[1];
	if (a.m_Length >= 3 || a.m_Value > 31) {
	    year = FullYear(a);
	    month = (int) b.m_Value;
	    day = 1;
	} else if (b.m_Length >= 3 || b.m_Value > 31) {
	    month = (int) a.m_Value;
	    year = FullYear(b);
	    day = 1;
	} else {
	    month = (int) a.m_Value;
	    day = (int) b.m_Value;
	    year = CurrentYear();
	    if (month > 12 && day <= 12) {
		std::swap(month, day);
	    }
	}
    } else if (numbers.empty() && haveTime) {
	haveDate = false;
    } else {
	return DISP_E_TYPEMISMATCH;
    }

    double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
    if (!haveDate) {
	*out = fraction;
	return S_OK;
    }
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1
	    || day > DaysInMonth(year, month)) {
	return DISP_E_TYPEMISMATCH;
    }
    long days = DaysFromCivil(year, month, day) + OLE_EPOCH_OFFSET;
    *out = days >= 0 ? days + fraction : days - fraction;
    return S_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * Coerce --
 *
 *	Converts a plain source into a new value of type vt; see coerce.h.
 *	The same type is a copy. VT_EMPTY and VT_NULL take any scalar but
 *	VT_ERROR (and VT_EMPTY not VT_NULL). An object converts through its
 *	value property (not with VARIANT_NOVALUEPROP) and to VT_UNKNOWN or
 *	VT_DISPATCH through QueryInterface. VT_ERROR and VT_I4 convert into
 *	each other. VT_VARIANT is no target (DISP_E_BADVARTYPE).
 *
 * Results:
 *	S_OK or the failure; see coerce.h.
 *
 * Side effects:
 *	May call the source object's Invoke or QueryInterface.
 *
 *----------------------------------------------------------------------
 */

HRESULT
Coerce(VARIANT *dest, const VARIANT *src, USHORT flags, VARTYPE vt)
{
    VARTYPE from = src->vt;
    if (from == vt) {
	return VariantCopy(dest, src);
    }
    if (vt == VT_VARIANT) {
	return DISP_E_BADVARTYPE;
    }
    if (vt == VT_EMPTY || vt == VT_NULL) {
	if (from <= VT_UINT && from != 15 && from != VT_ERROR
		&& !(vt == VT_EMPTY && from == VT_NULL)) {
	    dest->vt = vt;
	    return S_OK;
	}
	return DISP_E_TYPEMISMATCH;
    }

    if (from == VT_DISPATCH || from == VT_UNKNOWN) {
	IUnknown *unk = src->punkVal;
	if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
	    void *p = NULL;
	    if (unk != NULL) {
		HRESULT hr = unk->QueryInterface(
			vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &p);
		if (FAILED(hr)) {
		    return hr;
		}
	    }
	    dest->vt = vt;
	    dest->punkVal = (IUnknown *) p;
	    return S_OK;
	}
	if (from == VT_UNKNOWN || (flags & VARIANT_NOVALUEPROP)) {
	    return DISP_E_TYPEMISMATCH;
	}
	return FromDispatch(dest, src->pdispVal, flags, vt);
    }

    if (vt == VT_ERROR || from == VT_ERROR) {
	if (vt == VT_ERROR && from == VT_I4) {
	    dest->vt = VT_ERROR;
	    dest->scode = src->lVal;
	    return S_OK;
	}
	if (vt == VT_I4 && from == VT_ERROR) {
	    dest->vt = VT_I4;
	    dest->lVal = src->scode;
	    return S_OK;
	}
	return DISP_E_TYPEMISMATCH;
    }

    HRESULT hr;
    I128 lo, hi;
    int bits;
    if (IntegerRange(vt, &lo, &hi, &bits)) {
	CNumber n;
	I128 v;
	hr = GetNumber(src, &n);
	if (SUCCEEDED(hr)) {
	    hr = ToInteger(n, lo, hi, bits, &v);
	}
	if (SUCCEEDED(hr)) {
	    StoreInteger(dest, vt, v);
	}
	return hr;
    }

    switch (vt) {
    case VT_BSTR:
	return ToText(dest, src, flags);
    case VT_BOOL: {
	bool b;
	hr = ToBoolean(src, &b);
	if (SUCCEEDED(hr)) {
	    dest->vt = VT_BOOL;
	    dest->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
	}
	return hr;
    }
    case VT_DATE: {
	DATE d;
	hr = ToDate(src, &d);
	if (SUCCEEDED(hr)) {
	    dest->vt = VT_DATE;
	    dest->date = d;
	}
	return hr;
    }
    case VT_R4:
    case VT_R8: {
	CNumber n;
	double d = 0;
	hr = GetNumber(src, &n);
	if (SUCCEEDED(hr)) {
	    hr = ToDouble(n, &d);
	}
	if (FAILED(hr)) {
	    return hr;
	}
	if (vt == VT_R4) {
	    if (std::fabs(d) > FLT_MAX) {
		return DISP_E_OVERFLOW;
	    }
	    /*
	     * A text whose number is not zero but lies below the smallest
	     * float is refused as out of range, as the platform refuses it,
	     * rather than becoming that float or zero.
	     */
	    if (n.m_Kind == NUM_TEXT && d != 0.0 && std::fabs(d) < FLT_TRUE_MIN) {
		return DISP_E_OVERFLOW;
	    }
	    dest->fltVal = (float) d;
	} else {
	    dest->dblVal = d;
	}
	dest->vt = vt;
	return S_OK;
    }
    case VT_CY: {
	CNumber n;
	int64_t cy = 0;
	hr = GetNumber(src, &n);
	if (SUCCEEDED(hr)) {
	    hr = ToCurrency(n, &cy);
	}
	if (SUCCEEDED(hr)) {
	    dest->vt = VT_CY;
	    dest->cyVal.int64 = cy;
	}
	return hr;
    }
    case VT_DECIMAL: {
	CNumber n;
	CDecimal dec;
	hr = GetNumber(src, &n);
	if (SUCCEEDED(hr)) {
	    hr = ToDecimal(n, &dec);
	}
	if (SUCCEEDED(hr)) {
	    dest->decVal.scale = (BYTE) dec.m_Scale;
	    dest->decVal.sign = dec.m_Neg ? 0x80 : 0;
	    dest->decVal.Hi32 = (ULONG) (dec.m_Mant >> 64);
	    dest->decVal.Lo64 = (ULONGLONG) dec.m_Mant;
	    dest->vt = VT_DECIMAL;
	}
	return hr;
    }
    default:
	return DISP_E_TYPEMISMATCH;
    }
}

}  // namespace coerce
}  // namespace zrt
