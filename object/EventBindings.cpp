/*
 * EventBindings.cpp --
 *
 *	Event bindings. A binding subscribes a sink of its own to the
 *	connection point of a script object's default source interface: the
 *	one that the object's class marks default and source, the class being
 *	found through the object's IProvideClassInfo, or else as the class of
 *	its type library whose default interface is the object's. The
 *	bindings are kept by token; each holds its connection point, its sink
 *	and its script until it ends.
 */

#include "object/EventSink.h"

#include <stdio.h>

#include <algorithm>
#include <new>
#include <vector>

#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "object/AutoInterface.h"
#include "object/EventParts.h"

/* The calling thread's bindings, of all its interpreters. */
static thread_local Tcl_HashTable *g_pBindings = nullptr;
					/* token -> CEventBinding* */
static thread_local unsigned long g_LastBinding = 0;
					/* serial given out last */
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
 *	in *iid, or the reason why none was found (with *failure the
 *	HRESULT when the reason is that the server cannot be reached, else
 *	S_OK).
 *
 *----------------------------------------------------------------------
 */

const char *
DefaultSource(
    CAutoInterface *object,	/* the object */
    CInterfaceRef<ITypeInfo> &source,	/* receives the interface */
    IID *iid,			/* receives its IID */
    HRESULT *failure)		/* receives the cause, or S_OK */
{
    CInterfaceRef<ITypeInfo> cls;
    CInterfaceRef<IProvideClassInfo> provider;
    *failure = object->GetDispatch()->QueryInterface(IID_IProvideClassInfo,
	    provider.OutVoid());
    if (*failure == S_OK && provider) {
	*failure = provider->GetClassInfo(cls.Out());
	if (*failure != S_OK) {
	    cls.Detach();
	}
    } else {
	provider.Detach();
    }
    if (ServerUnreachable(*failure)) {
	return "its server cannot be reached";
    }
    *failure = S_OK;
    if (!cls && object->GetTypeInfo() != nullptr) {
	ClassOfInterface(object->GetTypeInfo(), cls);
    }
    if (!cls) {
	/* A proxy may answer from what it knows: ask the server itself. */
	UINT count;
	HRESULT probe = object->GetDispatch()->GetTypeInfoCount(&count);
	if (ServerUnreachable(probe)) {
	    *failure = probe;
	    return "its server cannot be reached";
	}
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
    Tcl_Obj *script)		/* the command prefix */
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
    HRESULT failure;
    const char *reason = DefaultSource(object, source, &iid, &failure);
    if (reason != nullptr) {
	return BindFailed(interp, object, reason, failure != S_OK
		? HresultReason(failure) : "NOEVENTS", failure);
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
	    source.Get());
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
    binding->m_pSink->DropSource();
    binding->m_pSink->Release();
    Tcl_DecrRefCount(binding->m_pScript);
    for (auto &name : binding->m_Names) {
	Tcl_DecrRefCount(name.second);
    }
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
    if (entry != nullptr && ((CEventBinding *) Tcl_GetHashValue(entry))
	    ->m_pObject->GetInterp() != interp) {
	entry = nullptr;		/* another interpreter's */
    }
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
 *	The entries of the bindings of object (when null, of all the
 *	objects of interp, or of the thread when that is null too), oldest
 *	first.
 *
 *----------------------------------------------------------------------
 */

static std::vector<Tcl_HashEntry *>
Bindings(
    CAutoInterface *object,	/* the object, or null */
    Tcl_Interp *interp)		/* whose objects', when object is null */
{
    std::vector<Tcl_HashEntry *> entries;
    if (g_pBindings == nullptr) {
	return entries;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(g_pBindings, &search);
	    entry != nullptr; entry = Tcl_NextHashEntry(&search)) {
	CEventBinding *binding = (CEventBinding *) Tcl_GetHashValue(entry);
	if (object != nullptr ? binding->m_pObject == object
		: interp == nullptr
		|| binding->m_pObject->GetInterp() == interp) {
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
 *	object of the interpreter when it is null, oldest first, each as
 *	{TOKEN ID SCRIPT}.
 *
 *----------------------------------------------------------------------
 */

void
ListBindings(
    Tcl_Interp *interp,		/* where the list goes */
    CAutoInterface *object)	/* the object, or null */
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (Tcl_HashEntry *entry : Bindings(object, interp)) {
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
 *	destroyed), or every binding of an interpreter's objects (its table
 *	closes), or, for no interpreter, every binding of the thread; the
 *	thread's table goes once it is empty.
 *
 *----------------------------------------------------------------------
 */

static void
EndListedBindings(
    CAutoInterface *object,	/* the object, or null */
    Tcl_Interp *interp)		/* whose objects', when object is null */
{
    /* All leave the table before the first Unadvise, whose scripts then
     * find none of them. */
    std::vector<CEventBinding *> ending;
    for (Tcl_HashEntry *entry : Bindings(object, interp)) {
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
    EndListedBindings(object, nullptr);
}

void
EndAllBindings(
    Tcl_Interp *interp)		/* whose objects', or null for all */
{
    EndListedBindings(nullptr, interp);
    if (g_pBindings != nullptr && g_pBindings->numEntries == 0) {
	Tcl_DeleteHashTable(g_pBindings);
	delete g_pBindings;
	g_pBindings = nullptr;
    }
}
