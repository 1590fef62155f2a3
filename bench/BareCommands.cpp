/*
 * BareCommands.cpp --
 *
 *	The loadable package zembabare: the bare commands that the benchmarks
 *	hold the extension against. Each makes exactly the platform call that
 *	the extension's operation makes, as directly as a C command can, so
 *	that the ratio of the two is what the extension adds.
 *
 *	bare::create PROGID ?CONTEXT?
 *		CLSIDFromProgID, CoCreateInstance (a local server, or with
 *		CONTEXT "any" any context; IUnknown) and QueryInterface for
 *		IDispatch: an id for the object, which the package holds
 *		until bare::release.
 *	bare::release ID
 *	bare::dispid ID NAME
 *		GetIDsOfNames, for the set-up of the commands below.
 *	bare::invoke ID NAME ?ARG ...?
 *		GetIDsOfNames and a method-or-get Invoke with the arguments as
 *		strings, for the set-up: the result as bare::get sets it, an
 *		object as an id that the script releases.
 *	bare::getter CMD ID DISPID, bare::setter CMD ID DISPID,
 *	bare::caller CMD ID DISPID ?-flags FLAGS? ?-named DISPID? ?-typed?
 *		make the command CMD that, called with the words of the
 *		extension's operation ("CMD get NAME", "CMD set NAME VALUE",
 *		"CMD NAME ARG ..."), makes one Invoke of the member (a property
 *		get, a put of a 32-bit integer, a call with integer arguments)
 *		on the object and sets the result: an integer as such, a
 *		string as UTF-8, anything else empty. The words before the
 *		value or the arguments are not read: the command is bound to
 *		its member. A caller calls with the kind FLAGS (a number;
 *		DISPATCH_METHOD by default), passes its last argument named
 *		DISPID with -named, and with -typed reads each argument as a
 *		typed value {I4 N}.
 *	bare::get ID DISPID
 *		a property get of any object, the result as the getters set
 *		it.
 *	bare::foreach VAR ID BODY
 *		walks the collection ID as a C loop does: _NewEnum, then Next
 *		for 16 elements at a time; for each, sets VAR (an object as an
 *		id, valid for the turn; an integer or string as such) and runs
 *		BODY, then clears the element.
 *	bare::sink ID IID HANDLER DISPID NAME ?DISPID NAME ...?
 *		advises a sink of the source interface IID on the object;
 *		each event runs HANDLER NAME ARG ... at global level, NAME
 *		the one given for the event's DISPID, each argument as the
 *		getters set a result. The sink stays until bare::unsink.
 *	bare::unsink
 *		unadvises and releases every sink that bare::sink advised.
 *	bare::typelib ID
 *		reads the whole type library of the object with the calls
 *		that sotypelib makes, keeping nothing: the number of members
 *		and constants read.
 */

#include "convert/TclCompat.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "automation/automation.h"

