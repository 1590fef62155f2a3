/*
 * TestServer.cpp --
 *
 *	The local server that the Windows suite drives: an executable that
 *	serves the classes of zembatest.idl from a process of its own through
 *	the platform's class objects and marshalling.
 *
 *	    zembatestsrv.exe /RegServer   registers the type library (embedded
 *	                                  as resource 1), the classes and
 *	                                  their ProgIDs, then exits
 *	    zembatestsrv.exe -Embedding   started by the platform: registers
 *	                                  a monitor as the running instance
 *	                                  of Zemba.Monitor, then the class
 *	                                  objects, and serves until its
 *	                                  objects are gone and it has been
 *	                                  idle for a while
 *
 *	Every object is a pure dispatch interface whose Invoke is driven by the
 *	type information: it finds the member's description, checks the
 *	argument count and named arguments, coerces each argument to its
 *	declared type with VariantChangeType and hands the call to the class's
 *	own code. Variables hold a value in each object.
 *
 *	The server's message filter turns calls away while Zemba.Unruly asks
 *	it to, as a busy application does.
 */

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

/* GUIDs of zembatest.idl. */
const GUID LIBID_ZembaConformance =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x50}};
const GUID DIID_DZcWidget =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x60}};
const GUID DIID_DZcPart =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x61}};
const GUID DIID_DZcCaller =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x63}};
const GUID DIID_DZcMonitor =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x62}};
const CLSID CLSID_ZcWidget =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x70}};
const CLSID CLSID_ZcPart =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x71}};
const CLSID CLSID_ZcShared =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x72}};
const CLSID CLSID_ZcAccented =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x73}};
const CLSID CLSID_ZcMonitor =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x74}};
const CLSID CLSID_ZcInprocOnly =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x75}};
const CLSID CLSID_ZcBare =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x76}};
const CLSID CLSID_ZcNoDispatch =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x77}};
const CLSID CLSID_ZcCaller =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x78}};
const GUID DIID_DZcSourceEvents =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x65}};
const GUID DIID_DZcSource =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x66}};
const CLSID CLSID_ZcSource =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x79}};
const GUID DIID_DZcUnruly =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x67}};
const CLSID CLSID_ZcUnruly =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x7a}};
const GUID DIID_DZcFailer =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x68}};
const CLSID CLSID_ZcFailer =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x7b}};
const GUID DIID_DZcValues =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x69}};
const CLSID CLSID_ZcValues =
    {0x5a3e7c10, 0x4b2d, 0x4e6f, {0x9a, 0x81, 0x1c, 0x0d, 0x2e, 0x3f, 0x4a, 0x7c}};

/* Member ids of DZcSource and DZcSourceEvents. */
enum {
    SOURCE_RING = 1, SOURCE_ASK, SOURCE_RINGBARE, SOURCE_REPORT,
    SOURCE_ADJUST
};
enum { EVENT_RUNG = 1, EVENT_ASKED, EVENT_REPORTED, EVENT_ADJUSTED };

/* The thread message that carries a queued firing (lParam: CFiring *). */
const UINT WM_FIRE = WM_APP + 1;

/* Member ids of DZcWidget. */
enum {
    WIDGET_COUNT = 1, WIDGET_NAME, WIDGET_RATIO, WIDGET_ENABLED,
    WIDGET_VERSION, WIDGET_ADD, WIDGET_GREET, WIDGET_FAIL, WIDGET_FAILLATER,
    WIDGET_SELF, WIDGET_PART, WIDGET_GREETING, WIDGET_DESCRIBE,
    WIDGET_FAILTEXT, WIDGET_PRICE, WIDGET_WHEN, WIDGET_ECHO,
    WIDGET_FAILBARE, WIDGET_NOTHING, WIDGET_NULL
};

/* Member ids of DZcValues. */
enum {
    VALUES_SINGLE = 1, VALUES_DOUBLE, VALUES_MONEY, VALUES_EXACT, VALUES_DAY,
    VALUES_ANY, VALUES_HOLDER, VALUES_PASS, VALUES_LABEL, VALUES_LABELOF
};

/* Member ids of DZcCaller. */
enum { CALLER_NAMED = 1, CALLER_CREATE, CALLER_BUMP, CALLER_BYTES };

/* Member ids of DZcFailer. */
enum { FAILER_ANSWER = 1, FAILER_RAISE };

/* Member ids of DZcUnruly. */
enum {
    UNRULY_REJECT = 1, UNRULY_STALL, UNRULY_NULS, UNRULY_FAILNUL,
    UNRULY_REFRESULT, UNRULY_HUGEBOUNDS, UNRULY_BADDATE, UNRULY_REJECTED,
    UNRULY_DIE, UNRULY_FILL
};

const wchar_t *const WIDGET_SOURCE = L"Zemba.Widget";
const DWORD IDLE_EXIT_MS = 10000;	/* idle time without objects before
					 * the server leaves */

ITypeLib *g_pTypeLib = nullptr;		/* the embedded type library */
LONG g_LiveObjects = 0;			/* objects other than monitors */
LONG g_Locks = 0;			/* objects, monitors and LockServer */
DWORD g_MainThread = 0;			/* thread of the message loop */

/*
 * CVariant --
 *	A VARIANT that clears itself.
 */

struct CVariant {
    VARIANT m_Value;			/* the owned value */

    CVariant() { VariantInit(&m_Value); }
    CVariant(const CVariant &other) {
	VariantInit(&m_Value);
	VariantCopy(&m_Value, const_cast<VARIANT *>(&other.m_Value));
    }
    CVariant &operator=(const CVariant &other) {
	if (this != &other) {
	    VariantCopy(&m_Value, const_cast<VARIANT *>(&other.m_Value));
	}
	return *this;
    }
    ~CVariant() { VariantClear(&m_Value); }
};

/*
 * LockModule, UnlockModule --
 *	Count what keeps the server alive. When the count drops to zero, the
 *	main thread is told to start its idle timer.
 */

void
LockModule()
{
    InterlockedIncrement(&g_Locks);
}

void
UnlockModule()
{
    if (InterlockedDecrement(&g_Locks) == 0 && g_MainThread != 0) {
	PostThreadMessageW(g_MainThread, WM_APP, 0, 0);
    }
}

/*
 * SetBstr --
 *	Makes *variant a VT_BSTR holding text. Returns S_OK or E_OUTOFMEMORY.
 */

HRESULT
SetBstr(VARIANT *variant, const std::wstring &text)
{
    VariantInit(variant);
    V_VT(variant) = VT_BSTR;
    V_BSTR(variant) = SysAllocStringLen(text.data(), (UINT) text.size());
    return V_BSTR(variant) ? S_OK : E_OUTOFMEMORY;
}

/*
 * CDispObject --
 *	An object with one dispatch interface described by type information.
 *	Subclasses answer the members that are not plain stored variables.
 */

class CDispObject : public IDispatch {
public:
    CDispObject(REFGUID iid, bool counted, bool offerTypeInfo = true)
	    : m_RefCount(1), m_pTypeInfo(nullptr), m_Counted(counted),
	    m_OfferTypeInfo(offerTypeInfo) {
	g_pTypeLib->GetTypeInfoOfGuid(iid, &m_pTypeInfo);
	LockModule();
	if (m_Counted) {
	    InterlockedIncrement(&g_LiveObjects);
	}
    }

