/*
 * dispatch.cpp --
 *
 *	The standard dispatch: objects made by CreateObject over a dispatch
 *	interface of a runtime type library. They check each Invoke as the
 *	platform's standard implementation does, coerce the arguments to their
 *	declared types, and hand the call to the member's Handler, or else keep
 *	the property values in the object. Every call an object receives is
 *	logged with its arguments exactly as received.
 *
 *	The checks of Invoke, in order:
 *	  riid other than IID_NULL		DISP_E_UNKNOWNINTERFACE
 *	  a member that answers only one combination of flags
 *	  (Function::exactFlags) called with another one
 *						its otherFlagsResult
 *	  no member with the memid and a matching invoke kind (a variable
 *	  answers get and put; a read-only one only get)
 *						DISP_E_MEMBERNOTFOUND
 *	  where the arguments go (dispatchargs.cpp): named arguments to an
 *	  object that takes none but a put's value	DISP_E_NONAMEDARGS
 *	  a put without the named DISPID_PROPERTYPUT, a named DISPID that
 *	  is no parameter or names one twice	DISP_E_PARAMNOTFOUND
 *	  more positional arguments than declared (none too many for a
 *	  variable list), or fewer in all than the required ones (not the
 *	  trailing optional ones, nor trailing ones with a default value)
 *						DISP_E_BADPARAMCOUNT
 *	  a required parameter without an argument, or passed as missing
 *	  (VT_ERROR holding DISP_E_PARAMNOTFOUND) where it is neither among
 *	  the trailing optional ones nor flagged PARAMFLAG_FOPT
 *						DISP_E_PARAMNOTOPTIONAL
 *	  an argument that does not coerce	the coercion's HRESULT, with
 *						*puArgErr its rgvarg position
 *	A by-reference parameter takes a reference of its type as it is, a
 *	value converted into a temporary that it refers to, and, declared
 *	VT_BYREF|VT_VARIANT, any argument by a reference to it. A variable
 *	list (cParamsOpt -1) takes no named arguments (DISP_E_NONAMEDARGS);
 *	when its last parameter is a SAFEARRAY of VARIANT, the arguments
 *	after the fixed ones reach it as a vector of copies.
 *	The result is converted to the declared return type unless that is
 *	VT_VARIANT, VT_VOID or VT_HRESULT; a failed conversion is answered with
 *	its HRESULT. No value at all for VT_DISPATCH or VT_UNKNOWN is a null
 *	object of that type.
 *
 *	Every interface pointer among a logged call's arguments is held with a
 *	reference by the log until the log is cleared or the object goes.
 */

#include "typelib.h"

#include "CallsInProgress.h"
#include "DispatchArguments.h"
#include "ExceptionTexts.h"

#include <algorithm>
#include <list>
#include <map>
#include <new>
#include <set>
#include <thread>

namespace zrt {
namespace internal {

namespace {

/*
 * CDispObject --
 *	One object of the standard dispatch.
 */

class CDispObject : public IDispatch, public CRtObject {
public:
    CDispObject(CTypeLib *lib, UINT typeIndex, const ObjectOptions &options);

    /* IUnknown */
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    /* IDispatch */
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid,
	    ITypeInfo **ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames,
	    UINT cNames, LCID lcid, DISPID *rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid,
	    LCID lcid, WORD wFlags, DISPPARAMS *pDispParams,
	    VARIANT *pVarResult, EXCEPINFO *pExcepInfo,
	    UINT *puArgErr) override;

    /* The runtime's own use. */
    std::vector<LoggedCall> m_Log;	/* the calls received, oldest first */
    std::map<MEMBERID, Variant> m_Stored;
					/* property values by memid */

private:
    size_t Log(const char *method);	/* a new log entry, its index */
    void LogResult(size_t entry, HRESULT hr);
    HRESULT DoInvoke(DISPID memid, WORD wFlags, DISPPARAMS *params,
	    VARIANT *result, EXCEPINFO *excep, UINT *argErr);
    void Destroy();

    CTypeLib *m_pLib;			/* the library, referenced */
    UINT m_TypeIndex;			/* the dispatch type's index */
    const TypeDesc *m_pType;		/* that type's description */
    ObjectOptions m_Options;		/* what the object offers */
    int m_CallDepth = 0;		/* Invoke calls running on it; its
					 * destruction waits for them */
    bool m_Abandoned = false;		/* its calls in progress will never
					 * return (see AbandonCalls) */
    CProxySecurity m_Security{static_cast<IDispatch *>(this)};
					/* answered as a local server's */