namespace {

/* The member one bare command calls, and how. */
struct CBareMember {
    IDispatch *m_pDispatch;	/* the object (a reference of the package's) */
    DISPID m_DispId;		/* the member */
    WORD m_Flags;		/* a caller's kind of call */
    DISPID m_Named;		/* a caller's named DISPID, or DISPID_UNKNOWN */
    bool m_Typed;		/* a caller reads {I4 N} words */
};

/* Reads an id written by bare::create; TCL_ERROR with a message if none. */
int
GetObject(Tcl_Interp *interp, Tcl_Obj *obj, IDispatch **dispatch)
{
    Tcl_WideInt value;
    if (Tcl_GetWideIntFromObj(interp, obj, &value) != TCL_OK) {
	return TCL_ERROR;
    }
    *dispatch = (IDispatch *) (uintptr_t) value;
    return TCL_OK;
}

/* An object's id, as bare::create writes it. */
Tcl_Obj *
IdObj(IUnknown *object)
{
    return Tcl_NewWideIntObj((Tcl_WideInt) (uintptr_t) object);
}

/* A value as the bare commands give it: an integer as such, a string as
 * UTF-8, an object as its id (borrowed), anything else empty. */
Tcl_Obj *
ValueObj(const VARIANT *value)
{
    switch (V_VT(value)) {
    case VT_I4:
	return Tcl_NewIntObj(V_I4(value));
    case VT_BSTR: {
	char small[256];
	int n = WideCharToMultiByte(CP_UTF8, 0, V_BSTR(value),
		(int) SysStringLen(V_BSTR(value)), small, sizeof(small),
		nullptr, nullptr);
	return Tcl_NewStringObj(small, n > 0 ? n : 0);
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
	return IdObj(V_UNKNOWN(value));
    default:
	return Tcl_NewObj();
    }
}

/* Sets the interpreter result from a returned value, then clears it. */
void
SetValueResult(Tcl_Interp *interp, VARIANT *value)
{
    if (V_VT(value) == VT_I4 || V_VT(value) == VT_BSTR) {
	Tcl_SetObjResult(interp, ValueObj(value));
    } else {
	Tcl_ResetResult(interp);
    }
    VariantClear(value);
}

/* Reports a failed call as "NAME: 0x%08X". */
int
Failed(Tcl_Interp *interp, const char *what, HRESULT hr)
{
    char text[64];
    snprintf(text, sizeof(text), "%s: 0x%08X", what, (unsigned) hr);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_ERROR;
}

/* A word as a new BSTR. */
BSTR
WordBstr(Tcl_Obj *word)
{
    Tcl_Size length;
    const char *text = Tcl_GetStringFromObj(word, &length);
    std::vector<OLECHAR> wide((size_t) length + 1);
    int n = MultiByteToWideChar(CP_UTF8, 0, text, (int) length, wide.data(),
	    (int) length + 1);
    return SysAllocStringLen(wide.data(), (UINT) (n > 0 ? n : 0));
}

/* The DISPID of a name; TCL_ERROR with a message when none. */
int
DispIdOf(Tcl_Interp *interp, IDispatch *dispatch, Tcl_Obj *word,
	DISPID *dispId)
{
    BSTR name = WordBstr(word);
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, &name, 1,
	    LOCALE_SYSTEM_DEFAULT, dispId);
    SysFreeString(name);
    return hr == S_OK ? TCL_OK : Failed(interp, "GetIDsOfNames", hr);
}

/* A property get of dispId; TCL_OK with the result set. */
int
GetProperty(Tcl_Interp *interp, IDispatch *dispatch, DISPID dispId)
{
    DISPPARAMS params = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = dispatch->Invoke(dispId, IID_NULL, LOCALE_SYSTEM_DEFAULT,
	    DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr);
    if (hr != S_OK) {
	return Failed(interp, "Invoke", hr);
    }
    SetValueResult(interp, &result);
    return TCL_OK;
}

/* CMD get NAME: a property get. */
int
GetterCmd(ClientData data, Tcl_Interp *interp, int, Tcl_Obj *const[])
{
    CBareMember *m = (CBareMember *) data;
    return GetProperty(interp, m->m_pDispatch, m->m_DispId);
}

/* CMD set NAME VALUE: a put of a 32-bit integer; the result is VALUE. */
int
SetterCmd(ClientData data, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    CBareMember *m = (CBareMember *) data;
    int value;
    if (objc != 4 || Tcl_GetIntFromObj(interp, objv[3], &value) != TCL_OK) {
	return TCL_ERROR;
    }
    VARIANT argument;
    V_VT(&argument) = VT_I4;
    V_I4(&argument) = value;
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params = {&argument, &putId, 1, 1};
    HRESULT hr = m->m_pDispatch->Invoke(m->m_DispId, IID_NULL,
	    LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
	    nullptr, nullptr);
    if (hr != S_OK) {
	return Failed(interp, "Invoke", hr);
    }
    Tcl_SetObjResult(interp, objv[3]);
    return TCL_OK;
}

/* An integer argument word, or with typed the text of {I4 N}. */
int
IntegerWord(Tcl_Interp *interp, Tcl_Obj *word, bool typed, int *value)
{
    if (typed) {
	Tcl_Size count;
	Tcl_Obj **elems;
	if (Tcl_ListObjGetElements(interp, word, &count, &elems) != TCL_OK
		|| count != 2 || strcmp(Tcl_GetString(elems[0]), "I4") != 0) {
	    return TCL_ERROR;
	}
	word = elems[1];
    }
    return Tcl_GetIntFromObj(interp, word, value);
}

/*
 * CMD NAME ARG ...: a call with 32-bit integer arguments, the last one
 * named with -named.
 */
int
CallerCmd(ClientData data, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    CBareMember *m = (CBareMember *) data;
    VARIANT arguments[8];
    int count = objc - 2;
    if (count > 8) {
	return TCL_ERROR;
    }
    UINT named = m->m_Named != DISPID_UNKNOWN && count > 0 ? 1 : 0;
    for (int i = 0; i < count; i++) {
	int value;
	if (IntegerWord(interp, objv[i + 2], m->m_Typed, &value) != TCL_OK) {
	    return TCL_ERROR;
	}
	/* The named one first, then the positional ones last to first. */
	int slot = named && i == count - 1 ? 0 : count - 1 - i;
	V_VT(&arguments[slot]) = VT_I4;
	V_I4(&arguments[slot]) = value;
    }
    DISPID namedId = m->m_Named;
    DISPPARAMS params = {arguments, named ? &namedId : nullptr, (UINT) count,
	    named};
    VARIANT result;
    VariantInit(&result);
    UINT argError = 0;
    HRESULT hr = m->m_pDispatch->Invoke(m->m_DispId, IID_NULL,
	    LOCALE_SYSTEM_DEFAULT, m->m_Flags, &params, &result, nullptr,
	    &argError);
    if (hr != S_OK) {
	return Failed(interp, "Invoke", hr);
    }
    SetValueResult(interp, &result);
    return TCL_OK;
}

/* Frees a member record when its command goes. */
void
MemberDeleted(ClientData data)
{
    CBareMember *m = (CBareMember *) data;
    m->m_pDispatch->Release();
    delete m;
}

/* The options of bare::caller, after CMD ID DISPID. */
int
ReadCallerOptions(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	CBareMember *m)
{
    for (int i = 4; i < objc; i++) {
	const char *option = Tcl_GetString(objv[i]);
	int value = 0;
	if (strcmp(option, "-typed") == 0) {
	    m->m_Typed = true;
	} else if (i + 1 < objc && (strcmp(option, "-flags") == 0
		|| strcmp(option, "-named") == 0)) {
	    if (Tcl_GetIntFromObj(interp, objv[++i], &value) != TCL_OK) {
		return TCL_ERROR;
	    }
	    if (option[1] == 'f') {
		m->m_Flags = (WORD) value;
	    } else {
		m->m_Named = (DISPID) value;
	    }
	} else {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad option \"%s\"",
		    option));
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/* bare::getter|setter|caller CMD ID DISPID ?OPTION ...? */
int
MakeMemberCmd(ClientData proc, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    IDispatch *dispatch;
    int dispId;
    if (objc < 4) {
	Tcl_WrongNumArgs(interp, 1, objv, "CMD ID DISPID ?OPTION ...?");
	return TCL_ERROR;
    }
    if (GetObject(interp, objv[2], &dispatch) != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[3], &dispId) != TCL_OK) {
	return TCL_ERROR;
    }
    CBareMember member{dispatch, (DISPID) dispId, DISPATCH_METHOD,
	    DISPID_UNKNOWN, false};
    if (ReadCallerOptions(interp, objc, objv, &member) != TCL_OK) {
	return TCL_ERROR;
    }
    CBareMember *m = new CBareMember(member);
    dispatch->AddRef();
    Tcl_CreateObjCommand(interp, Tcl_GetString(objv[1]),
	    (Tcl_ObjCmdProc *) proc, m, MemberDeleted);
    return TCL_OK;
}

/* bare::create PROGID ?CONTEXT? */
int
CreateCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2 && objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "PROGID ?CONTEXT?");
	return TCL_ERROR;
    }
    DWORD context = objc == 3 && strcmp(Tcl_GetString(objv[2]), "any") == 0
	    ? CLSCTX_ALL : CLSCTX_LOCAL_SERVER;
    BSTR progid = WordBstr(objv[1]);
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progid, &clsid);
    SysFreeString(progid);
    if (hr != S_OK) {
	return Failed(interp, "CLSIDFromProgID", hr);
    }
    IUnknown *unknown = nullptr;
    hr = CoCreateInstance(clsid, nullptr, context, IID_IUnknown,
	    (void **) &unknown);
    if (hr != S_OK) {
	return Failed(interp, "CoCreateInstance", hr);
    }
    IDispatch *dispatch = nullptr;
    hr = unknown->QueryInterface(IID_IDispatch, (void **) &dispatch);
    unknown->Release();
    if (hr != S_OK) {
	return Failed(interp, "QueryInterface", hr);
    }
    Tcl_SetObjResult(interp, IdObj(dispatch));
    return TCL_OK;
}

