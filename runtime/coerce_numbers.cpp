/*
 * coerce_numbers.cpp --
 *
 *	The numbers of the coercion engine behind VariantChangeType (the
 *	dispatcher is coerce.cpp, dates coerce_dates.cpp). Every conversion goes
 *	through one intermediate Number that keeps the source exact (an
 *	integer, a double, a currency count of ten-thousandths, a decimal, or
 *	the digits of a text), and each target type takes from it what it can
 *	hold: integers are rounded half to even and range-checked
 *	(DISP_E_OVERFLOW), reals and dates are range-checked, texts that are no
 *	number are DISP_E_TYPEMISMATCH.
 *
 *	Texts are read and written with the rules of the locale of the
 *	conversion (CurrentLocale, locale.cpp): its decimal separator, its
 *	grouping separator (ignored wherever it follows a digit, as the
 *	platform ignores it, in the fraction too), its currency sign; "&H"
 *	and "&O" for hexadecimal and octal; "True"/"False" for booleans, or
 *	the locale's names with VARIANT_LOCALBOOL; dates in the locale's
 *	order (coerce_dates.cpp).
 */

#include "coerce_numbers.h"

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
namespace detail {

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
 *	DISP_E_OVERFLOW; a value too small for a double becomes 0, and a
 *	zero keeps its sign.
 */

HRESULT
TextToDouble(const CTextNumber &t, double *out)
{
    if (t.m_Radix) {
	*out = (double) RadixValue(t);
	return S_OK;
    }
    if (t.m_Digits.empty()) {
	*out = t.m_Neg ? -0.0 : 0.0;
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

bool
IsBlank(char16_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0
	    || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028
	    || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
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

    const CLocale &locale = CurrentLocale();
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
	} else if (c == locale.m_Currency && !currency) {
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
	} else if (seen > 0 && (c == locale.m_Group || (locale.m_GroupSpace
		&& c == ' '))) {
	    continue;
	} else if (c == locale.m_Decimal && !point) {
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
	/* Grouping separators are ignored in the exponent too ("7E,0"). */
	auto group = [&locale](char16_t c) {
	    return c == locale.m_Group || (locale.m_GroupSpace && c == ' ');
	};
	while (j < n && group(s[j])) {
	    j++;
	}
	if (j >= n || !IsDigit(s[j])) {
	    return DISP_E_TYPEMISMATCH;
	}
	for (; j < n && (IsDigit(s[j]) || group(s[j])); j++) {
	    if (IsDigit(s[j]) && exponent < 100000) {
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
	} else if (c == locale.m_Currency && !currency) {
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
    return S_OK;			/* a zero keeps its sign for a real */
}

/*
 * ParseCText --
 *	ParseNumber of an ASCII text written with the C library's rules
 *	("." as the decimal point), whatever the locale of the conversion.
 */

HRESULT
ParseCText(const char *text, CTextNumber *out)
{
    CLocaleScope english(FindLocale(0x409));
    std::u16string wide(text, text + strlen(text));
    return ParseNumber(wide, out);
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
	n->m_Bits = 8;
	n->m_Int = (signed char) src->cVal;
	return S_OK;
    case VT_I2:
	n->m_Kind = NUM_INT;
	n->m_Bits = 16;
	n->m_Int = src->iVal;
	return S_OK;
    case VT_I4:
	n->m_Kind = NUM_INT;
	n->m_Bits = 32;
	n->m_Int = src->lVal;
	return S_OK;
    case VT_INT:
	n->m_Kind = NUM_INT;
	n->m_Bits = 32;
	n->m_Int = src->intVal;
	return S_OK;
    case VT_I8:
	n->m_Kind = NUM_INT;
	n->m_Bits = 64;
	n->m_Int = src->llVal;
	return S_OK;
    case VT_UI1:
	n->m_Kind = NUM_UINT;
	n->m_Bits = 8;
	n->m_Uint = src->bVal;
	return S_OK;
    case VT_UI2:
	n->m_Kind = NUM_UINT;
	n->m_Bits = 16;
	n->m_Uint = src->uiVal;
	return S_OK;
    case VT_UI4:
	n->m_Kind = NUM_UINT;
	n->m_Bits = 32;
	n->m_Uint = src->ulVal;
	return S_OK;
    case VT_UINT:
	n->m_Kind = NUM_UINT;
	n->m_Bits = 32;
	n->m_Uint = src->uintVal;
	return S_OK;
    case VT_UI8:
	n->m_Kind = NUM_UINT;
	n->m_Bits = 64;
	n->m_Uint = src->ullVal;
	return S_OK;
    case VT_BOOL:
	n->m_Kind = NUM_BOOL;
	n->m_Int = src->boolVal;
	return S_OK;
    case VT_R4:
	n->m_Kind = NUM_REAL;
	n->m_Real = src->fltVal;
	n->m_Float = true;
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
    I128 span = (I128) 1 << bits;
    switch (n.m_Kind) {
    case NUM_INT:
    case NUM_UINT:
	v = n.m_Kind == NUM_INT ? (I128) n.m_Int : (I128) n.m_Uint;
	if (n.m_Bits == bits) {
	    /* The other signedness of the same width: the same bits. */
	    v = isSigned ? (v > hi ? v - span : v) : (v < 0 ? v + span : v);
	}
	break;
    case NUM_BOOL:
	v = n.m_Int;
	if (bits == 8) {
	    v = isSigned ? (I128) (int8_t) (uint8_t) v : (I128) (uint8_t) v;
	} else if (!isSigned && v < 0) {
	    v += span;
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
	if (bits == 64 && isSigned && n.m_Int < 0) {
	    /* The platform's own rule for a negative currency to I8: one
	     * less than the value cut toward zero (-1.0 gives -2). */
	    v = (I128) (n.m_Int / 10000) - 1;
	    break;
	}
	bool neg;
	U128 mag = Magnitude(n.m_Int, &neg);
	v = Signed(neg, RoundDiv(mag, 10000));
	break;
    }
    case NUM_DEC:
	if (n.m_Dec.m_Neg && !isSigned && bits == 64 &&
		n.m_Dec.m_Scale == 0) {
	    return DISP_E_OVERFLOW;	/* even a negative zero */
	}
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

std::string DigitsOf(U128 v);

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
	/* The double nearest to the exact value; a zero has no sign. */
	std::string text = DigitsOf(n.m_Dec.m_Mant) + "e-" +
		std::to_string(n.m_Dec.m_Scale);
	double v = 0;
	std::from_chars(text.data(), text.data() + text.size(), v);
	*out = (n.m_Dec.m_Neg && v != 0.0) ? -v : v;
	return S_OK;
    }
    case NUM_TEXT:
	return TextToDouble(n.m_Text, out);
    }
    return DISP_E_TYPEMISMATCH;
}

/* 922337203685477 units of currency: the platform refuses I8 and UI8
 * values from there on. */
const I128 CY_LIMIT = (I128) 922337203685477LL * 10000;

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
	if (n.m_Bits == 64 && (v >= CY_LIMIT || v <= -CY_LIMIT)) {
	    return DISP_E_OVERFLOW;	/* the platform's limit for I8 */
	}
	break;
    case NUM_UINT:
	v = (I128) n.m_Uint * 10000;
	if (n.m_Bits == 64 && v >= CY_LIMIT) {
	    return DISP_E_OVERFLOW;
	}
	break;
    case NUM_CY:
	v = n.m_Int;
	break;
    case NUM_REAL: {
	/* Exact: a double times 10000 fits a long double's mantissa. */
	long double d = (long double) n.m_Real * 10000.0L;
	if (std::isnan(d) || std::fabs(d) >= 9.3e18L) {
	    return DISP_E_OVERFLOW;
	}
	v = (I128) std::nearbyint(d);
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
    case NUM_BOOL:
	return FitDecimal(false, n.m_Int != 0 ? 1 : 0, 0, false, out);
    case NUM_INT:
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
	/* As the platform takes a real: 16 significant digits, 15 where
	 * 16 would pass 2^53; a float's 7, or all of a whole float; a zero
	 * with scale 0. */
	char buf[64];
	int digits = 15;
	if (n.m_Float) {
	    digits = (d == std::floor(d) && std::fabs(d) < 1e15) ? 15 : 6;
	} else if (std::fabs(d) >= 1.0) {
	    snprintf(buf, sizeof buf, "%.15e", d);
	    double mant = std::strtod(buf, nullptr);
	    int exp10 = (int) std::floor(std::log10(std::fabs(d)));
	    if (exp10 < 15 && std::fabs(mant) * std::pow(10.0, 15 - exp10)
		    > 9007199254740992.0) {
		digits = 14;
	    }
	}
	snprintf(buf, sizeof buf, "%.*e", digits, d);
	CTextNumber t;
	HRESULT hr = ParseCText(buf, &t);
	if (FAILED(hr)) {
	    return hr;
	}
	hr = TextToDecimal(t, out);
	if (SUCCEEDED(hr) && out->m_Mant == 0) {
	    out->m_Scale = 0;
	}
	return hr;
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

HRESULT MakeWideBstr(VARIANT *dest, const std::u16string &wide);

/*
 * MakeBstr --
 *	Stores an ASCII text as the VT_BSTR of *dest. Returns S_OK or
 *	E_OUTOFMEMORY.
 */

HRESULT
MakeBstr(VARIANT *dest, const std::string &text)
{
    std::u16string wide(text.begin(), text.end());
    return MakeWideBstr(dest, wide);
}

/*
 * MakeNumberBstr --
 *	MakeBstr of a number written with "." as the decimal point, which
 *	becomes the locale's decimal separator.
 */

HRESULT
MakeNumberBstr(VARIANT *dest, const std::string &text)
{
    std::u16string wide(text.begin(), text.end());
    for (char16_t &c : wide) {
	if (c == '.') {
	    c = CurrentLocale().m_Decimal;
	}
    }
    return MakeWideBstr(dest, wide);
}

/*
 * MakeWideBstr --
 *	Stores a text as the VT_BSTR of *dest. Returns S_OK or
 *	E_OUTOFMEMORY.
 */

HRESULT
MakeWideBstr(VARIANT *dest, const std::u16string &wide)
{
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
	if (flags & VARIANT_LOCALBOOL) {
	    const CLocale &l = CurrentLocale();
	    return MakeBstr(dest, src->boolVal ? l.m_True : l.m_False);
	}
	if (flags & VARIANT_ALPHABOOL) {
	    return MakeBstr(dest, src->boolVal ? "True" : "False");
	}
	snprintf(buf, sizeof buf, "%d", (int) src->boolVal);
	return MakeBstr(dest, buf);
    case VT_R4:
	return MakeNumberBstr(dest, FormatReal(src->fltVal, 7));
    case VT_R8:
	return MakeNumberBstr(dest, FormatReal(src->dblVal, 15));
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
	return MakeNumberBstr(dest, FormatScaled(neg, mag, 4));
    }
    case VT_DECIMAL: {
	CNumber n;
	HRESULT hr = GetNumber(src, &n);
	if (FAILED(hr)) {
	    return hr;
	}
	return MakeNumberBstr(dest, FormatScaled(n.m_Dec.m_Neg,
		n.m_Dec.m_Mant, n.m_Dec.m_Scale));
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

/* An ASCII name in lower case. */
static std::string
Lower(const char *name)
{
    std::string s(name);
    for (char &c : s) {
	if (c >= 'A' && c <= 'Z') {
	    c = (char) (c - 'A' + 'a');
	}
    }
    return s;
}

/*
 * ToBoolean --
 *	A plain source as a boolean: a text is "True" or "False" in any case
 *	(with VARIANT_LOCALBOOL also the locale's names) or "#TRUE#" or
 *	"#FALSE#" in capitals, else any number, non-zero being true.
 *	Returns S_OK or the failure of reading the source.
 */

HRESULT
ToBoolean(const VARIANT *src, USHORT flags, bool *out)
{
    if (src->vt == VT_BSTR) {
	std::u16string text = TextOf(src->bstrVal);
	const CLocale &l = CurrentLocale();
	bool local = (flags & VARIANT_LOCALBOOL) != 0;
	if (EqualsAscii(text, "true") || (local && EqualsAscii(text,
		Lower(l.m_True).c_str())) || text == u"#TRUE#") {
	    *out = true;
	    return S_OK;
	}
	if (EqualsAscii(text, "false") || (local && EqualsAscii(text,
		Lower(l.m_False).c_str())) || text == u"#FALSE#") {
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
    hr = VariantChangeTypeEx(dest, &value, CurrentLocale().m_Lcid, flags, vt);
    t_DispatchDepth--;
    VariantClear(&value);
    return hr;
}

}  // namespace detail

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

}  // namespace coerce
}  // namespace zrt
