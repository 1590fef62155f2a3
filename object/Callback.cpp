/*
 * Callback.cpp --
 *
 *	The callbacks of Callback.h. A call of a member runs its script as an
 *	event binding runs its own (CScriptCall): at global level, the
 *	call's positional arguments appended in declaration order (the value
 *	of a put last), by-reference ones through variables written back;
 *	named arguments other than a put's value are not passed. The
 *	script's result answers the call, made as the call commands make a
 *	word (an empty result: no value); its error answers DISP_E_EXCEPTION
 *	with the message and is also a background error, since most servers
 *	drop what a callback answers.
 *
 *	A callback answers only on the thread that made it
 *	(RPC_E_WRONG_THREAD elsewhere), and once its interpreter is deleted
 *	it answers every call RPC_E_DISCONNECTED.
 */

#include "object/Callback.h"

#include <string.h>

#include <vector>

#include "convert/Convert.h"
#include "convert/Utf16Text.h"
#include "object/Call.h"
#include "object/EventParts.h"
#include "object/PlainDispatch.h"

namespace {

/*
 * CCallback --
 *	The dispatch object (CPlainDispatch: no type information, IUnknown
 *	and IDispatch alone). m_Scripts[0] serves DISPID_VALUE (null: none),
 *	m_Scripts[i] the member m_Names[i - 1], DISPID i.
 */

class CCallback final : public CPlainDispatch {
public:
    CCallback(Tcl_Interp *interp, Tcl_Size count, Tcl_Obj *const names[],
	    Tcl_Obj *const scripts[]);

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *rgszNames,
	    UINT cNames, LCID, DISPID *rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid,
	    LCID lcid, WORD wFlags, DISPPARAMS *pDispParams,
	    VARIANT *pVarResult, EXCEPINFO *pExcepInfo,
	    UINT *puArgErr) override;

private:
    ~CCallback() override;
    static void InterpDeleted(ClientData clientData, Tcl_Interp *interp);
    void Forget();
    DISPID Lookup(const OLECHAR *name) const;
    HRESULT Run(size_t index, DISPPARAMS *params, VARIANT *result,
	    EXCEPINFO *excep);
    static HRESULT Raise(Tcl_Interp *interp, Tcl_Obj *message,
	    EXCEPINFO *excep);

    Tcl_Interp *m_pInterp;		/* null once deleted */
    Tcl_ThreadId m_Thread;		/* the one that made it */
    std::vector<Tcl_Obj *> m_Names;	/* referenced */
    std::vector<Tcl_Obj *> m_Scripts;	/* referenced, or null */
};

CCallback::CCallback(Tcl_Interp *interp, Tcl_Size count,
	Tcl_Obj *const names[], Tcl_Obj *const scripts[])
    : m_pInterp(interp), m_Thread(Tcl_GetCurrentThread())
{
    for (Tcl_Size i = 0; i <= count; i++) {
	Tcl_Obj *script = scripts[i];
	Tcl_Size length = 0;
	Tcl_GetStringFromObj(script, &length);
	m_Scripts.push_back(i == 0 && length == 0 ? nullptr : script);
	if (m_Scripts.back() != nullptr) {
	    Tcl_IncrRefCount(script);
	}
	if (i < count) {
	    m_Names.push_back(names[i]);
	    Tcl_IncrRefCount(names[i]);
	}
    }
    Tcl_CallWhenDeleted(interp, InterpDeleted, this);
}

/*
 * CCallback::Forget, InterpDeleted, ~CCallback --
 *	The scripts and names go with the interpreter or with the callback,
 *	whichever goes first.
 */

void
CCallback::Forget()
{
    for (Tcl_Obj *obj : m_Names) {
	Tcl_DecrRefCount(obj);
    }
    for (Tcl_Obj *obj : m_Scripts) {
	if (obj != nullptr) {
	    Tcl_DecrRefCount(obj);
	}
    }
    m_Names.clear();
    m_Scripts.clear();
    m_pInterp = nullptr;
}

void
CCallback::InterpDeleted(ClientData clientData, Tcl_Interp *)
{
    static_cast<CCallback *>(clientData)->Forget();
}

CCallback::~CCallback()
{
    if (m_pInterp != nullptr) {
	Tcl_DontCallWhenDeleted(m_pInterp, InterpDeleted, this);
	Forget();
    }
}

/*
 * CCallback::Lookup, GetIDsOfNames --
 *	A member's DISPID by its name in any letter case; names after the
 *	first (parameters) are unknown.
 */

DISPID
CCallback::Lookup(const OLECHAR *name) const
{
    Tcl_Size units = 0;
    while (name[units] != 0) {
	units++;
    }
    Tcl_DString text;
    Tcl_DStringInit(&text);
    Utf16ToText(name, units, &text);
    Tcl_Size chars = Tcl_NumUtfChars(Tcl_DStringValue(&text),
	    Tcl_DStringLength(&text));
    DISPID found = DISPID_UNKNOWN;
    for (size_t i = 0; i < m_Names.size() && found == DISPID_UNKNOWN; i++) {
	const char *mine = Tcl_GetString(m_Names[i]);
	if (Tcl_NumUtfChars(mine, -1) == chars && Tcl_UtfNcasecmp(mine,
		Tcl_DStringValue(&text), (unsigned long) chars) == 0) {
	    found = (DISPID) (i + 1);
	}
    }
    Tcl_DStringFree(&text);
    return found;
}

