/*
 * safearray.cpp --
 *
 *	The platform's arrays (SAFEARRAY): descriptors and their data,
 *	bounds, locks, element access, copies and destruction, with the
 *	platform's rules and HRESULTs, and the conversions between a byte
 *	vector and a BSTR. The runtime counts the live descriptors.
 *
 *	A descriptor is allocated with a 16-byte block before it, as on the
 *	platform: the element type (FADF_HAVEVARTYPE) sits in its last four
 *	bytes, an interface id (FADF_HAVEIID) fills all sixteen. The elements
 *	lie with the first dimension varying fastest; rgsabound keeps the
 *	dimensions in reverse order (see arrays.h).
 */

#include "internal.h"

#include "ValueSizes.h"

#include <stdlib.h>
#include <string.h>

using namespace zrt::internal;

namespace {

const size_t PREFIX = 16;		/* the block before a descriptor */
const ULONG MAX_LOCKS = 0xFFFF;		/* locks an array may hold */
const USHORT ELEMENT_KINDS = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH |
	FADF_VARIANT | FADF_RECORD | FADF_HAVEIID | FADF_HAVEVARTYPE;
					/* the flags that say what the
					 * elements are */
const USHORT DATA_NOT_OWNED = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;
					/* the data is not the array's to
					 * free */

/* The block before a descriptor, and the places in it. */
unsigned char *
Prefix(SAFEARRAY *psa)
{
    return reinterpret_cast<unsigned char *>(psa) - PREFIX;
}

void
StoreVartype(SAFEARRAY *psa, VARTYPE vt)
{
    DWORD value = vt;
    memcpy(Prefix(psa) + PREFIX - sizeof(DWORD), &value, sizeof(value));
}

void
StoreIid(SAFEARRAY *psa, const IID &iid)
{
    memcpy(Prefix(psa), &iid, sizeof(IID));
}

/*
 * NewDescriptor --
 *	A zero-filled descriptor of cDims dimensions (and its prefix), counted
 *	as a live array. Null when memory is short.
 */

SAFEARRAY *
NewDescriptor(UINT cDims)
{
    size_t size = PREFIX + sizeof(SAFEARRAY) +
	    (cDims - 1) * sizeof(SAFEARRAYBOUND);
    unsigned char *block = static_cast<unsigned char *>(calloc(1, size));
    if (block == nullptr) {
	return nullptr;
    }
    SAFEARRAY *psa = reinterpret_cast<SAFEARRAY *>(block + PREFIX);
    psa->cDims = (USHORT) cDims;
    TheAccounts().arrays++;
    return psa;
}

/*
 * SetElementType --
 *	Marks a descriptor as holding elements of type vt: the element size
 *	and the stored type (FADF_HAVEVARTYPE) or, for interfaces, the
 *	interface id (FADF_HAVEIID), as SafeArrayAllocDescriptorEx leaves
 *	it; with kinds, also the flag of the kind of element (FADF_BSTR,
 *	FADF_VARIANT, FADF_DISPATCH, FADF_UNKNOWN), as the creation
 *	functions add it.
 */

void
SetElementType(SAFEARRAY *psa, VARTYPE vt, bool kinds)
{
    psa->cbElements = VarTypeSize(vt);
    psa->fFeatures &= (USHORT) ~ELEMENT_KINDS;
    switch (vt) {
    case VT_DISPATCH:
	psa->fFeatures |= FADF_HAVEIID | (kinds ? FADF_DISPATCH : 0);
	StoreIid(psa, IID_IDispatch);
	break;
    case VT_UNKNOWN:
	psa->fFeatures |= FADF_HAVEIID | (kinds ? FADF_UNKNOWN : 0);
	StoreIid(psa, IID_IUnknown);
	break;
    default:
	psa->fFeatures |= FADF_HAVEVARTYPE;
	if (kinds && vt == VT_BSTR) {
	    psa->fFeatures |= FADF_BSTR;
	} else if (kinds && vt == VT_VARIANT) {
	    psa->fFeatures |= FADF_VARIANT;
	}
	StoreVartype(psa, vt);
	break;
    }
}

/*
 * ElementCount --
 *	The number of elements of all dimensions together, in *count. False
 *	when the bytes they take do not fit a size_t.
 */

bool
ElementCount(const SAFEARRAY *psa, size_t *count)
{
    size_t n = 1;
    for (USHORT i = 0; i < psa->cDims; i++) {
	size_t c = psa->rgsabound[i].cElements;
	if (c != 0 && n > SIZE_MAX / c) {
	    return false;
	}
	n *= c;
    }
    if (psa->cbElements != 0 && n > SIZE_MAX / psa->cbElements) {
	return false;
    }
    *count = n;
    return true;
}

/*
 * CellOffset --
 *	The place of the element at the index vector (the first dimension's
 *	index first) as a count of elements. Returns S_OK, or
 *	DISP_E_BADINDEX when an index is outside its dimension.
 */

HRESULT
CellOffset(const SAFEARRAY *psa, const LONG *rgIndices, size_t *cell)
{
    size_t offset = 0;
    size_t stride = 1;
    for (USHORT d = 0; d < psa->cDims; d++) {
	const SAFEARRAYBOUND &b = psa->rgsabound[psa->cDims - 1 - d];
	long long rel = (long long) rgIndices[d] - (long long) b.lLbound;
	if (rel < 0 || rel >= (long long) b.cElements) {
	    return DISP_E_BADINDEX;
	}
	offset += (size_t) rel * stride;
	stride *= b.cElements;
    }
    *cell = offset;
    return S_OK;
}

/*
 * ReleaseElements --
 *	Gives back what count elements at data own, as the array's flags say
 *	what they are: frees strings, releases interfaces, clears variants;
 *	then zero-fills them.
 */

void
ReleaseElements(const SAFEARRAY *psa, void *data, size_t count)
{
    if (psa->fFeatures & FADF_BSTR) {
	BSTR *p = static_cast<BSTR *>(data);
	for (size_t i = 0; i < count; i++) {
	    SysFreeString(p[i]);
	}
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
	IUnknown **p = static_cast<IUnknown **>(data);
	for (size_t i = 0; i < count; i++) {
	    if (p[i] != nullptr) {
		p[i]->Release();
	    }
	}
    } else if (psa->fFeatures & FADF_VARIANT) {
	VARIANT *p = static_cast<VARIANT *>(data);
	for (size_t i = 0; i < count; i++) {
	    VariantClear(&p[i]);
	}
    }
    memset(data, 0, count * psa->cbElements);
}

/*
 * CopyElements --
 *	Copies count elements from src into dest, which holds nothing to
 *	release: strings duplicated, interfaces with a reference added,
 *	variants through VariantCopy, anything else byte for byte. Returns
 *	S_OK or the first failure (the elements copied until then stay).
 */

HRESULT
CopyElements(const SAFEARRAY *psa, const void *src, void *dest, size_t count)
{
    if (psa->fFeatures & FADF_BSTR) {
	BSTR const *from = static_cast<BSTR const *>(src);
	BSTR *to = static_cast<BSTR *>(dest);
	for (size_t i = 0; i < count; i++) {
	    if (from[i] == nullptr) {
		to[i] = nullptr;
		continue;
	    }
	    to[i] = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(from[i]),
		    SysStringByteLen(from[i]));
	    if (to[i] == nullptr) {
		return E_OUTOFMEMORY;
	    }
	}
	return S_OK;
    }
    if (psa->fFeatures & FADF_VARIANT) {
	const VARIANT *from = static_cast<const VARIANT *>(src);
	VARIANT *to = static_cast<VARIANT *>(dest);
	for (size_t i = 0; i < count; i++) {
	    VariantInit(&to[i]);
	    HRESULT hr = VariantCopy(&to[i], &from[i]);
	    if (FAILED(hr)) {
		return hr;
	    }
	}
	return S_OK;
    }
    memcpy(dest, src, count * psa->cbElements);
    if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
	IUnknown **to = static_cast<IUnknown **>(dest);
	for (size_t i = 0; i < count; i++) {
	    if (to[i] != nullptr) {
		to[i]->AddRef();
	    }
	}
    }
    return S_OK;
}

