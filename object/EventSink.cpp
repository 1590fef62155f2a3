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

static thread_local unsigned long g_LastReference = 0;
					/* suffix of the variable of the
					 * last by-reference argument
					 * (the thread's) */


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
 *	The event's name as the source interface's type information gives
 *	it, or its DISPID in decimal when it gives none; read once per
 *	binding and event, and kept in the binding (borrowed).
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
CEventSink::EventName(DISPID memid)
{
    for (const auto &known : m_pBinding->m_Names) {
	if (known.first == memid) {
	    return known.second;
	}
    }
    CBstr name;
    UINT count = 0;
    Tcl_Obj *obj;
    if (m_Source && m_Source->GetNames(memid, name.Out(), 1, &count) == S_OK
	    && count == 1 && name) {
	obj = BstrToObj(name.Get());
    } else {
	obj = Tcl_NewIntObj((int) memid);
    }
    /* The read may have let a script unbind the sink. */
    if (m_pBinding == nullptr) {
	return obj;
    }
    Tcl_IncrRefCount(obj);
    m_pBinding->m_Names.emplace_back(memid, obj);
    return obj;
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
 * CScriptCall::CScriptCall, ~CScriptCall, Add --
 *
 *	A command prefix to run with a call's arguments, named in messages
 *	by its kind and name ("event Changed"; a callback's default member
 *	by its kind alone). The words of a prefix that is a list come first.
 *
 *----------------------------------------------------------------------
 */

CScriptCall::CScriptCall(Tcl_Interp *interp, Tcl_Obj *prefix,
	const char *kind, Tcl_Obj *name)
    : m_pInterp(interp), m_pPrefix(prefix), m_pKind(kind), m_pName(name)
{
    Tcl_IncrRefCount(m_pPrefix);
    Tcl_IncrRefCount(m_pName);
    Tcl_Obj **words = nullptr;
    m_IsList = Tcl_ListObjGetElements(nullptr, prefix, &m_PrefixCount,
	    &words) == TCL_OK;
    for (Tcl_Size i = 0; m_IsList && i < m_PrefixCount; i++) {
	Add(words[i]);
    }
}

CScriptCall::~CScriptCall()
{
    for (const auto &reference : m_References) {
	Tcl_UnsetVar2(m_pInterp, Tcl_GetString(reference.second), nullptr,
		TCL_GLOBAL_ONLY);
	Tcl_DecrRefCount(reference.second);
    }
    for (Tcl_Size i = 0; i < m_Count; i++) {
	Tcl_DecrRefCount(Words()[i]);
    }
    Tcl_DecrRefCount(m_pName);
    Tcl_DecrRefCount(m_pPrefix);
}

void
CScriptCall::Add(Tcl_Obj *word)
{
    if (m_Count == INLINE_WORDS) {
	m_Heap.assign(m_Inline, m_Inline + INLINE_WORDS);
    }
    if (m_Count >= INLINE_WORDS) {
	m_Heap.push_back(word);
    } else {
	m_Inline[m_Count] = word;
    }
    m_Count++;
    Tcl_IncrRefCount(word);
}

Tcl_Obj *
CScriptCall::Label() const
{
    Tcl_Size length = 0;
    Tcl_GetStringFromObj(m_pName, &length);
    return length > 0 ? Tcl_ObjPrintf("%s %s", m_pKind,
	    Tcl_GetString(m_pName)) : Tcl_NewStringObj(m_pKind, -1);
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptCall::Append, ArgumentWord --
 *
 *	Append adds word (unless null), then the call's arguments from
 *	rgvarg[first] down to the last one (declaration order), each
 *	converted as the call commands convert a result. An argument passed
 *	by reference is the name of a variable (::zemba1::refN) holding its
 *	value, which WriteBack sends back.
 *
 * Side effects:
 *	A value without a script form gives an empty word, and the
 *	background error handler "LABEL: argument N: why" with the errorCode
 *	ZEMBA NOTEXT {KIND NAME argument N}.
 *
 *----------------------------------------------------------------------
 */

void
CScriptCall::Append(Tcl_Obj *word, DISPPARAMS *params, UINT first)
{
    if (word != nullptr) {
	Add(word);
    }
    for (UINT i = params->cArgs; i-- > first;) {
	/* The last one first. */
	Add(ArgumentWord(&params->rgvarg[i], (long) (params->cArgs - i)));
	Tcl_ResetResult(m_pInterp);
    }
}

Tcl_Obj *
CScriptCall::ArgumentWord(VARIANT *arg, long position)
{
    Tcl_Interp *interp = m_pInterp;
    Tcl_Obj *word = VariantToObj(interp, arg, g_ObjectHooks);
    if (word == nullptr) {
	Tcl_Obj *label = Label();
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: argument %ld: %s",
		Tcl_GetString(label), position, Tcl_GetStringResult(interp)));
	Tcl_DecrRefCount(label);
	SetErrorCode(interp, CFailure("NOTEXT").Add(m_pKind, m_pName)
		.Add("argument", position));
	Tcl_BackgroundException(interp, TCL_ERROR);
	word = Tcl_NewObj();
    }
    if (!V_ISBYREF(arg)) {
	return word;
    }
    if (Tcl_FindNamespace(interp, "::zemba1", nullptr, 0) == nullptr) {
	Tcl_CreateNamespace(interp, "::zemba1", nullptr, nullptr);
    }
    Tcl_Obj *varName = Tcl_ObjPrintf("::zemba1::ref%lu", ++g_LastReference);
    Tcl_IncrRefCount(varName);
    Tcl_ObjSetVar2(interp, varName, nullptr, word, TCL_GLOBAL_ONLY);
    m_References.emplace_back(arg, varName);
    return varName;
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptCall::Eval, WriteBack --
 *
 *	Eval evaluates the words at global level (a prefix that is no list
 *	as its text with the words appended, as a list would be) and answers
 *	the code, its result or error left in the interpreter. WriteBack
 *	then sends what each reference's variable holds back through the
 *	reference, made as the call commands make an argument word
 *	(WriteReference); a value that does not go back is reported through
 *	Tcl_BackgroundException as "LABEL: cannot pass back ...". The
 *	variables are unset when the call goes.
 *
 *----------------------------------------------------------------------
 */

int
CScriptCall::Eval()
{
    if (m_IsList) {
	return Tcl_EvalObjv(m_pInterp, (int) m_Count, Words(),
		TCL_EVAL_GLOBAL);
    }
    Tcl_Obj *command = Tcl_DuplicateObj(m_pPrefix);
    Tcl_IncrRefCount(command);
    for (Tcl_Size i = 0; i < m_Count; i++) {
	Tcl_ListObjAppendElement(nullptr, command, Words()[i]);
    }
    int code = Tcl_EvalObjEx(m_pInterp, command, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(command);
    return code;
}

void
CScriptCall::WriteBack()
{
    Tcl_Interp *interp = m_pInterp;
    for (const auto &reference : m_References) {
	Tcl_Obj *value = Tcl_ObjGetVar2(interp, reference.second, nullptr,
		TCL_GLOBAL_ONLY);
	if (value != nullptr &&
		!WriteReference(interp, reference.first, value)) {
	    Tcl_Obj *label = Label();
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "%s: cannot pass back \"%s\" by reference",
		    Tcl_GetString(label), Tcl_GetString(value)));
	    Tcl_DecrRefCount(label);
	    Tcl_BackgroundException(interp, TCL_ERROR);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CEventSink::RunScript --
 *
 *	Runs the binding's script at global level with the event's name and
 *	its arguments in declaration order appended as words (see
 *	CScriptCall): an argument passed by reference is the name of a
 *	variable whose value goes back when the script returns.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Those of the script. The interpreter's result and error state are
 *	as they were before. An argument without a script form (the script
 *	gets an empty word for it), an error of the script, and a value for
 *	a reference that does not convert, are reported through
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
    {
	CScriptCall call(interp, m_pBinding->m_pScript, "event", name);
	call.Append(name, params, 0);
	int code = call.Eval();
	if (code == TCL_ERROR) {
	    Tcl_AddErrorInfo(interp, "\n    (event binding script)");
	    Tcl_BackgroundException(interp, code);
	}
	call.WriteBack();
    }
    Tcl_RestoreInterpState(interp, state);
    Tcl_Release(interp);
}
