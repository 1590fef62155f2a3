/*
 * EventSink.cpp --
 *
 *	Event bindings. A binding subscribes a sink of its own to the
 *	connection point of a script object's default source interface: the
 *	one that the object's class marks default and source, the class being
 *	found through the object's IProvideClassInfo, or else as the class of
 *	its type library whose default interface is the object's. The sink is
 *	a dispatch object that answers that interface's IID; each event the
 *	object fires reaches its Invoke, which runs the binding's script.
 *
 *	Invoke may be called whenever the interpreter is in its event loop,
 *	and on the platform also while a script is inside another call to an
 *	object (the platform delivers incoming calls while it waits for an
 *	outgoing one). It therefore saves and restores the interpreter's
 *	state around the script, holds itself while the script runs (the
 *	script may unbind it), and reads nothing of the binding afterwards.
 */

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "object/EventSink.h"

#include "automation/Holders.h"
#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "convert/Values.h"
#include "object/AutoInterface.h"
#include "object/ScriptObjectTable.h"

class CEventSink;

/*
 * CEventBinding --
 *	One binding: its token, its object and script, and the connection
 *	that delivers its events.
 */

struct CEventBinding {
    unsigned long m_Serial;		/* order of creation */
    char m_Token[32];			/* "sobindN", its key in the table */
    CAutoInterface *m_pObject;		/* the script object bound */
    Tcl_Obj *m_pScript;			/* the command prefix; referenced */
    CInterfaceRef<IConnectionPoint> m_Point;	/* the connection point */
    DWORD m_Cookie;			/* of the connection */
    CEventSink *m_pSink;		/* the sink; one reference */
};

static Tcl_HashTable *g_pBindings = nullptr;	/* token -> CEventBinding* */
static unsigned long g_LastBinding = 0;		/* serial given out last */
static unsigned long g_LastReference = 0;	/* suffix of the variable of
						 * the last by-reference
						 * argument */

/*
 *----------------------------------------------------------------------
 *
 * WriteReference --
 *
 *	Stores a script's text where a by-reference argument points: as the
 *	call commands turn a word into an argument of the reference's type
 *	(for a VARIANT, their guess); for an object reference, the script
 *	object the text names.
 *
 * Results:
 *	true, or false when the text does not convert (nothing is stored).
 *
 * Side effects:
 *	The old value pointed at is released (a string, an object, a
 *	variant's contents) and replaced.
 *
 *----------------------------------------------------------------------
 */

static bool
WriteReference(
    VARIANT *arg,		/* VT_BYREF | type */
    const char *text)		/* the script's value */
{
    VARTYPE base = (VARTYPE) (V_VT(arg) & ~VT_BYREF);
    if (arg->byref == nullptr) {
	return false;
    }
    if (base == VT_DISPATCH || base == VT_UNKNOWN) {
	CScriptObjectTable *table = CScriptObjectTable::Of(nullptr);
	CAutoInterface *object = table != nullptr
		? table->Lookup(text, ID_LENIENT) : nullptr;
	if (object == nullptr && *text != '\0') {
	    return false;
	}
	IDispatch *dispatch = object != nullptr ? object->GetDispatch() : nullptr;
	if (dispatch != nullptr) {
	    dispatch->AddRef();
	}
	if (*arg->ppunkVal != nullptr) {
	    (*arg->ppunkVal)->Release();
	}
	*arg->ppunkVal = dispatch;
	return true;
    }
    CVariant typed;
    WordToArgument(typed.Get(), text, base);
    if (base != VT_VARIANT && V_VT(typed.Get()) != base) {
	return false;
    }
    return StoreThroughReference(arg, typed.Get()) == S_OK;
}

/*
 * CEventSink --
 *	The dispatch object that a binding advises on a connection point.
 */

class CEventSink final : public IDispatch {
public:
    CEventSink(Tcl_Interp *interp, const IID &iid, ITypeInfo *source,
	    const CObjectHooks *hooks)
	: m_pBinding(nullptr), m_Refs(1), m_Iid(iid),
	  m_Source(CInterfaceRef<ITypeInfo>::Share(source)),
	  m_pInterp(interp), m_pHooks(hooks) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID,
	    ITypeInfo **ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID,
	    DISPID *) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid,
	    LCID lcid, WORD wFlags, DISPPARAMS *pDispParams,
	    VARIANT *pVarResult, EXCEPINFO *pExcepInfo,
	    UINT *puArgErr) override;

    CEventBinding *m_pBinding;		/* null once unbound */