/* bare::release ID */
int
ReleaseCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *dispatch;
    if (objc != 2 || GetObject(interp, objv[1], &dispatch) != TCL_OK) {
	return TCL_ERROR;
    }
    dispatch->Release();
    return TCL_OK;
}

/* bare::dispid ID NAME */
int
DispIdCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *dispatch;
    DISPID dispId = 0;
    if (objc != 3 || GetObject(interp, objv[1], &dispatch) != TCL_OK
	    || DispIdOf(interp, dispatch, objv[2], &dispId) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj((int) dispId));
    return TCL_OK;
}

/* bare::get ID DISPID */
int
GetCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *dispatch;
    int dispId;
    if (objc != 3 || GetObject(interp, objv[1], &dispatch) != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[2], &dispId) != TCL_OK) {
	return TCL_ERROR;
    }
    return GetProperty(interp, dispatch, (DISPID) dispId);
}

/* bare::invoke ID NAME ?ARG ...? */
int
InvokeCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *dispatch;
    DISPID dispId = 0;
    if (objc < 3 || GetObject(interp, objv[1], &dispatch) != TCL_OK
	    || DispIdOf(interp, dispatch, objv[2], &dispId) != TCL_OK) {
	return TCL_ERROR;
    }
    std::vector<VARIANT> arguments((size_t) (objc - 3));
    for (int i = 3; i < objc; i++) {
	VARIANT *argument = &arguments[(size_t) (objc - 1 - i)];
	V_VT(argument) = VT_BSTR;
	V_BSTR(argument) = WordBstr(objv[i]);
    }
    DISPPARAMS params = {arguments.data(), nullptr, (UINT) (objc - 3), 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = dispatch->Invoke(dispId, IID_NULL, LOCALE_SYSTEM_DEFAULT,
	    DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result, nullptr,
	    nullptr);
    for (VARIANT &argument : arguments) {
	VariantClear(&argument);
    }
    if (hr != S_OK) {
	return Failed(interp, "Invoke", hr);
    }
    if (V_VT(&result) == VT_DISPATCH && V_DISPATCH(&result) != nullptr) {
	/* The script's reference, given back with bare::release. */
	Tcl_SetObjResult(interp, IdObj(V_DISPATCH(&result)));
	return TCL_OK;
    }
    SetValueResult(interp, &result);
    return TCL_OK;
}