/*
 * SameShape --
 *	Whether two arrays have the same dimensions, bounds and element size.
 */

bool
SameShape(const SAFEARRAY *a, const SAFEARRAY *b)
{
    if (a->cDims != b->cDims || a->cbElements != b->cbElements) {
	return false;
    }
    for (USHORT i = 0; i < a->cDims; i++) {
	if (a->rgsabound[i].cElements != b->rgsabound[i].cElements ||
		a->rgsabound[i].lLbound != b->rgsabound[i].lLbound) {
	    return false;
	}
    }
    return true;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayAllocDescriptor, SafeArrayAllocDescriptorEx --
 *
 *	Allocate a descriptor of cDims dimensions without data: all bounds,
 *	the element size and the flags zero. The Ex form stores the element
 *	type (FADF_HAVEVARTYPE) or an interface's id (FADF_HAVEIID) and the
 *	size of vt, 0 for a type no array holds; it adds no flag of the
 *	kind of element (FADF_BSTR and the others), as the platform does.
 *
 * Results:
 *	S_OK with *ppsaOut set; E_INVALIDARG for no dimensions (or more
 *	than a USHORT counts), a null ppsaOut or VT_RECORD; E_OUTOFMEMORY.
 *
 * Side effects:
 *	One more live array.
 *
 *----------------------------------------------------------------------
 */

extern "C" HRESULT
SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY **ppsaOut)
{
    if (ppsaOut == nullptr) {
	return E_INVALIDARG;
    }
    *ppsaOut = nullptr;
    if (cDims == 0 || cDims > 0xFFFF) {
	return E_INVALIDARG;
    }
    *ppsaOut = NewDescriptor(cDims);
    return *ppsaOut == nullptr ? E_OUTOFMEMORY : S_OK;
}

