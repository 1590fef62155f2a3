/*
 * coerce.cpp --
 *
 *	The dispatcher of the coercion engine behind VariantChangeType: picks
 *	the conversion from the source and target types. The numbers are
 *	coerce_numbers.cpp's, the dates coerce_dates.cpp's.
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

using namespace detail;

/*
 *----------------------------------------------------------------------
 *
 * Coerce --
 *
 *	Converts a plain source into a new value of type vt; see coerce.h.
 *	The same type is a copy. VT_EMPTY and VT_NULL take any scalar but
 *	VT_ERROR (and VT_EMPTY not VT_NULL). An object converts through its
 *	value property (not with VARIANT_NOVALUEPROP) and to VT_UNKNOWN or
 *	VT_DISPATCH through QueryInterface. VT_ERROR converts to and from
 *	nothing but itself. VT_VARIANT is no target (DISP_E_BADVARTYPE).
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
	bool noValue = from == VT_DISPATCH && (flags & VARIANT_NOVALUEPROP);
	if (from <= VT_UINT && from != 15 && from != VT_ERROR && !noValue
		&& !(vt == VT_EMPTY && from == VT_NULL)) {
	    dest->vt = vt;
	    return S_OK;
	}
	return DISP_E_TYPEMISMATCH;
    }

    if (vt == VT_ERROR || from == VT_ERROR) {
	return DISP_E_TYPEMISMATCH;	/* no number is an error code */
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
	hr = ToBoolean(src, flags, &b);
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
	    /* Out of range where the float would be infinite (the largest
	     * float's own text is none), and for a text whose number lies
	     * below the smallest float but was no zero as a double. */
	    float f = (float) d;
	    if (std::isinf(f) || (n.m_Kind == NUM_TEXT && d != 0.0 &&
		    std::fabs(d) < FLT_TRUE_MIN)) {
		return DISP_E_OVERFLOW;
	    }
	    dest->fltVal = f;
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