    friend void zrt::AbandonCalls();
    friend bool zrt::SetCallLogging(IUnknown *object, bool on);
    friend bool zrt::IsCallLogging(IUnknown *object);

public:
    std::unique_ptr<CEventSource> m_pEvents;
					/* class information and connection
					 * points, or null without a class */
};

/*
 * VariantGuard --
 *	A VARIANT cleared when it goes out of scope.
 */

struct VariantGuard {
    VARIANT v;				/* the value */
    VariantGuard() { VariantInit(&v); }
    ~VariantGuard() { VariantClear(&v); }
    VariantGuard(const VariantGuard &) = delete;
    VariantGuard &operator=(const VariantGuard &) = delete;
};

/*
 * BstrOrNull --
 *	A BSTR of the UTF-8 text, or null for an empty one.
 */

BSTR
BstrOrNull(const std::string &utf8)
{
    return utf8.empty() ? nullptr : BstrFromUtf8(utf8);
}

/*
 * CDispObject::CDispObject --
 *	Takes a reference on the library and fills the stored values from the
 *	members' initial values (the first member of a memid wins).
 */

CDispObject::CDispObject(CTypeLib *lib, UINT typeIndex,
	const ObjectOptions &options)
    : CRtObject(KIND_DISPATCH, static_cast<IDispatch *>(this)), m_pLib(lib),
      m_TypeIndex(typeIndex), m_pType(lib->Type(typeIndex)),
      m_Options(options)
{
    m_pLib->InternalAddRef();
    for (const Function &f : m_pType->funcs) {
	if (f.initial.get()->vt != VT_EMPTY && m_Stored.count(f.memid) == 0) {
	    m_Stored[f.memid] = f.initial;
	}
    }
    for (const Variable &v : m_pType->vars) {
	if (v.kind != VAR_CONST && m_Stored.count(v.memid) == 0) {
	    m_Stored[v.memid] = v.value;
	}
    }
}

/*
 * CDispObject::Destroy --
 *	Frees the object and then drops its library reference (without
 *	counting a call: only the release that got here was one).
 */

void
CDispObject::Destroy()
{
    CCallsInProgress<CDispObject>::Leave(this);
    CTypeLib *lib = m_pLib;
    delete this;
    lib->InternalRelease();
}

/*
 * CDispObject::Log, LogResult --
 *	Append an entry for a call received and return its index; record the
 *	answer in it (unless the log was cleared meanwhile).
 */

/*
 * While g_LogMuted is set, the AddRef and Release calls that the log's own
 * copies of object arguments make are not logged: they are the runtime's,
 * not a client's, and logging them while an entry is being appended would
 * write into the log in the middle of its growth.
 */

static thread_local int g_LogMuted = 0;

namespace {
struct CLogMute {
    CLogMute() { g_LogMuted++; }
    ~CLogMute() { g_LogMuted--; }
};
}

size_t
CDispObject::Log(const char *method)
{
    if (g_LogMuted || !m_Options.log) {
	return (size_t) -1;	/* LogResult ignores it */
    }
    LoggedCall entry;
    entry.method = method;
    m_Log.push_back(entry);
    return m_Log.size() - 1;
}

void
CDispObject::LogResult(size_t entry, HRESULT hr)
{
    if (entry < m_Log.size()) {
	m_Log[entry].hr = hr;
    }
}

/*
 * CDispObject::QueryInterface, AddRef, Release --
 *	IUnknown: IUnknown always; IDispatch and the interface's own GUID
 *	unless the object offers no dispatch; IConnectionPointContainer and
 *	IProvideClassInfo for an object with a class. The last Release
 *	runs the object's onLastRelease, then destroys the object, or, during
 *	an Invoke on it, lets the Invoke do so (at once when the calls in
 *	progress were abandoned).
 */

HRESULT
CDispObject::QueryInterface(REFIID riid, void **ppvObject)
{
    static CCallCounter s_calls("IDispatch::QueryInterface");
    NoteCall(s_calls);
    size_t entry = Log("QueryInterface");
    HRESULT hr;
    if (ppvObject == nullptr) {
	hr = E_POINTER;
    } else if (riid == IID_IUnknown || (m_Options.dispatch &&
	    (riid == IID_IDispatch || riid == m_pType->guid))) {
	*ppvObject = static_cast<IDispatch *>(this);
	AddRefCount();
	hr = S_OK;
    } else if (m_pEvents != nullptr && m_pEvents->Query(riid) != nullptr) {
	*ppvObject = m_pEvents->Query(riid);
	AddRefCount();
	hr = S_OK;
    } else if (m_Options.localServer && riid == IID_IClientSecurity) {
	*ppvObject = static_cast<IClientSecurity *>(&m_Security);
	AddRefCount();
	hr = S_OK;
    } else {
	*ppvObject = nullptr;
	hr = E_NOINTERFACE;
    }
    LogResult(entry, hr);
    return hr;
}

ULONG
CDispObject::AddRef()
{
    static CCallCounter s_calls("IDispatch::AddRef");
    NoteCall(s_calls);
    size_t entry = Log("AddRef");
    ULONG n = AddRefCount();
    LogResult(entry, S_OK);
    return n;
}

ULONG
CDispObject::Release()
{
    static CCallCounter s_calls("IDispatch::Release");
    NoteCall(s_calls);
    size_t entry = Log("Release");
    LogResult(entry, S_OK);
    ULONG n = ReleaseCount();
    if (n == 0 && m_Options.onLastRelease) {
	m_Options.onLastRelease(this);
    }
    if (n == 0 && (m_CallDepth == 0 || m_Abandoned)) {
	Destroy();
    }
    return n;
}

/*
 * CDispObject::GetTypeInfoCount --
 *	1, or 0 for an object that offers no type information.
 */

HRESULT
CDispObject::GetTypeInfoCount(UINT *pctinfo)
{
    static CCallCounter s_calls("IDispatch::GetTypeInfoCount");
    NoteCall(s_calls);
    size_t entry = Log("GetTypeInfoCount");
    HRESULT hr = S_OK;
    if (pctinfo == nullptr) {
	hr = E_INVALIDARG;
    } else {
	*pctinfo = m_Options.typeInfo ? 1 : 0;
    }
    LogResult(entry, hr);
    return hr;
}

/*
 * CDispObject::GetTypeInfo --
 *	The dispatch type's information for index 0, with a reference; an
 *	object without type information answers DISP_E_BADINDEX, and
 *	getTypeInfoResult, when a failure, is answered instead.
 */

HRESULT
CDispObject::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo)
{
    static CCallCounter s_calls("IDispatch::GetTypeInfo");
    NoteCall(s_calls);
    (void) lcid;
    size_t entry = Log("GetTypeInfo");
    HRESULT hr;
    if (ppTInfo == nullptr) {
	hr = E_INVALIDARG;
    } else if (!m_Options.typeInfo || iTInfo != 0) {
	*ppTInfo = nullptr;
	hr = DISP_E_BADINDEX;
    } else if (FAILED(m_Options.getTypeInfoResult)) {
	*ppTInfo = nullptr;
	hr = m_Options.getTypeInfoResult;
    } else {
	hr = m_pLib->InfoAt(m_TypeIndex, ppTInfo);
    }
    LogResult(entry, hr);
    return hr;
}

/*
 * CDispObject::GetIDsOfNames --
 *	The member's id and its parameters' positions, matched without regard
 *	to case, whether or not the object offers its type information.
 */

HRESULT
CDispObject::GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames,
	LCID lcid, DISPID *rgDispId)
{
    static CCallCounter s_calls("IDispatch::GetIDsOfNames");
    NoteCall(s_calls);
    (void) lcid;
    size_t entry = Log("GetIDsOfNames");
    if (rgszNames != nullptr && entry < m_Log.size()) {
	for (UINT i = 0; i < cNames; i++) {
	    m_Log[entry].names.push_back(Utf8FromUtf16(rgszNames[i]));
	}
    }
    HRESULT hr;
    if (riid != IID_NULL) {
	hr = DISP_E_UNKNOWNINTERFACE;
    } else {
	hr = m_pLib->LookupNames(m_TypeIndex, rgszNames, cNames, rgDispId);
    }
    LogResult(entry, hr);
    return hr;
}

