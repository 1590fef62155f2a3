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
 *	The standard dispatch of the declared type (InvokeDeclared): the
 *	checks listed in ServerObject.h, then the member's behaviour or the
 *	stored value, then the conversion of the result.
 */

HRESULT
CServerObject::DoInvoke(DISPID memid, WORD wFlags, DISPPARAMS *params,
	VARIANT *result, EXCEPINFO *excep, UINT *argErr)
{
    const CLibraryDecl &lib = m_pLib->Decl();
    return InvokeDeclared(this, *m_pType, m_Options.namedArgs,
	    [&lib](VARTYPE vt, const CTypeChain &chain, bool isResult) {
		return ValueType(lib, vt, chain, isResult);
	    }, m_Stored, memid, wFlags, params, result, excep, argErr);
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
