/*
 * Invoke.cpp --
 *
 *	The package's dispatch of the calls its objects receive: the checks
 *	listed in ServerObject.h, where each argument goes, its coercion to
 *	the declared type, the member's behaviour (or the stored value), the
 *	conversion of the result; and GetIDsOfNames over a declaration.
 *
 *	The platform's own standard dispatch (DispInvoke over an ITypeInfo)
 *	calls the members of a C++ object through its virtual function
 *	table; a member whose behaviour is a script has none, so the
 *	package dispatches itself, as that standard dispatch checks and
 *	coerces (see server/README.md).
 */

#include "ServerObject.h"
#include "RuntimeHooks.h"

#include <list>
#include <new>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

const UINT NO_ARGUMENT = (UINT) -1;

/*
 * CArgPlaces --
 *	Where each argument of an Invoke goes: the rgvarg position of the
 *	argument for each parameter in declaration order (and each extra one
 *	of a variable list), or NO_ARGUMENT, and that of a put's value.
 */

struct CArgPlaces {
    std::vector<UINT> slots;
    UINT value = NO_ARGUMENT;
};

/* The objects an Invoke is running on, with the thread it runs on, for
 * AbandonCalls; never freed, so that no static destruction order matters
 * at exit. Each thread's objects are called on it alone, but several
 * threads run calls at once. */
std::mutex g_InCallMutex;
std::map<CServerObject *, std::thread::id> *g_pInCall =
	new std::map<CServerObject *, std::thread::id>;

void
EnterCall(CServerObject *object)
{
    std::lock_guard<std::mutex> lock(g_InCallMutex);
    (*g_pInCall)[object] = std::this_thread::get_id();
}

void
LeaveCall(CServerObject *object)
{
    std::lock_guard<std::mutex> lock(g_InCallMutex);
    g_pInCall->erase(object);
}

bool
IsMissing(const VARIANT &v)
{
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

/* Whether parameter i of f may be missing: one of the trailing
 * cParamsOpt, or flagged PARAMFLAG_FOPT. */
bool
IsOptional(const CFuncDecl &f, size_t i)
{
    size_t n = f.params.size();
    if (f.cParamsOpt > 0 && i + (size_t) f.cParamsOpt >= n) {
	return true;
    }
    return (f.params[i].flags & PARAMFLAG_FOPT) != 0;
}

/* The parameters that need an argument, up to the last that is neither
 * optional nor defaulted at the end. */
size_t
RequiredCount(const CFuncDecl *f)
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

HRESULT
ArgFault(UINT *argErr, UINT pos, HRESULT hr)
{
    if (argErr != nullptr) {
	*argErr = pos;
    }
    return hr;
}

/*
 * PlaceNamed --
 *	The checks of the named arguments and a put's value (see
 *	ServerObject.h): S_OK with places->value set, or the failure.
 */

HRESULT
PlaceNamed(const DISPPARAMS *params, bool put, bool namedArgs,
	CArgPlaces *places, UINT *argErr)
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
    return S_OK;
}

/*
 * PlaceArguments --
 *	Fills places (see CArgPlaces) for a call of func (null for a
 *	variable, which has no parameters), answering the platform's
 *	failures with *argErr at fault where there is one.
 */

HRESULT
PlaceArguments(const DISPPARAMS *params, bool put, const CFuncDecl *func,
	bool namedArgs, CArgPlaces *places, UINT *argErr)
{
    HRESULT hr = PlaceNamed(params, put, namedArgs, places, argErr);
    if (FAILED(hr)) {
	return hr;
    }
    size_t declared = func != nullptr ? func->params.size() : 0;
    size_t required = RequiredCount(func);
    bool variable = func != nullptr && func->cParamsOpt == -1;
    UINT named = params->cNamedArgs;
    UINT positional = params->cArgs - named;
    UINT namedParams = named - (put ? 1 : 0);
    size_t mandatory = 0;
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
	DISPID id = params->rgdispidNamedArgs[k];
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
 *	is a SAFEARRAY of VARIANT (*rest set to how many), receives there the
 *	arguments after the fixed ones: the slots of the fixed ones are their
 *	positions, the last one's NO_ARGUMENT (DISP_E_BADPARAMCOUNT for fewer
 *	arguments than fixed ones).
 */

