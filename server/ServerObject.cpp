/*
 * ServerObject.cpp --
 *
 *	The objects of declared classes (see ServerObject.h): their
 *	interfaces, stored values and call logs. Their Invoke is in
 *	Invoke.cpp.
 *
 *	Every interface pointer among a logged call's arguments is held with
 *	a reference by the log until the log is cleared or the object goes.
 */

#include "ServerObject.h"

#include "Connections.h"
#include "RuntimeHooks.h"

#include <set>

/*
 * While a CLogMute lives, the AddRef and Release calls that the log's own
 * copies of object arguments make are not logged: they are the package's,
 * not a client's, and logging them while an entry is being appended would
 * write into the log in the middle of its growth.
 */

thread_local int CServerObject::CLogMute::s_Depth = 0;

/*
 * CServerObject::Make --
 *	See ServerObject.h.
 */

CServerObject *
CServerObject::Make(CTypeLibView *lib, UINT typeIndex,
	const CObjectOptions &options)
{
    const std::vector<CTypeDecl> &types = lib->Decl().types;
    if (typeIndex >= types.size() || types[typeIndex].kind != TKIND_DISPATCH
	    || (options.classIndex >= 0 && ((size_t) options.classIndex
	    >= types.size() || types[options.classIndex].kind
	    != TKIND_COCLASS))) {
	return nullptr;
    }
    CServerObject *object = new CServerObject(lib, typeIndex, options);
    if (options.classIndex >= 0) {
	object->m_pEvents.reset(new CConnections(object, lib,
		(UINT) options.classIndex));
    }
    object->AddRefCount();
    return object;
}

/*
 * CServerObject::CServerObject --
 *	Takes a reference on the library and fills the stored values from
 *	the members' initial values (the first member of a memid wins).
 */

CServerObject::CServerObject(CTypeLibView *lib, UINT typeIndex,
	const CObjectOptions &options)
    : CCounted(KIND_OBJECT, static_cast<IDispatch *>(this)), m_pLib(lib),
      m_TypeIndex(typeIndex), m_pType(&lib->Decl().types[typeIndex]),
      m_Options(options), m_Log(options.log)
{
    m_pLib->InternalAddRef();
    if (options.localServer) {
	m_pSecurity = NewProxySecurity(static_cast<IDispatch *>(this));
    }
    for (const CFuncDecl &f : m_pType->funcs) {
	if (f.initial.get()->vt != VT_EMPTY && m_Stored.count(f.memid) == 0) {
	    m_Stored[f.memid] = f.initial;
	}
    }
    for (const CVarDecl &v : m_pType->vars) {
	if (v.kind != VAR_CONST && m_Stored.count(v.memid) == 0) {
	    m_Stored[v.memid] = v.value;
	}
    }
}

CServerObject::~CServerObject()
{
    CLogMute mute;
    m_pEvents.reset();
    m_Calls.clear();
    m_Stored.clear();
}

/*
 * CServerObject::StoresObject --
 *	Whether a stored value holds the object at p (an interface pointer,
 *	not through a reference).
 */

bool
CServerObject::StoresObject(const void *p) const
{
    for (const auto &entry : m_Stored) {
	const VARIANT *v = entry.second.get();
	if ((V_VT(v) == VT_DISPATCH || V_VT(v) == VT_UNKNOWN)
		&& p != nullptr && V_UNKNOWN(v) == p) {
	    return true;
	}
    }
    return false;
}

CServerObject *
CServerObject::Find(const void *p)
{
    CCounted *counted = CCounted::Find(p);
    return counted != nullptr && counted->Kind() == KIND_OBJECT
	    ? static_cast<CServerObject *>(counted) : nullptr;
}

/*
 * CServerObject::LogCall, LogResult --
 *	Append an entry for a call received when the object logs (and
 *	return its index); record the answer in it, unless the log was
 *	cleared meanwhile.
 */

size_t
CServerObject::LogCall(const char *method)
{
    if (CLogMute::s_Depth > 0 || !m_Log) {
	return (size_t) -1;
    }
    CLoggedCall entry;
    entry.method = method;
    m_Calls.push_back(entry);
    return m_Calls.size() - 1;
}

void
CServerObject::LogResult(size_t entry, HRESULT hr)
{
    if (entry < m_Calls.size()) {
	m_Calls[entry].hr = hr;
    }
}

/*
 * CServerObject::QueryInterface, AddRef, Release --
 *	IUnknown always; IDispatch and the interface's own GUID unless the
 *	object offers no dispatch; the class's information and connection
 *	points for an object with a class; a local server's object answers
 *	its proxy's security interface too. The last Release runs the
 *	options' onLastRelease, then destroys the object, or, during an
 *	Invoke on it, lets the Invoke do so (at once when the calls in
 *	progress were abandoned).
 */