/*
 * CDispObject::Invoke --
 *	Logs the call, when the object logs its calls, with a copy of its
 *	arguments made before it runs, then runs it (see DoInvoke). When a handler releases the last reference,
 *	the object is destroyed only once the call returns; its reference
 *	count stays exact meanwhile.
 */

HRESULT
CDispObject::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
	DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *pExcepInfo,
	UINT *puArgErr)
{
    static CCallCounter s_calls("IDispatch::Invoke");
    NoteCall(s_calls);
    (void) lcid;
    size_t entry = (size_t) -1;		/* LogResult ignores it */
    if (m_Options.log && !g_LogMuted) {
	LoggedCall e;
	e.method = "Invoke";
	e.memid = dispIdMember;
	e.flags = wFlags;
	e.resultWanted = pVarResult != nullptr;
	e.argErrGiven = puArgErr != nullptr;
	CLogMute mute;
	if (pDispParams != nullptr) {
	    for (UINT i = 0; pDispParams->rgvarg != nullptr &&
		    i < pDispParams->cArgs; i++) {
		e.args.push_back(Variant(pDispParams->rgvarg[i]));
	    }
	    for (UINT i = 0; pDispParams->rgdispidNamedArgs != nullptr &&
		    i < pDispParams->cNamedArgs; i++) {
		e.named.push_back(pDispParams->rgdispidNamedArgs[i]);
	    }
	}
	m_Log.push_back(e);
	entry = m_Log.size() - 1;
	e.args.clear();
    }
    if (riid != IID_NULL) {
	LogResult(entry, DISP_E_UNKNOWNINTERFACE);
	return DISP_E_UNKNOWNINTERFACE;
    }
    if (m_CallDepth++ == 0) {
	CCallsInProgress<CDispObject>::Enter(this);
    }
    HRESULT hr;
    if (m_Options.localServer) {
	hr = InvokeLocalServer(this, pVarResult, pExcepInfo, [&]() {
	    return DoInvoke(dispIdMember, wFlags, pDispParams, pVarResult,
		    pExcepInfo, puArgErr);
	});
    } else {
	hr = DoInvoke(dispIdMember, wFlags, pDispParams, pVarResult,
		pExcepInfo, puArgErr);
    }
    LogResult(entry, hr);		/* before the object may go */
    if (--m_CallDepth == 0) {
	CCallsInProgress<CDispObject>::Leave(this);
	if (Count() == 0) {
	    Destroy();
	}
    }
    return hr;
}