private:
    ~CEventSink() {}
    Tcl_Obj *EventName(DISPID memid);
    void RunScript(DISPID memid, DISPPARAMS *params);

    ULONG m_Refs;			/* references held on the sink */
    IID m_Iid;				/* the source interface's */
    CInterfaceRef<ITypeInfo> m_Source;	/* its type information */
    Tcl_Interp *m_pInterp;		/* where the scripts run */
    const CObjectHooks *m_pHooks;	/* how objects become script objects */
};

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
    if (Tcl_FindNamespace(interp, "::zemba1", nullptr, 0) == nullptr) {
	Tcl_CreateNamespace(interp, "::zemba1", nullptr, nullptr);
    }

    Tcl_Obj *command = Tcl_DuplicateObj(m_pBinding->m_pScript);
    Tcl_IncrRefCount(command);
    Tcl_Obj *name = EventName(memid);
    Tcl_IncrRefCount(name);
    Tcl_ListObjAppendElement(nullptr, command, name);
    std::vector<std::pair<VARIANT *, Tcl_Obj *>> references;
    for (UINT i = params->cArgs; i-- > 0;) {
	VARIANT *arg = &params->rgvarg[i];	/* the last one first */
	Tcl_Obj *word = VariantToObj(interp, arg, *m_pHooks);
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
    if (code == TCL_ERROR) {
	Tcl_AddErrorInfo(interp, "\n    (event binding script)");
	Tcl_BackgroundException(interp, code);
    }
    for (const auto &reference : references) {
	Tcl_Obj *value = Tcl_ObjGetVar2(interp, reference.second, nullptr,
		TCL_GLOBAL_ONLY);
	if (value != nullptr &&
		!WriteReference(reference.first, Tcl_GetString(value))) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "event %s: cannot pass back \"%s\" by reference",
		    Tcl_GetString(name), Tcl_GetString(value)));
	    Tcl_BackgroundException(interp, TCL_ERROR);
	}
	Tcl_UnsetVar2(interp, Tcl_GetString(reference.second), nullptr,
		TCL_GLOBAL_ONLY);
	Tcl_DecrRefCount(reference.second);
    }
    Tcl_DecrRefCount(name);
    Tcl_DecrRefCount(command);
    Tcl_RestoreInterpState(interp, state);
    Tcl_Release(interp);
}

/*
 *----------------------------------------------------------------------
 *
 * ClassOfInterface --
 *
 *	Looks in the type library of an object's type information for the
 *	class whose default interface is the object's.
 *
 * Results:
 *	The class's type information in *cls, or *cls left empty.
 *
 *----------------------------------------------------------------------
 */

