/*
 * variant.cpp --
 *
 *	The VARIANT operations of the runtime: VariantInit, VariantClear,
 *	VariantCopy, VariantCopyInd, VariantChangeType and
 *	VariantChangeTypeEx with the platform's rules for which
 *	types are valid, what a clear releases and what a copy duplicates, and
 *	the owning wrapper zrt::Variant. The conversions themselves live in
 *	coerce.cpp.
 *
 *	Arrays (VT_ARRAY) are the runtime's SAFEARRAYs (safearray.cpp): a
 *	clear destroys the array, a copy copies it. Records cannot be made in
 *	this runtime (it has no IRecordInfo of its own): a variant holding one
 *	is cleared without being freed, and copying one answers E_NOTIMPL.
 */

#include "automation.h"
#include "coerce.h"
#include "zrt.h"

#include <cstring>

namespace {

const VARTYPE VT_CLSID_VALUE = 72;	/* a valid type the header lacks */

/*
 * ValidateType --
 *	Whether vt is a type a variant may hold: a base type below VT_VOID
 *	(but not 15), VT_RECORD or VT_CLSID, with VT_BYREF or VT_ARRAY at most,
 *	and neither modifier on VT_EMPTY or VT_NULL.
 *	Returns S_OK or DISP_E_BADVARTYPE.
 */

HRESULT
ValidateType(VARTYPE vt)
{
    VARTYPE base = vt & VT_TYPEMASK;
    VARTYPE extra = vt & ~VT_TYPEMASK;
    if (extra & (VT_VECTOR | VT_RESERVED)) {
	return DISP_E_BADVARTYPE;
    }
    if (base < VT_VOID && base != 15) {
	if (extra != 0 && base <= VT_NULL) {
	    return DISP_E_BADVARTYPE;
	}
	return S_OK;
    }
    if (base == VT_RECORD || base == VT_CLSID_VALUE) {
	return S_OK;
    }
    return DISP_E_BADVARTYPE;
}

/*
 * CopyIndirect --
 *	Copies the value that src holds or refers to into dest (VT_EMPTY,
 *	owning nothing) as a plain value: a reference is read through, a
 *	VT_BYREF|VT_VARIANT through the variant it points to (which may refer
 *	once more, but not to another variant), a referred array as a copy.
 *	Returns S_OK, E_INVALIDARG for a variant referring to a variant
 *	reference, DISP_E_TYPEMISMATCH for a null reference (at either level)
 *	or a reference to a record, or the failure of VariantCopy.
 */

HRESULT
CopyIndirect(VARIANT *dest, const VARIANT *src)
{
    if (!(src->vt & VT_BYREF)) {
	return VariantCopy(dest, src);
    }
    if (src->byref == NULL) {
	return DISP_E_TYPEMISMATCH;
    }
    VARTYPE base = src->vt & ~VT_BYREF;
    if (base & VT_ARRAY) {
	VARIANT array;			/* the array referred to, not owned */
	array.vt = base;
	array.parray = *src->pparray;
	return VariantCopy(dest, &array);	/* copies the array */
    }
    if (base == VT_VARIANT) {
	const VARIANT *inner = src->pvarVal;
	if (inner->vt == (VT_VARIANT | VT_BYREF)) {
	    return E_INVALIDARG;
	}
	return CopyIndirect(dest, inner);
    }
    VARIANT plain;
    VariantInit(&plain);
    switch (base) {
    case VT_I1: plain.cVal = *src->pcVal; break;
    case VT_UI1: plain.bVal = *src->pbVal; break;
    case VT_I2: plain.iVal = *src->piVal; break;
    case VT_UI2: plain.uiVal = *src->puiVal; break;
    case VT_I4: plain.lVal = *src->plVal; break;
    case VT_UI4: plain.ulVal = *src->pulVal; break;
    case VT_INT: plain.intVal = *src->pintVal; break;
    case VT_UINT: plain.uintVal = *src->puintVal; break;
    case VT_I8: plain.llVal = *src->pllVal; break;
    case VT_UI8: plain.ullVal = *src->pullVal; break;
    case VT_R4: plain.fltVal = *src->pfltVal; break;
    case VT_R8: plain.dblVal = *src->pdblVal; break;
    case VT_DATE: plain.date = *src->pdate; break;
    case VT_CY: plain.cyVal = *src->pcyVal; break;
    case VT_BOOL: plain.boolVal = *src->pboolVal; break;
    case VT_ERROR: plain.scode = *src->pscode; break;
    case VT_DECIMAL: plain.decVal = *src->pdecVal; break;
    case VT_BSTR: plain.bstrVal = *src->pbstrVal; break;
    case VT_DISPATCH: plain.pdispVal = *src->ppdispVal; break;
    case VT_UNKNOWN: plain.punkVal = *src->ppunkVal; break;
    default:
	return DISP_E_TYPEMISMATCH;
    }
    plain.vt = base;			/* after decVal, which overlays vt */
    return VariantCopy(dest, &plain);	/* copies the string, adds the
					 * reference */
}

/*
 * ChangeArray --
 *	The conversion of an array (src, a plain VT_ARRAY value) to type vt
 *	into dest (VT_EMPTY): to its own type the array itself, moved out of
 *	src; a byte vector to a BSTR of its bytes. Returns S_OK,
 *	DISP_E_TYPEMISMATCH for any other target, or the failure of
 *	BstrFromVector.
 */

HRESULT
ChangeArray(VARIANT *dest, VARIANT *src, VARTYPE vt)
{
    if (vt == src->vt) {
	*dest = *src;
	VariantInit(src);
	return S_OK;
    }
    if (src->vt == (VT_ARRAY | VT_UI1) && vt == VT_BSTR) {
	HRESULT hr = BstrFromVector(src->parray, &dest->bstrVal);
	if (SUCCEEDED(hr)) {
	    dest->vt = VT_BSTR;
	}
	return hr;
    }
    return DISP_E_TYPEMISMATCH;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * VariantInit --
 *
 *	Makes a variant VT_EMPTY without looking at what it held.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Sets pvarg->vt.
 *
 *----------------------------------------------------------------------
 */

extern "C" ZRT_API void STDAPICALLTYPE
VariantInit(VARIANTARG *pvarg)
{
    pvarg->vt = VT_EMPTY;
}

/*
 *----------------------------------------------------------------------
 *
 * VariantClear --
 *
 *	Releases what a variant owns and makes it VT_EMPTY: a string is freed,
 *	an object reference released, an array destroyed; a reference
 *	(VT_BYREF) owns nothing.
 *
 * Results:
 *	S_OK; DISP_E_BADVARTYPE for a variant of an invalid type, which is
 *	left as it is; DISP_E_ARRAYISLOCKED for an array that is locked,
 *	which is not destroyed, while the variant is made VT_EMPTY all the
 *	same, as the platform does.
 *
 * Side effects:
 *	SysFreeString or Release on the value.
 *
 *----------------------------------------------------------------------
 */

extern "C" ZRT_API HRESULT STDAPICALLTYPE
VariantClear(VARIANTARG *pvarg)
{
    HRESULT hr = ValidateType(pvarg->vt);
    if (FAILED(hr)) {
	return hr;
    }
    if ((pvarg->vt & (VT_BYREF | VT_ARRAY)) == VT_ARRAY) {
	hr = SafeArrayDestroy(pvarg->parray);	/* a locked one stays */
    } else if (!(pvarg->vt & (VT_BYREF | VT_ARRAY))) {
	switch (pvarg->vt) {
	case VT_BSTR:
	    SysFreeString(pvarg->bstrVal);
	    break;
	case VT_DISPATCH:
	case VT_UNKNOWN:
	    if (pvarg->punkVal != NULL) {
		pvarg->punkVal->Release();
	    }
	    break;
	default:
	    break;
	}
    }
    pvarg->vt = VT_EMPTY;
    return hr;
}

/*
 *----------------------------------------------------------------------
 *
 * VariantCopy --
 *
 *	Clears the destination, then copies the source into it: a string as a
 *	new string of the same bytes (embedded NULs and an odd count kept), an
 *	object with a reference added, an array through SafeArrayCopy, a
 *	reference (VT_BYREF) as the same reference.
 *
 * Results:
 *	S_OK; DISP_E_BADVARTYPE for a source of an invalid type (the
 *	destination untouched) or the failure of clearing the destination;
 *	E_OUTOFMEMORY when the string or array cannot be copied (the
 *	destination is then VT_EMPTY); E_NOTIMPL for a record.
 *
 * Side effects:
 *	See above. Copying a variant onto itself changes nothing.
 *
 *----------------------------------------------------------------------
 */

extern "C" ZRT_API HRESULT STDAPICALLTYPE
VariantCopy(VARIANTARG *pvargDest, const VARIANTARG *pvargSrc)
{
    HRESULT hr = ValidateType(pvargSrc->vt);
    if (FAILED(hr) || pvargDest == pvargSrc) {
	return hr;
    }
    VARTYPE vt = pvargSrc->vt;
    if (vt == VT_RECORD) {
	return E_NOTIMPL;
    }
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
	return hr;
    }
    if ((vt & (VT_BYREF | VT_ARRAY)) == VT_ARRAY) {
	SAFEARRAY *copy;
	hr = SafeArrayCopy(pvargSrc->parray, &copy);
	if (FAILED(hr)) {
	    return hr;
	}
	pvargDest->vt = vt;
	pvargDest->parray = copy;
	return S_OK;
    }
    if (vt == VT_BSTR && pvargSrc->bstrVal != NULL) {
	BSTR copy = SysAllocStringByteLen(
		reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
		SysStringByteLen(pvargSrc->bstrVal));
	if (copy == NULL) {
	    return E_OUTOFMEMORY;
	}
	memcpy(pvargDest, pvargSrc, sizeof(VARIANT));
	pvargDest->bstrVal = copy;
	return S_OK;
    }
    memcpy(pvargDest, pvargSrc, sizeof(VARIANT));
    if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) && pvargSrc->punkVal != NULL) {
	pvargSrc->punkVal->AddRef();
    }
    return S_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * VariantChangeType --
 *
 *	Converts a variant's value (read through a reference) into type vt
 *	with the coercions of coerce.cpp. An array converts only to its own
 *	type (a copy) and, for a vector of bytes (VT_ARRAY|VT_UI1), to a BSTR
 *	of those bytes; a BSTR converts to such a vector of its bytes. The
 *	conversion works on a copy and replaces the destination only when it
 *	succeeds, so the source and the destination may be the same variant.
 *
 * Results:
 *	S_OK; DISP_E_BADVARTYPE for an invalid source type or target;
 *	DISP_E_TYPEMISMATCH for a null reference, any other conversion from
 *	or to an array, or a value that does not convert; E_INVALIDARG for a
 *	byte array of more than one dimension to a BSTR; DISP_E_OVERFLOW for one out of the target's range;
 *	E_INVALIDARG for null variants; the failure of clearing the
 *	destination.
 *
 * Side effects:
 *	On success the destination's old value is cleared.
 *
 *----------------------------------------------------------------------
 */