/*
 * CDispObject::DoInvoke --
 *	The standard dispatch of the declared type (InvokeDeclared): the
 *	checks listed in the file's header, then the member's handler or
 *	the default behaviour, then the conversion of the result.
 */

HRESULT
CDispObject::DoInvoke(DISPID memid, WORD wFlags, DISPPARAMS *params,
	VARIANT *result, EXCEPINFO *excep, UINT *argErr)
{
    return InvokeDeclared(this, *m_pType, m_Options.namedArgs,
	    [this](VARTYPE vt, const TypeChain &chain, bool isResult) {
		return m_pLib->ValueType(vt, chain, isResult);
	    }, m_Stored, memid, wFlags, params, result, excep, argErr);
}

/*
 * FindDispObject --
 *	The live dispatch object at p, or null.
 */

CDispObject *
FindDispObject(const void *p)
{
    CRtObject *o = FindObject(p);
    if (o == nullptr || o->Kind() != KIND_DISPATCH) {
	return nullptr;
    }
    return static_cast<CDispObject *>(o);
}

}  // namespace

/*
 * EventsOf --
 *	The class information and connection points of a live dispatch
 *	object, or null.
 */

CEventSource *
EventsOf(const void *object)
{
    CDispObject *o = FindDispObject(object);
    return o == nullptr ? nullptr : o->m_pEvents.get();
}

}  // namespace internal

using namespace internal;

/*
 * CreateObject --
 *	An object over the dispatch type at typeIndex of a runtime library,
 *	with one reference; null when lib is no runtime library or the type is
 *	no dispatch interface.
 */

