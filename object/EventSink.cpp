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
 * CEventSink::QueryInterface, Release, GetTypeInfoCount, GetTypeInfo,
 * GetIDsOfNames --
 *
 *	IUnknown, IDispatch and the source interface (a dispatch interface)
 *	are this object; the last Release frees it. It offers no type
 *	information and no names of its own.
 *
 *----------------------------------------------------------------------
 */

HRESULT
CEventSink::QueryInterface(REFIID riid, void **ppvObject)
{
    if (ppvObject == nullptr) {
	return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == m_Iid) {
	*ppvObject = static_cast<IDispatch *>(this);
	AddRef();
	return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG
CEventSink::Release()
{
    ULONG n = --m_Refs;
    if (n == 0) {
	delete this;
    }
    return n;
}

HRESULT
CEventSink::GetTypeInfoCount(UINT *pctinfo)
{
    if (pctinfo == nullptr) {
	return E_POINTER;
    }
    *pctinfo = 0;
    return S_OK;
}

HRESULT
CEventSink::GetTypeInfo(UINT, LCID, ITypeInfo **ppTInfo)
{
    if (ppTInfo != nullptr) {
	*ppTInfo = nullptr;
    }
    return DISP_E_BADINDEX;
}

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

namespace {

/*
 * CScriptWords --
 *	The words of one run of a binding's script, each referenced while it
 *	runs: a few inline, more on the heap.
 */

class CScriptWords {
public:
    CScriptWords() = default;
    ~CScriptWords() {
	for (Tcl_Size i = 0; i < m_Count; i++) {
	    Tcl_DecrRefCount(Words()[i]);
	}
    }
    CScriptWords(const CScriptWords &) = delete;
    CScriptWords &operator=(const CScriptWords &) = delete;

    void Add(Tcl_Obj *word) {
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
    Tcl_Obj **Words() { return m_Count > INLINE_WORDS ? m_Heap.data() : m_Inline; }
    Tcl_Size Count() const { return m_Count; }

private:
    enum { INLINE_WORDS = 16 };
    Tcl_Obj *m_Inline[INLINE_WORDS];
    std::vector<Tcl_Obj *> m_Heap;
    Tcl_Size m_Count = 0;
};

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * CEventSink::ArgumentWord --
 *
 *	The word of one argument of an event, as the call commands convert
 *	a result; for one passed by reference, the name of a new variable
 *	holding that value, noted in references.
 *
 * Side effects:
 *	A value without a script form gives an empty word and goes to the
 *	background error handler.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
CEventSink::ArgumentWord(
    VARIANT *arg,		/* the argument */
    long position,		/* its place in declaration order, from 1 */
    Tcl_Obj *name,		/* the event's name */
    std::vector<std::pair<VARIANT *, Tcl_Obj *>> &references)
{
    Tcl_Interp *interp = m_pInterp;
    Tcl_Obj *word = VariantToObj(interp, arg, g_ObjectHooks);
    if (word == nullptr) {
	/* A value without a script form: the script gets an empty word,
	 * the background error handler what was wrong. */
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("event %s: argument %ld: %s",
		Tcl_GetString(name), position, Tcl_GetStringResult(interp)));
	SetErrorCode(interp, CFailure("NOTEXT").Add("event", name)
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
    references.emplace_back(arg, varName);
    return varName;
}

/*
 *----------------------------------------------------------------------
 *
 * CEventSink::WriteBack --
 *
 *	After the script: what each by-reference argument's variable holds
 *	goes back through the reference, and the variable is unset.
 *
 *----------------------------------------------------------------------
 */

void
CEventSink::WriteBack(Tcl_Obj *name,
	std::vector<std::pair<VARIANT *, Tcl_Obj *>> &references)
{
    Tcl_Interp *interp = m_pInterp;
    for (const auto &reference : references) {
	Tcl_Obj *value = Tcl_ObjGetVar2(interp, reference.second, nullptr,
		TCL_GLOBAL_ONLY);
	if (value != nullptr &&
		!WriteReference(interp, reference.first, value)) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "event %s: cannot pass back \"%s\" by reference",
		    Tcl_GetString(name), Tcl_GetString(value)));
	    Tcl_BackgroundException(interp, TCL_ERROR);
	}
	Tcl_UnsetVar2(interp, Tcl_GetString(reference.second), nullptr,
		TCL_GLOBAL_ONLY);
	Tcl_DecrRefCount(reference.second);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CEventSink::RunScript --
 *
 *	Runs the binding's script at global level with the event's name and
 *	its arguments in declaration order appended as words, each converted
 *	as the call commands convert a result. An argument
 *	passed by reference is the name of a variable holding its value;
 *	what the variable holds when the script returns goes back through
 *	the reference, and the variable is unset.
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
    CScriptWords words;
    Tcl_Obj *script = m_pBinding->m_pScript;
    Tcl_Size count = 0;
    Tcl_Obj **prefix = nullptr;
    bool isList = Tcl_ListObjGetElements(nullptr, script, &count, &prefix)
	    == TCL_OK;
    for (Tcl_Size i = 0; isList && i < count; i++) {
	words.Add(prefix[i]);
    }
    Tcl_Obj *name = EventName(memid);
    words.Add(name);
    std::vector<std::pair<VARIANT *, Tcl_Obj *>> references;
    for (UINT i = params->cArgs; i-- > 0;) {
	/* The last one first. */
	words.Add(ArgumentWord(&params->rgvarg[i], (long) (params->cArgs - i),
		name, references));
	Tcl_ResetResult(interp);
    }

    int code;
    if (isList) {
	code = Tcl_EvalObjv(interp, (int) words.Count(), words.Words(),
		TCL_EVAL_GLOBAL);
    } else {
	/* A script that is no list: evaluated as its text with the words
	 * appended, as a list would be. */
	Tcl_Obj *command = Tcl_DuplicateObj(script);
	Tcl_IncrRefCount(command);
	for (Tcl_Size i = count; i < words.Count(); i++) {
	    Tcl_ListObjAppendElement(nullptr, command, words.Words()[i]);
	}
	code = Tcl_EvalObjEx(interp, command, TCL_EVAL_GLOBAL);
	Tcl_DecrRefCount(command);
    }
    if (code == TCL_ERROR) {
	Tcl_AddErrorInfo(interp, "\n    (event binding script)");
	Tcl_BackgroundException(interp, code);
    }
    WriteBack(name, references);
    Tcl_RestoreInterpState(interp, state);
    Tcl_Release(interp);
}
