/*
 * carryinvoke.cpp --
 *
 *	IDispatch::Invoke through a proxy (see CarryInvoke in apartment.h):
 *	the arguments cross to the object's apartment packed, by-reference
 *	ones with storage of their own there, and what comes back (the result
 *	and the new values of the by-reference arguments) crosses back packed.
 */

#include "apartment.h"

#include <string.h>

#include "ValueSizes.h"

namespace zrt {
namespace internal {

namespace {

/*
 * ReferenceTo --
 *	In the object's apartment: the argument that refers to the storage
 *	there, of the by-reference type vt that the caller passed.
 */

VARIANT
ReferenceTo(VARIANT *storage, VARTYPE vt)
{
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = vt;
    if (vt == (VT_BYREF | VT_VARIANT)) {
	ref.pvarVal = storage;
    } else if ((vt & ~VT_BYREF) == VT_DECIMAL) {
	ref.pdecVal = &storage->decVal;
    } else {
	ref.byref = &storage->llVal;
    }
    return ref;
}

/*
 * FreeReferenced --
 *	Frees the value a by-reference argument of the caller's refers to, as
 *	a callee does before it writes a new one.
 */

void
FreeReferenced(VARIANT *arg)
{
    VARTYPE vt = arg->vt & ~VT_BYREF;
    if (arg->byref == nullptr) {
	return;
    }
    if (vt == VT_VARIANT) {
	VariantClear(arg->pvarVal);
    } else if ((vt & VT_ARRAY) != 0) {
	SafeArrayDestroy(*arg->pparray);
	*arg->pparray = nullptr;
    } else if (vt == VT_BSTR) {
	SysFreeString(*arg->pbstrVal);
	*arg->pbstrVal = nullptr;
    } else if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) &&
	    *arg->ppunkVal != nullptr) {
	(*arg->ppunkVal)->Release();
	*arg->ppunkVal = nullptr;
    }
}

/*
 * WriteBack --
 *	Here: stores the new value of a by-reference argument (unpacked, in
 *	the type referred to) where the caller's argument refers, in place of
 *	the old one. A value of another type than the reference's is
 *	converted to it (VariantChangeType); one that does not convert leaves
 *	the old value.
 */

void
WriteBack(VARIANT *arg, VARIANT *value)
{
    VARTYPE vt = arg->vt & ~VT_BYREF;
    if (arg->byref == nullptr) {
	VariantClear(value);
	return;
    }
    if (vt == VT_VARIANT) {
	VariantClear(arg->pvarVal);
	*arg->pvarVal = *value;
	return;
    }
    if (value->vt != vt && FAILED(VariantChangeType(value, value, 0, vt))) {
	VariantClear(value);
	return;
    }
    FreeReferenced(arg);
    if (vt == VT_DECIMAL) {
	DECIMAL d = value->decVal;
	d.wReserved = 0;
	*arg->pdecVal = d;
    } else if ((vt & VT_ARRAY) != 0) {
	*arg->pparray = value->parray;
    } else {
	memcpy(arg->byref, &value->llVal, VarTypeSize(vt));
    }
}

/*
 * CPackets --
 *	What one carried Invoke hands across: the arguments packed (then, in
 *	the object's apartment, unpacked in place), the new values of the
 *	by-reference ones and the result, packed there for the way back.
 */

struct CPackets {
    DISPPARAMS *params;			/* the caller's */
    std::vector<VARIANT> args;		/* per rgvarg position */
    std::vector<VARIANT> back;		/* by-reference ones' new values */
    VARIANT result;			/* the result, packed */
};

/*
 * InvokeThere --
 *	In the object's apartment: unpacks the arguments, gives by-reference
 *	ones their storage here, invokes, runs a deferred fill-in, and packs
 *	the result and the new by-reference values; every argument value of
 *	this apartment is cleared here.
 */

HRESULT
InvokeThere(IDispatch *object, CPackets &p, DISPID memid, REFIID riid,
	LCID lcid, WORD wFlags, bool wantResult, EXCEPINFO *excep,
	UINT *argErr)
{
    size_t n = p.args.size();
    HRESULT hr = S_OK;
    for (VARIANT &v : p.args) {
	HRESULT r = UnpackVariant(&v);
	hr = FAILED(hr) ? hr : r;
    }
    std::vector<VARIANT> rgvarg(n);
    for (size_t i = 0; i < n; i++) {
	VARTYPE vt = p.params->rgvarg[i].vt;
	rgvarg[i] = (vt & VT_BYREF) ? ReferenceTo(&p.args[i], vt) : p.args[i];
    }
    if (SUCCEEDED(hr)) {
	DISPPARAMS there = {rgvarg.data(), p.params == nullptr ? nullptr
		: p.params->rgdispidNamedArgs, (UINT) n,
		p.params == nullptr ? 0 : p.params->cNamedArgs};
	VARIANT res;
	VariantInit(&res);
	hr = object->Invoke(memid, riid, lcid, wFlags,
		p.params == nullptr ? nullptr : &there,
		wantResult ? &res : nullptr, excep, argErr);
	if (hr == DISP_E_EXCEPTION && excep != nullptr &&
		excep->pfnDeferredFillIn != nullptr) {
	    excep->pfnDeferredFillIn(excep);
	}
	PackVariant(&res, &p.result);
	VariantClear(&res);
	for (size_t i = 0; i < n; i++) {
	    VARTYPE vt = p.params->rgvarg[i].vt;
	    if (vt == (VT_BYREF | VT_DECIMAL)) {
		p.args[i].vt = VT_DECIMAL;	/* written over by the value */
	    }
	    if (vt & VT_BYREF) {
		PackVariant(&p.args[i], &p.back[i]);
	    }
	}
    }
    for (VARIANT &v : p.args) {
	VariantClear(&v);
    }
    return hr;
}

}  // namespace

HRESULT
CarryInvoke(const FaceCaller &call, DISPID memid, REFIID riid, LCID lcid,
	WORD wFlags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
	UINT *argErr)
{
    UINT n = params == nullptr ? 0 : params->cArgs;
    if (n > 0 && params->rgvarg == nullptr) {
	return E_INVALIDARG;
    }
    CPackets p;
    p.params = params;
    p.args.resize(n);
    p.back.resize(n);
    VariantInit(&p.result);
    for (UINT i = 0; i < n; i++) {
	VariantInit(&p.back[i]);
	HRESULT hr = PackVariant(&params->rgvarg[i], &p.args[i]);
	if (FAILED(hr)) {
	    for (UINT j = 0; j < i; j++) {
		DropVariant(&p.args[j]);
	    }
	    return hr;
	}
    }
    bool ran = false;
    HRESULT hr = call([&](IUnknown *face) -> HRESULT {
	ran = true;
	return InvokeThere(static_cast<IDispatch *>(face), p, memid, riid,
		lcid, wFlags, result != nullptr, excep, argErr);
    });
    if (!ran) {
	for (VARIANT &v : p.args) {
	    DropVariant(&v);
	}
	return hr;
    }
    UnpackVariant(&p.result);
    if (result != nullptr) {
	*result = p.result;
    } else {
	VariantClear(&p.result);
    }
    for (UINT i = 0; i < n; i++) {
	if (params->rgvarg[i].vt & VT_BYREF) {
	    UnpackVariant(&p.back[i]);
	    WriteBack(&params->rgvarg[i], &p.back[i]);
	}
    }
    return hr;
}

}  // namespace internal
}  // namespace zrt