HRESULT
PlaceAll(const DISPPARAMS *params, bool put, const CFuncDecl *func,
	bool namedArgs, CArgPlaces *places, UINT *rest, UINT *argErr)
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
 *	parameter (a SAFEARRAY of VARIANT) receives.
 */

HRESULT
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
 * ValueType --
 *	The type a value of a declared type coerces to, as the platform's
 *	standard dispatch reads type descriptions: a VT_USERDEFINED
 *	enumeration of the library is VT_I4, a dispatch interface or coclass
 *	VT_DISPATCH; a result of a pointer to such a type (or to one the
 *	library lacks) is VT_DISPATCH; any other VT_USERDEFINED, VT_PTR or
 *	VT_SAFEARRAY without flags takes the value as it is (VT_VARIANT).
 */

VARTYPE
ValueType(const CLibraryDecl &lib, VARTYPE vt, const CTypeChain &chain,
	bool result)
{
    auto userDefined = [&lib](const std::string &name, VARTYPE unknown) {
	int index = lib.TypeIndex(name);
	if (index < 0 || name.empty()) {
	    return unknown;
	}
	return lib.types[index].kind == TKIND_ENUM ? (VARTYPE) VT_I4
		: (VARTYPE) VT_DISPATCH;
    };
    if (vt == VT_USERDEFINED) {
	return userDefined(chain.userType, VT_VARIANT);
    }
    if (vt == VT_PTR && result && chain.inner.size() == 1 &&
	    chain.inner[0] == VT_USERDEFINED) {
	VARTYPE target = userDefined(chain.userType, VT_DISPATCH);
	return target == VT_DISPATCH ? target : (VARTYPE) VT_VARIANT;
    }
    if (vt == VT_PTR || vt == VT_SAFEARRAY) {
	return VT_VARIANT;
    }
    return vt;
}

/*
 * Coerce --
 *	The argument converted to the declared type vt: as received for
 *	VT_VARIANT, a missing marker, or a value of that very type; else
 *	through VariantChangeType (flags 0). A by-reference declared type
 *	takes only that exact type.
 */

HRESULT
Coerce(const VARIANT &arg, VARTYPE vt, VARIANT *out)
{
    if (vt == VT_VARIANT || arg.vt == vt || IsMissing(arg)) {
	return VariantCopy(out, Source(&arg));
    }
    if (vt & VT_BYREF) {
	return DISP_E_TYPEMISMATCH;
    }
    return VariantChangeType(out, Source(&arg), 0, vt);
}

/*
 * CoerceReference --
 *	The argument for a by-reference parameter of type vt, as the
 *	platform passes it: a reference of that very type as received; for
 *	VT_BYREF|VT_VARIANT any other argument by a reference to the argument
 *	itself; a value (no VT_BYREF) converted to the type referred to in a
 *	temporary of the call (added to temps), referred to. A reference of
 *	another type is DISP_E_TYPEMISMATCH.
 */

HRESULT
CoerceReference(const VARIANT &arg, VARTYPE vt, std::list<VARIANT> *temps,
	VARIANT *out)
{
    if (arg.vt == vt || IsMissing(arg)) {
	return VariantCopy(out, Source(&arg));
    }
    if (vt == (VT_BYREF | VT_VARIANT)) {
	out->vt = vt;
	out->pvarVal = const_cast<VARIANT *>(&arg);
	return S_OK;
    }
    if (arg.vt & VT_BYREF) {
	return DISP_E_TYPEMISMATCH;
    }
    temps->emplace_back();
    VARIANT *temp = &temps->back();
    VariantInit(temp);
    HRESULT hr = VariantChangeType(temp, Source(&arg), 0, vt & ~VT_BYREF);
    if (FAILED(hr)) {
	return hr;
    }
    out->vt = vt;
    out->byref = (vt & ~VT_BYREF) == VT_DECIMAL ? (void *) &temp->decVal
	    : (void *) &temp->llVal;
    return S_OK;
}