/* The enumerator of a collection; TCL_ERROR with a message when none. */
int
OpenEnumerator(Tcl_Interp *interp, IDispatch *collection,
	IEnumVARIANT **enumerator)
{
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = collection->Invoke(DISPID_NEWENUM, IID_NULL,
	    LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
	    &result, nullptr, nullptr);
    if (hr != S_OK) {
	return Failed(interp, "Invoke", hr);
    }
    hr = E_NOINTERFACE;
    if ((V_VT(&result) == VT_UNKNOWN || V_VT(&result) == VT_DISPATCH)
	    && V_UNKNOWN(&result) != nullptr) {
	hr = V_UNKNOWN(&result)->QueryInterface(IID_IEnumVARIANT,
		(void **) enumerator);
    }
    VariantClear(&result);
    return hr == S_OK ? TCL_OK : Failed(interp, "QueryInterface", hr);
}

/* One element's turn of bare::foreach; the body's code. */
int
ForeachTurn(Tcl_Interp *interp, Tcl_Obj *varName, Tcl_Obj *body,
	VARIANT *element)
{
    if (Tcl_ObjSetVar2(interp, varName, nullptr, ValueObj(element),
	    TCL_LEAVE_ERR_MSG) == nullptr) {
	return TCL_ERROR;
    }
    return Tcl_EvalObjEx(interp, body, 0);
}