extern "C" ZRT_API HRESULT STDAPICALLTYPE
VariantChangeType(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc,
	USHORT wFlags, VARTYPE vt)
{
    return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT,
	    wFlags, vt);
}

/*
 *----------------------------------------------------------------------
 *
 * VariantChangeTypeEx --
 *
 *	VariantChangeType under the rules of the locale lcid for texts
 *	(coerce.h's FindLocale: LOCALE_USER_DEFAULT and
 *	LOCALE_SYSTEM_DEFAULT are the runtime's user and system locale, an
 *	unknown one the user's). VARIANT_NOUSEROVERRIDE changes nothing:
 *	the runtime's locales have no user settings.
 *
 * Results:
 *	As VariantChangeType.
 *
 * Side effects:
 *	As VariantChangeType.
 *
 *----------------------------------------------------------------------
 */

extern "C" ZRT_API HRESULT STDAPICALLTYPE
VariantChangeTypeEx(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc,
	LCID lcid, USHORT wFlags, VARTYPE vt)
{
    zrt::coerce::CLocaleScope scope(zrt::coerce::FindLocale(lcid));
    if (pvargDest == NULL || pvarSrc == NULL) {
	return E_INVALIDARG;
    }
    HRESULT hr = ValidateType(pvarSrc->vt);
    if (SUCCEEDED(hr)) {
	hr = ValidateType(vt);
    }
    if (FAILED(hr)) {
	return hr;
    }

    VARIANT plain;
    VariantInit(&plain);
    hr = CopyIndirect(&plain, pvarSrc);
    if (FAILED(hr)) {
	return hr;
    }
    VARIANT result;
    VariantInit(&result);
    if (vt & VT_BYREF) {
	hr = DISP_E_TYPEMISMATCH;
    } else if (plain.vt & VT_ARRAY) {
	hr = ChangeArray(&result, &plain, vt);
    } else if (vt & VT_ARRAY) {
	hr = DISP_E_TYPEMISMATCH;
	if (plain.vt == VT_BSTR && vt == (VT_ARRAY | VT_UI1)) {
	    hr = VectorFromBstr(plain.bstrVal, &result.parray);
	    result.vt = SUCCEEDED(hr) ? vt : (VARTYPE) VT_EMPTY;
	}
    } else {
	hr = zrt::coerce::Coerce(&result, &plain, wFlags, vt);
    }
    VariantClear(&plain);
    if (FAILED(hr)) {
	return hr;
    }
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
	VariantClear(&result);
	return hr;
    }
    memcpy(pvargDest, &result, sizeof(VARIANT));
    return S_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * VariantCopyInd --
 *
 *	Copies the value that pvargSrc holds or refers to into pvarDest as a
 *	plain value (see CopyIndirect): a reference is read through, a
 *	referred array copied. Source and destination may be the same
 *	variant.
 *
 * Results:
 *	S_OK; DISP_E_BADVARTYPE for an invalid source type; E_INVALIDARG for
 *	null variants or a variant referring to a variant reference;
 *	DISP_E_TYPEMISMATCH for a null reference; the failure of a copy or
 *	of clearing the destination, which then keeps its value.
 *
 * Side effects:
 *	The destination's old value is cleared.
 *
 *----------------------------------------------------------------------
 */

