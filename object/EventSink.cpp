/*
 * EventSink.cpp --
 *
 *	The sink of an event binding: a dispatch object that answers the
 *	IID of the object's default source interface, so that each event the
 *	object fires reaches its Invoke, which runs the binding's script.
 *
 *	Invoke may be called whenever the interpreter is in its event loop,
 *	and on the platform also while a script is inside another call to an
 *	object (the platform delivers incoming calls while it waits for an
 *	outgoing one). It therefore saves and restores the interpreter's
 *	state around the script, holds itself while the script runs (the
 *	script may unbind it), and reads nothing of the binding afterwards.
 */

#include "object/EventParts.h"

#include <utility>
#include <vector>

#include "convert/Convert.h"
#include "convert/Values.h"
#include "object/Call.h"
#include "object/ScriptObjectTable.h"

static unsigned long g_LastReference = 0;	/* suffix of the variable of
						 * the last by-reference
						 * argument */


/*
 *----------------------------------------------------------------------
 *
 * WriteReference --
 *
 *	Stores a script's value where a by-reference argument of an event
 *	points, made as the call commands make an argument word of the
 *	reference's type (WORDS_EXACT): the type's conversion of the text;
 *	for a VARIANT, a word that is a live object's id as written as that
 *	object and any other by the guess that keeps its text (2.5 an R8,
 *	true a BSTR); for an object reference (WORDS_OBJECT), the script
 *	object the text names, the empty text none.
 *
 * Results:
 *	true, or false when the value does not make one of the type
 *	(nothing is stored).
 *
 * Side effects:
 *	The old value pointed at is released (a string, an object, a
 *	variant's contents) and replaced.
 *
 *----------------------------------------------------------------------
 */

static bool
WriteReference(
    Tcl_Interp *interp,		/* the binding's */
    VARIANT *arg,		/* VT_BYREF | type */
    Tcl_Obj *value)		/* the script's value */
{
    VARTYPE base = (VARTYPE) (V_VT(arg) & ~VT_BYREF);
    bool object = base == VT_DISPATCH || base == VT_UNKNOWN;
    CVariant typed;
    if (arg->byref == nullptr || MakeArgument(interp, object ? WORDS_OBJECT
	    : WORDS_EXACT, value, base, nullptr, typed.Get()) != TCL_OK) {
	return false;
    }
    if (object) {
	if (*arg->ppunkVal != nullptr) {
	    (*arg->ppunkVal)->Release();
	}
	*arg->ppunkVal = V_DISPATCH(typed.Get());	/* its reference */
	V_VT(typed.Get()) = VT_EMPTY;
	return true;
    }
    if (base != VT_VARIANT && V_VT(typed.Get()) != base) {
	return false;
    }
    return StoreThroughReference(arg, typed.Get()) == S_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CEventSink::GetIDsOfNames --
 *
 *	The sink offers no names of its own (CPlainDispatch gives the rest
 *	of what is not Invoke: IUnknown, IDispatch and the source interface,
 *	no type information).
 *
 *----------------------------------------------------------------------
 */

HRESULT
CEventSink::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *)
{
    return E_NOTIMPL;
}

/*
 *----------------------------------------------------------------------
 *
 * CEventSink::EventName --
 *
 * Results:
 *	A new object holding the event's name as the source interface's
 *	type information gives it, or its DISPID in decimal when it gives
 *	none.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
CEventSink::EventName(DISPID memid)
{
    CBstr name;
    UINT count = 0;
    if (m_Source && m_Source->GetNames(memid, name.Out(), 1, &count) == S_OK
	    && count == 1 && name) {
	return BstrToObj(name.Get());
    }
    return Tcl_NewIntObj((int) memid);
}

/*
 *----------------------------------------------------------------------
 *
 * CEventSink::Invoke --
 *
 *	An event: runs the binding's script (see RunScript) unless the
 *	binding is gone or its interpreter deleted.
 *
 * Results:
 *	S_OK; an error of the script goes to the background error handler.
 *
 *----------------------------------------------------------------------
 */

HRESULT
CEventSink::Invoke(DISPID dispIdMember, REFIID, LCID, WORD,
	DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *, UINT *)
{
    if (pVarResult != nullptr) {
	VariantInit(pVarResult);
    }
    if (m_pBinding == nullptr || Tcl_InterpDeleted(m_pInterp)) {
	return S_OK;
    }
    static DISPPARAMS noParams = {nullptr, nullptr, 0, 0};
    AddRef();				/* the script may unbind us */
    RunScript(dispIdMember, pDispParams != nullptr ? pDispParams : &noParams);
    Release();
    return S_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * EvalWithArguments --
 *
 *	Evaluates a command prefix at global level with head (unless null)
 *	and the call's arguments from rgvarg[first] down to the last one
 *	(declaration order) appended as words, each converted as the call
 *	commands convert a result. An argument passed by reference is the
 *	name of a variable holding its value; what the variable holds when
 *	the script returns goes back through the reference, and the variable
 *	is unset.
 *
 * Results:
 *	The script's completion code; *result (referenced, for the caller
 *	to release) is its result, or for an error its message.
 *
 * Side effects:
 *	Those of the script. The interpreter's result and error state are
 *	as they were before, but for an error of the script, whose state is
 *	left for the caller to report. A value for a reference that does not
 *	convert is reported through Tcl_BackgroundException, as "WHAT:
 *	cannot pass back ...".
 *
 *----------------------------------------------------------------------
 */