static void
ClassOfInterface(
    ITypeInfo *info,		/* the object's type information */
    CInterfaceRef<ITypeInfo> &cls)	/* receives the class */
{
    CTypeAttrRef attr;
    CInterfaceRef<ITypeLib> lib;
    UINT index;
    if (info->GetTypeAttr(attr.Out(info)) != S_OK || !attr
	    || info->GetContainingTypeLib(lib.Out(), &index) != S_OK || !lib) {
	return;
    }
    GUID wanted = attr->guid;
    UINT count = lib->GetTypeInfoCount();
    for (UINT t = 0; t < count; t++) {
	TYPEKIND kind;
	CInterfaceRef<ITypeInfo> candidate;
	CTypeAttrRef candidateAttr;
	if (lib->GetTypeInfoType(t, &kind) != S_OK || kind != TKIND_COCLASS
		|| lib->GetTypeInfo(t, candidate.Out()) != S_OK || !candidate
		|| candidate->GetTypeAttr(candidateAttr.Out(candidate.Get()))
		    != S_OK || !candidateAttr) {
	    continue;
	}
	for (UINT i = 0; i < candidateAttr->cImplTypes; i++) {
	    INT flags;
	    HREFTYPE href;
	    CInterfaceRef<ITypeInfo> impl;
	    CTypeAttrRef implAttr;
	    if (candidate->GetImplTypeFlags(i, &flags) != S_OK
		    || (flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE))
			!= IMPLTYPEFLAG_FDEFAULT
		    || candidate->GetRefTypeOfImplType(i, &href) != S_OK
		    || candidate->GetRefTypeInfo(href, impl.Out()) != S_OK
		    || !impl
		    || impl->GetTypeAttr(implAttr.Out(impl.Get())) != S_OK
		    || !implAttr) {
		continue;
	    }
	    if (implAttr->guid == wanted) {
		cls = std::move(candidate);
		return;
	    }
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * DefaultSource --
 *
 *	Finds the default source interface of an object's class.
 *
 * Results:
 *	NULL with the interface's type information in *source and its IID
 *	in *iid, or the reason why none was found.
 *
 *----------------------------------------------------------------------
 */

static const char *
DefaultSource(
    CAutoInterface *object,	/* the object */
    CInterfaceRef<ITypeInfo> &source,	/* receives the interface */
    IID *iid)			/* receives its IID */
{
    CInterfaceRef<ITypeInfo> cls;
    CInterfaceRef<IProvideClassInfo> provider;
    if (object->GetDispatch()->QueryInterface(IID_IProvideClassInfo,
	    provider.OutVoid()) == S_OK && provider) {
	if (provider->GetClassInfo(cls.Out()) != S_OK) {
	    cls.Detach();
	}
    }
    if (!cls && object->GetTypeInfo() != nullptr) {
	ClassOfInterface(object->GetTypeInfo(), cls);
    }
    if (!cls) {
	return "it names no class whose events it could fire";
    }
    CTypeAttrRef attr;
    if (cls->GetTypeAttr(attr.Out(cls.Get())) != S_OK || !attr) {
	return "its class information cannot be read";
    }
    for (UINT i = 0; i < attr->cImplTypes; i++) {
	INT flags;
	HREFTYPE href;
	if (cls->GetImplTypeFlags(i, &flags) != S_OK
		|| (flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE))
		    != (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) {
	    continue;
	}
	CTypeAttrRef sourceAttr;
	if (cls->GetRefTypeOfImplType(i, &href) != S_OK
		|| cls->GetRefTypeInfo(href, source.Out()) != S_OK || !source
		|| source->GetTypeAttr(sourceAttr.Out(source.Get())) != S_OK
		|| !sourceAttr) {
	    source.Reset();
	    return "its default source interface cannot be read";
	}
	if (sourceAttr->typekind != TKIND_DISPATCH) {
	    source.Reset();
	    return "its default source interface is no dispatch interface";
	}
	*iid = sourceAttr->guid;
	return nullptr;
    }
    return "its class has no default source interface";
}

/*
 *----------------------------------------------------------------------
 *
 * BindFailed --
 *
 * Results:
 *	TCL_ERROR with "Cannot bind ID: REASON", followed by " (0x...)" when
 *	hr is not S_OK, and the errorCode ZEMBA WORD ?HRESULT? {object ID}.
 *
 *----------------------------------------------------------------------
 */

static int
BindFailed(
    Tcl_Interp *interp,		/* where the message goes */
    CAutoInterface *object,	/* the object */
    const char *reason,		/* why */
    const char *word,		/* errorCode's reason */
    HRESULT hr)			/* the failed call's code, or S_OK */
{
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, "Cannot bind ", object->GetId(), ": ", reason,
	    (char *) nullptr);
    if (hr != S_OK) {
	char code[16];
	snprintf(code, sizeof(code), "%08lx", (unsigned long) (ULONG) hr);
	Tcl_AppendResult(interp, " (0x", code, ")", (char *) nullptr);
    }
    SetErrorCode(interp, CFailure(word, hr).Add("object", object->GetId()));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * BindEvents --
 *
 *	Binds script to the events of object: finds its default source
 *	interface and the connection point for it, and advises a new sink.
 *
 * Results:
 *	TCL_OK with the binding's token, "sobindN"; TCL_ERROR with "Cannot
 *	bind ID: REASON" when the script is no list, the object names no
 *	source interface, offers no connection point for it, or refuses the
 *	sink.
 *
 * Side effects:
 *	The binding holds the connection point (and through it, as a rule,
 *	the object) until it ends: by UnbindEvents, with its script object,
 *	or at exit.
 *
 *----------------------------------------------------------------------
 */

int
BindEvents(
    Tcl_Interp *interp,		/* where the script runs */
    CAutoInterface *object,	/* the object */
    Tcl_Obj *script,		/* the command prefix */
    const CObjectHooks *hooks)	/* how argument objects become script
				 * objects; lives as long as the program */
{
    Tcl_Size length;
    if (Tcl_ListObjLength(interp, script, &length) != TCL_OK) {
	return TCL_ERROR;
    }
    /*
     * The calls below may wait on another process, and an event that
     * arrives meanwhile may run a script that destroys the object: the pin
     * keeps the wrapper until BindEvents returns.
     */
    CObjectPin pin(object);
    CInterfaceRef<ITypeInfo> source;
    IID iid;
    const char *reason = DefaultSource(object, source, &iid);
    if (reason != nullptr) {
	return BindFailed(interp, object, reason, "NOEVENTS", S_OK);
    }
    CInterfaceRef<IConnectionPointContainer> container;
    HRESULT hr = object->GetDispatch()->QueryInterface(
	    IID_IConnectionPointContainer, container.OutVoid());
    if (hr != S_OK || !container) {
	container.Detach();
	return BindFailed(interp, object, "it offers no connection points",
		"NOINTERFACE", hr);
    }
    CInterfaceRef<IConnectionPoint> point;
    hr = container->FindConnectionPoint(iid, point.Out());
    if (hr != S_OK || !point) {
	point.Detach();
	return BindFailed(interp, object,
		"it has no connection point for its default source interface",
		HresultReason(hr), hr);
    }
    CEventSink *sink = new (std::nothrow) CEventSink(interp, iid,
	    source.Get(), hooks);
    ASSERT_FATAL(sink != nullptr);
    DWORD cookie = 0;
    hr = point->Advise(sink, &cookie);
    if (hr != S_OK) {
	sink->Release();
	return BindFailed(interp, object, "its connection point refused the "
		"sink", HresultReason(hr), hr);
    }
    if (pin.IsDestroyed()) {
	/* Its bindings ended with its script object: none may start now. */
	(void) point->Unadvise(cookie);
	sink->Release();
	return BindFailed(interp, object, "it was destroyed while binding",
		"DESTROYED", S_OK);
    }

    if (g_pBindings == nullptr) {
	g_pBindings = new (std::nothrow) Tcl_HashTable;
	ASSERT_FATAL(g_pBindings != nullptr);
	Tcl_InitHashTable(g_pBindings, TCL_STRING_KEYS);
    }
    CEventBinding *binding = new (std::nothrow) CEventBinding;
    ASSERT_FATAL(binding != nullptr);
    binding->m_Serial = ++g_LastBinding;
    snprintf(binding->m_Token, sizeof(binding->m_Token), "sobind%lu",
	    binding->m_Serial);
    binding->m_pObject = object;
    binding->m_pScript = script;
    Tcl_IncrRefCount(script);
    binding->m_Point = std::move(point);
    binding->m_Cookie = cookie;
    binding->m_pSink = sink;
    sink->m_pBinding = binding;
    int isNew;
    Tcl_HashEntry *entry = Tcl_CreateHashEntry(g_pBindings, binding->m_Token,
	    &isNew);
    Tcl_SetHashValue(entry, binding);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(binding->m_Token, -1));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * DetachBinding, FinishBinding --
 *
 *	Ending a binding in two steps: out of the table with its sink cut
 *	loose, so that no script sees it or its events any more; then the
 *	connection unadvised and the binding freed.
 *
 * Side effects:
 *	The Unadvise may wait on another process, and scripts may run
 *	meanwhile. The connection point is released, and with it, as a
 *	rule, the object's last reference when its script object is gone. A
 *	sink whose Invoke is running lives on until it returns, doing
 *	nothing more.
 *
 *----------------------------------------------------------------------
 */

static CEventBinding *
DetachBinding(
    Tcl_HashEntry *entry)	/* the binding's entry */
{
    CEventBinding *binding = (CEventBinding *) Tcl_GetHashValue(entry);
    Tcl_DeleteHashEntry(entry);
    binding->m_pSink->m_pBinding = nullptr;
    return binding;
}

static void
FinishBinding(
    CEventBinding *binding)	/* detached */
{
    (void) binding->m_Point->Unadvise(binding->m_Cookie);
    binding->m_Point.Reset();
    binding->m_pSink->Release();
    Tcl_DecrRefCount(binding->m_pScript);
    delete binding;
}

/*
 *----------------------------------------------------------------------
 *
 * UnbindEvents --
 *
 *	Ends the binding of a token.
 *
 * Results:
 *	TCL_OK with an empty result, or TCL_ERROR with "TOKEN: not an event
 *	binding.".
 *
 *----------------------------------------------------------------------
 */

int
UnbindEvents(
    Tcl_Interp *interp,		/* where the message goes */
    const char *token)		/* as BindEvents gave it */
{
    Tcl_HashEntry *entry = g_pBindings != nullptr
	    ? Tcl_FindHashEntry(g_pBindings, token) : nullptr;
    if (entry == nullptr) {
	Tcl_ResetResult(interp);
	Tcl_AppendResult(interp, token, ": not an event binding.",
		(char *) nullptr);
	SetErrorCode(interp, CFailure("NOBINDING").Add("binding", token));
	return TCL_ERROR;
    }
    FinishBinding(DetachBinding(entry));
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * Bindings --
 *
 * Results:
 *	The entries of the bindings of object (of all when null), oldest
 *	first.
 *
 *----------------------------------------------------------------------
 */

static std::vector<Tcl_HashEntry *>
Bindings(
    CAutoInterface *object)	/* the object, or null */
{
    std::vector<Tcl_HashEntry *> entries;
    if (g_pBindings == nullptr) {
	return entries;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(g_pBindings, &search);
	    entry != nullptr; entry = Tcl_NextHashEntry(&search)) {
	CEventBinding *binding = (CEventBinding *) Tcl_GetHashValue(entry);
	if (object == nullptr || binding->m_pObject == object) {
	    entries.push_back(entry);
	}
    }
    std::sort(entries.begin(), entries.end(),
	    [](Tcl_HashEntry *a, Tcl_HashEntry *b) {
		return ((CEventBinding *) Tcl_GetHashValue(a))->m_Serial
			< ((CEventBinding *) Tcl_GetHashValue(b))->m_Serial;
	    });
    return entries;
}

/*
 *----------------------------------------------------------------------
 *
 * ListBindings --
 *
 *	Sets the interpreter result to the bindings of object, or of every
 *	object when it is null, oldest first, each as {TOKEN ID SCRIPT}.
 *
 *----------------------------------------------------------------------
 */

void
ListBindings(
    Tcl_Interp *interp,		/* where the list goes */
    CAutoInterface *object)	/* the object, or null */
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (Tcl_HashEntry *entry : Bindings(object)) {
	CEventBinding *binding = (CEventBinding *) Tcl_GetHashValue(entry);
	Tcl_Obj *item[3] = {
	    Tcl_NewStringObj(binding->m_Token, -1),
	    Tcl_NewStringObj(binding->m_pObject->GetId(), -1),
	    binding->m_pScript,
	};
	Tcl_ListObjAppendElement(nullptr, list, Tcl_NewListObj(3, item));
    }
    Tcl_SetObjResult(interp, list);
}

/*
 *----------------------------------------------------------------------
 *
 * EndBindings, EndAllBindings --
 *
 *	End every binding of an object (its script object is being
 *	destroyed), or every binding there is (at exit, before the
 *	automation layer is uninitialised).
 *
 *----------------------------------------------------------------------
 */

static void
EndListedBindings(
    CAutoInterface *object)	/* the object, or null for all */
{
    /* All leave the table before the first Unadvise, whose scripts then
     * find none of them. */
    std::vector<CEventBinding *> ending;
    for (Tcl_HashEntry *entry : Bindings(object)) {
	ending.push_back(DetachBinding(entry));
    }
    for (CEventBinding *binding : ending) {
	FinishBinding(binding);
    }
}

void
EndBindings(
    CAutoInterface *object)	/* the object */
{
    EndListedBindings(object);
}

void
EndAllBindings()
{
    EndListedBindings(nullptr);
    if (g_pBindings != nullptr) {
	Tcl_DeleteHashTable(g_pBindings);
	delete g_pBindings;
	g_pBindings = nullptr;
    }
}
