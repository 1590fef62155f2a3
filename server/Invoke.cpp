/*
 * Invoke.cpp --
 *
 *	The package's dispatch of the calls its objects receive: the checks
 *	listed in ServerObject.h, where each argument goes, its coercion to
 *	the declared type, the member's behaviour (or the stored value), the
 *	conversion of the result.
 *
 *	The platform's own standard dispatch (DispInvoke over an ITypeInfo)
 *	calls the members of a C++ object through its virtual function
 *	table; a member whose behaviour is a script has none, so the
 *	package dispatches itself, as that standard dispatch checks and
 *	coerces (see server/README.md).
 */

#include "ServerObject.h"
#include "CallsInProgress.h"
#include "DispatchArguments.h"
#include "RuntimeHooks.h"

#include <list>
#include <new>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

/*
 * ValueType --
 *	The type a value of a declared type of lib coerces to (CoercedType).
 */

VARTYPE
ValueType(const CLibraryDecl &lib, VARTYPE vt, const CTypeChain &chain,
	bool result)
{
    return CoercedType(vt, chain, result, [&lib](const std::string &name) {
	int index = lib.TypeIndex(name);
	return index < 0 || name.empty() ? -1 : (int) lib.types[index].kind;
    });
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
	    HRESULT hr = CoerceArgument(*p->defaultValue.get(),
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

HRESULT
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
	CCallsInProgress<CServerObject>::Enter(this);
    }
    auto invoke = [&]() {
	return DoInvoke(dispIdMember, wFlags, pDispParams, pVarResult,
		pExcepInfo, puArgErr);
    };
    HRESULT hr = m_Options.localServer ? InvokeAsLocalServer(this,
	    pVarResult, pExcepInfo, invoke) : invoke();
    LogResult(entry, hr);		/* before the object may go */
    if (--m_CallDepth == 0) {
	CCallsInProgress<CServerObject>::Leave(this);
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
    if (func == nullptr && var == nullptr) {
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
    CMemberCall call{this, memid, wFlags, {}, result, excep};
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
    CCallsInProgress<CServerObject>::Leave(this);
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
    for (CServerObject *object :
	    CCallsInProgress<CServerObject>::OfThisThread()) {
	object->m_Abandoned = true;
	if (object->Count() == 0) {
	    object->Destroy();
	}
    }
}