int
EvalWithArguments(
    Tcl_Interp *interp,		/* where it runs */
    Tcl_Obj *prefix,		/* the command prefix */
    Tcl_Obj *head,		/* the first word after it, or null */
    DISPPARAMS *params,		/* the call's */
    UINT first,			/* index of the first argument passed */
    const char *what,		/* names the call in messages */
    Tcl_Obj **result)		/* the script's result */
{
    if (Tcl_FindNamespace(interp, "::zemba1", nullptr, 0) == nullptr) {
	Tcl_CreateNamespace(interp, "::zemba1", nullptr, nullptr);
    }
    Tcl_Obj *command = Tcl_DuplicateObj(prefix);
    Tcl_IncrRefCount(command);
    if (head != nullptr) {
	Tcl_ListObjAppendElement(nullptr, command, head);
    }
    std::vector<std::pair<VARIANT *, Tcl_Obj *>> references;
    for (UINT i = params->cArgs; i-- > first;) {
	VARIANT *arg = &params->rgvarg[i];	/* the last one first */
	Tcl_Obj *word = VariantToObj(interp, arg, g_ObjectHooks);
	if (word == nullptr) {
	    word = Tcl_NewObj();	/* a value without a script form */
	}
	if (V_ISBYREF(arg)) {
	    Tcl_Obj *varName = Tcl_ObjPrintf("::zemba1::ref%lu",
		    ++g_LastReference);
	    Tcl_IncrRefCount(varName);
	    Tcl_ObjSetVar2(interp, varName, nullptr, word, TCL_GLOBAL_ONLY);
	    references.emplace_back(arg, varName);
	    word = varName;
	}
	Tcl_ListObjAppendElement(nullptr, command, word);
	Tcl_ResetResult(interp);
    }

    int code = Tcl_EvalObjEx(interp, command, TCL_EVAL_GLOBAL);
    *result = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(*result);
    Tcl_InterpState state = Tcl_SaveInterpState(interp, code);
    for (const auto &reference : references) {
	Tcl_Obj *value = Tcl_ObjGetVar2(interp, reference.second, nullptr,
		TCL_GLOBAL_ONLY);
	if (value != nullptr &&
		!WriteReference(interp, reference.first, value)) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "%s: cannot pass back \"%s\" by reference", what,
		    Tcl_GetString(value)));
	    Tcl_BackgroundException(interp, TCL_ERROR);
	}
	Tcl_UnsetVar2(interp, Tcl_GetString(reference.second), nullptr,
		TCL_GLOBAL_ONLY);
	Tcl_DecrRefCount(reference.second);
    }
    Tcl_RestoreInterpState(interp, state);
    Tcl_DecrRefCount(command);
    return code;
}

/*
 *----------------------------------------------------------------------
 *
 * CEventSink::RunScript --
 *
 *	Runs the binding's script (see EvalWithArguments) with the event's
 *	name and its arguments.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Those of the script. The interpreter's result and error state are
 *	as they were before. An error of the script, and a value for a
 *	reference that does not convert, are reported through
 *	Tcl_BackgroundException.
 *
 *----------------------------------------------------------------------
 */

void
CEventSink::RunScript(DISPID memid, DISPPARAMS *params)
{
    Tcl_Interp *interp = m_pInterp;
    Tcl_Preserve(interp);
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_Obj *name = EventName(memid);
    Tcl_IncrRefCount(name);
    Tcl_Obj *what = Tcl_ObjPrintf("event %s", Tcl_GetString(name));
    Tcl_IncrRefCount(what);
    Tcl_Obj *result;
    int code = EvalWithArguments(interp, m_pBinding->m_pScript, name,
	    params, 0, Tcl_GetString(what), &result);
    if (code == TCL_ERROR) {
	Tcl_AddErrorInfo(interp, "\n    (event binding script)");
	Tcl_BackgroundException(interp, code);
    }
    Tcl_DecrRefCount(result);
    Tcl_DecrRefCount(what);
    Tcl_DecrRefCount(name);
    Tcl_RestoreInterpState(interp, state);
    Tcl_Release(interp);
}