    /* IUnknown. */
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
	if (ppv == nullptr) {
	    return E_POINTER;
	}
	if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
	    *ppv = static_cast<IDispatch *>(this);
	    AddRef();
	    return S_OK;
	}
	*ppv = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
	return (ULONG) InterlockedIncrement(&m_RefCount);
    }
    ULONG STDMETHODCALLTYPE Release() override {
	LONG count = InterlockedDecrement(&m_RefCount);
	if (count == 0) {
	    delete this;
	}
	return (ULONG) count;
    }

    /* IDispatch. */
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *pctinfo) override {
	if (pctinfo == nullptr) {
	    return E_POINTER;
	}
	*pctinfo = m_pTypeInfo && m_OfferTypeInfo ? 1 : 0;
	return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID,
	    ITypeInfo **ppTInfo) override {
	if (ppTInfo == nullptr) {
	    return E_POINTER;
	}
	*ppTInfo = nullptr;
	if (index != 0) {
	    return DISP_E_BADINDEX;
	}
	if (m_pTypeInfo == nullptr || !m_OfferTypeInfo) {
	    return TYPE_E_ELEMENTNOTFOUND;
	}
	m_pTypeInfo->AddRef();
	*ppTInfo = m_pTypeInfo;
	return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *names,
	    UINT count, LCID, DISPID *ids) override {
	if (m_pTypeInfo == nullptr) {
	    return DISP_E_UNKNOWNNAME;
	}
	return DispGetIDsOfNames(m_pTypeInfo, names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID memid, REFIID, LCID, WORD flags,
	    DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
	    UINT *argErr) override;

protected:
    virtual ~CDispObject() {
	if (m_pTypeInfo) {
	    m_pTypeInfo->Release();
	}
	if (m_Counted) {
	    InterlockedDecrement(&g_LiveObjects);
	}
	UnlockModule();
    }

    /*
     * Call --
     *	The member's own code, after Invoke has checked the call: args in
     *	declaration order, each coerced to its declared type (an omitted
     *	optional one is VT_ERROR with DISP_E_PARAMNOTFOUND). Returns
     *	DISP_E_MEMBERNOTFOUND for a member it does not implement.
     */
    virtual HRESULT Call(MEMBERID, std::vector<CVariant> &, VARIANT *,
	    EXCEPINFO *) {
	return DISP_E_MEMBERNOTFOUND;
    }

    std::map<MEMBERID, CVariant> m_Stored;	/* values of the variables */

private:
    HRESULT InvokeVariable(VARDESC *desc, WORD flags, DISPPARAMS *params,
	    VARIANT *result, UINT *argErr);
    HRESULT InvokeFunction(FUNCDESC *desc, DISPPARAMS *params,
	    VARIANT *result, EXCEPINFO *excep, UINT *argErr);

    LONG m_RefCount;		/* references held on the object */
    ITypeInfo *m_pTypeInfo;	/* its dispatch interface; owned */
    bool m_Counted;		/* counted among the live objects */
    bool m_OfferTypeInfo;	/* hands its type information out; without,
				 * it still resolves names and dispatches
				 * through it */
};

/*
 * CDispObject::Invoke --
 *	Finds the member's description for memid and the kind of the call, and
 *	hands it to InvokeVariable or InvokeFunction. A call that matches no
 *	description answers DISP_E_MEMBERNOTFOUND.
 */

HRESULT STDMETHODCALLTYPE
CDispObject::Invoke(DISPID memid, REFIID riid, LCID, WORD flags,
	DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep, UINT *argErr)
{
    if (!IsEqualIID(riid, IID_NULL)) {
	return DISP_E_UNKNOWNINTERFACE;
    }
    if (params == nullptr || m_pTypeInfo == nullptr) {
	return E_INVALIDARG;
    }
    TYPEATTR *attr = nullptr;
    HRESULT hr = m_pTypeInfo->GetTypeAttr(&attr);
    if (FAILED(hr)) {
	return hr;
    }
    WORD funcs = attr->cFuncs, vars = attr->cVars;
    m_pTypeInfo->ReleaseTypeAttr(attr);

    for (WORD i = 0; i < vars; i++) {
	VARDESC *desc = nullptr;
	if (FAILED(m_pTypeInfo->GetVarDesc(i, &desc))) {
	    continue;
	}
	if (desc->memid == memid) {
	    hr = InvokeVariable(desc, flags, params, result, argErr);
	    m_pTypeInfo->ReleaseVarDesc(desc);
	    return hr;
	}
	m_pTypeInfo->ReleaseVarDesc(desc);
    }
    for (WORD i = 0; i < funcs; i++) {
	FUNCDESC *desc = nullptr;
	if (FAILED(m_pTypeInfo->GetFuncDesc(i, &desc))) {
	    continue;
	}
	bool match = desc->memid == memid && (flags & desc->invkind) != 0;
	if (match) {
	    hr = InvokeFunction(desc, params, result, excep, argErr);
	    m_pTypeInfo->ReleaseFuncDesc(desc);
	    return hr;
	}
	m_pTypeInfo->ReleaseFuncDesc(desc);
    }
    return DISP_E_MEMBERNOTFOUND;
}

/*
 * TakeValue --
 *	A value for a variable or parameter of a declared type: a VARIANT
 *	as it is, an object for a pointer to an interface (as IDispatch),
 *	else the value coerced to the type.
 */

HRESULT
TakeValue(const TYPEDESC &type, VARIANT *in, VARIANT *out)
{
    if (type.vt == VT_VARIANT) {
	return VariantCopy(out, in);
    }
    if (type.vt == VT_PTR && type.lptdesc->vt == VT_USERDEFINED) {
	return VariantChangeType(out, in, 0, VT_DISPATCH);
    }
    return VariantChangeType(out, in, 0, type.vt);
}

/*
 * CDispObject::InvokeVariable --
 *	A get copies the stored value into *result; a put coerces the value put
 *	to the declared type and stores it. A put of a read-only variable
 *	answers DISP_E_MEMBERNOTFOUND.
 */

HRESULT
CDispObject::InvokeVariable(VARDESC *desc, WORD flags, DISPPARAMS *params,
	VARIANT *result, UINT *argErr)
{
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
	if (desc->wVarFlags & VARFLAG_FREADONLY) {
	    return DISP_E_MEMBERNOTFOUND;
	}
	if (params->cArgs != 1) {
	    return DISP_E_BADPARAMCOUNT;
	}
	if (params->cNamedArgs != 1 ||
		params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
	    return DISP_E_PARAMNOTFOUND;
	}
	CVariant value;
	HRESULT hr = TakeValue(desc->elemdescVar.tdesc, &params->rgvarg[0],
		&value.m_Value);
	if (FAILED(hr)) {
	    if (argErr) {
		*argErr = 0;
	    }
	    return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
	}
	m_Stored[desc->memid] = value;
	return S_OK;
    }
    if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) {
	return DISP_E_MEMBERNOTFOUND;
    }
    if (params->cArgs != 0) {
	return DISP_E_BADPARAMCOUNT;
    }
    if (result) {
	VariantInit(result);
	auto it = m_Stored.find(desc->memid);
	if (it != m_Stored.end()) {
	    return VariantCopy(result, &it->second.m_Value);
	}
    }
    return S_OK;
}

/*
 * CDispObject::InvokeFunction --
 *	Puts the positional arguments and the named ones (a named DISPID is
 *	the parameter's position) into declaration order, checks the count
 *	against the declared and optional parameters, coerces each argument
 *	to its declared type and calls the member's own code. A parameter
 *	declared as a pointer takes a reference to its pointed-to type (any
 *	reference for VARIANT *) as it is, so the code writes through it.
 */

