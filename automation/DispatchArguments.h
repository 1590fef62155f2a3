/*
 * DispatchArguments.h --
 *
 *	How a standard dispatch places the arguments of an Invoke on the
 *	parameters of the member invoked, and coerces each to its declared
 *	type, as the platform's standard implementation does: rgvarg holds
 *	the named arguments first (each with its DISPID in
 *	rgdispidNamedArgs: a parameter's position, or DISPID_PROPERTYPUT for
 *	the value of a put, which comes first) and then the positional
 *	ones, last first. A parameter that no argument fills is missing.
 *
 *	Where the platform's documentation names an answer (a named DISPID
 *	that is no parameter: DISP_E_PARAMNOTFOUND with *puArgErr at it; a
 *	count of arguments that does not fit: DISP_E_BADPARAMCOUNT) this
 *	follows it, also where Wine answers otherwise (it counts such a
 *	DISPID as a missing argument, ignores extra arguments and takes the
 *	first of a parameter named twice).
 *
 *	The runtime's dispatch and the server package's share it. The
 *	templates take either's declared function F: its params (each with
 *	vt, flags and hasDefault) and cParamsOpt (-1 for a variable list).
 *	Needs no Tcl, so that the runtime can use it.
 */

#ifndef ZEMBA_DISPATCHARGUMENTS_H
#define ZEMBA_DISPATCHARGUMENTS_H

#include "automation.h"
#include "Declarations.h"

#include <list>
#include <new>
#include <vector>

/*
 * CArgPlaces --
 *	Where each argument of an Invoke goes: the rgvarg position of the
 *	argument for each parameter in declaration order (and each extra one
 *	of a variable list), or NO_ARGUMENT when none fills it, and that of
 *	a put's value.
 */

const UINT NO_ARGUMENT = (UINT) -1;

struct CArgPlaces {
    std::vector<UINT> slots;		/* per parameter */
    UINT value = NO_ARGUMENT;		/* a put's value */
};