/* bare::foreach VAR ID BODY */
int
ForeachCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *collection;
    IEnumVARIANT *enumerator = nullptr;
    if (objc != 4 || GetObject(interp, objv[2], &collection) != TCL_OK
	    || OpenEnumerator(interp, collection, &enumerator) != TCL_OK) {
	return TCL_ERROR;
    }
    const ULONG batch = 16;
    VARIANT elements[batch];
    int code = TCL_OK;
    HRESULT hr = S_OK;
    ULONG fetched = batch;
    while (code == TCL_OK && hr == S_OK && fetched == batch) {
	for (VARIANT &element : elements) {
	    VariantInit(&element);
	}
	fetched = 0;
	hr = enumerator->Next(batch, elements, &fetched);
	for (ULONG i = 0; i < fetched && !FAILED(hr); i++) {
	    if (code == TCL_OK) {
		code = ForeachTurn(interp, objv[1], objv[3], &elements[i]);
		code = code == TCL_CONTINUE ? TCL_OK : code;
	    }
	    VariantClear(&elements[i]);
	}
    }
    enumerator->Release();
    if (FAILED(hr)) {
	return Failed(interp, "Next", hr);
    }
    if (code == TCL_OK || code == TCL_BREAK) {
	Tcl_ResetResult(interp);
	return TCL_OK;
    }
    return code;
}

/*
 * CBareSink --
 *	The sink of bare::sink: runs its handler with the event's name and
 *	arguments.
 */