HRESULT
CDispObject::InvokeFunction(FUNCDESC *desc, DISPPARAMS *params,
	VARIANT *result, EXCEPINFO *excep, UINT *argErr)
{
    UINT declared = (UINT) desc->cParams;
    UINT optional = desc->cParamsOpt > 0 ? (UINT) desc->cParamsOpt : 0;
    UINT named = params->cNamedArgs;
    UINT positional = params->cArgs - named;
    if (params->cArgs > declared
	    || (named == 0 && params->cArgs + optional < declared)) {
	return DISP_E_BADPARAMCOUNT;
    }

    /* rgvarg position of each parameter's argument, or -1 for none. */
    std::vector<int> from(declared, -1);
    for (UINT i = 0; i < positional; i++) {
	from[i] = (int) (params->cArgs - 1 - i);	/* last first */
    }
    for (UINT k = 0; k < named; k++) {
	DISPID at = params->rgdispidNamedArgs[k];
	if (at < 0 || (UINT) at >= declared || from[at] != -1) {
	    if (argErr) {
		*argErr = k;
	    }
	    return DISP_E_PARAMNOTFOUND;
	}
	from[at] = (int) k;
    }
    std::vector<CVariant> args(declared);
    for (UINT i = 0; i < declared; i++) {
	VARIANT *out = &args[i].m_Value;
	if (from[i] < 0) {
	    if (i + optional < declared) {
		return DISP_E_PARAMNOTOPTIONAL;
	    }
	    V_VT(out) = VT_ERROR;
	    V_ERROR(out) = DISP_E_PARAMNOTFOUND;
	    continue;
	}
	VARIANT *in = &params->rgvarg[from[i]];
	const TYPEDESC &type = desc->lprgelemdescParam[i].tdesc;
	HRESULT hr;
	if (type.vt == VT_PTR && type.lptdesc->vt != VT_USERDEFINED) {
	    VARTYPE to = type.lptdesc->vt;
	    bool fits = (V_VT(in) & VT_BYREF) != 0
		    && (to == VT_VARIANT || V_VT(in) == (VT_BYREF | to));
	    /* The reference itself: clearing a reference frees nothing. */
	    *out = *in;
	    hr = fits ? S_OK : DISP_E_TYPEMISMATCH;
	    if (!fits) {
		VariantInit(out);
	    }
	} else {
	    hr = TakeValue(type, in, out);
	}
	if (FAILED(hr)) {
	    if (argErr) {
		*argErr = (UINT) from[i];
	    }
	    return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
	}
    }
    CVariant value;
    HRESULT hr = Call(desc->memid, args, &value.m_Value, excep);
    if (hr == S_OK && result) {
	VariantInit(result);
	*result = value.m_Value;
	VariantInit(&value.m_Value);	/* its contents moved to *result */
    }
    return hr;
}

/*
 * CPart --
 *	An object of DZcPart: one stored Label.
 */

class CPart : public CDispObject {
public:
    explicit CPart(const wchar_t *label) : CDispObject(DIID_DZcPart, true) {
	SetBstr(&m_Stored[1].m_Value, label);
    }
};

/*
 * CMonitor --
 *	An object of DZcMonitor: LiveObjects answers how many objects other
 *	than monitors the server holds.
 */

class CMonitor : public CDispObject {
public:
    CMonitor() : CDispObject(DIID_DZcMonitor, false) {}

    HRESULT STDMETHODCALLTYPE Invoke(DISPID memid, REFIID riid, LCID lcid,
	    WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
	    UINT *argErr) override {
	if (memid == 1 && (flags & DISPATCH_PROPERTYGET)) {
	    VariantInit(&m_Stored[1].m_Value);
	    V_VT(&m_Stored[1].m_Value) = VT_I4;
	    V_I4(&m_Stored[1].m_Value) = g_LiveObjects;
	}
	return CDispObject::Invoke(memid, riid, lcid, flags, params, result,
		excep, argErr);
    }
};

/*
 * FillLater --
 *	The deferred fill-in of FailLater's exception.
 */

HRESULT STDMETHODCALLTYPE
FillLater(EXCEPINFO *excep)
{
    excep->wCode = 1002;
    excep->bstrSource = SysAllocString(WIDGET_SOURCE);
    excep->bstrDescription = SysAllocString(L"filled in later");
    excep->pfnDeferredFillIn = nullptr;
    return S_OK;
}

/*
 * RaiseException --
 *	Fills the caller's EXCEPINFO, when there is one, and returns
 *	DISP_E_EXCEPTION.
 */

HRESULT
RaiseException(EXCEPINFO *excep, WORD code, const wchar_t *description)
{
    if (excep) {
	memset(excep, 0, sizeof(*excep));
	excep->wCode = code;
	excep->bstrSource = SysAllocString(WIDGET_SOURCE);
	excep->bstrDescription = SysAllocString(description);
    }
    return DISP_E_EXCEPTION;
}

/*
 * CWidget --
 *	An object of DZcWidget.
 */

class CWidget : public CDispObject {
public:
    explicit CWidget(bool offerTypeInfo = true)
	    : CDispObject(DIID_DZcWidget, true, offerTypeInfo), m_pPart(nullptr) {
	V_VT(&m_Stored[WIDGET_COUNT].m_Value) = VT_I4;
	V_I4(&m_Stored[WIDGET_COUNT].m_Value) = 7;
	SetBstr(&m_Stored[WIDGET_NAME].m_Value, L"widget");
	V_VT(&m_Stored[WIDGET_RATIO].m_Value) = VT_R8;
	V_R8(&m_Stored[WIDGET_RATIO].m_Value) = 0.5;
	V_VT(&m_Stored[WIDGET_ENABLED].m_Value) = VT_BOOL;
	V_BOOL(&m_Stored[WIDGET_ENABLED].m_Value) = VARIANT_FALSE;
	SetBstr(&m_Stored[WIDGET_VERSION].m_Value, L"1.0");
	V_VT(&m_Stored[WIDGET_PRICE].m_Value) = VT_CY;
	V_CY(&m_Stored[WIDGET_PRICE].m_Value).int64 = 0;
	V_VT(&m_Stored[WIDGET_WHEN].m_Value) = VT_DATE;
	V_DATE(&m_Stored[WIDGET_WHEN].m_Value) = 0.0;
    }

protected:
    ~CWidget() override {
	if (m_pPart) {
	    m_pPart->Release();
	}
    }

    HRESULT Call(MEMBERID memid, std::vector<CVariant> &args, VARIANT *result,
	    EXCEPINFO *excep) override;

private:
    IDispatch *m_pPart;		/* the Part property's object, made on the
				 * first get; owned */
};

/*
 * CWidget::Call --
 *	The widget's methods and function-described properties.
 */

HRESULT
CWidget::Call(MEMBERID memid, std::vector<CVariant> &args, VARIANT *result,
	EXCEPINFO *excep)
{
    switch (memid) {
    case WIDGET_ADD: {
	LONGLONG sum = (LONGLONG) V_I4(&args[0].m_Value)
		+ V_I4(&args[1].m_Value);
	if (sum > 0x7fffffffLL || sum < -0x80000000LL) {
	    return DISP_E_OVERFLOW;
	}
	V_VT(result) = VT_I4;
	V_I4(result) = (LONG) sum;
	return S_OK;
    }
    case WIDGET_GREET: {
	std::wstring text = L"Hello";
	VARIANT *greeting = &args[1].m_Value;
	if (V_VT(greeting) != VT_ERROR) {
	    CVariant word;
	    if (FAILED(VariantChangeType(&word.m_Value, greeting, 0,
		    VT_BSTR))) {
		return DISP_E_TYPEMISMATCH;
	    }
	    text.assign(V_BSTR(&word.m_Value),
		    SysStringLen(V_BSTR(&word.m_Value)));
	}
	text += L", ";
	text.append(V_BSTR(&args[0].m_Value),
		SysStringLen(V_BSTR(&args[0].m_Value)));
	return SetBstr(result, text);
    }
    case WIDGET_FAIL:
	return RaiseException(excep, 1001, L"Count must stay positive");
    case WIDGET_FAILLATER:
	if (excep) {
	    memset(excep, 0, sizeof(*excep));
	    excep->pfnDeferredFillIn = FillLater;
	}
	return DISP_E_EXCEPTION;
    case WIDGET_FAILTEXT:
	/* "Ungültig: 値が無効です" */
	return RaiseException(excep, 1003,
		L"Ung\u00fcltig: \u5024\u304c\u7121\u52b9\u3067\u3059");
    case WIDGET_SELF:
	AddRef();
	V_VT(result) = VT_DISPATCH;
	V_DISPATCH(result) = this;
	return S_OK;
    case WIDGET_PART:
	if (m_pPart == nullptr) {
	    m_pPart = new (std::nothrow) CPart(L"part");
	    if (m_pPart == nullptr) {
		return E_OUTOFMEMORY;
	    }
	}
	m_pPart->AddRef();
	V_VT(result) = VT_DISPATCH;
	V_DISPATCH(result) = m_pPart;
	return S_OK;
    case WIDGET_GREETING:
	/* "Grüße, 世界" */
	return SetBstr(result, L"Gr\u00fc\u00dfe, \u4e16\u754c");
    case WIDGET_DESCRIBE: {
	/* The UTF-16 units received, as U+XXXX words. */
	BSTR text = V_BSTR(&args[0].m_Value);
	std::wstring out;
	for (UINT i = 0; i < SysStringLen(text); i++) {
	    wchar_t word[16];
	    swprintf(word, 16, L"%sU+%04X", i ? L" " : L"",
		    (unsigned) text[i]);
	    out += word;
	}
	return SetBstr(result, out);
    }
    case WIDGET_FAILBARE:
	/* An exception with a status code and no texts at all. */
	if (excep) {
	    memset(excep, 0, sizeof(*excep));
	    excep->scode = (SCODE) 0x80040201L;
	}
	return DISP_E_EXCEPTION;
    case WIDGET_NOTHING:
	V_VT(result) = VT_DISPATCH;
	V_DISPATCH(result) = nullptr;
	return S_OK;
    case WIDGET_NULL:
	V_VT(result) = VT_NULL;
	return S_OK;
    case WIDGET_ECHO:
	/* The argument as received, an omitted one included. */
	return VariantCopy(result, &args[0].m_Value);
    default:
	return DISP_E_MEMBERNOTFOUND;
    }
}