HRESULT
CServerObject::QueryInterface(REFIID riid, void **ppvObject)
{
    static CCallTally s_calls("IDispatch::QueryInterface");
    s_calls.Note();
    size_t entry = LogCall("QueryInterface");
    HRESULT hr = S_OK;
    void *found = nullptr;
    if (ppvObject == nullptr) {
	hr = E_POINTER;
    } else if (riid == IID_IUnknown || (m_Options.dispatch &&
	    (riid == IID_IDispatch || riid == m_pType->guid))) {
	found = static_cast<IDispatch *>(this);
    } else if (m_pEvents != nullptr) {
	found = m_pEvents->Query(riid);
    }
    if (found == nullptr && m_pSecurity && riid == IID_IClientSecurity) {
	found = m_pSecurity.get();
    }
    if (ppvObject != nullptr) {
	*ppvObject = found;
	if (found != nullptr) {
	    AddRefCount();
	} else {
	    hr = E_NOINTERFACE;
	}
    }
    LogResult(entry, hr);
    return hr;
}

ULONG
CServerObject::AddRef()
{
    static CCallTally s_calls("IDispatch::AddRef");
    s_calls.Note();
    size_t entry = LogCall("AddRef");
    ULONG n = AddRefCount();
    LogResult(entry, S_OK);
    return n;
}

ULONG
CServerObject::Release()
{
    static CCallTally s_calls("IDispatch::Release");
    s_calls.Note();
    size_t entry = LogCall("Release");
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
 * CServerObject::GetTypeInfoCount, GetTypeInfo --
 *	One type information, the view of the dispatch interface, or none
 *	for an object that offers none (DISP_E_BADINDEX); a failure the
 *	options name is answered instead.
 */

HRESULT
CServerObject::GetTypeInfoCount(UINT *pctinfo)
{
    static CCallTally s_calls("IDispatch::GetTypeInfoCount");
    s_calls.Note();
    size_t entry = LogCall("GetTypeInfoCount");
    HRESULT hr = S_OK;
    if (pctinfo == nullptr) {
	hr = E_INVALIDARG;
    } else {
	*pctinfo = m_Options.typeInfo ? 1 : 0;
    }
    LogResult(entry, hr);
    return hr;
}

HRESULT
CServerObject::GetTypeInfo(UINT iTInfo, LCID, ITypeInfo **ppTInfo)
{
    static CCallTally s_calls("IDispatch::GetTypeInfo");
    s_calls.Note();
    size_t entry = LogCall("GetTypeInfo");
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
 * CServerObject::GetIDsOfNames --
 *	The member's id and its parameters' positions, matched without regard
 *	to case, whether or not the object offers its type information.
 */

HRESULT
CServerObject::GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames,
	LCID, DISPID *rgDispId)
{
    static CCallTally s_calls("IDispatch::GetIDsOfNames");
    s_calls.Note();
    size_t entry = LogCall("GetIDsOfNames");
    if (rgszNames != nullptr && entry < m_Calls.size()) {
	for (UINT i = 0; i < cNames; i++) {
	    const OLECHAR *name = rgszNames[i];
	    size_t n = 0;
	    while (name != nullptr && name[n] != 0) {
		n++;
	    }
	    m_Calls[entry].names.emplace_back(name == nullptr ? COleText()
		    : COleText(name, n));
	}
    }
    HRESULT hr = riid != IID_NULL ? DISP_E_UNKNOWNINTERFACE
	    : MatchNames(m_pLib->Names(m_TypeIndex), *m_pType, rgszNames,
		cNames, rgDispId);
    LogResult(entry, hr);
    return hr;
}

/*
 * CServerObject::GetStored, SetStored --
 *	Read a copy of a stored value (VT_EMPTY when none; *out must hold a
 *	value, which is cleared first), write one.
 */

HRESULT
CServerObject::GetStored(MEMBERID memid, VARIANT *out) const
{
    VariantClear(out);
    auto it = m_Stored.find(memid);
    return it == m_Stored.end() ? S_OK
	    : VariantCopy(out, Source(it->second.get()));
}

void
CServerObject::SetStored(MEMBERID memid, const VARIANT &value)
{
    m_Stored[memid] = CValue(value);
}

/*
 * CServerObject::CallLog, ClearCallLog --
 *	A copy of the calls logged, oldest first; forgetting them.
 */

std::vector<CLoggedCall>
CServerObject::CallLog() const
{
    CLogMute mute;
    return m_Calls;
}

void
CServerObject::ClearCallLog()
{
    CLogMute mute;
    std::vector<CLoggedCall> old;
    old.swap(m_Calls);
}