/* Whether v is the "missing argument" marker. */
inline bool
IsMissing(const VARIANT &v)
{
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

/* Ends an Invoke over the argument at rgvarg position pos: tells the
 * position through argErr when the caller gave it. Returns hr. */
inline HRESULT
ArgFault(UINT *argErr, UINT pos, HRESULT hr)
{
    if (argErr != nullptr) {
	*argErr = pos;
    }
    return hr;
}

/* Whether parameter i of f may be missing: one of the trailing
 * cParamsOpt, or flagged PARAMFLAG_FOPT. */
template <class F>
bool
IsOptional(const F &f, size_t i)
{
    size_t n = f.params.size();
    if (f.cParamsOpt > 0 && i + (size_t) f.cParamsOpt >= n) {
	return true;
    }
    return (f.params[i].flags & PARAMFLAG_FOPT) != 0;
}

/* The parameters of f (null: none) up to the last one that is neither
 * optional nor defaulted at the end. */
template <class F>
size_t
RequiredCount(const F *f)
{
    if (f == nullptr) {
	return 0;
    }
    size_t declared = f->params.size();
    size_t required = declared;
    if (f->cParamsOpt > 0) {
	required = (size_t) f->cParamsOpt >= declared ? 0
		: declared - f->cParamsOpt;
    }
    while (required > 0 && ((f->params[required - 1].flags & PARAMFLAG_FOPT)
	    || f->params[required - 1].hasDefault)) {
	required--;
    }
    return required;
}

/*
 * FindCalled --
 *	The member of type (its funcs and vars) that a call of memid with
 *	the invoke kinds reaches: the first function of the memid and a
 *	matching kind, else the variable of the memid (any kind for a get, a
 *	put for one that is not read-only); *put says whether the value put
 *	comes with the call. A function that answers only its exactFlags
 *	answers other kinds with its otherFlagsResult, whatever that is.
 *	Returns S_OK with *func or *var set; else both null, with
 *	DISP_E_MEMBERNOTFOUND or that result.
 */

template <class T, class F, class V>
HRESULT
FindCalled(const T &type, MEMBERID memid, WORD kinds, const F **func,
	const V **var, bool *put)
{
    *func = nullptr;
    *var = nullptr;
    *put = (kinds & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    for (const F &f : type.funcs) {
	if (f.memid == memid && f.exactFlags != 0) {
	    if (kinds != f.exactFlags) {
		return f.otherFlagsResult;
	    }
	    *func = &f;
	    break;
	}
	if (f.memid == memid && (kinds & (WORD) f.invkind) != 0) {
	    *func = &f;
	    break;
	}
    }
    if (*func != nullptr) {
	*put = (*func)->invkind == INVOKE_PROPERTYPUT ||
		(*func)->invkind == INVOKE_PROPERTYPUTREF;
	return S_OK;
    }
    for (const V &v : type.vars) {
	if (v.memid != memid) {
	    continue;
	}
	if (kinds & DISPATCH_PROPERTYGET) {
	    *var = &v;
	    *put = false;
	} else if (*put && v.kind != VAR_CONST &&
		(v.flags & VARFLAG_FREADONLY) == 0) {
	    *var = &v;
	}
	break;
    }
    return *var == nullptr ? DISP_E_MEMBERNOTFOUND : S_OK;
}

/*
 * CoercedType --
 *	The type a value of a declared type vt (with its chain: userType, the
 *	name of a VT_USERDEFINED, and inner, the types a pointer leads to)
 *	coerces to, as the platform's standard dispatch reads type
 *	descriptions: a VT_USERDEFINED enumeration of the library is VT_I4,
 *	a dispatch interface or coclass VT_DISPATCH; a result of a pointer
 *	to such a type (or to one the library lacks, an interface of another
 *	library) is VT_DISPATCH; any other VT_USERDEFINED, VT_PTR or
 *	VT_SAFEARRAY without flags takes the value as it is (VT_VARIANT).
 *	Every other type is itself. kindOf answers the TYPEKIND of a type of
 *	the library by its name, or -1 when it has none of that name.
 */

template <class Chain, class KindOf>
VARTYPE
CoercedType(VARTYPE vt, const Chain &chain, bool result, KindOf kindOf)
{
    auto userDefined = [&chain, &kindOf](VARTYPE unknown) {
	int kind = kindOf(chain.userType);
	if (kind < 0) {
	    return unknown;
	}
	return kind == TKIND_ENUM ? (VARTYPE) VT_I4 : (VARTYPE) VT_DISPATCH;
    };
    if (vt == VT_USERDEFINED) {
	return userDefined(VT_VARIANT);
    }
    if (vt == VT_PTR && result && chain.inner.size() == 1 &&
	    chain.inner[0] == VT_USERDEFINED) {
	VARTYPE target = userDefined(VT_DISPATCH);
	return target == VT_DISPATCH ? target : (VARTYPE) VT_VARIANT;
    }
    if (vt == VT_PTR || vt == VT_SAFEARRAY) {
	return VT_VARIANT;
    }
    return vt;
}

/*
 * PlaceArguments --
 *	Fills places->slots (one per parameter of func, and as many more as
 *	a variable list receives) with the rgvarg position of the argument
 *	for each, or NO_ARGUMENT, and places->value with the position of a
 *	put's value. func is the function invoked (its parameters are a
 *	put's index parameters), or null for a variable, which has none;
 *	namedArgs says whether the object takes named arguments other than
 *	a put's value.
 *
 *	Returns S_OK, or what the platform answers, with *argErr (when
 *	given) the rgvarg position at fault where there is one:
 *	  named arguments when the object takes none	DISP_E_NONAMEDARGS
 *	  a put whose first named argument is not DISPID_PROPERTYPUT (the
 *	  platform takes the value there), a DISPID_PROPERTYPUT anywhere
 *	  else, a named DISPID that is no parameter's position, a parameter
 *	  named twice or named and also given by position
 *							DISP_E_PARAMNOTFOUND
 *	  more positional arguments than declared (for a fixed list), or
 *	  fewer arguments in all than the parameters that are not optional
 *							DISP_E_BADPARAMCOUNT
 *	  a parameter that is not optional and that no argument fills
 *							DISP_E_PARAMNOTOPTIONAL
 */

template <class F>
HRESULT
PlaceArguments(const DISPPARAMS *params, bool put, const F *func,
	bool namedArgs, CArgPlaces *places, UINT *argErr)
{
    UINT named = params->cNamedArgs;
    const DISPID *ids = params->rgdispidNamedArgs;
    bool onlyPutValue = put && named == 1 && ids[0] == DISPID_PROPERTYPUT;
    if (named > 0 && !namedArgs && !onlyPutValue) {
	return DISP_E_NONAMEDARGS;
    }
    /* A put's value is the first named argument, named DISPID_PROPERTYPUT;
     * that DISPID names nothing else. */
    if (put && (named == 0 || ids[0] != DISPID_PROPERTYPUT)) {
	return DISP_E_PARAMNOTFOUND;
    }
    places->value = put ? 0 : NO_ARGUMENT;
    for (UINT k = put ? 1 : 0; k < named; k++) {
	if (ids[k] == DISPID_PROPERTYPUT) {
	    return ArgFault(argErr, k, DISP_E_PARAMNOTFOUND);
	}
    }

    size_t declared = func != nullptr ? func->params.size() : 0;
    size_t required = RequiredCount(func);
    bool variable = func != nullptr && func->cParamsOpt == -1;
    UINT positional = params->cArgs - named;
    UINT namedParams = named - (put ? 1 : 0);
    size_t mandatory = 0;		/* parameters that need an argument */
    for (size_t i = 0; i < required; i++) {
	mandatory += IsOptional(*func, i) ? 0 : 1;
    }
    if ((!variable && positional > declared) ||
	    positional + namedParams < mandatory) {
	return DISP_E_BADPARAMCOUNT;
    }
    places->slots.assign(positional > declared ? positional : declared,
	    NO_ARGUMENT);
    for (UINT i = 0; i < positional; i++) {
	places->slots[i] = params->cArgs - 1 - i;
    }
    for (UINT k = put ? 1 : 0; k < named; k++) {
	DISPID id = ids[k];
	if (id < 0 || (size_t) id >= declared ||
		places->slots[(size_t) id] != NO_ARGUMENT) {
	    return ArgFault(argErr, k, DISP_E_PARAMNOTFOUND);
	}
	places->slots[(size_t) id] = k;
    }
    for (size_t i = 0; i < required; i++) {
	if (places->slots[i] == NO_ARGUMENT && !IsOptional(*func, i)) {
	    return DISP_E_PARAMNOTOPTIONAL;
	}
    }
    return S_OK;
}

/*
 * PlaceAll --
 *	PlaceArguments, but for a variable list (cParamsOpt -1), which takes
 *	no named arguments (DISP_E_NONAMEDARGS) and, when its last parameter
 *	is a SAFEARRAY of VARIANT (*rest set to how many, else NO_ARGUMENT),
 *	receives there the arguments after the fixed ones: the slots of the
 *	fixed ones are their positions, the last one's NO_ARGUMENT
 *	(DISP_E_BADPARAMCOUNT for fewer arguments than fixed ones).
 */

template <class F>
HRESULT
PlaceAll(const DISPPARAMS *params, bool put, const F *func, bool namedArgs,
	CArgPlaces *places, UINT *rest, UINT *argErr)
{
    size_t declared = func != nullptr ? func->params.size() : 0;
    bool variable = func != nullptr && func->cParamsOpt == -1;
    bool packs = variable && declared > 0 &&
	    func->params[declared - 1].vt == (VT_ARRAY | VT_VARIANT);
    *rest = NO_ARGUMENT;
    if (variable && params->cNamedArgs > (put ? 1u : 0u)) {
	return DISP_E_NONAMEDARGS;
    }
    if (!packs) {
	return PlaceArguments(params, put, func, namedArgs, places, argErr);
    }
    if (params->cArgs < declared - 1) {
	return DISP_E_BADPARAMCOUNT;
    }
    *rest = params->cArgs - (UINT) (declared - 1);
    places->slots.assign(declared, NO_ARGUMENT);
    for (size_t i = 0; i + 1 < declared; i++) {
	places->slots[i] = params->cArgs - 1 - (UINT) i;
    }
    return S_OK;
}

/*
 * PackRest --
 *	The arguments at rgvarg positions from count - 1 down to 0 (the last
 *	ones of a call) as a vector of copies: what a variable list's last
 *	parameter (a SAFEARRAY of VARIANT) receives. S_OK, E_OUTOFMEMORY or
 *	the failure of a copy.
 */

inline HRESULT
PackRest(const DISPPARAMS *params, UINT count, VARIANT *out)
{
    SAFEARRAY *psa = SafeArrayCreateVector(VT_VARIANT, 0, count);
    if (psa == nullptr) {
	return E_OUTOFMEMORY;
    }
    for (UINT k = 0; k < count; k++) {
	LONG index = (LONG) k;
	HRESULT hr = SafeArrayPutElement(psa, &index,
		&params->rgvarg[count - 1 - k]);
	if (FAILED(hr)) {
	    SafeArrayDestroy(psa);
	    return hr;
	}
    }
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = psa;
    return S_OK;
}

/*
 * CoerceArgument, CoerceReference --
 *	Put into *out the argument for a parameter of the declared type vt.
 *	CoerceArgument: as received for VT_VARIANT, a missing marker, or a
 *	value of that very type; else through VariantChangeType (flags 0);
 *	a by-reference declared type takes only that exact type.
 *	CoerceReference, for a by-reference vt, as the platform passes it: a
 *	reference of that very type as received; for VT_BYREF|VT_VARIANT any
 *	other argument by a reference to the argument itself; a value (no
 *	VT_BYREF) converted to the type referred to in a temporary of the
 *	call (added to temps), referred to. A reference of another type is
 *	DISP_E_TYPEMISMATCH. (Some platform headers take the source of
 *	VariantCopy and VariantChangeType as not const.)
 */

inline HRESULT
CoerceArgument(const VARIANT &arg, VARTYPE vt, VARIANT *out)
{
    VARIANT *source = const_cast<VARIANT *>(&arg);
    if (vt == VT_VARIANT || arg.vt == vt || IsMissing(arg)) {
	return VariantCopy(out, source);
    }
    if (vt & VT_BYREF) {
	return DISP_E_TYPEMISMATCH;
    }
    return VariantChangeType(out, source, 0, vt);
}

inline HRESULT
CoerceReference(const VARIANT &arg, VARTYPE vt, std::list<VARIANT> *temps,
	VARIANT *out)
{
    VARIANT *source = const_cast<VARIANT *>(&arg);
    if (arg.vt == vt || IsMissing(arg)) {
	return VariantCopy(out, source);
    }
    if (vt == (VT_BYREF | VT_VARIANT)) {
	out->vt = vt;
	out->pvarVal = source;
	return S_OK;
    }
    if (arg.vt & VT_BYREF) {
	return DISP_E_TYPEMISMATCH;
    }
    temps->emplace_back();
    VARIANT *temp = &temps->back();
    VariantInit(temp);
    HRESULT hr = VariantChangeType(temp, source, 0, vt & ~VT_BYREF);
    if (FAILED(hr)) {
	return hr;
    }
    out->vt = vt;
    out->byref = (vt & ~VT_BYREF) == VT_DECIMAL ? (void *) &temp->decVal
	    : (void *) &temp->llVal;
    return S_OK;
}

/* The arguments of a call, and what by-reference ones made from values
 * refer to, cleared when it ends. */
struct CArgs {
    std::vector<VARIANT> &a;
    std::list<VARIANT> temps;
    ~CArgs() {
	for (VARIANT &v : a) {
	    VariantClear(&v);
	}
	for (VARIANT &v : temps) {
	    VariantClear(&v);
	}
    }
};

/*
 * CoerceArguments --
 *	The arguments in declaration order, each coerced to its parameter's
 *	type: an omitted one with a default value takes it, one without is
 *	missing; a put's value last, coerced to the put's type.
 */

template <class ValueTypeOf>
HRESULT
CoerceArguments(ValueTypeOf valueTypeOf, const CFuncDecl *func,
	const DISPPARAMS *params, const CArgPlaces &places, UINT rest,
	bool put, VARTYPE valueType, CArgs &held, UINT *argErr)
{
    std::vector<VARIANT> &args = held.a;
    size_t declared = func != nullptr ? func->params.size() : 0;
    args.resize(places.slots.size() + (put ? 1 : 0));
    for (VARIANT &v : args) {
	VariantInit(&v);
    }
    for (size_t i = 0; i < places.slots.size(); i++) {
	UINT pos = places.slots[i];
	const CParamDecl *p = i < declared ? &func->params[i] : nullptr;
	if (p != nullptr && p->hasDefault && (pos == NO_ARGUMENT
		|| IsMissing(params->rgvarg[pos]))) {
	    HRESULT hr = CoerceArgument(*p->defaultValue.get(),
		    valueTypeOf(p->vt, p->chain, false), &args[i]);
	    if (FAILED(hr)) {
		return hr;
	    }
	    continue;
	}
	if (rest != NO_ARGUMENT && i + 1 == declared) {
	    HRESULT hr = PackRest(params, rest, &args[i]);
	    if (FAILED(hr)) {
		return hr;
	    }
	    continue;
	}
	if (pos == NO_ARGUMENT) {
	    args[i].vt = VT_ERROR;
	    args[i].scode = DISP_E_PARAMNOTFOUND;
	    continue;
	}
	const VARIANT &arg = params->rgvarg[pos];
	if (p != nullptr && IsMissing(arg) && !IsOptional(*func, i)) {
	    return ArgFault(argErr, pos, DISP_E_PARAMNOTOPTIONAL);
	}
	VARTYPE vt = p != nullptr ? valueTypeOf(p->vt, p->chain, false)
		: (VARTYPE) VT_VARIANT;
	HRESULT hr = (vt & VT_BYREF) ? CoerceReference(arg, vt, &held.temps,
		&args[i]) : CoerceArgument(arg, vt, &args[i]);
	if (FAILED(hr)) {
	    return ArgFault(argErr, pos, hr);
	}
    }
    if (put) {
	HRESULT hr = CoerceArgument(params->rgvarg[places.value], valueType,
		&args.back());
	if (FAILED(hr)) {
	    return ArgFault(argErr, places.value, hr);
	}
    }
    return S_OK;
}

/*
 * RunHandler --
 *	The member's behaviour; nothing a handler throws crosses the
 *	interface.
 */

inline HRESULT
RunHandler(const CHandler &handler, CMemberCall &call)
{
    try {
	return handler(call);
    } catch (const std::bad_alloc &) {
	return E_OUTOFMEMORY;
    } catch (...) {
	return E_UNEXPECTED;
    }
}

/*
 * ConvertResult --
 *	The result in the declared type; nothing at all for an object type is
 *	a null object, as an unset object property is on the platform.
 */

inline HRESULT
ConvertResult(VARIANT *result, VARTYPE valueType)
{
    if (result->vt == VT_EMPTY &&
	    (valueType == VT_DISPATCH || valueType == VT_UNKNOWN)) {
	result->vt = valueType;
	result->punkVal = nullptr;
    }
    if (valueType != VT_VARIANT && valueType != VT_VOID &&
	    valueType != VT_HRESULT && result->vt != valueType) {
	HRESULT hr = VariantChangeType(result, result, 0, valueType);
	if (FAILED(hr)) {
	    VariantClear(result);
	    return hr;
	}
    }
    return S_OK;
}

/*
 * InvokeDeclared --
 *	A standard dispatch's Invoke of memid on self, an object of the
 *	declared type: the member called (FindCalled), where each argument
 *	goes (PlaceAll; named arguments beyond a put's value only with
 *	namedArgs), each coerced to its parameter's type (valueTypeOf(vt,
 *	chain, result) reads a declared type as CoercedType does), then the
 *	member's handler, or else a get of the stored value (stored: memid ->
 *	value), a put storing it or a method answering VT_EMPTY, then the
 *	result converted to the declared type.
 */

template <class Stored, class ValueTypeOf>
HRESULT
InvokeDeclared(IDispatch *self, const CTypeDecl &type, bool namedArgs,
	ValueTypeOf valueTypeOf, Stored &stored, DISPID memid, WORD wFlags,
	DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep, UINT *argErr)
{
    static DISPPARAMS noParams = {nullptr, nullptr, 0, 0};
    if (params == nullptr) {
	params = &noParams;
    }
    if ((params->cArgs > 0 && params->rgvarg == nullptr) ||
	    params->cNamedArgs > params->cArgs ||
	    (params->cNamedArgs > 0 && params->rgdispidNamedArgs == nullptr)) {
	return E_INVALIDARG;
    }
    if (result != nullptr) {
	VariantInit(result);
    }
    WORD kinds = wFlags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET |
	    DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    const CFuncDecl *func;
    const CVarDecl *var;
    bool put;
    HRESULT hr = FindCalled(type, memid, kinds, &func, &var, &put);
    if (func == nullptr && var == nullptr) {
	return hr;
    }
    CArgPlaces places;
    UINT rest;
    hr = PlaceAll(params, put, func, namedArgs, &places, &rest,
	    argErr);
    if (FAILED(hr)) {
	return hr;
    }
    VARTYPE valueType = func != nullptr
	    ? valueTypeOf(func->retType, func->retChain, !put)
	    : valueTypeOf(var->vt, var->chain, !put);
    CMemberCall call{self, memid, wFlags, {}, result, excep};
    CArgs held{call.args, {}};
    hr = CoerceArguments(valueTypeOf, func, params, places, rest, put,
	    valueType, held, argErr);
    if (FAILED(hr)) {
	return hr;
    }
    if (func != nullptr && func->handler) {
	hr = RunHandler(func->handler, call);
    } else if (put) {
	stored[memid] = typename Stored::mapped_type(call.args.back());
    } else if (func == nullptr || func->invkind == INVOKE_PROPERTYGET) {
	auto it = stored.find(memid);
	if (result != nullptr && it != stored.end()) {
	    hr = VariantCopy(result, it->second.get());
	}
    }
    if (hr != S_OK) {
	if (result != nullptr && FAILED(hr)) {
	    VariantClear(result);
	}
	return hr;
    }
    return result != nullptr && !put ? ConvertResult(result, valueType)
	    : S_OK;
}

#endif /* ZEMBA_DISPATCHARGUMENTS_H */