extern "C" HRESULT
SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY **ppsaOut)
{
    if (ppsaOut != nullptr) {
	*ppsaOut = nullptr;
    }
    if (vt == VT_RECORD) {
	return E_INVALIDARG;		/* the runtime has no records */
    }
    HRESULT hr = SafeArrayAllocDescriptor(cDims, ppsaOut);
    if (SUCCEEDED(hr)) {
	SetElementType(*ppsaOut, vt, false);
    }
    return hr;
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayAllocData --
 *
 *	Allocates zero-filled data for the descriptor's bounds and element
 *	size.
 *
 * Results:
 *	S_OK; E_INVALIDARG for a null array or one that has data already;
 *	E_OUTOFMEMORY when the size does not fit or memory is short.
 *
 * Side effects:
 *	Sets psa->pvData.
 *
 *----------------------------------------------------------------------
 */

extern "C" HRESULT
SafeArrayAllocData(SAFEARRAY *psa)
{
    if (psa == nullptr || psa->pvData != nullptr) {
	return E_INVALIDARG;
    }
    size_t count;
    if (!ElementCount(psa, &count)) {
	return E_OUTOFMEMORY;
    }
    size_t bytes = count * psa->cbElements;
    psa->pvData = calloc(1, bytes == 0 ? 1 : bytes);
    return psa->pvData == nullptr ? E_OUTOFMEMORY : S_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayCreate, SafeArrayCreateVector --
 *
 *	Create an array of elements of type vt with its data zero-filled:
 *	of cDims dimensions whose bounds rgsabound gives in dimension order,
 *	or of one dimension of cElements from lLbound (marked
 *	FADF_CREATEVECTOR). Both set the flag of the kind of element.
 *
 * Results:
 *	The array, or null for no dimensions, null bounds, an element type
 *	no array holds (VT_EMPTY, VT_NULL, a type with flags, records) or a
 *	shortage of memory.
 *
 * Side effects:
 *	One more live array.
 *
 *----------------------------------------------------------------------
 */

extern "C" SAFEARRAY *
SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound)
{
    if (rgsabound == nullptr || VarTypeSize(vt) == 0) {
	return nullptr;
    }
    SAFEARRAY *psa;
    if (FAILED(SafeArrayAllocDescriptor(cDims, &psa))) {
	return nullptr;
    }
    SetElementType(psa, vt, true);
    for (UINT i = 0; i < cDims; i++) {
	psa->rgsabound[cDims - 1 - i] = rgsabound[i];
    }
    if (FAILED(SafeArrayAllocData(psa))) {
	SafeArrayDestroyDescriptor(psa);
	return nullptr;
    }
    return psa;
}

extern "C" SAFEARRAY *
SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements)
{
    SAFEARRAYBOUND bound = {cElements, lLbound};
    SAFEARRAY *psa = SafeArrayCreate(vt, 1, &bound);
    if (psa != nullptr) {
	psa->fFeatures |= FADF_CREATEVECTOR;
    }
    return psa;
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayCreateEx, SafeArrayCreateVectorEx --
 *
 *	SafeArrayCreate and SafeArrayCreateVector with pvExtra: for an
 *	array of interfaces (VT_DISPATCH, VT_UNKNOWN) the id of the
 *	interface its elements have, when not null; ignored for other
 *	types. The runtime makes no arrays of records (VT_RECORD).
 *
 * Results:
 *	The array, or null as for SafeArrayCreate.
 *
 * Side effects:
 *	One more live array.
 *
 *----------------------------------------------------------------------
 */

extern "C" SAFEARRAY *
SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound,
	PVOID pvExtra)
{
    SAFEARRAY *psa = SafeArrayCreate(vt, cDims, rgsabound);
    if (psa != nullptr && pvExtra != nullptr &&
	    (vt == VT_DISPATCH || vt == VT_UNKNOWN)) {
	StoreIid(psa, *static_cast<const IID *>(pvExtra));
    }
    return psa;
}

