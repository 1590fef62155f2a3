/*
 * proxytypes.cpp --
 *
 *	Type information and type libraries through a proxy, for those of
 *	another apartment's that are not the runtime's own free-threaded
 *	ones (a server's views over them, say). Each call is carried to the
 *	owner; the descriptions it hands out (TYPEATTR, FUNCDESC, VARDESC,
 *	TLIBATTR) are the owner's blocks, read here and given back through
 *	the proxy's Release calls, which are carried there too; the
 *	interfaces it hands out cross packed. ITypeComp is not carried.
 */

#include "proxy.h"

namespace zrt {
namespace internal {

// Gives the type-information faces their bodies, along three routes. Methods with plain results go
// through OnInfo or OnLib, which wrap CProxy::Call and cast the interface for the lambda; those
// that yield an interface go through CallOut, so the caller gets a pointer for its own apartment;
// the others answer E_NOTIMPL on the spot. The lambdas write straight through the caller's
// pointers, so a carried call has to end before the method returns.
PROXY_FACE_UNKNOWN_BODIES(CTypeInfoFace)
PROXY_FACE_UNKNOWN_BODIES(CTypeLibFace)

namespace {

/* Runs fn on the object's ITypeInfo, or ITypeLib, in its apartment. */
template <typename Fn>
HRESULT
OnInfo(CProxy *proxy, Fn fn)
{
    // The cast is unchecked and rests on Call handing over the interface of the IID named here;
    // the two must change together.
    return proxy->Call(IID_ITypeInfo, [&](IUnknown *face) {
	return fn(static_cast<ITypeInfo *>(face));
    });
}

template <typename Fn>
HRESULT
OnLib(CProxy *proxy, Fn fn)
{
    return proxy->Call(IID_ITypeLib, [&](IUnknown *face) {
	return fn(static_cast<ITypeLib *>(face));
    });
}

}  // namespace

HRESULT
CTypeInfoFace::GetTypeAttr(TYPEATTR **ppTypeAttr)
{
    // Only an address is written to *ppTypeAttr and nothing is copied here, so the block may be
    // read only until ReleaseTypeAttr gives it back.
    return OnInfo(m_pProxy, [&](ITypeInfo *t) {
	return t->GetTypeAttr(ppTypeAttr);
    });
}

HRESULT
CTypeInfoFace::GetTypeComp(ITypeComp **ppTComp)
{
    if (ppTComp != nullptr) {
	*ppTComp = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT
CTypeInfoFace::GetFuncDesc(UINT index, FUNCDESC **ppFuncDesc)
{
    return OnInfo(m_pProxy, [&](ITypeInfo *t) {
	return t->GetFuncDesc(index, ppFuncDesc);
    });
}

HRESULT
CTypeInfoFace::GetVarDesc(UINT index, VARDESC **ppVarDesc)
{
    return OnInfo(m_pProxy, [&](ITypeInfo *t) {
	return t->GetVarDesc(index, ppVarDesc);
    });
}

HRESULT
CTypeInfoFace::GetNames(MEMBERID memid, BSTR *rgBstrNames, UINT cMaxNames,
	UINT *pcNames)
{
    // The owner fills the caller's array directly. Unlike the description blocks, the BSTRs become
    // the caller's to free, so no Release method matches this one.
    return OnInfo(m_pProxy, [&](ITypeInfo *t) {
	return t->GetNames(memid, rgBstrNames, cMaxNames, pcNames);
    });
}

HRESULT
CTypeInfoFace::GetRefTypeOfImplType(UINT index, HREFTYPE *pRefType)
{
    // An HREFTYPE is a number, not an interface, so it crosses as plain data. It has a meaning
    // only for this type information; hand it back to GetRefTypeInfo on the same face.
    return OnInfo(m_pProxy, [&](ITypeInfo *t) {
	return t->GetRefTypeOfImplType(index, pRefType);
    });
}

HRESULT
CTypeInfoFace::GetImplTypeFlags(UINT index, INT *pImplTypeFlags)
{
    return OnInfo(m_pProxy, [&](ITypeInfo *t) {
	return t->GetImplTypeFlags(index, pImplTypeFlags);
    });
}

HRESULT
CTypeInfoFace::GetIDsOfNames(LPOLESTR *rgszNames, UINT cNames,
	MEMBERID *pMemId)
{
    return OnInfo(m_pProxy, [&](ITypeInfo *t) {
	return t->GetIDsOfNames(rgszNames, cNames, pMemId);
    });
}

/* An instance of the caller's cannot be called in the owner's
 * apartment. */
HRESULT
CTypeInfoFace::Invoke(PVOID, MEMBERID, WORD, DISPPARAMS *, VARIANT *,
	EXCEPINFO *, UINT *)
{
    return E_NOTIMPL;
}

HRESULT
CTypeInfoFace::GetDocumentation(MEMBERID memid, BSTR *pBstrName,
	BSTR *pBstrDocString, DWORD *pdwHelpContext, BSTR *pBstrHelpFile)
{
    return OnInfo(m_pProxy, [&](ITypeInfo *t) {
	return t->GetDocumentation(memid, pBstrName, pBstrDocString,
		pdwHelpContext, pBstrHelpFile);
    });
}

HRESULT
CTypeInfoFace::GetDllEntry(MEMBERID memid, INVOKEKIND invKind,
	BSTR *pBstrDllName, BSTR *pBstrName, WORD *pwOrdinal)
{
    return OnInfo(m_pProxy, [&](ITypeInfo *t) {
	return t->GetDllEntry(memid, invKind, pBstrDllName, pBstrName,
		pwOrdinal);
    });
}

HRESULT
CTypeInfoFace::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo **ppTInfo)
{
    // The first IID names the interface called, the second the one handed out. A null ppTInfo is
    // answered with E_POINTER by CallOut itself.
    return m_pProxy->CallOut<ITypeInfo>(IID_ITypeInfo, IID_ITypeInfo,
	    ppTInfo, [hRefType](IUnknown *face, ITypeInfo **out) {
	return static_cast<ITypeInfo *>(face)->GetRefTypeInfo(hRefType, out);
    });
}

/* An address in the owner's apartment is of no use here. */
HRESULT
CTypeInfoFace::AddressOfMember(MEMBERID, INVOKEKIND, PVOID *ppv)
{
    if (ppv != nullptr) {
	*ppv = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT
CTypeInfoFace::CreateInstance(IUnknown *pUnkOuter, REFIID riid,
	PVOID *ppvObj)
{
    // CallOut below is given &made, so its own null test does not cover ppvObj.
    if (ppvObj == nullptr) {
	return E_POINTER;
    }
    *ppvObj = nullptr;
    if (pUnkOuter != nullptr) {
	return CLASS_E_NOAGGREGATION;
    }
    // riid is known only at run time, while CallOut needs a fixed T, so the object crosses as
    // IUnknown and is asked for riid afterwards, on the caller's side.
    IUnknown *made = nullptr;
    HRESULT hr = m_pProxy->CallOut<IUnknown>(IID_ITypeInfo, IID_IUnknown,
	    &made, [](IUnknown *face, IUnknown **out) {
	return static_cast<ITypeInfo *>(face)->CreateInstance(nullptr,
		IID_IUnknown, (PVOID *) out);
    });
    if (SUCCEEDED(hr) && made != nullptr) {
	// QueryInterface takes its own reference, so made is released on either outcome; if riid is
	// not supported, that error becomes the result.
	hr = made->QueryInterface(riid, ppvObj);
	made->Release();
    }
    return hr;
}

HRESULT
CTypeInfoFace::GetMops(MEMBERID memid, BSTR *pBstrMops)
{
    return OnInfo(m_pProxy, [&](ITypeInfo *t) {
	return t->GetMops(memid, pBstrMops);
    });
}

HRESULT
CTypeInfoFace::GetContainingTypeLib(ITypeLib **ppTLib, UINT *pIndex)
{
    // *pIndex is written on the owner's side, before the library is packed, so it may be set even
    // when the call ends in failure.
    return m_pProxy->CallOut<ITypeLib>(IID_ITypeInfo, IID_ITypeLib, ppTLib,
	    [pIndex](IUnknown *face, ITypeLib **out) {
	return static_cast<ITypeInfo *>(face)->GetContainingTypeLib(out,
		pIndex);
    });
}

void
CTypeInfoFace::ReleaseTypeAttr(TYPEATTR *pTypeAttr)
{
    // ReleaseTypeAttr returns void, but Call's function type needs an HRESULT, hence the S_OK.
    // What OnInfo answers is dropped, as this method has no way to report it.
    OnInfo(m_pProxy, [&](ITypeInfo *t) {
	t->ReleaseTypeAttr(pTypeAttr);
	return S_OK;
    });
}

void
CTypeInfoFace::ReleaseFuncDesc(FUNCDESC *pFuncDesc)
{
    OnInfo(m_pProxy, [&](ITypeInfo *t) {
	t->ReleaseFuncDesc(pFuncDesc);
	return S_OK;
    });
}

void
CTypeInfoFace::ReleaseVarDesc(VARDESC *pVarDesc)
{
    OnInfo(m_pProxy, [&](ITypeInfo *t) {
	t->ReleaseVarDesc(pVarDesc);
	return S_OK;
    });
}

UINT
CTypeLibFace::GetTypeInfoCount()
{
    // Stays 0 when the call cannot be carried, which the caller cannot tell from an empty library.
    UINT count = 0;
    OnLib(m_pProxy, [&](ITypeLib *l) {
	count = l->GetTypeInfoCount();
	return S_OK;
    });
    return count;
}

HRESULT
CTypeLibFace::GetTypeInfo(UINT index, ITypeInfo **ppTInfo)
{
    return m_pProxy->CallOut<ITypeInfo>(IID_ITypeLib, IID_ITypeInfo,
	    ppTInfo, [index](IUnknown *face, ITypeInfo **out) {
	return static_cast<ITypeLib *>(face)->GetTypeInfo(index, out);
    });
}

HRESULT
CTypeLibFace::GetTypeInfoType(UINT index, TYPEKIND *pTKind)
{
    return OnLib(m_pProxy, [&](ITypeLib *l) {
	return l->GetTypeInfoType(index, pTKind);
    });
}

HRESULT
CTypeLibFace::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo **ppTinfo)
{
    // Capturing guid by reference is enough because the caller's GUID outlives the CallOut.
    return m_pProxy->CallOut<ITypeInfo>(IID_ITypeLib, IID_ITypeInfo,
	    ppTinfo, [&guid](IUnknown *face, ITypeInfo **out) {
	return static_cast<ITypeLib *>(face)->GetTypeInfoOfGuid(guid, out);
    });
}

HRESULT
CTypeLibFace::GetLibAttr(TLIBATTR **ppTLibAttr)
{
    return OnLib(m_pProxy, [&](ITypeLib *l) {
	return l->GetLibAttr(ppTLibAttr);
    });
}

HRESULT
CTypeLibFace::GetTypeComp(ITypeComp **ppTComp)
{
    if (ppTComp != nullptr) {
	*ppTComp = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT
CTypeLibFace::GetDocumentation(INT index, BSTR *pBstrName,
	BSTR *pBstrDocString, DWORD *pdwHelpContext, BSTR *pBstrHelpFile)
{
    return OnLib(m_pProxy, [&](ITypeLib *l) {
	return l->GetDocumentation(index, pBstrName, pBstrDocString,
		pdwHelpContext, pBstrHelpFile);
    });
}

HRESULT
CTypeLibFace::IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL *pfName)
{
    return OnLib(m_pProxy, [&](ITypeLib *l) {
	return l->IsName(szNameBuf, lHashVal, pfName);
    });
}

/* The type informations found are of the owner's; they are not handed
 * out through the proxy, only the member ids. */
HRESULT
CTypeLibFace::FindName(LPOLESTR szNameBuf, ULONG lHashVal,
	ITypeInfo **ppTInfo, MEMBERID *rgMemId, USHORT *pcFound)
{
    (void) szNameBuf;
    (void) lHashVal;
    (void) ppTInfo;
    (void) rgMemId;
    // A count of 0 tells the caller that neither array was filled.
    if (pcFound != nullptr) {
	*pcFound = 0;
    }
    return E_NOTIMPL;
}

void
CTypeLibFace::ReleaseTLibAttr(TLIBATTR *pTLibAttr)
{
    // The block must go back to the library that handed it out, so release it through the same
    // face that GetLibAttr was called on.
    OnLib(m_pProxy, [&](ITypeLib *l) {
	l->ReleaseTLibAttr(pTLibAttr);
	return S_OK;
    });
}

}  // namespace internal
}  // namespace zrt