class CBareSink final : public IDispatch {
public:
    CBareSink(Tcl_Interp *interp, const IID &iid, Tcl_Obj *handler)
	: m_Refs(1), m_Iid(iid), m_pInterp(interp), m_pHandler(handler) {
	Tcl_IncrRefCount(handler);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **object) override {
	if (riid == IID_IUnknown || riid == IID_IDispatch || riid == m_Iid) {
	    *object = static_cast<IDispatch *>(this);
	    AddRef();
	    return S_OK;
	}
	*object = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override {
	ULONG n = --m_Refs;
	if (n == 0) {
	    delete this;
	}
	return n;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override {
	*count = 0;
	return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID,
	    ITypeInfo **info) override {
	*info = nullptr;
	return DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID,
	    DISPID *) override {
	return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispId, REFIID, LCID, WORD,
	    DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
	    UINT *) override;

    std::vector<std::pair<DISPID, Tcl_Obj *>> m_Names;	/* referenced */
    DWORD m_Cookie = 0;
    IConnectionPoint *m_pPoint = nullptr;	/* one reference */
    CBareSink *m_pNext = nullptr;		/* the next sink advised */

private:
    ~CBareSink() {
	Tcl_DecrRefCount(m_pHandler);
	for (auto &name : m_Names) {
	    Tcl_DecrRefCount(name.second);
	}
    }

    ULONG m_Refs;
    IID m_Iid;
    Tcl_Interp *m_pInterp;
    Tcl_Obj *m_pHandler;
};

CBareSink *g_Sinks = nullptr;	/* every sink advised, newest first */

HRESULT
CBareSink::Invoke(DISPID dispId, REFIID, LCID, WORD, DISPPARAMS *params,
	VARIANT *result, EXCEPINFO *, UINT *)
{
    if (result != nullptr) {
	VariantInit(result);
    }
    Tcl_Obj *words[10];
    Tcl_Size count = 0;
    Tcl_Obj **handler;
    Tcl_ListObjGetElements(nullptr, m_pHandler, &count, &handler);
    int n = 0;
    for (Tcl_Size i = 0; i < count && n < 8; i++) {
	words[n++] = handler[i];
    }
    words[n] = nullptr;
    for (auto &name : m_Names) {
	if (name.first == dispId) {
	    words[n] = name.second;
	}
    }
    if (words[n] == nullptr) {
	words[n] = Tcl_NewIntObj((int) dispId);
    }
    n++;
    for (UINT i = params->cArgs; i-- > 0 && n < 10;) {
	words[n++] = ValueObj(&params->rgvarg[i]);
    }
    for (int i = 0; i < n; i++) {
	Tcl_IncrRefCount(words[i]);
    }
    if (Tcl_EvalObjv(m_pInterp, n, words, TCL_EVAL_GLOBAL) != TCL_OK) {
	Tcl_BackgroundException(m_pInterp, TCL_ERROR);
    }
    for (int i = 0; i < n; i++) {
	Tcl_DecrRefCount(words[i]);
    }
    return S_OK;
}

/* The connection point of iid on an object; TCL_ERROR when none. */
int
FindPoint(Tcl_Interp *interp, IDispatch *object, Tcl_Obj *iidWord, IID *iid,
	IConnectionPoint **point)
{
    BSTR text = WordBstr(iidWord);
    HRESULT hr = CLSIDFromString(text, iid);
    SysFreeString(text);
    if (hr != S_OK) {
	return Failed(interp, "CLSIDFromString", hr);
    }
    IConnectionPointContainer *container = nullptr;
    hr = object->QueryInterface(IID_IConnectionPointContainer,
	    (void **) &container);
    if (hr != S_OK) {
	return Failed(interp, "QueryInterface", hr);
    }
    hr = container->FindConnectionPoint(*iid, point);
    container->Release();
    return hr == S_OK ? TCL_OK : Failed(interp, "FindConnectionPoint", hr);
}

/* bare::sink ID IID HANDLER DISPID NAME ?DISPID NAME ...? */
int
SinkCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *object;
    IID iid;
    IConnectionPoint *point = nullptr;
    if (objc < 4 || objc % 2 != 0
	    || GetObject(interp, objv[1], &object) != TCL_OK
	    || FindPoint(interp, object, objv[2], &iid, &point) != TCL_OK) {
	return TCL_ERROR;
    }
    CBareSink *sink = new CBareSink(interp, iid, objv[3]);
    for (int i = 4; i < objc; i += 2) {
	int dispId = 0;
	Tcl_GetIntFromObj(nullptr, objv[i], &dispId);
	Tcl_IncrRefCount(objv[i + 1]);
	sink->m_Names.emplace_back((DISPID) dispId, objv[i + 1]);
    }
    HRESULT hr = point->Advise(sink, &sink->m_Cookie);
    if (hr != S_OK) {
	point->Release();
	sink->Release();
	return Failed(interp, "Advise", hr);
    }
    sink->m_pPoint = point;
    sink->m_pNext = g_Sinks;
    g_Sinks = sink;
    return TCL_OK;
}

/* bare::unsink: every sink unadvised and released. */
int
UnsinkCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[])
{
    while (g_Sinks != nullptr) {
	CBareSink *sink = g_Sinks;
	g_Sinks = sink->m_pNext;
	sink->m_pPoint->Unadvise(sink->m_Cookie);
	sink->m_pPoint->Release();
	sink->Release();
    }
    return TCL_OK;
}