/*
 * CCaller --
 *	An object of DZcCaller: Named answers how each argument arrived,
 *	Create leaves a process id in its out parameter as a process class
 *	does, Bump raises the counter it is given a reference to and leaves
 *	the other reference alone, Bytes answers bytes 0, 1, ... as an array
 *	of unsigned bytes.
 */

class CCaller : public CDispObject {
public:
    CCaller() : CDispObject(DIID_DZcCaller, true) {}

protected:
    HRESULT Call(MEMBERID memid, std::vector<CVariant> &args, VARIANT *result,
	    EXCEPINFO *excep) override;
};

/*
 * ArgumentText --
 *	An argument as Named writes it: "-" for a missing one, else its text.
 */

std::wstring
ArgumentText(VARIANT *value)
{
    if (V_VT(value) == VT_ERROR && V_ERROR(value) == DISP_E_PARAMNOTFOUND) {
	return L"-";
    }
    CVariant text;
    if (FAILED(VariantChangeType(&text.m_Value, value, 0, VT_BSTR))) {
	return L"?";
    }
    return std::wstring(V_BSTR(&text.m_Value),
	    SysStringLen(V_BSTR(&text.m_Value)));
}

HRESULT
CCaller::Call(MEMBERID memid, std::vector<CVariant> &args, VARIANT *result,
	EXCEPINFO *)
{
    switch (memid) {
    case CALLER_NAMED:
	return SetBstr(result, ArgumentText(&args[0].m_Value) + L","
		+ ArgumentText(&args[1].m_Value) + L","
		+ ArgumentText(&args[2].m_Value));
    case CALLER_CREATE: {
	if (V_VT(&args[3].m_Value) == (VT_BYREF | VT_VARIANT)) {
	    VARIANT *pid = V_VARIANTREF(&args[3].m_Value);
	    VariantClear(pid);
	    V_VT(pid) = VT_I4;
	    V_I4(pid) = 4242;
	}
	V_VT(result) = VT_I4;
	V_I4(result) = 0;
	return S_OK;
    }
    case CALLER_BUMP: {
	LONG *counter = V_I4REF(&args[0].m_Value);
	V_VT(result) = VT_I4;
	V_I4(result) = (*counter)++;
	return S_OK;
    }
    case CALLER_BYTES: {
	LONG count = V_I4(&args[0].m_Value);
	SAFEARRAY *bytes = SafeArrayCreateVector(VT_UI1, 0,
		(ULONG) (count > 0 ? count : 0));
	if (bytes == nullptr) {
	    return E_OUTOFMEMORY;
	}
	BYTE *data = nullptr;
	SafeArrayAccessData(bytes, (void **) &data);
	for (LONG i = 0; i < count; i++) {
	    data[i] = (BYTE) i;
	}
	SafeArrayUnaccessData(bytes);
	V_VT(result) = VT_ARRAY | VT_UI1;
	V_ARRAY(result) = bytes;
	return S_OK;
    }
    default:
	return DISP_E_MEMBERNOTFOUND;
    }
}

/*
 * CValues --
 *	An object of DZcValues: stored typed properties (zero, empty, no
 *	part at first); Pass answers its arguments as an array of VARIANTs,
 *	Label and LabelOf the Label of the part they are given.
 */

class CValues : public CDispObject {
public:
    CValues() : CDispObject(DIID_DZcValues, true) {
	const VARTYPE types[] = {VT_R4, VT_R8, VT_CY, VT_DECIMAL, VT_DATE,
		VT_EMPTY, VT_DISPATCH};
	for (MEMBERID id = VALUES_SINGLE; id <= VALUES_HOLDER; id++) {
	    VARIANT *value = &m_Stored[id].m_Value;
	    memset(value, 0, sizeof(*value));
	    V_VT(value) = types[id - VALUES_SINGLE];
	}
    }

protected:
    HRESULT Call(MEMBERID memid, std::vector<CVariant> &args, VARIANT *result,
	    EXCEPINFO *excep) override;
};

HRESULT
CValues::Call(MEMBERID memid, std::vector<CVariant> &args, VARIANT *result,
	EXCEPINFO *)
{
    switch (memid) {
    case VALUES_PASS: {
	SAFEARRAY *all = SafeArrayCreateVector(VT_VARIANT, 0,
		(ULONG) args.size());
	if (all == nullptr) {
	    return E_OUTOFMEMORY;
	}
	for (LONG i = 0; i < (LONG) args.size(); i++) {
	    SafeArrayPutElement(all, &i, &args[(size_t) i].m_Value);
	}
	V_VT(result) = VT_ARRAY | VT_VARIANT;
	V_ARRAY(result) = all;
	return S_OK;
    }
    case VALUES_LABEL:
    case VALUES_LABELOF: {
	IDispatch *part = V_DISPATCH(&args[0].m_Value);
	if (part == nullptr) {
	    return E_POINTER;
	}
	DISPPARAMS none = {nullptr, nullptr, 0, 0};
	return part->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT,
		DISPATCH_PROPERTYGET, &none, result, nullptr, nullptr);
    }
    default:
	return DISP_E_MEMBERNOTFOUND;
    }
}

/*
 * CNoDispatch --
 *	A part that answers QueryInterface for IUnknown alone.
 */

class CNoDispatch : public CPart {
public:
    CNoDispatch() : CPart(L"part") {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
	if (ppv != nullptr && IsEqualIID(riid, IID_IDispatch)) {
	    *ppv = nullptr;
	    return E_NOINTERFACE;
	}
	return CPart::QueryInterface(riid, ppv);
    }
};

/*
 * CSource --
 *	An object of DZcSource that fires the events of DZcSourceEvents to the
 *	sinks advised on its one connection point. IConnectionPointContainer
 *	and IProvideClassInfo are its own interfaces; the connection point is
 *	an object of its own for QueryInterface whose references are the
 *	source's.
 */

class CSource : public CDispObject, public IConnectionPointContainer,
	public IProvideClassInfo {
public:
    CSource() : CDispObject(DIID_DZcSource, true), m_Point(this) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
	if (ppv == nullptr) {
	    return E_POINTER;
	}
	if (IsEqualIID(riid, IID_IConnectionPointContainer)) {
	    *ppv = static_cast<IConnectionPointContainer *>(this);
	} else if (IsEqualIID(riid, IID_IProvideClassInfo)) {
	    *ppv = static_cast<IProvideClassInfo *>(this);
	} else {
	    return CDispObject::QueryInterface(riid, ppv);
	}
	AddRef();
	return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return CDispObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override {
	return CDispObject::Release();
    }

    /* IConnectionPointContainer: the one point, of DZcSourceEvents. */
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(
	    IEnumConnectionPoints **ppEnum) override {
	if (ppEnum != nullptr) {
	    *ppEnum = nullptr;
	}
	return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid,
	    IConnectionPoint **ppCP) override {
	if (ppCP == nullptr) {
	    return E_POINTER;
	}
	if (!IsEqualIID(riid, DIID_DZcSourceEvents)) {
	    *ppCP = nullptr;
	    return CONNECT_E_NOCONNECTION;
	}
	*ppCP = &m_Point;
	AddRef();
	return S_OK;
    }

    /* IProvideClassInfo: ZcSource's type information. */
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo **ppTI) override {
	if (ppTI == nullptr) {
	    return E_POINTER;
	}
	return g_pTypeLib->GetTypeInfoOfGuid(CLSID_ZcSource, ppTI);
    }

    /* Calls Invoke on each sink with the arguments, last one first. */
    void Fire(DISPID memid, VARIANT *args, UINT count) {
	std::vector<IDispatch *> sinks;
	for (const auto &entry : m_Point.m_Sinks) {
	    entry.second->AddRef();
	    sinks.push_back(entry.second);
	}
	for (IDispatch *sink : sinks) {
	    DISPPARAMS params = {args, nullptr, count, 0};
	    sink->Invoke(memid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
		    &params, nullptr, nullptr, nullptr);
	    sink->Release();
	}
    }

