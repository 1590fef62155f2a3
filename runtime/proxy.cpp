/*
 * proxy.cpp --
 *
 *	Proxies: another apartment's object as a thread reaches it after
 *	unmarshalling. A proxy lives in the apartment that unmarshalled it
 *	(its home; one proxy per object there) and may be used on that thread
 *	only (RPC_E_WRONG_THREAD elsewhere). Each of its calls is carried to
 *	the object's apartment (apartment.cpp) with its values packed both
 *	ways (marshal.cpp): arguments, results, references written back,
 *	interfaces handed out and taken in. It offers the interfaces this
 *	runtime can carry, when the object answers them: IDispatch (also
 *	under the GUID of a dispatch interface of a registered type library),
 *	IEnumVARIANT, IConnectionPointContainer, IConnectionPoint and
 *	IProvideClassInfo; for any other QueryInterface answers E_NOINTERFACE,
 *	as the platform does for an interface that has no marshaller. An
 *	exception's deferred fill-in runs in the object's apartment before the
 *	answer comes back.
 */

#include "proxy.h"

#include <string.h>

#include <algorithm>

namespace zrt {
namespace internal {

CProxy::CProxy(ApartmentRef home, StubRef stub)
    : CRtObject(KIND_PROXY, static_cast<IUnknown *>(this)),
      m_Home(std::move(home)), m_Stub(std::move(stub))
{
    m_Dispatch.m_pProxy = this;
    m_Enum.m_pProxy = this;
    m_Container.m_pProxy = this;
    m_Point.m_pProxy = this;
    m_ClassInfo.m_pProxy = this;
    m_TypeInfo.m_pProxy = this;
    m_TypeLib.m_pProxy = this;
}

StubRef
CProxy::Stub()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Stub;
}

/*
 * CProxy::Disconnect --
 *	Lets go of the stub; the proxy's calls fail from then on.
 */

void
CProxy::Disconnect()
{
    StubRef stub;
    {
	std::lock_guard<std::mutex> lock(m_Mutex);
	stub.swap(m_Stub);
    }
}

HRESULT
CProxy::Call(REFIID iid, const std::function<HRESULT(IUnknown *)> &fn)
{
    if (!m_Home->IsCurrent()) {
	return RPC_E_WRONG_THREAD;
    }
    StubRef stub = Stub();
    if (stub == nullptr) {
	return RPC_E_DISCONNECTED;
    }
    CStub *s = stub.get();
    return Carry(stub->Owner(), [s, &iid, &fn]() -> HRESULT {
	IUnknown *face = nullptr;
	HRESULT hr = s->Face(iid, &face);
	return FAILED(hr) ? hr : fn(face);
    });
}

/*
 * CProxy::QueryInterface, AddRef, Release --
 *	IUnknown is the proxy's own; a face when the object answers its
 *	interface (asked in the object's apartment). The last Release lets go
 *	of the stub, which gives the object's references back in its
 *	apartment.
 */

HRESULT
CProxy::QueryInterface(REFIID riid, void **ppvObject)
{
    NoteCall();
    if (ppvObject == nullptr) {
	return E_POINTER;
    }
    *ppvObject = nullptr;
    if (riid == IID_IUnknown) {
	*ppvObject = static_cast<IUnknown *>(this);
	AddRefCount();
	return S_OK;
    }
    const struct {
	const IID *iid;
	IUnknown *face;
    } faces[] = {
	{&IID_IDispatch, &m_Dispatch},
	{&IID_IEnumVARIANT, &m_Enum},
	{&IID_IConnectionPointContainer, &m_Container},
	{&IID_IConnectionPoint, &m_Point},
	{&IID_IProvideClassInfo, &m_ClassInfo},
	{&IID_ITypeInfo, &m_TypeInfo},
	{&IID_ITypeLib, &m_TypeLib},
    };
    IUnknown *face = nullptr;
    for (const auto &f : faces) {
	if (riid == *f.iid) {
	    face = f.face;
	}
    }
    if (face == nullptr && IsRegisteredDispatchInterface(riid)) {
	face = &m_Dispatch;
    }
    if (face == nullptr) {
	return E_NOINTERFACE;
    }
    HRESULT hr = Call(riid, [](IUnknown *) { return S_OK; });
    if (FAILED(hr)) {
	return hr;
    }
    AddRefCount();
    *ppvObject = face;
    return S_OK;
}

ULONG
CProxy::AddRef()
{
    NoteCall();
    return AddRefCount();
}

ULONG
CProxy::Release()
{
    NoteCall();
    ULONG n = ReleaseCount();
    if (n == 0) {
	StubRef stub = Stub();
	if (stub != nullptr) {
	    m_Home->ProxyGone(stub.get(), this);
	}
	delete this;
    }
    return n;
}

PROXY_FACE_UNKNOWN_BODIES(CDispatchFace)
PROXY_FACE_UNKNOWN_BODIES(CEnumFace)
PROXY_FACE_UNKNOWN_BODIES(CContainerFace)
PROXY_FACE_UNKNOWN_BODIES(CPointFace)
PROXY_FACE_UNKNOWN_BODIES(CClassInfoFace)

/*
 * CDispatchFace --
 *	IDispatch through the proxy.
 */

HRESULT
CDispatchFace::GetTypeInfoCount(UINT *pctinfo)
{
    return m_pProxy->Call(IID_IDispatch, [pctinfo](IUnknown *face) {
	return static_cast<IDispatch *>(face)->GetTypeInfoCount(pctinfo);
    });
}

HRESULT
CDispatchFace::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo)
{
    return m_pProxy->CallOut<ITypeInfo>(IID_IDispatch, IID_ITypeInfo,
	    ppTInfo, [iTInfo, lcid](IUnknown *face, ITypeInfo **there) {
	return static_cast<IDispatch *>(face)->GetTypeInfo(iTInfo, lcid,
		there);
    });
}