/*
 * The reads of bare::typelib, as sotypelib makes them: every string and
 * block is given back at once and nothing is kept.
 */

/* A type's reads: the name of a user-defined type it leads to. */
void
ReadType(ITypeInfo *info, const TYPEDESC &desc)
{
    if ((desc.vt == VT_PTR || desc.vt == VT_SAFEARRAY)
	    && desc.lptdesc != nullptr) {
	ReadType(info, *desc.lptdesc);
    } else if (desc.vt == VT_USERDEFINED) {
	ITypeInfo *target = nullptr;
	if (info->GetRefTypeInfo(desc.hreftype, &target) == S_OK && target) {
	    BSTR name = nullptr;
	    if (target->GetDocumentation(MEMBERID_NIL, &name, nullptr,
		    nullptr, nullptr) == S_OK) {
		SysFreeString(name);
	    }
	    target->Release();
	}
    }
}

/* A member's documentation. */
void
ReadDocumentation(ITypeInfo *info, MEMBERID memid)
{
    BSTR help = nullptr, file = nullptr;
    DWORD context = 0;
    if (info->GetDocumentation(memid, nullptr, &help, &context, &file)
	    == S_OK) {
	SysFreeString(help);
	SysFreeString(file);
    }
}

/* A function's reads. */
void
ReadFunction(ITypeInfo *info, UINT index)
{
    FUNCDESC *f = nullptr;
    if (info->GetFuncDesc(index, &f) != S_OK) {
	return;
    }
    BSTR names[64];
    UINT max = (UINT) (f->cParams > 0 ? f->cParams : 0) + 1;
    UINT delivered = 0;
    if (max <= 64 && info->GetNames(f->memid, names, max, &delivered)
	    == S_OK) {
	for (UINT i = 0; i < delivered; i++) {
	    SysFreeString(names[i]);
	}
    }
    ReadType(info, f->elemdescFunc.tdesc);
    for (SHORT i = 0; i < f->cParams; i++) {
	ReadType(info, f->lprgelemdescParam[i].tdesc);
    }
    ReadDocumentation(info, f->memid);
    info->ReleaseFuncDesc(f);
}

/* A variable's reads. */
void
ReadVariable(ITypeInfo *info, UINT index)
{
    VARDESC *v = nullptr;
    if (info->GetVarDesc(index, &v) != S_OK) {
	return;
    }
    BSTR name = nullptr;
    UINT delivered = 0;
    if (info->GetNames(v->memid, &name, 1, &delivered) == S_OK
	    && delivered == 1) {
	SysFreeString(name);
    }
    ReadType(info, v->elemdescVar.tdesc);
    ReadDocumentation(info, v->memid);
    info->ReleaseVarDesc(v);
}

/* An implemented interface's reads. */
void
ReadImplType(ITypeInfo *info, UINT index)
{
    HREFTYPE href = 0;
    INT flags = 0;
    if (info->GetRefTypeOfImplType(index, &href) != S_OK
	    || info->GetImplTypeFlags(index, &flags) != S_OK) {
	return;
    }
    TYPEDESC desc;
    desc.vt = VT_USERDEFINED;
    desc.hreftype = href;
    ReadType(info, desc);
}