protected:
    ~CSource() override { m_Point.DropSinks(); }

    HRESULT Call(MEMBERID memid, std::vector<CVariant> &args, VARIANT *result,
	    EXCEPINFO *excep) override;

private:
    HRESULT Adjust(double ratio, VARIANT *result);

    /*
     * CPoint --
     *	The connection point: the sinks by cookie, each held.
     */
    class CPoint : public IConnectionPoint {
    public:
	explicit CPoint(CSource *source) : m_pSource(source) {}

	HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
		void **ppv) override {
	    if (ppv == nullptr) {
		return E_POINTER;
	    }
	    if (IsEqualIID(riid, IID_IUnknown)
		    || IsEqualIID(riid, IID_IConnectionPoint)) {
		*ppv = static_cast<IConnectionPoint *>(this);
		AddRef();
		return S_OK;
	    }
	    *ppv = nullptr;
	    return E_NOINTERFACE;
	}
	ULONG STDMETHODCALLTYPE AddRef() override {
	    return m_pSource->AddRef();
	}
	ULONG STDMETHODCALLTYPE Release() override {
	    return m_pSource->Release();
	}
	HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID *pIID) override {
	    if (pIID == nullptr) {
		return E_POINTER;
	    }
	    *pIID = DIID_DZcSourceEvents;
	    return S_OK;
	}
	HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(
		IConnectionPointContainer **ppCPC) override {
	    if (ppCPC == nullptr) {
		return E_POINTER;
	    }
	    *ppCPC = m_pSource;
	    m_pSource->AddRef();
	    return S_OK;
	}
	HRESULT STDMETHODCALLTYPE Advise(IUnknown *sink,
		DWORD *pdwCookie) override {
	    if (pdwCookie == nullptr || sink == nullptr) {
		return E_POINTER;
	    }
	    *pdwCookie = 0;
	    IDispatch *events = nullptr;
	    if (FAILED(sink->QueryInterface(DIID_DZcSourceEvents,
		    reinterpret_cast<void **>(&events))) || events == nullptr) {
		return CONNECT_E_CANNOTCONNECT;
	    }
	    m_Sinks[++m_LastCookie] = events;
	    *pdwCookie = m_LastCookie;
	    return S_OK;
	}
	HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
	    auto it = m_Sinks.find(cookie);
	    if (it == m_Sinks.end()) {
		return CONNECT_E_NOCONNECTION;
	    }
	    IDispatch *events = it->second;
	    m_Sinks.erase(it);
	    events->Release();
	    return S_OK;
	}
	HRESULT STDMETHODCALLTYPE EnumConnections(
		IEnumConnections **ppEnum) override {
	    if (ppEnum != nullptr) {
		*ppEnum = nullptr;
	    }
	    return E_NOTIMPL;
	}
	void DropSinks() {
	    std::map<DWORD, IDispatch *> sinks;
	    sinks.swap(m_Sinks);
	    for (const auto &entry : sinks) {
		entry.second->Release();
	    }
	}

	CSource *m_pSource;			/* the container */
	std::map<DWORD, IDispatch *> m_Sinks;	/* cookie -> sink, held */
	DWORD m_LastCookie = 0;			/* handed out last */
    };

    CPoint m_Point;			/* of DZcSourceEvents */
};

/*
 * CFiring --
 *	A firing that a call queued: the source (held), the event and its
 *	arguments in declaration order.
 */

struct CFiring {
    CSource *m_pSource;			/* referenced */
    DISPID m_Event;
    std::vector<CVariant> m_Args;
};

/*
 * CSource::Call --
 *	Ring, RingBare and Report post a firing of Rung or Reported to the
 *	main thread, which delivers it from its message loop once the call
 *	has returned (see DeliverFiring); RingBare's what is an object
 *	without IDispatch. Ask fires Asked at once, inside the call, with a
 *	reference to a long holding start, and answers what the sinks left
 *	there; Adjust fires Adjusted so with references to a double holding
 *	ratio and to an empty VARIANT, and answers both as an array.
 */

HRESULT
CSource::Call(MEMBERID memid, std::vector<CVariant> &args, VARIANT *result,
	EXCEPINFO *)
{
    switch (memid) {
    case SOURCE_RING:
    case SOURCE_RINGBARE:
    case SOURCE_REPORT: {
	CFiring *firing = new (std::nothrow) CFiring{this,
		memid == SOURCE_REPORT ? EVENT_REPORTED : EVENT_RUNG, args};
	if (firing == nullptr) {
	    return E_OUTOFMEMORY;
	}
	if (memid == SOURCE_RINGBARE) {
	    firing->m_Args.resize(2);
	    VARIANT *what = &firing->m_Args[0].m_Value;
	    V_VT(what) = VT_UNKNOWN;
	    V_UNKNOWN(what) = new (std::nothrow) CNoDispatch();
	    V_VT(&firing->m_Args[1].m_Value) = VT_I4;
	    V_I4(&firing->m_Args[1].m_Value) = 1;
	}
	AddRef();
	if (!PostThreadMessageW(g_MainThread, WM_FIRE, 0, (LPARAM) firing)) {
	    Release();
	    delete firing;
	    return E_FAIL;
	}
	return S_OK;
    }
    case SOURCE_ASK: {
	LONG answer = V_I4(&args[0].m_Value);
	VARIANT arg;
	VariantInit(&arg);
	V_VT(&arg) = VT_BYREF | VT_I4;
	V_I4REF(&arg) = &answer;
	Fire(EVENT_ASKED, &arg, 1);
	if (result != nullptr) {
	    V_VT(result) = VT_I4;
	    V_I4(result) = answer;
	}
	return S_OK;
    }
    case SOURCE_ADJUST:
	return Adjust(V_R8(&args[0].m_Value), result);
    default:
	return DISP_E_MEMBERNOTFOUND;
    }
}

/*
 * CSource::Adjust --
 *	Fires Adjusted with references to ratio and to an empty VARIANT and
 *	answers what the sinks left in both, as an array of two VARIANTs.
 */

HRESULT
CSource::Adjust(double ratio, VARIANT *result)
{
    CVariant any;
    VARIANT refs[2];			/* last first */
    VariantInit(&refs[0]);
    VariantInit(&refs[1]);
    V_VT(&refs[1]) = VT_BYREF | VT_R8;
    V_R8REF(&refs[1]) = &ratio;
    V_VT(&refs[0]) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&refs[0]) = &any.m_Value;
    Fire(EVENT_ADJUSTED, refs, 2);
    SAFEARRAY *both = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    if (both == nullptr) {
	return E_OUTOFMEMORY;
    }
    VARIANT *data = nullptr;
    SafeArrayAccessData(both, (void **) &data);
    V_VT(&data[0]) = VT_R8;
    V_R8(&data[0]) = ratio;
    HRESULT hr = VariantCopy(&data[1], &any.m_Value);
    SafeArrayUnaccessData(both);
    if (result != nullptr && SUCCEEDED(hr)) {
	V_VT(result) = VT_ARRAY | VT_VARIANT;
	V_ARRAY(result) = both;
    } else {
	SafeArrayDestroy(both);
    }
    return hr;
}