HRESULT
CCallback::GetIDsOfNames(REFIID, LPOLESTR *rgszNames, UINT cNames, LCID,
	DISPID *rgDispId)
{
    if (cNames == 0) {
	return S_OK;
    }
    if (rgszNames == nullptr || rgDispId == nullptr) {
	return E_POINTER;
    }
    HRESULT hr = S_OK;
    for (UINT i = 0; i < cNames; i++) {
	rgDispId[i] = i == 0 && rgszNames[0] != nullptr && m_pInterp != nullptr
		? Lookup(rgszNames[0]) : DISPID_UNKNOWN;
	if (rgDispId[i] == DISPID_UNKNOWN) {
	    hr = DISP_E_UNKNOWNNAME;
	}
    }
    return hr;
}

/*
 * CCallback::Invoke --
 *	Runs the script of the member called (see Run), whatever the kind
 *	of call.
 */

HRESULT
CCallback::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD,
	DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *pExcepInfo,
	UINT *)
{
    static DISPPARAMS noParams = {nullptr, nullptr, 0, 0};
    if (riid != IID_NULL) {
	return DISP_E_UNKNOWNINTERFACE;
    }
    if (Tcl_GetCurrentThread() != m_Thread) {
	return RPC_E_WRONG_THREAD;
    }
    if (m_pInterp == nullptr || Tcl_InterpDeleted(m_pInterp)) {
	return RPC_E_DISCONNECTED;
    }
    size_t index = dispIdMember == DISPID_VALUE ? 0 : (size_t) dispIdMember;
    if (dispIdMember < 0 || index >= m_Scripts.size()
	    || m_Scripts[index] == nullptr) {
	return DISP_E_MEMBERNOTFOUND;
    }
    DISPPARAMS *params = pDispParams != nullptr ? pDispParams : &noParams;
    if (params->cArgs > 0 && params->rgvarg == nullptr) {
	return E_INVALIDARG;
    }
    if (pVarResult != nullptr) {
	VariantInit(pVarResult);
    }
    AddRef();				/* the script may let it go */
    HRESULT hr = Run(index, params, pVarResult, pExcepInfo);
    Release();
    return hr;
}

/*
 * CCallback::Run --
 *	Runs a member's script with the call's arguments and makes its
 *	answer (see the file's header).
 */

HRESULT
CCallback::Run(size_t index, DISPPARAMS *params, VARIANT *result,
	EXCEPINFO *excep)
{
    Tcl_Interp *interp = m_pInterp;
    Tcl_Preserve(interp);
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    bool putValue = params->cNamedArgs == 1
	    && params->rgdispidNamedArgs != nullptr
	    && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    HRESULT hr = S_OK;
    {
	CScriptCall call(interp, m_Scripts[index], "callback",
		index == 0 ? Tcl_NewObj() : m_Names[index - 1]);
	call.Append(nullptr, params, putValue ? 0 : params->cNamedArgs);
	int code = call.Eval();
	Tcl_Obj *answer = Tcl_GetObjResult(interp);
	Tcl_IncrRefCount(answer);
	Tcl_Size length = 0;
	Tcl_GetStringFromObj(answer, &length);
	if (code == TCL_ERROR) {
	    hr = Raise(interp, answer, excep);
	} else if (result != nullptr && length > 0 && MakeArgument(interp,
		WORDS_EXACT, answer, VT_VARIANT, nullptr, result) != TCL_OK) {
	    hr = E_FAIL;		/* no VARIANT holds the text */
	}
	Tcl_DecrRefCount(answer);
	call.WriteBack();
    }
    Tcl_RestoreInterpState(interp, state);
    Tcl_Release(interp);
    return hr;
}

/*
 * CCallback::Raise --
 *	A script's error: fills excep (when given) with the message as the
 *	description of an exception from socallback, reports the error
 *	through Tcl_BackgroundException, and answers DISP_E_EXCEPTION.
 */

HRESULT
CCallback::Raise(Tcl_Interp *interp, Tcl_Obj *message, EXCEPINFO *excep)
{
    if (excep != nullptr) {
	memset(excep, 0, sizeof *excep);
	excep->scode = E_FAIL;
	Tcl_Obj *source = Tcl_NewStringObj("socallback", -1);
	Tcl_IncrRefCount(source);
	excep->bstrSource = ObjToBstr(source);
	Tcl_DecrRefCount(source);
	excep->bstrDescription = ObjToBstr(message);
    }
    Tcl_AddErrorInfo(interp, "\n    (callback script)");
    Tcl_BackgroundException(interp, TCL_ERROR);
    return DISP_E_EXCEPTION;
}

}  // namespace

/*
 * NewCallback --
 *	See Callback.h.
 */

IDispatch *
NewCallback(Tcl_Interp *interp, Tcl_Size count, Tcl_Obj *const names[],
	Tcl_Obj *const scripts[])
{
    return new CCallback(interp, count, names, scripts);
}