/* One type's reads; the members and constants read. */
long
ReadTypeInfo(ITypeLib *lib, UINT index)
{
    ITypeInfo *info = nullptr;
    if (lib->GetTypeInfo(index, &info) != S_OK || info == nullptr) {
	return 0;
    }
    BSTR name = nullptr, help = nullptr, file = nullptr;
    DWORD context = 0;
    if (lib->GetDocumentation((INT) index, &name, &help, &context, &file)
	    == S_OK) {
	SysFreeString(name);
	SysFreeString(help);
	SysFreeString(file);
    }
    TYPEATTR *attr = nullptr;
    long members = 0;
    if (info->GetTypeAttr(&attr) == S_OK) {
	if (attr->typekind == TKIND_DISPATCH) {
	    for (UINT i = 0; i < attr->cFuncs; i++, members++) {
		ReadFunction(info, i);
	    }
	}
	if (attr->typekind == TKIND_DISPATCH || attr->typekind == TKIND_ENUM) {
	    for (UINT i = 0; i < attr->cVars; i++, members++) {
		ReadVariable(info, i);
	    }
	}
	if (attr->typekind == TKIND_COCLASS) {
	    for (UINT i = 0; i < attr->cImplTypes; i++) {
		ReadImplType(info, i);
	    }
	}
	info->ReleaseTypeAttr(attr);
    }
    info->Release();
    return members;
}

/* bare::typelib ID */
int
TypeLibCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *object;
    if (objc != 2 || GetObject(interp, objv[1], &object) != TCL_OK) {
	return TCL_ERROR;
    }
    ITypeInfo *info = nullptr;
    ITypeLib *lib = nullptr;
    UINT index = 0;
    HRESULT hr = object->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, &info);
    if (hr == S_OK) {
	hr = info->GetContainingTypeLib(&lib, &index);
	info->Release();
    }
    if (hr != S_OK) {
	return Failed(interp, "GetContainingTypeLib", hr);
    }
    TLIBATTR *attr = nullptr;
    if (lib->GetLibAttr(&attr) == S_OK) {
	lib->ReleaseTLibAttr(attr);
    }
    BSTR name = nullptr, help = nullptr, file = nullptr;
    DWORD context = 0;
    if (lib->GetDocumentation(-1, &name, &help, &context, &file) == S_OK) {
	SysFreeString(name);
	SysFreeString(help);
	SysFreeString(file);
    }
    long members = 0;
    UINT count = lib->GetTypeInfoCount();
    for (UINT i = 0; i < count; i++) {
	members += ReadTypeInfo(lib, i);
    }
    lib->Release();
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(members));
    return TCL_OK;
}

}  // namespace

extern "C" DLLEXPORT int
Zembabare_Init(Tcl_Interp *interp)
{
    static const struct {
	const char *m_Name;
	Tcl_ObjCmdProc *m_Proc;
	ClientData m_Data;
    } commands[] = {
	{"bare::create", CreateCmd, nullptr},
	{"bare::release", ReleaseCmd, nullptr},
	{"bare::dispid", DispIdCmd, nullptr},
	{"bare::invoke", InvokeCmd, nullptr},
	{"bare::get", GetCmd, nullptr},
	{"bare::getter", MakeMemberCmd, (ClientData) GetterCmd},
	{"bare::setter", MakeMemberCmd, (ClientData) SetterCmd},
	{"bare::caller", MakeMemberCmd, (ClientData) CallerCmd},
	{"bare::foreach", ForeachCmd, nullptr},
	{"bare::sink", SinkCmd, nullptr},
	{"bare::unsink", UnsinkCmd, nullptr},
	{"bare::typelib", TypeLibCmd, nullptr},
    };
    if (Tcl_InitStubs(interp, "8.6-", 0) == nullptr) {
	return TCL_ERROR;
    }
    for (const auto &command : commands) {
	Tcl_CreateObjCommand(interp, command.m_Name, command.m_Proc,
		command.m_Data, nullptr);
    }
    return Tcl_PkgProvide(interp, "zembabare", "1.0");
}