/*
 * DeliverFiring --
 *	Fires a queued event to the source's sinks and lets the source go.
 */

void
DeliverFiring(CFiring *firing)
{
    std::vector<VARIANT> args(firing->m_Args.size());
    for (size_t i = 0; i < args.size(); i++) {	/* the last stands first */
	args[args.size() - 1 - i] = firing->m_Args[i].m_Value;
    }
    firing->m_pSource->Fire(firing->m_Event, args.data(),
	    (UINT) args.size());
    firing->m_pSource->Release();
    delete firing;
}

/*
 * CServerFilter --
 *	The server's message filter: it turns away the next g_RejectsLeft
 *	incoming calls with the kind that Reject asked for, and handles every
 *	other call. It stands for a server that is busy (a dialog open, say).
 */

LONG g_RejectsLeft = 0;			/* calls still to turn away */
DWORD g_RejectKind = SERVERCALL_RETRYLATER;
LONG g_Rejected = 0;			/* calls turned away so far */

class CServerFilter : public IMessageFilter {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
	if (ppv == nullptr) {
	    return E_POINTER;
	}
	if (IsEqualIID(riid, IID_IUnknown)
		|| IsEqualIID(riid, IID_IMessageFilter)) {
	    *ppv = static_cast<IMessageFilter *>(this);
	    return S_OK;
	}
	*ppv = nullptr;
	return E_NOINTERFACE;
    }
    /* A static object of the server: no count is kept. */
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD,
	    LPINTERFACEINFO) override {
	if (g_RejectsLeft > 0) {
	    g_RejectsLeft--;
	    g_Rejected++;
	    return g_RejectKind;
	}
	return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override {
	return (DWORD) -1;
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
	return PENDINGMSG_WAITDEFPROCESS;
    }
};

/*
 * ServeFor --
 *	Runs a nested message loop for ms milliseconds (forever for a
 *	negative ms): incoming calls and queued firings are served meanwhile.
 */

void
ServeFor(LONG ms)
{
    DWORD start = GetTickCount();
    for (;;) {
	DWORD spent = GetTickCount() - start;
	if (ms >= 0 && spent >= (DWORD) ms) {
	    return;
	}
	MsgWaitForMultipleObjects(0, nullptr, FALSE,
		ms >= 0 ? (DWORD) ms - spent : INFINITE, QS_ALLINPUT);
	MSG msg;
	while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
	    if (msg.hwnd == nullptr) {
		/* The main loop's own messages but firings wait for it. */
		if (msg.message == WM_FIRE) {
		    DeliverFiring(reinterpret_cast<CFiring *>(msg.lParam));
		}
		continue;
	    }
	    TranslateMessage(&msg);
	    DispatchMessageW(&msg);
	}
    }
}

/*
 * CPartsEnum --
 *	The enumerator of DZcUnruly's _NewEnum: with a count of parts, it
 *	fetches that many new parts and then ends; without (a negative
 *	count), it answers every Next with success and fetches nothing. It
 *	counts among the live objects, so that one a client leaves behind
 *	shows.
 */

class CPartsEnum final : public IEnumVARIANT {
public:
    explicit CPartsEnum(LONG count) : m_Count(count), m_Left(count) {
	LockModule();
	InterlockedIncrement(&g_LiveObjects);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
	if (ppv == nullptr) {
	    return E_POINTER;
	}
	if (IsEqualIID(riid, IID_IUnknown)
		|| IsEqualIID(riid, IID_IEnumVARIANT)) {
	    *ppv = static_cast<IEnumVARIANT *>(this);
	    AddRef();
	    return S_OK;
	}
	*ppv = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
	return (ULONG) InterlockedIncrement(&m_RefCount);
    }
    ULONG STDMETHODCALLTYPE Release() override {
	LONG count = InterlockedDecrement(&m_RefCount);
	if (count == 0) {
	    delete this;
	}
	return (ULONG) count;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT *rgVar,
	    ULONG *pCeltFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
	if (m_Left < 0) {
	    return S_OK;
	}
	bool whole = celt <= (ULONG) m_Left;
	m_Left = whole ? m_Left - (LONG) celt : 0;
	return whole ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
	m_Left = m_Count;
	return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT **ppEnum) override {
	if (ppEnum == nullptr) {
	    return E_POINTER;
	}
	CPartsEnum *clone = new (std::nothrow) CPartsEnum(m_Count);
	if (clone == nullptr) {
	    *ppEnum = nullptr;
	    return E_OUTOFMEMORY;
	}
	clone->m_Left = m_Left;
	*ppEnum = clone;
	return S_OK;
    }

private:
    ~CPartsEnum() {
	InterlockedDecrement(&g_LiveObjects);
	UnlockModule();
    }

    LONG m_RefCount = 1;	/* references held on it */
    LONG m_Count;		/* parts it fetches in all; negative: none
				 * ever, and no end */
    LONG m_Left;		/* parts still to fetch */
};

/*
 * CPartsEnum::Next --
 *	Fetches up to celt new parts (none when hollow). Returns S_OK when it
 *	fetched celt of them or is hollow, S_FALSE at the end.
 */

HRESULT STDMETHODCALLTYPE
CPartsEnum::Next(ULONG celt, VARIANT *rgVar, ULONG *pCeltFetched)
{
    ULONG fetched = 0;
    while (m_Left > 0 && fetched < celt) {
	VariantInit(&rgVar[fetched]);
	V_VT(&rgVar[fetched]) = VT_DISPATCH;
	V_DISPATCH(&rgVar[fetched]) = new (std::nothrow) CPart(L"part");
	if (V_DISPATCH(&rgVar[fetched]) == nullptr) {
	    while (fetched > 0) {
		VariantClear(&rgVar[--fetched]);
	    }
	    return E_OUTOFMEMORY;
	}
	fetched++;
	m_Left--;
    }
    if (pCeltFetched != nullptr) {
	*pCeltFetched = fetched;
    }
    return m_Left < 0 || fetched == celt ? S_OK : S_FALSE;
}

/*
 * CUnruly --
 *	An object of DZcUnruly (see zembatest.idl). It is not counted among
 *	the live objects: a stalled call may keep it after its clients let
 *	go.
 */

class CUnruly : public CDispObject {
public:
    CUnruly() : CDispObject(DIID_DZcUnruly, false), m_Parts(-1) {}

protected:
    HRESULT Call(MEMBERID memid, std::vector<CVariant> &args, VARIANT *result,
	    EXCEPINFO *excep) override;

private:
    HRESULT RefResult(LONG kind, VARIANT *result);

    LONG m_Parts;		/* parts that _NewEnum's enumerators fetch;
				 * negative: they are hollow */
};

/*
 * CUnruly::RefResult --
 *	A result by reference: kind 1 an I4, 2 a BSTR, 3 an array of I4. The
 *	values pointed to are fresh each time, task memory that the stub
 *	frees once it has marshalled them (a server's own storage would be
 *	freed with them).
 */

HRESULT
CUnruly::RefResult(LONG kind, VARIANT *result)
{
    switch (kind) {
    case 1: {
	LONG *number = (LONG *) CoTaskMemAlloc(sizeof(LONG));
	if (number == nullptr) {
	    return E_OUTOFMEMORY;
	}
	*number = 42;
	V_VT(result) = VT_BYREF | VT_I4;
	V_I4REF(result) = number;
	return S_OK;
    }
    case 2: {
	BSTR *text = (BSTR *) CoTaskMemAlloc(sizeof(BSTR));
	if (text == nullptr) {
	    return E_OUTOFMEMORY;
	}
	*text = SysAllocString(L"byref");
	V_VT(result) = VT_BYREF | VT_BSTR;
	V_BSTRREF(result) = text;
	return S_OK;
    }
    case 3: {
	SAFEARRAY **array = (SAFEARRAY **) CoTaskMemAlloc(sizeof(SAFEARRAY *));
	if (array == nullptr) {
	    return E_OUTOFMEMORY;
	}
	*array = SafeArrayCreateVector(VT_I4, 0, 3);
	for (LONG i = 0; *array != nullptr && i < 3; i++) {
	    LONG value = i + 1;
	    SafeArrayPutElement(*array, &i, &value);
	}
	V_VT(result) = VT_BYREF | VT_ARRAY | VT_I4;
	V_ARRAYREF(result) = array;
	return S_OK;
    }
    default:
	return E_INVALIDARG;
    }
}