HRESULT
CDispatchFace::GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames,
	LCID lcid, DISPID *rgDispId)
{
    return m_pProxy->Call(IID_IDispatch, [&](IUnknown *face) {
	return static_cast<IDispatch *>(face)->GetIDsOfNames(riid,
		rgszNames, cNames, lcid, rgDispId);
    });
}

HRESULT
CDispatchFace::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid,
	WORD wFlags, DISPPARAMS *pDispParams, VARIANT *pVarResult,
	EXCEPINFO *pExcepInfo, UINT *puArgErr)
{
    CProxy *proxy = m_pProxy;
    return CarryInvoke([proxy](const std::function<HRESULT(IUnknown *)> &fn) {
	return proxy->Call(IID_IDispatch, fn);
    }, dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult,
	    pExcepInfo, puArgErr);
}

/*
 * CEnumFace --
 *	IEnumVARIANT through the proxy: the elements fetched are packed in the
 *	object's apartment and unpacked here.
 */

HRESULT
CEnumFace::Next(ULONG celt, VARIANT *rgVar, ULONG *pCeltFetched)
{
    if (pCeltFetched != nullptr) {
	*pCeltFetched = 0;
    }
    if (celt > 0 && (rgVar == nullptr ||
	    (pCeltFetched == nullptr && celt != 1))) {
	return E_POINTER;
    }
    std::vector<VARIANT> packed;
    HRESULT hr = m_pProxy->Call(IID_IEnumVARIANT, [&](IUnknown *face) {
	std::vector<VARIANT> there(celt);
	ULONG got = 0;
	HRESULT r = static_cast<IEnumVARIANT *>(face)->Next(celt,
		there.data(), &got);
	if (FAILED(r)) {
	    return r;
	}
	packed.resize(std::min(got, celt));
	for (size_t i = 0; i < packed.size(); i++) {
	    HRESULT p = PackVariant(&there[i], &packed[i]);
	    VariantClear(&there[i]);
	    if (FAILED(p) && SUCCEEDED(r)) {
		r = p;
	    }
	}
	return r;
    });
    for (size_t i = 0; i < packed.size(); i++) {
	UnpackVariant(&packed[i]);
	rgVar[i] = packed[i];
    }
    if (pCeltFetched != nullptr) {
	*pCeltFetched = (ULONG) packed.size();
    }
    return hr;
}

HRESULT
CEnumFace::Skip(ULONG celt)
{
    return m_pProxy->Call(IID_IEnumVARIANT, [celt](IUnknown *face) {
	return static_cast<IEnumVARIANT *>(face)->Skip(celt);
    });
}

HRESULT
CEnumFace::Reset()
{
    return m_pProxy->Call(IID_IEnumVARIANT, [](IUnknown *face) {
	return static_cast<IEnumVARIANT *>(face)->Reset();
    });
}

HRESULT
CEnumFace::Clone(IEnumVARIANT **ppEnum)
{
    return m_pProxy->CallOut<IEnumVARIANT>(IID_IEnumVARIANT,
	    IID_IEnumVARIANT, ppEnum, [](IUnknown *face, IEnumVARIANT **out) {
	return static_cast<IEnumVARIANT *>(face)->Clone(out);
    });
}

/*
 * CContainerFace, CPointFace, CClassInfoFace --
 *	Events through the proxy. A sink advised here is reached from the
 *	object's apartment through a proxy there, so its calls are carried
 *	back to this apartment.
 */

HRESULT
CContainerFace::EnumConnectionPoints(IEnumConnectionPoints **ppEnum)
{
    return m_pProxy->CallOut<IEnumConnectionPoints>(
	    IID_IConnectionPointContainer, IID_IEnumConnectionPoints, ppEnum,
	    [](IUnknown *face, IEnumConnectionPoints **out) {
	return static_cast<IConnectionPointContainer *>(face)
		->EnumConnectionPoints(out);
    });
}