extern "C" SAFEARRAY *
SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements,
	PVOID pvExtra)
{
    SAFEARRAYBOUND bound = {cElements, lLbound};
    SAFEARRAY *psa = SafeArrayCreateEx(vt, 1, &bound, pvExtra);
    if (psa != nullptr) {
	psa->fFeatures |= FADF_CREATEVECTOR;
    }
    return psa;
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayGetIID, SafeArraySetIID --
 *
 *	The interface id of an array that has one (FADF_HAVEIID): read it,
 *	replace it.
 *
 * Results:
 *	S_OK; E_INVALIDARG for null pointers or an array without one.
 *
 * Side effects:
 *	SafeArraySetIID changes the stored id.
 *
 *----------------------------------------------------------------------
 */

extern "C" HRESULT
SafeArrayGetIID(SAFEARRAY *psa, GUID *pguid)
{
    if (psa == nullptr || pguid == nullptr ||
	    !(psa->fFeatures & FADF_HAVEIID)) {
	return E_INVALIDARG;
    }
    memcpy(pguid, Prefix(psa), sizeof(GUID));
    return S_OK;
}

extern "C" HRESULT
SafeArraySetIID(SAFEARRAY *psa, REFGUID guid)
{
    if (psa == nullptr || !(psa->fFeatures & FADF_HAVEIID)) {
	return E_INVALIDARG;
    }
    StoreIid(psa, guid);
    return S_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayDestroyData, SafeArrayDestroyDescriptor, SafeArrayDestroy --
 *
 *	Give back an array's elements (strings freed, interfaces released,
 *	variants cleared) and free its data unless the data is not the
 *	array's own (FADF_AUTO, FADF_STATIC, FADF_EMBEDDED); free the
 *	descriptor; both.
 *
 * Results:
 *	S_OK (also for a null array); DISP_E_ARRAYISLOCKED for a locked
 *	array, which is left as it is.
 *
 * Side effects:
 *	Destroying the descriptor is one live array less.
 *
 *----------------------------------------------------------------------
 */

extern "C" HRESULT
SafeArrayDestroyData(SAFEARRAY *psa)
{
    if (psa == nullptr) {
	return S_OK;
    }
    if (psa->cLocks > 0) {
	return DISP_E_ARRAYISLOCKED;
    }
    if (psa->pvData == nullptr) {
	return S_OK;
    }
    size_t count;
    if (ElementCount(psa, &count)) {
	ReleaseElements(psa, psa->pvData, count);
    }
    if (!(psa->fFeatures & DATA_NOT_OWNED)) {
	free(psa->pvData);
	psa->pvData = nullptr;
    }
    return S_OK;
}

extern "C" HRESULT
SafeArrayDestroyDescriptor(SAFEARRAY *psa)
{
    if (psa == nullptr) {
	return S_OK;
    }
    if (psa->cLocks > 0) {
	return DISP_E_ARRAYISLOCKED;
    }
    free(Prefix(psa));
    TheAccounts().arrays--;
    return S_OK;
}

extern "C" HRESULT
SafeArrayDestroy(SAFEARRAY *psa)
{
    HRESULT hr = SafeArrayDestroyData(psa);
    if (FAILED(hr)) {
	return hr;
    }
    return SafeArrayDestroyDescriptor(psa);
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayGetDim, SafeArrayGetElemsize --
 *
 *	The number of dimensions; the bytes of one element.
 *
 * Results:
 *	The count, 0 for a null array.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

extern "C" UINT
SafeArrayGetDim(SAFEARRAY *psa)
{
    return psa == nullptr ? 0 : psa->cDims;
}

extern "C" UINT
SafeArrayGetElemsize(SAFEARRAY *psa)
{
    return psa == nullptr ? 0 : psa->cbElements;
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayGetLBound, SafeArrayGetUBound --
 *
 *	The lowest and the highest index of dimension nDim (1 is the first).
 *	The highest index of an empty dimension is one below its lowest.
 *
 * Results:
 *	S_OK with the index stored; E_INVALIDARG for a null array or
 *	pointer; DISP_E_BADINDEX for a dimension the array does not have.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

extern "C" HRESULT
SafeArrayGetLBound(SAFEARRAY *psa, UINT nDim, LONG *plLbound)
{
    if (psa == nullptr || plLbound == nullptr) {
	return E_INVALIDARG;
    }
    if (nDim == 0 || nDim > psa->cDims) {
	return DISP_E_BADINDEX;
    }
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

extern "C" HRESULT
SafeArrayGetUBound(SAFEARRAY *psa, UINT nDim, LONG *plUbound)
{
    if (psa == nullptr || plUbound == nullptr) {
	return E_INVALIDARG;
    }
    if (nDim == 0 || nDim > psa->cDims) {
	return DISP_E_BADINDEX;
    }
    const SAFEARRAYBOUND &b = psa->rgsabound[psa->cDims - nDim];
    *plUbound = (LONG) ((long long) b.lLbound + (long long) b.cElements - 1);
    return S_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayGetVartype --
 *
 *	The type of the array's elements: the stored type, VT_DISPATCH or
 *	VT_UNKNOWN for an array with an interface id, VT_RECORD for records,
 *	else what the kind flags say.
 *
 * Results:
 *	S_OK with *pvt set; E_INVALIDARG for null pointers or an array whose
 *	flags tell no type.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

extern "C" HRESULT
SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *pvt)
{
    if (psa == nullptr || pvt == nullptr) {
	return E_INVALIDARG;
    }
    USHORT f = psa->fFeatures;
    if (f & FADF_RECORD) {
	*pvt = VT_RECORD;
    } else if (f & FADF_HAVEIID) {
	*pvt = (f & FADF_DISPATCH) ? VT_DISPATCH : VT_UNKNOWN;
    } else if (f & FADF_HAVEVARTYPE) {
	DWORD value;
	memcpy(&value, Prefix(psa) + PREFIX - sizeof(DWORD), sizeof(value));
	*pvt = (VARTYPE) value;
    } else if (f & FADF_BSTR) {
	*pvt = VT_BSTR;
    } else if (f & FADF_UNKNOWN) {
	*pvt = VT_UNKNOWN;
    } else if (f & FADF_DISPATCH) {
	*pvt = VT_DISPATCH;
    } else if (f & FADF_VARIANT) {
	*pvt = VT_VARIANT;
    } else {
	return E_INVALIDARG;
    }
    return S_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayLock, SafeArrayUnlock, SafeArrayAccessData,
 * SafeArrayUnaccessData --
 *
 *	Take and give back a lock on the array (a locked array cannot be
 *	destroyed); the Access form also hands out the data.
 *
 * Results:
 *	S_OK; E_INVALIDARG for a null array or pointer; E_UNEXPECTED for a
 *	lock beyond 65535 or an unlock of an unlocked array.
 *
 * Side effects:
 *	Changes psa->cLocks.
 *
 *----------------------------------------------------------------------
 */

extern "C" HRESULT
SafeArrayLock(SAFEARRAY *psa)
{
    if (psa == nullptr) {
	return E_INVALIDARG;
    }
    if (psa->cLocks >= MAX_LOCKS) {
	return E_UNEXPECTED;
    }
    psa->cLocks++;
    return S_OK;
}

extern "C" HRESULT
SafeArrayUnlock(SAFEARRAY *psa)
{
    if (psa == nullptr) {
	return E_INVALIDARG;
    }
    if (psa->cLocks == 0) {
	return E_UNEXPECTED;
    }
    psa->cLocks--;
    return S_OK;
}

extern "C" HRESULT
SafeArrayAccessData(SAFEARRAY *psa, void **ppvData)
{
    if (psa == nullptr || ppvData == nullptr) {
	return E_INVALIDARG;
    }
    HRESULT hr = SafeArrayLock(psa);
    *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
    return hr;
}

extern "C" HRESULT
SafeArrayUnaccessData(SAFEARRAY *psa)
{
    return SafeArrayUnlock(psa);
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayPtrOfIndex --
 *
 *	The address of the element at the index vector (the first
 *	dimension's index first), without a lock.
 *
 * Results:
 *	S_OK with *ppvData set; E_INVALIDARG for null pointers or an array
 *	without data; DISP_E_BADINDEX for an index out of its bounds.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

extern "C" HRESULT
SafeArrayPtrOfIndex(SAFEARRAY *psa, LONG *rgIndices, void **ppvData)
{
    if (psa == nullptr || rgIndices == nullptr || ppvData == nullptr ||
	    psa->pvData == nullptr) {
	return E_INVALIDARG;
    }
    size_t cell;
    HRESULT hr = CellOffset(psa, rgIndices, &cell);
    if (FAILED(hr)) {
	return hr;
    }
    *ppvData = static_cast<unsigned char *>(psa->pvData) +
	    cell * psa->cbElements;
    return S_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayGetElement --
 *
 *	Copies the element at the index vector into *pv: a BSTR element as a
 *	new BSTR, an interface with a reference added, a VARIANT through
 *	VariantCopy into *pv made empty first (what it held is not cleared),
 *	anything else byte for byte.
 *
 * Results:
 *	S_OK; E_INVALIDARG for null pointers; DISP_E_BADINDEX for an index
 *	out of bounds; E_OUTOFMEMORY; the failure of VariantCopy.
 *
 * Side effects:
 *	Locks the array while it reads.
 *
 *----------------------------------------------------------------------
 */

extern "C" HRESULT
SafeArrayGetElement(SAFEARRAY *psa, LONG *rgIndices, void *pv)
{
    if (pv == nullptr) {
	return E_INVALIDARG;
    }
    void *cell;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &cell);
    if (FAILED(hr)) {
	return hr;
    }
    hr = SafeArrayLock(psa);
    if (FAILED(hr)) {
	return hr;
    }
    hr = CopyElements(psa, cell, pv, 1);
    if (FAILED(hr) && (psa->fFeatures & FADF_VARIANT)) {
	VariantInit(static_cast<VARIANT *>(pv));
    }
    SafeArrayUnlock(psa);
    return hr;
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayPutElement --
 *
 *	Stores a copy of a value at the index vector, giving back what the
 *	element held: for a BSTR array pv is the BSTR itself, for an
 *	interface array the interface pointer, for a VARIANT array a
 *	VARIANT *, else the address of the value.
 *
 * Results:
 *	S_OK; E_INVALIDARG for null pointers; DISP_E_BADINDEX; E_OUTOFMEMORY;
 *	the failure of VariantCopy (the element then keeps its value).
 *
 * Side effects:
 *	Locks the array while it writes.
 *
 *----------------------------------------------------------------------
 */

extern "C" HRESULT
SafeArrayPutElement(SAFEARRAY *psa, LONG *rgIndices, void *pv)
{
    void *cell;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &cell);
    if (FAILED(hr)) {
	return hr;
    }
    bool pointerKind = (psa->fFeatures &
	    (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH)) != 0;
    if (pv == nullptr && !pointerKind) {
	return E_INVALIDARG;
    }
    hr = SafeArrayLock(psa);
    if (FAILED(hr)) {
	return hr;
    }
    if (psa->fFeatures & FADF_VARIANT) {
	hr = VariantCopy(static_cast<VARIANT *>(cell),
		static_cast<const VARIANT *>(pv));
    } else if (pointerKind) {
	void *copy = nullptr;		/* the new element */
	hr = CopyElements(psa, &pv, &copy, 1);
	if (SUCCEEDED(hr)) {
	    ReleaseElements(psa, cell, 1);
	    memcpy(cell, &copy, sizeof(copy));
	}
    } else {
	memcpy(cell, pv, psa->cbElements);
    }
    SafeArrayUnlock(psa);
    return hr;
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayCopy --
 *
 *	A new array of the same dimensions, bounds and element type holding a
 *	copy of every element (strings duplicated, interfaces with a
 *	reference added, variants through VariantCopy). The copy owns its
 *	data, whatever the source's FADF_AUTO, FADF_STATIC or FADF_EMBEDDED
 *	said.
 *
 * Results:
 *	S_OK with *ppsaOut set (null for a null source); E_INVALIDARG for a
 *	null ppsaOut; E_OUTOFMEMORY or the failure of an element's copy, with
 *	*ppsaOut null and nothing left allocated.
 *
 * Side effects:
 *	One more live array.
 *
 *----------------------------------------------------------------------
 */

extern "C" HRESULT
SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **ppsaOut)
{
    if (ppsaOut == nullptr) {
	return E_INVALIDARG;
    }
    *ppsaOut = nullptr;
    if (psa == nullptr) {
	return S_OK;
    }
    SAFEARRAY *copy;
    HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &copy);
    if (FAILED(hr)) {
	return hr;
    }
    memcpy(Prefix(copy), Prefix(psa), PREFIX);
    copy->fFeatures = (USHORT) (psa->fFeatures &
	    ~(DATA_NOT_OWNED | FADF_CREATEVECTOR));
    copy->cbElements = psa->cbElements;
    memcpy(copy->rgsabound, psa->rgsabound,
	    psa->cDims * sizeof(SAFEARRAYBOUND));
    if (psa->pvData != nullptr) {
	hr = SafeArrayAllocData(copy);
	size_t count = 0;
	if (SUCCEEDED(hr) && ElementCount(psa, &count)) {
	    hr = CopyElements(psa, psa->pvData, copy->pvData, count);
	}
	if (FAILED(hr)) {
	    SafeArrayDestroy(copy);
	    return hr;
	}
    }
    *ppsaOut = copy;
    return S_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayCopyData --
 *
 *	Replaces the elements of psaTarget with copies of psaSource's; the
 *	two must have the same dimensions, bounds and element size.
 *
 * Results:
 *	S_OK; E_INVALIDARG for null arrays, arrays without data or arrays of
 *	different shapes; the failure of an element's copy.
 *
 * Side effects:
 *	The target's old elements are given back.
 *
 *----------------------------------------------------------------------
 */

extern "C" HRESULT
SafeArrayCopyData(SAFEARRAY *psaSource, SAFEARRAY *psaTarget)
{
    if (psaSource == nullptr || psaTarget == nullptr ||
	    psaSource->pvData == nullptr || psaTarget->pvData == nullptr ||
	    !SameShape(psaSource, psaTarget)) {
	return E_INVALIDARG;
    }
    size_t count;
    if (!ElementCount(psaSource, &count)) {
	return E_INVALIDARG;
    }
    ReleaseElements(psaTarget, psaTarget->pvData, count);
    return CopyElements(psaSource, psaSource->pvData, psaTarget->pvData,
	    count);
}

/*
 *----------------------------------------------------------------------
 *
 * SafeArrayRedim --
 *
 *	Gives the last dimension (rgsabound[0], the one whose index varies
 *	slowest) the new bound: the elements kept stay where they are, the
 *	ones dropped are given back (strings freed, interfaces released,
 *	variants cleared), new ones are zero. An array without data takes
 *	the bound alone.
 *
 * Results:
 *	S_OK; E_INVALIDARG for null pointers; DISP_E_ARRAYISLOCKED for a
 *	locked array or one of a fixed size (FADF_FIXEDSIZE);
 *	E_OUTOFMEMORY, the array then unchanged.
 *
 * Side effects:
 *	Reallocates the data.
 *
 *----------------------------------------------------------------------
 */

extern "C" HRESULT
SafeArrayRedim(SAFEARRAY *psa, SAFEARRAYBOUND *psaboundNew)
{
    if (psa == nullptr || psaboundNew == nullptr) {
	return E_INVALIDARG;
    }
    if (psa->cLocks > 0 || (psa->fFeatures & FADF_FIXEDSIZE)) {
	return DISP_E_ARRAYISLOCKED;
    }
    size_t before = 0, after = 0;
    SAFEARRAYBOUND old = psa->rgsabound[0];
    psa->rgsabound[0] = *psaboundNew;
    bool fits = ElementCount(psa, &after);
    psa->rgsabound[0] = old;
    if (!fits || !ElementCount(psa, &before)) {
	return E_OUTOFMEMORY;
    }
    if (psa->pvData != nullptr) {
	size_t size = psa->cbElements;
	void *data = calloc(1, after * size == 0 ? 1 : after * size);
	if (data == nullptr) {
	    return E_OUTOFMEMORY;
	}
	size_t kept = before < after ? before : after;
	memcpy(data, psa->pvData, kept * size);
	if (before > kept) {
	    ReleaseElements(psa, static_cast<unsigned char *>(psa->pvData) +
		    kept * size, before - kept);
	}
	if (!(psa->fFeatures & DATA_NOT_OWNED)) {
	    free(psa->pvData);
	}
	psa->fFeatures &= (USHORT) ~DATA_NOT_OWNED;
	psa->pvData = data;
    }
    psa->rgsabound[0] = *psaboundNew;
    return S_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * BstrFromVector, VectorFromBstr --
 *
 *	A one-dimensional array of bytes (VT_UI1) as a BSTR holding exactly
 *	those bytes (two to a character, an odd last byte alone), and a BSTR's
 *	bytes as such an array from index 0.
 *
 * Results:
 *	S_OK with the new string or array stored; E_INVALIDARG for null
 *	pointers or an array that is not one dimension of bytes;
 *	E_OUTOFMEMORY.
 *
 * Side effects:
 *	A new string or array.
 *
 *----------------------------------------------------------------------
 */

extern "C" HRESULT
BstrFromVector(SAFEARRAY *psa, BSTR *pbstr)
{
    if (pbstr == nullptr) {
	return E_INVALIDARG;
    }
    *pbstr = nullptr;
    VARTYPE vt;
    if (psa == nullptr || psa->cDims != 1 ||
	    FAILED(SafeArrayGetVartype(psa, &vt)) || vt != VT_UI1) {
	return E_INVALIDARG;
    }
    ULONG n = psa->rgsabound[0].cElements;
    *pbstr = SysAllocStringByteLen(static_cast<LPCSTR>(psa->pvData), n);
    return *pbstr == nullptr ? E_OUTOFMEMORY : S_OK;
}

extern "C" HRESULT
VectorFromBstr(BSTR bstr, SAFEARRAY **ppsa)
{
    if (ppsa == nullptr) {
	return E_INVALIDARG;
    }
    UINT n = SysStringByteLen(bstr);
    *ppsa = SafeArrayCreateVector(VT_UI1, 0, n);
    if (*ppsa == nullptr) {
	return E_OUTOFMEMORY;
    }
    if (n > 0) {
	memcpy((*ppsa)->pvData, bstr, n);
    }
    return S_OK;
}