/*
 * CUnruly::Call --
 *	The members of DZcUnruly.
 */

HRESULT
CUnruly::Call(MEMBERID memid, std::vector<CVariant> &args, VARIANT *result,
	EXCEPINFO *excep)
{
    switch (memid) {
    case UNRULY_REJECT:
	g_RejectsLeft = V_I4(&args[0].m_Value);
	g_RejectKind = (DWORD) V_I4(&args[1].m_Value);
	return S_OK;
    case UNRULY_STALL:
	ServeFor(V_I4(&args[0].m_Value));
	V_VT(result) = VT_I4;
	V_I4(result) = V_I4(&args[0].m_Value);
	return S_OK;
    case UNRULY_NULS:
	return SetBstr(result, std::wstring(L"ab\0cd\0", 6));
    case UNRULY_FAILNUL:
	if (excep) {
	    memset(excep, 0, sizeof(*excep));
	    excep->wCode = 1004;
	    excep->bstrSource = SysAllocStringLen(L"Zemba\0Unruly", 12);
	    excep->bstrDescription = SysAllocStringLen(L"bad\0text", 8);
	}
	return DISP_E_EXCEPTION;
    case UNRULY_REFRESULT:
	return RefResult(V_I4(&args[0].m_Value), result);
    case UNRULY_HUGEBOUNDS: {
	/* Indexes 2147483646, 2147483647 and two beyond. */
	SAFEARRAYBOUND bound = {4, 0x7ffffffe};
	SAFEARRAY *array = SafeArrayCreate(VT_I4, 1, &bound);
	if (array == nullptr) {
	    return E_OUTOFMEMORY;
	}
	V_VT(result) = VT_ARRAY | VT_I4;
	V_ARRAY(result) = array;
	return S_OK;
    }
    case UNRULY_BADDATE: {
	double zero = 0.0;
	V_VT(result) = VT_DATE;
	V_DATE(result) = V_I4(&args[0].m_Value) == 1 ? 1e300 : zero / zero;
	return S_OK;
    }
    case UNRULY_REJECTED:
	V_VT(result) = VT_I4;
	V_I4(result) = g_Rejected;
	return S_OK;
    case UNRULY_DIE:
	TerminateProcess(GetCurrentProcess(), 3);
	return S_OK;
    case UNRULY_FILL:
	m_Parts = V_I4(&args[0].m_Value);
	return S_OK;
    case DISPID_NEWENUM:
	V_VT(result) = VT_UNKNOWN;
	V_UNKNOWN(result) = new (std::nothrow) CPartsEnum(m_Parts);
	return V_UNKNOWN(result) ? S_OK : E_OUTOFMEMORY;
    default:
	return DISP_E_MEMBERNOTFOUND;
    }
}

/*
 * CFactory --
 *	The class object of one class. A shared class hands out its one live
 *	object again while it lives.
 */

/*
 * CFailer --
 *	An object of DZcFailer: fails each call as it is told.
 */

class CFailer : public CDispObject {
public:
    CFailer() : CDispObject(DIID_DZcFailer, true) {}

protected:
    HRESULT Call(MEMBERID memid, std::vector<CVariant> &args, VARIANT *,
	    EXCEPINFO *excep) override {
	if (memid == FAILER_ANSWER) {
	    return (HRESULT) V_I4(&args[0].m_Value);
	}
	if (memid != FAILER_RAISE) {
	    return DISP_E_MEMBERNOTFOUND;
	}
	if (excep) {
	    memset(excep, 0, sizeof(*excep));
	    excep->wCode = (WORD) V_I4(&args[0].m_Value);
	    excep->scode = (SCODE) V_I4(&args[1].m_Value);
	    for (int i = 2; i < 4; i++) {
		BSTR text = V_BSTR(&args[i].m_Value);
		BSTR *field = i == 2 ? &excep->bstrSource
			: &excep->bstrDescription;
		*field = SysStringLen(text) > 0
			? SysAllocStringLen(text, SysStringLen(text))
			: nullptr;
	    }
	}
	return DISP_E_EXCEPTION;
    }
};

enum ClassKind { KIND_WIDGET, KIND_PART, KIND_SHARED, KIND_ACCENTED,
	KIND_MONITOR, KIND_BARE, KIND_NODISPATCH, KIND_CALLER, KIND_SOURCE,
	KIND_UNRULY, KIND_FAILER, KIND_VALUES };

IDispatch *g_pSharedObject = nullptr;	/* the shared class's object, no
					 * reference held; cleared when it
					 * goes */

class CSharedPart : public CPart {
public:
    CSharedPart() : CPart(L"part") {}

protected:
    ~CSharedPart() override {
	g_pSharedObject = nullptr;
    }
};

class CFactory : public IClassFactory {
public:
    explicit CFactory(ClassKind kind) : m_Kind(kind) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
	if (ppv == nullptr) {
	    return E_POINTER;
	}
	if (IsEqualIID(riid, IID_IUnknown) ||
		IsEqualIID(riid, IID_IClassFactory)) {
	    *ppv = static_cast<IClassFactory *>(this);
	    return S_OK;
	}
	*ppv = nullptr;
	return E_NOINTERFACE;
    }
    /* Class objects live as long as the server; no count is kept. */
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid,
	    void **ppv) override {
	if (ppv == nullptr) {
	    return E_POINTER;
	}
	*ppv = nullptr;
	if (outer != nullptr) {
	    return CLASS_E_NOAGGREGATION;
	}
	IDispatch *object = nullptr;
	switch (m_Kind) {
	case KIND_WIDGET:
	    object = new (std::nothrow) CWidget();
	    break;
	case KIND_PART:
	    object = new (std::nothrow) CPart(L"part");
	    break;
	case KIND_ACCENTED:
	    /* "Grüße日本", the class's own ProgID */
	    object = new (std::nothrow) CPart(L"part");
	    break;
	case KIND_SHARED:
	    if (g_pSharedObject) {
		return g_pSharedObject->QueryInterface(riid, ppv);
	    }
	    object = g_pSharedObject = new (std::nothrow) CSharedPart();
	    break;
	case KIND_MONITOR:
	    object = new (std::nothrow) CMonitor();
	    break;
	case KIND_BARE:
	    object = new (std::nothrow) CWidget(false);
	    break;
	case KIND_NODISPATCH:
	    object = new (std::nothrow) CNoDispatch();
	    break;
	case KIND_CALLER:
	    object = new (std::nothrow) CCaller();
	    break;
	case KIND_SOURCE:
	    object = static_cast<CDispObject *>(new (std::nothrow) CSource());
	    break;
	case KIND_UNRULY:
	    object = new (std::nothrow) CUnruly();
	    break;
	case KIND_FAILER:
	    object = new (std::nothrow) CFailer();
	    break;
	case KIND_VALUES:
	    object = new (std::nothrow) CValues();
	    break;
	}
	if (object == nullptr) {
	    return E_OUTOFMEMORY;
	}
	HRESULT hr = object->QueryInterface(riid, ppv);
	object->Release();
	return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
	if (lock) {
	    LockModule();
	} else {
	    UnlockModule();
	}
	return S_OK;
    }

private:
    ClassKind m_Kind;		/* which objects it makes */
};

struct ClassEntry {
    const CLSID *m_pClsid;	/* the class id */
    const wchar_t *m_ProgId;	/* its ProgID */
    ClassKind m_Kind;		/* what its factory makes */
    bool m_Local;		/* served here; else registered in-process
				 * only */
};