extern "C" ZRT_API HRESULT STDAPICALLTYPE
VariantCopyInd(VARIANT *pvarDest, const VARIANTARG *pvargSrc)
{
    if (pvarDest == NULL || pvargSrc == NULL) {
	return E_INVALIDARG;
    }
    HRESULT hr = ValidateType(pvargSrc->vt);
    if (FAILED(hr)) {
	return hr;
    }
    VARIANT plain;
    VariantInit(&plain);
    hr = CopyIndirect(&plain, pvargSrc);
    if (SUCCEEDED(hr)) {
	hr = VariantClear(pvarDest);
    }
    if (FAILED(hr)) {
	VariantClear(&plain);
	return hr;
    }
    memcpy(pvarDest, &plain, sizeof(VARIANT));
    return S_OK;
}

namespace zrt {

Variant
Variant::I4(LONG value)
{
    Variant v;
    v.get()->vt = VT_I4;
    v.get()->lVal = value;
    return v;
}

Variant
Variant::I2(SHORT value)
{
    Variant v;
    v.get()->vt = VT_I2;
    v.get()->iVal = value;
    return v;
}

Variant
Variant::R4(float value)
{
    Variant v;
    v.get()->vt = VT_R4;
    v.get()->fltVal = value;
    return v;
}

Variant
Variant::R8(double value)
{
    Variant v;
    v.get()->vt = VT_R8;
    v.get()->dblVal = value;
    return v;
}

Variant
Variant::Bool(bool value)
{
    Variant v;
    v.get()->vt = VT_BOOL;
    v.get()->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant
Variant::Str(const std::string &utf8)
{
    Variant v;
    v.get()->vt = VT_BSTR;
    v.get()->bstrVal = BstrFromUtf8(utf8);
    return v;
}

Variant
Variant::Null()
{
    Variant v;
    v.get()->vt = VT_NULL;
    return v;
}

}  // namespace zrt
