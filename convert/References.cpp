/*
 * References.cpp --
 *
 *	Writing through a by-reference argument, as the object that
 *	received it does: what a server's member script stores and what an
 *	event handler's write-back leaves.
 */

#include <string.h>

#include "automation/ValueSizes.h"
#include "convert/Convert.h"
#include "convert/Values.h"

/*
 *----------------------------------------------------------------------
 *
 * StoreThroughReference --
 *
 *	Writes a value where a by-reference variant points: converted to the
 *	type pointed to (a VARIANT pointed to takes the value as it is),
 *	giving back what was there. A DECIMAL pointed to keeps its reserved
 *	word, which may be the type of the variant that holds it.
 *
 * Results:
 *	S_OK; E_INVALIDARG for no reference; DISP_E_BADVARTYPE for a type
 *	no value is held as; or the failure of the conversion.
 *
 * Side effects:
 *	On success the old value pointed to is released (a string freed, an
 *	object released, an array destroyed) and replaced by a copy of the
 *	value; on a failure nothing changes.
 *
 *----------------------------------------------------------------------
 */

HRESULT
StoreThroughReference(
    VARIANT *ref,		/* VT_BYREF | type */
    const VARIANT *value)	/* what to store; not taken over */
{
    if (!(V_VT(ref) & VT_BYREF) || ref->byref == nullptr) {
	return E_INVALIDARG;
    }
    VARTYPE base = (VARTYPE) (V_VT(ref) & ~VT_BYREF);
    if (base == VT_VARIANT) {
	return VariantCopy(ref->pvarVal, const_cast<VARIANT *>(value));
    }
    size_t size = (base & VT_ARRAY) ? sizeof(SAFEARRAY *) : VarTypeSize(base);
    if (size == 0) {
	return DISP_E_BADVARTYPE;
    }
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = V_VT(value) == base
	    ? VariantCopy(&converted, const_cast<VARIANT *>(value))
	    : CoerceValue(&converted, value, base);
    if (FAILED(hr)) {
	return hr;
    }
    VARIANT old;			/* what was pointed to, owned */
    VariantInit(&old);
    if ((base & VT_ARRAY) || base == VT_BSTR || base == VT_DISPATCH
	    || base == VT_UNKNOWN) {
	memcpy(&old.llVal, ref->byref, size);
	V_VT(&old) = base;
    }
    if (base == VT_DECIMAL) {
	USHORT reserved = ref->pdecVal->wReserved;
	*ref->pdecVal = converted.decVal;
	ref->pdecVal->wReserved = reserved;
    } else {
	memcpy(ref->byref, &converted.llVal, size);
    }
    VariantClear(&old);
    return S_OK;
}