const ClassEntry g_Classes[] = {
    {&CLSID_ZcWidget, L"Zemba.Widget", KIND_WIDGET, true},
    {&CLSID_ZcPart, L"Zemba.Part", KIND_PART, true},
    {&CLSID_ZcShared, L"Zemba.Shared", KIND_SHARED, true},
    {&CLSID_ZcAccented, L"Zemba.Gr\u00fc\u00dfe\u65e5\u672c", KIND_ACCENTED,
	true},
    {&CLSID_ZcMonitor, L"Zemba.Monitor", KIND_MONITOR, true},
    {&CLSID_ZcBare, L"Zemba.Bare", KIND_BARE, true},
    {&CLSID_ZcNoDispatch, L"Zemba.NoDispatch", KIND_NODISPATCH, true},
    {&CLSID_ZcCaller, L"Zemba.Caller", KIND_CALLER, true},
    {&CLSID_ZcSource, L"Zemba.Source", KIND_SOURCE, true},
    {&CLSID_ZcUnruly, L"Zemba.Unruly", KIND_UNRULY, true},
    {&CLSID_ZcFailer, L"Zemba.Failer", KIND_FAILER, true},
    {&CLSID_ZcValues, L"Zemba.Values", KIND_VALUES, true},
    {&CLSID_ZcInprocOnly, L"Zemba.InprocOnly", KIND_PART, false},
};
const size_t CLASS_COUNT = sizeof(g_Classes) / sizeof(g_Classes[0]);

/*
 * SetKeyValue --
 *	Creates HKEY_CLASSES_ROOT\path and sets its default value to value.
 *	Returns true on success.
 */

bool
SetKeyValue(const std::wstring &path, const std::wstring &value)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0,
	    KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
	return false;
    }
    LONG rc = RegSetValueExW(key, nullptr, 0, REG_SZ,
	    (const BYTE *) value.c_str(),
	    (DWORD) ((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

/*
 * RegisterServer --
 *	Registers the type library and every class with its ProgID under the
 *	path of this executable. Returns 0 on success, 1 otherwise.
 */

int
RegisterServer(const wchar_t *exePath)
{
    HRESULT hr = RegisterTypeLib(g_pTypeLib, const_cast<LPOLESTR>(exePath),
	    nullptr);
    if (FAILED(hr)) {
	fprintf(stderr, "RegisterTypeLib failed: 0x%08lx\n", (unsigned long) hr);
	return 1;
    }
    for (size_t i = 0; i < CLASS_COUNT; i++) {
	const ClassEntry &entry = g_Classes[i];
	wchar_t clsid[64];
	if (StringFromGUID2(*entry.m_pClsid, clsid, 64) == 0) {
	    return 1;
	}
	std::wstring classKey = std::wstring(L"CLSID\\") + clsid;
	std::wstring server = entry.m_Local
		? L"\"" + std::wstring(exePath) + L"\""
		: std::wstring(L"zembainproc.dll");
	if (!SetKeyValue(classKey, entry.m_ProgId)
		|| !SetKeyValue(classKey + L"\\ProgID", entry.m_ProgId)
		|| !SetKeyValue(classKey + (entry.m_Local ? L"\\LocalServer32"
			: L"\\InprocServer32"), server)
		|| !SetKeyValue(std::wstring(entry.m_ProgId), entry.m_ProgId)
		|| !SetKeyValue(std::wstring(entry.m_ProgId) + L"\\CLSID",
			clsid)) {
	    fprintf(stderr, "registering class %zu failed\n", i);
	    return 1;
	}
    }
    return 0;
}

/*
 * Serve --
 *	Registers the class objects and runs the message loop until the server
 *	has had no objects and no locks for IDLE_EXIT_MS. Returns the exit
 *	code.
 */

int
Serve()
{
    static CFactory factories[] = {
	CFactory(KIND_WIDGET), CFactory(KIND_PART), CFactory(KIND_SHARED),
	CFactory(KIND_ACCENTED), CFactory(KIND_MONITOR), CFactory(KIND_BARE),
	CFactory(KIND_NODISPATCH), CFactory(KIND_CALLER), CFactory(KIND_SOURCE),
	CFactory(KIND_UNRULY), CFactory(KIND_FAILER), CFactory(KIND_VALUES),
    };
    static CServerFilter filter;
    DWORD cookies[CLASS_COUNT] = {};
    g_MainThread = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    if (FAILED(CoRegisterMessageFilter(&filter, nullptr))) {
	fprintf(stderr, "CoRegisterMessageFilter failed\n");
    }

    /*
     * The running monitor, registered before the class objects so that a
     * client finds it as soon as its creation returns. The table's
     * reference keeps the object, not the server: its lock is given back
     * here and taken again before it is revoked.
     */
    DWORD runningCookie = 0;
    IUnknown *running = nullptr;
    if (SUCCEEDED(factories[KIND_MONITOR].CreateInstance(nullptr,
	    IID_IUnknown, (void **) &running))) {
	if (FAILED(RegisterActiveObject(running, CLSID_ZcMonitor,
		ACTIVEOBJECT_STRONG, &runningCookie))) {
	    fprintf(stderr, "RegisterActiveObject failed\n");
	    runningCookie = 0;
	}
	running->Release();
	if (runningCookie != 0) {
	    UnlockModule();
	}
    }

    size_t registered = 0;
    for (size_t i = 0; i < CLASS_COUNT; i++) {
	if (!g_Classes[i].m_Local) {
	    continue;
	}
	HRESULT hr = CoRegisterClassObject(*g_Classes[i].m_pClsid,
		&factories[g_Classes[i].m_Kind], CLSCTX_LOCAL_SERVER,
		REGCLS_MULTIPLEUSE, &cookies[i]);
	if (FAILED(hr)) {
	    fprintf(stderr, "CoRegisterClassObject failed: 0x%08lx\n",
		    (unsigned long) hr);
	} else {
	    registered++;
	}
    }

    /*
     * The platform starts the server with the client's standard handles;
     * under Wine they keep the client's output pipe open for as long as the
     * server lives, so that whoever reads the client's output would wait for
     * the server too. A server has no use for them once it serves.
     */
    const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
	STD_ERROR_HANDLE};
    for (DWORD which : standard) {
	HANDLE handle = GetStdHandle(which);
	if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
	    CloseHandle(handle);
	}
	SetStdHandle(which, nullptr);
    }

    /* The idle timer runs whenever nothing holds the server. */
    UINT_PTR timer = SetTimer(nullptr, 0, IDLE_EXIT_MS, nullptr);
    while (registered > 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) {
	if (msg.message == WM_APP && g_Locks == 0) {
	    KillTimer(nullptr, timer);
	    timer = SetTimer(nullptr, 0, IDLE_EXIT_MS, nullptr);
	    continue;
	}
	if (msg.message == WM_FIRE && msg.hwnd == nullptr) {
	    DeliverFiring(reinterpret_cast<CFiring *>(msg.lParam));
	    continue;
	}
	if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
	    if (g_Locks == 0) {
		break;
	    }
	    continue;
	}
	TranslateMessage(&msg);
	DispatchMessageW(&msg);
    }
    KillTimer(nullptr, timer);
    for (size_t i = 0; i < CLASS_COUNT; i++) {
	if (cookies[i] != 0) {
	    CoRevokeClassObject(cookies[i]);
	}
    }
    if (runningCookie != 0) {
	LockModule();
	RevokeActiveObject(runningCookie, nullptr);
    }
    return registered > 0 ? 0 : 1;
}

} // namespace

/*
 * WinMain --
 *	Loads the embedded type library, then registers the server or serves,
 *	as the command line asks.
 */

int WINAPI
WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t exePath[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, exePath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
	return 1;
    }
    if (FAILED(OleInitialize(nullptr))) {
	return 1;
    }
    int rc = 1;
    if (SUCCEEDED(LoadTypeLibEx(exePath, REGKIND_NONE, &g_pTypeLib))) {
	const wchar_t *line = GetCommandLineW();
	if (wcsstr(line, L"/RegServer") || wcsstr(line, L"-RegServer")) {
	    rc = RegisterServer(exePath);
	} else {
	    rc = Serve();
	}
	g_pTypeLib->Release();
    } else {
	fprintf(stderr, "the embedded type library cannot be loaded\n");
    }
    OleUninitialize();
    return rc;
}