IUnknown *
CreateObject(ITypeLib *lib, UINT typeIndex, const ObjectOptions &options)
{
    CTypeLib *rtLib = CTypeLib::Find(lib);
    if (rtLib == nullptr) {
	return nullptr;
    }
    const TypeDesc *type = rtLib->Type(typeIndex);
    if (type == nullptr || type->kind != TKIND_DISPATCH) {
	return nullptr;
    }
    const TypeDesc *cls = options.classIndex < 0 ? nullptr
	    : rtLib->Type((UINT) options.classIndex);
    if (options.classIndex >= 0 &&
	    (cls == nullptr || cls->kind != TKIND_COCLASS)) {
	return nullptr;
    }
    CDispObject *object = new CDispObject(rtLib, typeIndex, options);
    if (cls != nullptr) {
	object->m_pEvents.reset(new CEventSource(object, rtLib,
		(UINT) options.classIndex));
    }
    object->AddRefCount();
    return static_cast<IDispatch *>(object);
}

/*
 * GetStoredValue, SetStoredValue --
 *	Read (a copy; VT_EMPTY when nothing is stored) and write an object's
 *	stored value for memid. *out must hold a value (at least VT_EMPTY), which
 *	is cleared first, as VariantCopy's destination is. E_INVALIDARG for
 *	anything but a live runtime object.
 */

HRESULT
GetStoredValue(IDispatch *self, MEMBERID memid, VARIANT *out)
{
    CDispObject *object = FindDispObject(self);
    if (object == nullptr || out == nullptr) {
	return E_INVALIDARG;
    }
    VariantClear(out);
    auto it = object->m_Stored.find(memid);
    return it == object->m_Stored.end() ? S_OK
	    : VariantCopy(out, it->second.get());
}

HRESULT
SetStoredValue(IDispatch *self, MEMBERID memid, const VARIANT *value)
{
    CDispObject *object = FindDispObject(self);
    if (object == nullptr || value == nullptr) {
	return E_INVALIDARG;
    }
    object->m_Stored[memid] = Variant(*value);
    return S_OK;
}

/*
 * RaiseException --
 *	Fills the call's EXCEPINFO: wCode, scode, dwHelpContext, and either the
 *	texts or, when deferred, only pfnDeferredFillIn. Returns
 *	DISP_E_EXCEPTION.
 */

HRESULT
RaiseException(Call &call, WORD wCode, SCODE scode, const std::string &source,
	const std::string &description, const std::string &helpFile,
	bool deferred, DWORD helpContext)
{
    return CExceptionTexts<BstrOrNull>::Raise(call.excep, wCode, scode,
	    source, description, helpFile, deferred, helpContext);
}

/*
 * SetCallLogging, IsCallLogging --
 *	Turn an object's call log on or off (what it logged stays); whether it
 *	logs. false for anything but a live runtime dispatch object.
 */

bool
SetCallLogging(IUnknown *object, bool on)
{
    CDispObject *o = FindDispObject(object);
    if (o == nullptr) {
	return false;
    }
    o->m_Options.log = on;
    return true;
}

bool
IsCallLogging(IUnknown *object)
{
    CDispObject *o = FindDispObject(object);
    return o != nullptr && o->m_Options.log;
}

/*
 * AbandonCalls --
 *	Marks every Invoke in progress on the calling thread as one that will
 *	never return: an
 *	object kept only by such a call is destroyed now, and one whose last
 *	reference goes later is destroyed at that Release.
 */

void
AbandonCalls()
{
    for (CDispObject *object :
	    CCallsInProgress<CDispObject>::OfThisThread()) {
	object->m_Abandoned = true;
	if (object->Count() == 0) {
	    object->Destroy();
	}
    }
}

/*
 * CallLog, ClearCallLog --
 *	A copy of the calls a runtime dispatch object received while it
 *	logged them, oldest first (empty for anything else); forgetting them.
 */

std::vector<LoggedCall>
CallLog(IUnknown *object)
{
    CDispObject *o = FindDispObject(object);
    CLogMute mute;
    return o == nullptr ? std::vector<LoggedCall>() : o->m_Log;
}

void
ClearCallLog(IUnknown *object)
{
    CDispObject *o = FindDispObject(object);
    if (o != nullptr) {
	CLogMute mute;
	std::vector<LoggedCall> old;
	old.swap(o->m_Log);
    }
}

}  // namespace zrt
