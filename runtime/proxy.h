/*
 * proxy.h --
 *
 *	The proxy of another apartment's object (see proxy.cpp) and its
 *	faces, one per interface it carries; shared by proxy.cpp and
 *	proxytypes.cpp only.
 */

#ifndef ZEMBA_RUNTIME_PROXY_H
#define ZEMBA_RUNTIME_PROXY_H

#include "apartment.h"

namespace zrt {
namespace internal {

// Lets code in one apartment use an object that lives in another through ordinary COM interface
// pointers. A CProxy embeds one face per interface; a face sends its IUnknown calls back to the
// proxy through m_pProxy, so the faces share one identity and one reference count. Face methods
// reach the object through Call, or through CallOut when the result is itself an interface and has
// to be packed on the object's side and unpacked on the caller's. m_pProxy begins null and is used
// without a test, so it must be set before a face is handed out.
class CProxy;

/* A face of a proxy: one interface, whose IUnknown methods are the
 * proxy's. */
#define PROXY_FACE_UNKNOWN \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) \
	    override; \
    ULONG STDMETHODCALLTYPE AddRef() override; \
    ULONG STDMETHODCALLTYPE Release() override; \
    CProxy *m_pProxy = nullptr;

struct CDispatchFace : public IDispatch {
    // The back pointer that the macro adds takes no reference: the face lies inside the proxy, and
    // a counted pointer to its own container would keep the proxy alive for good.
    PROXY_FACE_UNKNOWN
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid,
	    ITypeInfo **ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames,
	    UINT cNames, LCID lcid, DISPID *rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid,
	    LCID lcid, WORD wFlags, DISPPARAMS *pDispParams,
	    VARIANT *pVarResult, EXCEPINFO *pExcepInfo,
	    UINT *puArgErr) override;
};

struct CEnumFace : public IEnumVARIANT {
    PROXY_FACE_UNKNOWN
    HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT *rgVar,
	    ULONG *pCeltFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT **ppEnum) override;
};

struct CContainerFace : public IConnectionPointContainer {
    PROXY_FACE_UNKNOWN
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(
	    IEnumConnectionPoints **ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid,
	    IConnectionPoint **ppCP) override;
};

struct CPointFace : public IConnectionPoint {
    PROXY_FACE_UNKNOWN
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID *pIID) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(
	    IConnectionPointContainer **ppCPC) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown *pUnkSink,
	    DWORD *pdwCookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(
	    IEnumConnections **ppEnum) override;
};

struct CClassInfoFace : public IProvideClassInfo {
    PROXY_FACE_UNKNOWN
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo **ppTI) override;
};

/* Type information and libraries of another apartment's that are not
 * free-threaded (proxytypes.cpp). */
struct CTypeInfoFace : public ITypeInfo {
    PROXY_FACE_UNKNOWN
    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR **ppTypeAttr) override;
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp **ppTComp) override;
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index,
	    FUNCDESC **ppFuncDesc) override;
    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index,
	    VARDESC **ppVarDesc) override;
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR *rgBstrNames,
	    UINT cMaxNames, UINT *pcNames) override;
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index,
	    HREFTYPE *pRefType) override;
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index,
	    INT *pImplTypeFlags) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR *rgszNames,
	    UINT cNames, MEMBERID *pMemId) override;
    HRESULT STDMETHODCALLTYPE Invoke(PVOID pvInstance, MEMBERID memid,
	    WORD wFlags, DISPPARAMS *pDispParams, VARIANT *pVarResult,
	    EXCEPINFO *pExcepInfo, UINT *puArgErr) override;
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid,
	    BSTR *pBstrName, BSTR *pBstrDocString, DWORD *pdwHelpContext,
	    BSTR *pBstrHelpFile) override;
    HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID memid,
	    INVOKEKIND invKind, BSTR *pBstrDllName, BSTR *pBstrName,
	    WORD *pwOrdinal) override;
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType,
	    ITypeInfo **ppTInfo) override;
    HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID memid,
	    INVOKEKIND invKind, PVOID *ppv) override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *pUnkOuter,
	    REFIID riid, PVOID *ppvObj) override;
    HRESULT STDMETHODCALLTYPE GetMops(MEMBERID memid,
	    BSTR *pBstrMops) override;
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib **ppTLib,
	    UINT *pIndex) override;
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR *pTypeAttr) override;
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC *pFuncDesc) override;
    void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC *pVarDesc) override;
};

