/*
 * coerce_numbers.h --
 *
 *	What the three parts of the coercion engine share, inside the runtime
 *	only: the intermediate Number that every conversion goes through, the
 *	ranges of decimals and dates, and the conversions of a Number into
 *	each target type (coerce_numbers.cpp). coerce_dates.cpp reads and
 *	writes dates; coerce.cpp dispatches on the source and target types.
 */

#ifndef ZEMBA_RUNTIME_COERCE_NUMBERS_H
#define ZEMBA_RUNTIME_COERCE_NUMBERS_H

#include "coerce.h"

#include <stdint.h>

#include <string>

namespace zrt {
namespace coerce {
namespace detail {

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
    int m_Bits = 0;			/* NUM_INT, NUM_UINT: the source
					 * type's width (0: none) */
    int64_t m_Int = 0;			/* NUM_INT, NUM_BOOL, NUM_CY */
    uint64_t m_Uint = 0;		/* NUM_UINT */
    double m_Real = 0;			/* NUM_REAL */
    bool m_Float = false;		/* NUM_REAL: from a VT_R4 */
    CDecimal m_Dec;			/* NUM_DEC */
    CTextNumber m_Text;			/* NUM_TEXT */
};

/* The conversions of coerce_numbers.cpp. Each returns S_OK or the
 * failure VariantChangeType answers (DISP_E_OVERFLOW for a value out of
 * the target's range, DISP_E_TYPEMISMATCH for a text that is no number). */

bool IsBlank(char16_t c);		/* a blank around a number or date */
HRESULT GetNumber(const VARIANT *src, CNumber *n);
HRESULT ToInteger(const CNumber &n, I128 lo, I128 hi, int bits, I128 *out);
HRESULT ToDouble(const CNumber &n, double *out);
HRESULT ToCurrency(const CNumber &n, int64_t *out);
HRESULT ToDecimal(const CNumber &n, CDecimal *out);
HRESULT ToText(VARIANT *dest, const VARIANT *src, USHORT flags);
HRESULT ToBoolean(const VARIANT *src, USHORT flags, bool *out);
HRESULT ToDate(const VARIANT *src, DATE *out);
bool IntegerRange(VARTYPE vt, I128 *lo, I128 *hi, int *bits);
void StoreInteger(VARIANT *dest, VARTYPE vt, I128 v);
HRESULT FromDispatch(VARIANT *dest, IDispatch *disp, USHORT flags,
	VARTYPE vt);

}  // namespace detail
}  // namespace coerce
}  // namespace zrt

#endif /* ZEMBA_RUNTIME_COERCE_NUMBERS_H */