/*
 * FindCalled --
 *	The member a call reaches: the first function of the memid and a
 *	matching kind (one that answers only exact flags answers only them:
 *	*hr its otherFlagsResult for others), else the variable of the memid
 *	(any kind for a get, a put for one that is not read-only). *put says
 *	whether the value put comes with the call.
 */

HRESULT
FindCalled(const CTypeDecl &type, MEMBERID memid, WORD kinds,
	const CFuncDecl **func, const CVarDecl **var, bool *put)
{
    *func = nullptr;
    *var = nullptr;
    *put = (kinds & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    for (const CFuncDecl &f : type.funcs) {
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
    for (const CVarDecl &v : type.vars) {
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

HRESULT
CoerceArguments(const CLibraryDecl &lib, const CFuncDecl *func,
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
	    HRESULT hr = Coerce(*p->defaultValue.get(),
		    ValueType(lib, p->vt, p->chain, false), &args[i]);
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
	VARTYPE vt = p != nullptr ? ValueType(lib, p->vt, p->chain, false)
		: (VARTYPE) VT_VARIANT;
	HRESULT hr = (vt & VT_BYREF) ? CoerceReference(arg, vt, &held.temps,
		&args[i]) : Coerce(arg, vt, &args[i]);
	if (FAILED(hr)) {
	    return ArgFault(argErr, pos, hr);
	}
    }
    if (put) {
	HRESULT hr = Coerce(params->rgvarg[places.value], valueType,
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

HRESULT
RunHandler(const CHandler &handler, CCall &call)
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

HRESULT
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

}  // namespace

/*
 * CServerObject::LogInvoke --
 *	A log entry for an Invoke, with a copy of its arguments made before
 *	it runs; its index, or none when the object does not log.
 */

size_t
CServerObject::LogInvoke(DISPID memid, WORD flags, const DISPPARAMS *params,
	bool result, bool argErr)
{
    if (!m_Log || LogCall("Invoke") == (size_t) -1) {
	return (size_t) -1;
    }
    CLoggedCall &e = m_Calls.back();
    e.memid = memid;
    e.flags = flags;
    e.resultWanted = result;
    e.argErrGiven = argErr;
    if (params == nullptr) {
	return m_Calls.size() - 1;
    }
    {
	CLogMute mute;
	for (UINT i = 0; params->rgvarg != nullptr && i < params->cArgs;
		i++) {
	    e.args.push_back(CValue(params->rgvarg[i]));
	}
    }
    for (UINT i = 0; params->rgdispidNamedArgs != nullptr &&
	    i < params->cNamedArgs; i++) {
	e.named.push_back(params->rgdispidNamedArgs[i]);
    }
    return m_Calls.size() - 1;
}

/*
 * CServerObject::Invoke --
 *	Logs the call, then runs it (see DoInvoke), as a local server's
 *	object's call is run for one. When a behaviour
 *	releases the last reference, the object is destroyed only once the
 *	call returns; its reference count stays exact meanwhile.
 */

HRESULT
CServerObject::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
	DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *pExcepInfo,
	UINT *puArgErr)
{
    static CCallTally s_calls("IDispatch::Invoke");
    s_calls.Note();
    size_t entry = LogInvoke(dispIdMember, wFlags, pDispParams,
	    pVarResult != nullptr, puArgErr != nullptr);
    if (riid != IID_NULL) {
	LogResult(entry, DISP_E_UNKNOWNINTERFACE);
	return DISP_E_UNKNOWNINTERFACE;
    }
    if (m_CallDepth++ == 0) {
	EnterCall(this);
    }
    auto invoke = [&]() {
	return DoInvoke(dispIdMember, wFlags, pDispParams, pVarResult,
		pExcepInfo, puArgErr);
    };
    HRESULT hr = m_Options.localServer ? InvokeAsLocalServer(this,
	    pVarResult, pExcepInfo, invoke) : invoke();
    LogResult(entry, hr);		/* before the object may go */
    if (--m_CallDepth == 0) {
	LeaveCall(this);
	if (Count() == 0) {
	    Destroy();
	}
    }
    return hr;
}

/*
 * CServerObject::DoInvoke --
 *	The checks listed in ServerObject.h, then the member's behaviour or
 *	the stored value, then the conversion of the result.
 */

HRESULT
CServerObject::DoInvoke(DISPID memid, WORD wFlags, DISPPARAMS *params,
	VARIANT *result, EXCEPINFO *excep, UINT *argErr)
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
    HRESULT hr = FindCalled(*m_pType, memid, kinds, &func, &var, &put);
    if (hr != S_OK) {
	return hr;
    }
    CArgPlaces places;
    UINT rest;
    hr = PlaceAll(params, put, func, m_Options.namedArgs, &places, &rest,
	    argErr);
    if (FAILED(hr)) {
	return hr;
    }
    const CLibraryDecl &lib = m_pLib->Decl();
    VARTYPE valueType = func != nullptr
	    ? ValueType(lib, func->retType, func->retChain, !put)
	    : ValueType(lib, var->vt, var->chain, !put);
    CCall call{this, memid, wFlags, {}, result, excep};
    CArgs held{call.args, {}};
    hr = CoerceArguments(lib, func, params, places, rest, put, valueType,
	    held, argErr);
    if (FAILED(hr)) {
	return hr;
    }
    if (func != nullptr && func->handler) {
	hr = RunHandler(func->handler, call);
    } else if (put) {
	SetStored(memid, call.args.back());
    } else if (func == nullptr || func->invkind == INVOKE_PROPERTYGET) {
	auto it = m_Stored.find(memid);
	if (result != nullptr && it != m_Stored.end()) {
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

/*
 * CServerObject::Destroy --
 *	Frees the object, then gives its library's reference back.
 */

void
CServerObject::Destroy()
{
    LeaveCall(this);
    CTypeLibView *lib = m_pLib;
    delete this;
    lib->InternalRelease();
}

/*
 * CServerObject::AbandonCalls --
 *	Marks every Invoke in progress on the calling thread as one that will
 *	never return: an object kept only by such a call is destroyed now,
 *	and one whose last reference goes later is destroyed at that
 *	Release.
 */

void
CServerObject::AbandonCalls()
{
    std::vector<CServerObject *> inCall;
    {
	std::lock_guard<std::mutex> lock(g_InCallMutex);
	for (const auto &entry : *g_pInCall) {
	    if (entry.second == std::this_thread::get_id()) {
		inCall.push_back(entry.first);
	    }
	}
    }
    for (CServerObject *object : inCall) {
	object->m_Abandoned = true;
	if (object->Count() == 0) {
	    object->Destroy();
	}
    }
}

/*
 * LookupNames --
 *	See ServerObject.h.
 */

HRESULT
LookupNames(const CTypeNames &type, const CTypeDecl &decl, LPOLESTR *names,
	UINT cNames, MEMBERID *ids)
{
    if (names == nullptr || ids == nullptr || cNames == 0) {
	return E_INVALIDARG;
    }
    for (UINT i = 0; i < cNames; i++) {
	ids[i] = MEMBERID_NIL;
    }
    int fi = -1;
    bool all = false;
    for (size_t i = 0; i < type.funcs.size() && fi < 0; i++) {
	if (NamesEqual(type.funcs[i], names[0])) {
	    fi = (int) i;
	    ids[0] = decl.funcs[i].memid;
	    all = true;
	}
    }
    for (size_t i = 0; !all && i < type.vars.size(); i++) {
	if (NamesEqual(type.vars[i], names[0])) {
	    ids[0] = decl.vars[i].memid;
	    all = true;
	}
    }
    for (UINT k = 1; k < cNames; k++) {
	bool hit = false;
	for (size_t j = 0; fi >= 0 && j < type.params[fi].size() && !hit;
		j++) {
	    if (NamesEqual(type.params[fi][j], names[k])) {
		ids[k] = (MEMBERID) j;
		hit = true;
	    }
	}
	all = all && hit;
    }
    return all ? S_OK : DISP_E_UNKNOWNNAME;
}