HRESULT
CContainerFace::FindConnectionPoint(REFIID riid, IConnectionPoint **ppCP)
{
    return m_pProxy->CallOut<IConnectionPoint>(IID_IConnectionPointContainer,
	    IID_IConnectionPoint, ppCP,
	    [&riid](IUnknown *face, IConnectionPoint **out) {
	return static_cast<IConnectionPointContainer *>(face)
		->FindConnectionPoint(riid, out);
    });
}

HRESULT
CPointFace::GetConnectionInterface(IID *pIID)
{
    return m_pProxy->Call(IID_IConnectionPoint, [pIID](IUnknown *face) {
	return static_cast<IConnectionPoint *>(face)
		->GetConnectionInterface(pIID);
    });
}

HRESULT
CPointFace::GetConnectionPointContainer(IConnectionPointContainer **ppCPC)
{
    return m_pProxy->CallOut<IConnectionPointContainer>(IID_IConnectionPoint,
	    IID_IConnectionPointContainer, ppCPC,
	    [](IUnknown *face, IConnectionPointContainer **out) {
	return static_cast<IConnectionPoint *>(face)
		->GetConnectionPointContainer(out);
    });
}

HRESULT
CPointFace::Advise(IUnknown *pUnkSink, DWORD *pdwCookie)
{
    IUnknown *packed = nullptr;
    HRESULT hr = PackInterface(pUnkSink, &packed);
    if (FAILED(hr)) {
	return hr;
    }
    hr = m_pProxy->Call(IID_IConnectionPoint, [&](IUnknown *face) {
	void *sink = nullptr;
	HRESULT u = UnpackInterface(packed, IID_IUnknown, &sink);
	if (FAILED(u)) {
	    return u;
	}
	HRESULT r = static_cast<IConnectionPoint *>(face)->Advise(
		static_cast<IUnknown *>(sink), pdwCookie);
	if (sink != nullptr) {
	    static_cast<IUnknown *>(sink)->Release();
	}
	return r;
    });
    DropInterface(packed);
    return hr;
}

HRESULT
CPointFace::Unadvise(DWORD dwCookie)
{
    return m_pProxy->Call(IID_IConnectionPoint, [dwCookie](IUnknown *face) {
	return static_cast<IConnectionPoint *>(face)->Unadvise(dwCookie);
    });
}

HRESULT
CPointFace::EnumConnections(IEnumConnections **ppEnum)
{
    return m_pProxy->CallOut<IEnumConnections>(IID_IConnectionPoint,
	    IID_IEnumConnections, ppEnum,
	    [](IUnknown *face, IEnumConnections **out) {
	return static_cast<IConnectionPoint *>(face)->EnumConnections(out);
    });
}

HRESULT
CClassInfoFace::GetClassInfo(ITypeInfo **ppTI)
{
    return m_pProxy->CallOut<ITypeInfo>(IID_IProvideClassInfo,
	    IID_ITypeInfo, ppTI, [](IUnknown *face, ITypeInfo **out) {
	return static_cast<IProvideClassInfo *>(face)->GetClassInfo(out);
    });
}

/* The proxy whose identity is p, or null. */
static CProxy *
FindProxyObject(IUnknown *p)
{
    CRtObject *o = FindObject(p);
    return o == nullptr || o->Kind() != KIND_PROXY ? nullptr
	    : static_cast<CProxy *>(o);
}


/*
 * ProxyFor --
 *	The calling thread's proxy for another apartment's stub, with a new
 *	reference: the one it has, or a new one.
 */

IUnknown *
ProxyFor(const StubRef &stub)
{
    ApartmentRef home = CurrentApartment();
    IUnknown *proxy = home->FindProxy(stub.get());
    if (proxy != nullptr) {
	return proxy;
    }
    CProxy *made = new CProxy(home, stub);
    made->AddRefCount();
    home->AddProxy(stub.get(), made);
    return made;
}

/*
 * ProxyStub, DisconnectProxy --
 *	Whether identity is a proxy, and the stub it stands for; making a
 *	proxy of the calling thread's let go of its stub (its apartment ends).
 */

bool
ProxyStub(IUnknown *identity, StubRef *stub)
{
    CProxy *proxy = FindProxyObject(identity);
    if (proxy == nullptr) {
	return false;
    }
    *stub = proxy->Stub();
    return true;
}

void
DisconnectProxy(IUnknown *p)
{
    CProxy *proxy = static_cast<CProxy *>(p);
    StubRef stub = proxy->Stub();
    if (stub != nullptr) {
	CurrentApartment()->ProxyGone(stub.get(), p);
    }
    proxy->Disconnect();
}

}  // namespace internal
}  // namespace zrt