struct CTypeLibFace : public ITypeLib {
    PROXY_FACE_UNKNOWN
    UINT STDMETHODCALLTYPE GetTypeInfoCount() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index,
	    ITypeInfo **ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index,
	    TYPEKIND *pTKind) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid,
	    ITypeInfo **ppTinfo) override;
    HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR **ppTLibAttr) override;
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp **ppTComp) override;
    HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR *pBstrName,
	    BSTR *pBstrDocString, DWORD *pdwHelpContext,
	    BSTR *pBstrHelpFile) override;
    HRESULT STDMETHODCALLTYPE IsName(LPOLESTR szNameBuf, ULONG lHashVal,
	    BOOL *pfName) override;
    HRESULT STDMETHODCALLTYPE FindName(LPOLESTR szNameBuf, ULONG lHashVal,
	    ITypeInfo **ppTInfo, MEMBERID *rgMemId,
	    USHORT *pcFound) override;
    void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR *pTLibAttr) override;
};

/*
 * CProxy --
 *	The proxy: its identity (IUnknown), its faces, its home and the stub
 *	it stands for.
 */

class CProxy final : public IUnknown, public CRtObject {
public:
    CProxy(ApartmentRef home, StubRef stub);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    /* Runs fn in the object's apartment on its interface iid. */
    HRESULT Call(REFIID iid, const std::function<HRESULT(IUnknown *)> &fn);

    /* Call for a method whose result is an interface: fn hands out the
     * object's pointer there, *out gets the caller's for outIid. */
    template <typename T>
    HRESULT CallOut(REFIID iid, REFIID outIid, T **out,
	    const std::function<HRESULT(IUnknown *, T **)> &fn);

    void Disconnect();
    StubRef Stub();

    // The faces are held by value, so their addresses stay good exactly as long as the proxy does.
    // Each proxy has all seven whatever its object supports, so a face's presence proves nothing
    // about the object.
    CDispatchFace m_Dispatch;
    CEnumFace m_Enum;
    CContainerFace m_Container;
    CPointFace m_Point;
    CClassInfoFace m_ClassInfo;
    CTypeInfoFace m_TypeInfo;
    CTypeLibFace m_TypeLib;

private:
    ApartmentRef m_Home;		/* where the proxy lives */
    std::mutex m_Mutex;			/* guards m_Stub */
    StubRef m_Stub;			/* null once disconnected */
};

// Works in two halves. Inside Call, fn obtains the object's pointer, which is packed and released
// there; back on the caller's side the packed form is unpacked for outIid. A library's
// GetTypeInfo(2), for example, runs with iid IID_ITypeLib and outIid IID_ITypeInfo. outIid must be
// the IID of T, since the unpacked void pointer is cast to T without a check.
template <typename T>
HRESULT
CProxy::CallOut(REFIID iid, REFIID outIid, T **out,
	const std::function<HRESULT(IUnknown *, T **)> &fn)
{
    // A null out is refused before anything is carried. Past this test *out stays null until
    // unpacking has succeeded.
    if (out == nullptr) {
	return E_POINTER;
    }
    *out = nullptr;
    IUnknown *packed = nullptr;
    // The lambda writes packed and uses fn by reference, so Call must be done with it before it
    // returns.
    HRESULT hr = Call(iid, [&](IUnknown *face) -> HRESULT {
	T *there = nullptr;
	HRESULT r = fn(face, &there);
	// The pointer decides, not r: an interface handed out along with a failure code is still
	// packed and released, and a success without one, such as S_FALSE with null, keeps its code.
	if (there != nullptr) {
	    // Packing comes before Release because there may hold the only reference; released first,
	    // the object could be gone before it was packed.
	    HRESULT p = PackInterface(there, &packed);
	    there->Release();
	    if (FAILED(p)) {
		return p;
	    }
	}
	return r;
    });
    // Tested instead of hr, so that what was packed is dropped whatever the call answered.
    if (packed != nullptr) {
	void *here = nullptr;
	HRESULT u = UnpackInterface(packed, outIid, &here);
	// Dropped before u is looked at, so the packed form is given up on both outcomes.
	DropInterface(packed);
	if (FAILED(u)) {
	    return u;
	}
	*out = static_cast<T *>(here);
    }
    return hr;
}

// Kept apart from the declarations because these bodies need CProxy complete, and the faces are
// defined where it is only declared. The functions are not inline, so each face is to be expanded
// in one source file only; a second expansion would define them twice.
#define PROXY_FACE_UNKNOWN_BODIES(Face) \
    HRESULT Face::QueryInterface(REFIID riid, void **ppv) \
    { \
	return m_pProxy->QueryInterface(riid, ppv); \
    } \
    ULONG Face::AddRef() { return m_pProxy->AddRef(); } \
    ULONG Face::Release() { return m_pProxy->Release(); }

}  // namespace internal
}  // namespace zrt

#endif /* ZEMBA_RUNTIME_PROXY_H */
