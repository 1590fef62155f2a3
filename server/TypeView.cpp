/*
 * TypeView.cpp --
 *
 *	The views of a declared library and of its types (see TypeView.h).
 */

#include "TypeView.h"

#include "Text.h"
#include "TypeDescs.h"

/*
 * FindMember --
 *	See TypeView.h.
 */

void
FindMember(const CTypeDecl &type, MEMBERID memid, const CFuncDecl **func,
	const CVarDecl **var)
{
    *func = nullptr;
    *var = nullptr;
    for (const CFuncDecl &f : type.funcs) {
	if (f.memid == memid) {
	    *func = &f;
	    return;
	}
    }
    for (const CVarDecl &v : type.vars) {
	if (v.memid == memid) {
	    *var = &v;
	    return;
	}
    }
}

namespace {

/* A type's names in UTF-16. */
CTypeNames
NamesOf(const CTypeDecl &t)
{
    CTypeNames n;
    for (const CFuncDecl &f : t.funcs) {
	n.funcs.push_back(OleText(f.name));
	n.params.emplace_back();
	for (const CParamDecl &p : f.params) {
	    n.params.back().push_back(OleText(p.name));
	}
    }
    for (const CVarDecl &v : t.vars) {
	n.vars.push_back(OleText(v.name));
    }
    return n;
}

/*
 * ReplaceName --
 *	Puts a type's declared name in *name in place of the one it was
 *	built under.
 */

HRESULT
ReplaceName(HRESULT hr, BSTR *name, const std::string &declared)
{
    if (FAILED(hr) || name == nullptr) {
	return hr;
    }
    SysFreeString(*name);
    *name = NewBstr(declared);
    return *name == nullptr ? E_OUTOFMEMORY : hr;
}

/*
 * ReplaceHelpFile --
 *	Puts the declared help file in *file (null for none) in place of the
 *	one the built library answered.
 */

HRESULT
ReplaceHelpFile(HRESULT hr, BSTR *file, const CDocumentation &doc)
{
    if (FAILED(hr) || file == nullptr) {
	return hr;
    }
    SysFreeString(*file);
    *file = NewBstrOrNull(doc.helpFile);
    return *file == nullptr && !doc.helpFile.empty() ? E_OUTOFMEMORY : hr;
}

}  // namespace

/*
 * CTypeLibView::Make --
 *	See TypeView.h. The built type informations are read once here: the
 *	count of functions the platform lists before the declared ones of
 *	each type.
 */

CTypeLibView *
CTypeLibView::Make(std::shared_ptr<const CLibraryDecl> decl, ITypeLib *built,
	std::vector<HREFTYPE> hrefs, HRESULT *hr)
{
    CTypeLibView *view = new CTypeLibView(std::move(decl), built,
	    std::move(hrefs));
    view->InternalAddRef();
    *hr = S_OK;
    for (UINT i = 0; i < view->m_Decl->types.size() && SUCCEEDED(*hr); i++) {
	*hr = built->GetTypeInfo(i, view->m_Infos[i].Out());
	CTypeAttrRef attr;
	if (SUCCEEDED(*hr)) {
	    *hr = view->m_Infos[i]->GetTypeAttr(attr.Out(
		    view->m_Infos[i].Get()));
	}
	if (SUCCEEDED(*hr)) {
	    size_t declared = view->m_Decl->types[i].funcs.size();
	    view->m_FuncsBefore[i] = attr->cFuncs > declared
		    ? (UINT) (attr->cFuncs - declared) : 0;
	}
    }
    if (FAILED(*hr)) {
	view->InternalRelease();
	return nullptr;
    }
    return view;
}

CTypeLibView::CTypeLibView(std::shared_ptr<const CLibraryDecl> decl,
	ITypeLib *built, std::vector<HREFTYPE> hrefs)
    : CCounted(KIND_TYPEVIEW, static_cast<ITypeLib *>(this)),
      m_Decl(std::move(decl)), m_Built(built), m_Hrefs(std::move(hrefs))
{
    size_t n = m_Decl->types.size();
    std::vector<std::string> builtNames = BuiltTypeNames(*m_Decl);
    for (size_t i = 0; i < n; i++) {
	m_Names.push_back(NamesOf(m_Decl->types[i]));
	m_Renamed.push_back(builtNames[i] != m_Decl->types[i].name);
    }
    m_Infos.resize(n);
    m_FuncsBefore.assign(n, 0);
    m_Views.assign(n, nullptr);
}

void
CTypeLibView::InternalRelease()
{
    if (ReleaseCount() == 0) {
	delete this;
    }
}

int
CTypeLibView::IndexOfHref(HREFTYPE href) const
{
    for (size_t i = 0; i < m_Hrefs.size(); i++) {
	if (m_Hrefs[i] == href && href != NO_HREF) {
	    return (int) i;
	}
    }
    return -1;
}

/*
 * CTypeLibView::InfoAt --
 *	The view of the type at index, made if none lives, with a reference.
 */

HRESULT
CTypeLibView::InfoAt(UINT index, ITypeInfo **ppTInfo)
{
    if (index >= m_Views.size()) {
	*ppTInfo = nullptr;
	return TYPE_E_ELEMENTNOTFOUND;
    }
    if (m_Views[index] == nullptr) {
	m_Views[index] = new CTypeInfoView(this, index);
    }
    m_Views[index]->InternalAddRef();
    *ppTInfo = m_Views[index];
    return S_OK;
}

HRESULT
CTypeLibView::QueryInterface(REFIID riid, void **ppvObject)
{
    static CCallTally s_calls("ITypeLib::QueryInterface");
    s_calls.Note();
    if (ppvObject == nullptr) {
	return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_ITypeLib) {
	*ppvObject = static_cast<ITypeLib *>(this);
	AddRefCount();
	return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG
CTypeLibView::AddRef()
{
    static CCallTally s_calls("ITypeLib::AddRef");
    s_calls.Note();
    return AddRefCount();
}

ULONG
CTypeLibView::Release()
{
    static CCallTally s_calls("ITypeLib::Release");
    s_calls.Note();
    ULONG n = Count() == 0 ? 0 : Count() - 1;
    InternalRelease();
    return n;
}

/*
 * CTypeLibView::GetTypeInfo, GetTypeInfoOfGuid --
 *	The views of the types by index (E_FAIL for a type with the
 *	libGetTypeInfo fault) or by GUID.
 */

HRESULT
CTypeLibView::GetTypeInfo(UINT index, ITypeInfo **ppTInfo)
{
    static CCallTally s_calls("ITypeLib::GetTypeInfo");
    s_calls.Note();
    if (ppTInfo == nullptr) {
	return E_INVALIDARG;
    }
    if (index < m_Decl->types.size() &&
	    m_Decl->types[index].faults.libGetTypeInfo) {
	*ppTInfo = nullptr;
	return E_FAIL;
    }
    return InfoAt(index, ppTInfo);
}

HRESULT
CTypeLibView::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo **ppTinfo)
{
    static CCallTally s_calls("ITypeLib::GetTypeInfoOfGuid");
    s_calls.Note();
    if (ppTinfo == nullptr) {
	return E_INVALIDARG;
    }
    for (UINT i = 0; i < m_Decl->types.size(); i++) {
	if (m_Decl->types[i].guid == guid) {
	    return InfoAt(i, ppTinfo);
	}
    }
    *ppTinfo = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
}

/*
 * CTypeLibView::GetDocumentation --
 *	The built library's answer, with a type's declared help file.
 */

HRESULT
CTypeLibView::GetDocumentation(INT index, BSTR *pBstrName,
	BSTR *pBstrDocString, DWORD *pdwHelpContext, BSTR *pBstrHelpFile)
{
    HRESULT hr = m_Built->GetDocumentation(index, pBstrName, pBstrDocString,
	    pdwHelpContext, pBstrHelpFile);
    if (index < 0 || (size_t) index >= m_Decl->types.size()) {
	return hr;
    }
    if (m_Renamed[index]) {
	hr = ReplaceName(hr, pBstrName, m_Decl->types[index].name);
    }
    return ReplaceHelpFile(hr, pBstrHelpFile, m_Decl->types[index].doc);
}

/*
 * CTypeLibView::FindName --
 *	The built library's answer, with views in place of its types.
 */

HRESULT
CTypeLibView::FindName(LPOLESTR szNameBuf, ULONG lHashVal,
	ITypeInfo **ppTInfo, MEMBERID *rgMemId, USHORT *pcFound)
{
    HRESULT hr = m_Built->FindName(szNameBuf, lHashVal, ppTInfo, rgMemId,
	    pcFound);
    for (USHORT k = 0; SUCCEEDED(hr) && k < *pcFound; k++) {
	for (UINT i = 0; i < m_Infos.size(); i++) {
	    if (ppTInfo[k] == m_Infos[i].Get()) {
		ppTInfo[k]->Release();
		InfoAt(i, &ppTInfo[k]);
		break;
	    }
	}
    }
    return hr;
}

/* The rest is the built library's. */

UINT
CTypeLibView::GetTypeInfoCount()
{
    return m_Built->GetTypeInfoCount();
}

HRESULT
CTypeLibView::GetTypeInfoType(UINT index, TYPEKIND *pTKind)
{
    return m_Built->GetTypeInfoType(index, pTKind);
}

HRESULT
CTypeLibView::GetLibAttr(TLIBATTR **ppTLibAttr)
{
    return m_Built->GetLibAttr(ppTLibAttr);
}

void
CTypeLibView::ReleaseTLibAttr(TLIBATTR *pTLibAttr)
{
    m_Built->ReleaseTLibAttr(pTLibAttr);
}

HRESULT
CTypeLibView::GetTypeComp(ITypeComp **ppTComp)
{
    return m_Built->GetTypeComp(ppTComp);
}

HRESULT
CTypeLibView::IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL *pfName)
{
    return m_Built->IsName(szNameBuf, lHashVal, pfName);
}

/*
 * CTypeInfoView::CTypeInfoView --
 *	A view starts without references; the library keeps it while it
 *	lives.
 */

CTypeInfoView::CTypeInfoView(CTypeLibView *lib, UINT index)
    : CCounted(KIND_TYPEVIEW, static_cast<ITypeInfo *>(this)),
      m_pLib(lib), m_Index(index)
{
}

void
CTypeInfoView::InternalAddRef()
{
    if (AddRefCount() == 1) {
	m_pLib->InternalAddRef();
    }
}

void
CTypeInfoView::InternalRelease()
{
    if (Count() == 0) {
	return;
    }
    if (ReleaseCount() == 0) {
	CTypeLibView *lib = m_pLib;
	lib->InfoGone(m_Index);
	delete this;
	lib->InternalRelease();
    }
}

HRESULT
CTypeInfoView::QueryInterface(REFIID riid, void **ppvObject)
{
    static CCallTally s_calls("ITypeInfo::QueryInterface");
    s_calls.Note();
    if (ppvObject == nullptr) {
	return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
	*ppvObject = static_cast<ITypeInfo *>(this);
	InternalAddRef();
	return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG
CTypeInfoView::AddRef()
{
    static CCallTally s_calls("ITypeInfo::AddRef");
    s_calls.Note();
    InternalAddRef();
    return Count();
}

ULONG
CTypeInfoView::Release()
{
    static CCallTally s_calls("ITypeInfo::Release");
    s_calls.Note();
    ULONG n = Count() == 0 ? 0 : Count() - 1;
    InternalRelease();
    return n;
}

/*
 * CTypeInfoView::GetTypeAttr, GetFuncDesc, GetVarDesc, GetIDsOfNames --
 *	The built type's answers, but E_FAIL (handing out nothing) where the
 *	declaration asks for that fault: a description at a declared index,
 *	which the platform may list after functions of its own.
 */

HRESULT
CTypeInfoView::GetTypeAttr(TYPEATTR **ppTypeAttr)
{
    static CCallTally s_faulty("ITypeInfo::GetTypeAttr");
    if (ppTypeAttr != nullptr && Decl().faults.getTypeAttr) {
	s_faulty.Note();
	*ppTypeAttr = nullptr;
	return E_FAIL;
    }
    return Built()->GetTypeAttr(ppTypeAttr);
}

HRESULT
CTypeInfoView::GetFuncDesc(UINT index, FUNCDESC **ppFuncDesc)
{
    static CCallTally s_faulty("ITypeInfo::GetFuncDesc");
    UINT before = m_pLib->FuncsBefore(m_Index);
    if (ppFuncDesc != nullptr && index >= before &&
	    Decl().faults.funcDesc.count(index - before) != 0) {
	s_faulty.Note();
	*ppFuncDesc = nullptr;
	return E_FAIL;
    }
    return Built()->GetFuncDesc(index, ppFuncDesc);
}

HRESULT
CTypeInfoView::GetVarDesc(UINT index, VARDESC **ppVarDesc)
{
    static CCallTally s_faulty("ITypeInfo::GetVarDesc");
    if (ppVarDesc != nullptr && Decl().faults.varDesc.count(index) != 0) {
	s_faulty.Note();
	*ppVarDesc = nullptr;
	return E_FAIL;
    }
    return Built()->GetVarDesc(index, ppVarDesc);
}

HRESULT
CTypeInfoView::GetIDsOfNames(LPOLESTR *rgszNames, UINT cNames,
	MEMBERID *pMemId)
{
    static CCallTally s_faulty("ITypeInfo::GetIDsOfNames");
    if (Decl().faults.getIDsOfNames) {
	s_faulty.Note();
	return E_FAIL;
    }
    return Built()->GetIDsOfNames(rgszNames, cNames, pMemId);
}

/*
 * CTypeInfoView::GetNames --
 *	The built type's names of memid, at most as many as the member
 *	declares it delivers; one that delivers none answers
 *	TYPE_E_ELEMENTNOTFOUND.
 */

HRESULT
CTypeInfoView::GetNames(MEMBERID memid, BSTR *rgBstrNames, UINT cMaxNames,
	UINT *pcNames)
{
    static CCallTally s_faulty("ITypeInfo::GetNames");
    const CFuncDecl *func;
    const CVarDecl *var;
    FindMember(Decl(), memid, &func, &var);
    int limit = func != nullptr ? func->namesDelivered
	    : var != nullptr ? var->namesDelivered : -1;
    if (limit == 0 && rgBstrNames != nullptr && pcNames != nullptr) {
	s_faulty.Note();
	*pcNames = 0;
	return TYPE_E_ELEMENTNOTFOUND;
    }
    if (limit > 0 && (UINT) limit < cMaxNames) {
	cMaxNames = (UINT) limit;
    }
    return Built()->GetNames(memid, rgBstrNames, cMaxNames, pcNames);
}

/*
 * CTypeInfoView::GetDocumentation --
 *	The built type's answer, with the declared help file of the type
 *	(MEMBERID_NIL) or of the member.
 */

HRESULT
CTypeInfoView::GetDocumentation(MEMBERID memid, BSTR *pBstrName,
	BSTR *pBstrDocString, DWORD *pdwHelpContext, BSTR *pBstrHelpFile)
{
    HRESULT hr = Built()->GetDocumentation(memid, pBstrName, pBstrDocString,
	    pdwHelpContext, pBstrHelpFile);
    if (memid == MEMBERID_NIL) {
	if (m_pLib->Renamed(m_Index)) {
	    hr = ReplaceName(hr, pBstrName, Decl().name);
	}
	return ReplaceHelpFile(hr, pBstrHelpFile, Decl().doc);
    }
    const CFuncDecl *func;
    const CVarDecl *var;
    FindMember(Decl(), memid, &func, &var);
    if (func != nullptr || var != nullptr) {
	hr = ReplaceHelpFile(hr, pBstrHelpFile, func ? func->doc : var->doc);
    }
    return hr;
}

/*
 * CTypeInfoView::GetRefTypeInfo, GetContainingTypeLib --
 *	The views of the library's types that an href names (other hrefs are
 *	the built type's), and of the library; E_FAIL for a type with the
 *	getContainingTypeLib fault.
 */

HRESULT
CTypeInfoView::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo **ppTInfo)
{
    static CCallTally s_calls("ITypeInfo::GetRefTypeInfo");
    int index = m_pLib->IndexOfHref(hRefType);
    if (index < 0 || ppTInfo == nullptr) {
	return Built()->GetRefTypeInfo(hRefType, ppTInfo);
    }
    s_calls.Note();
    return m_pLib->InfoAt((UINT) index, ppTInfo);
}

HRESULT
CTypeInfoView::GetContainingTypeLib(ITypeLib **ppTLib, UINT *pIndex)
{
    static CCallTally s_calls("ITypeInfo::GetContainingTypeLib");
    s_calls.Note();
    if (ppTLib == nullptr) {
	return E_INVALIDARG;
    }
    if (Decl().faults.getContainingTypeLib) {
	*ppTLib = nullptr;
	return E_FAIL;
    }
    m_pLib->InternalAddRef();
    *ppTLib = m_pLib;
    if (pIndex != nullptr) {
	*pIndex = m_Index;
    }
    return S_OK;
}

/* The rest is the built type's. */

HRESULT
CTypeInfoView::GetTypeComp(ITypeComp **ppTComp)
{
    return Built()->GetTypeComp(ppTComp);
}

HRESULT
CTypeInfoView::GetRefTypeOfImplType(UINT index, HREFTYPE *pRefType)
{
    return Built()->GetRefTypeOfImplType(index, pRefType);
}

HRESULT
CTypeInfoView::GetImplTypeFlags(UINT index, INT *pImplTypeFlags)
{
    return Built()->GetImplTypeFlags(index, pImplTypeFlags);
}

HRESULT
CTypeInfoView::Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags,
	DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *pExcepInfo,
	UINT *puArgErr)
{
    return Built()->Invoke(pvInstance, memid, wFlags, pDispParams,
	    pVarResult, pExcepInfo, puArgErr);
}

HRESULT
CTypeInfoView::GetDllEntry(MEMBERID memid, INVOKEKIND invKind,
	BSTR *pBstrDllName, BSTR *pBstrName, WORD *pwOrdinal)
{
    return Built()->GetDllEntry(memid, invKind, pBstrDllName, pBstrName,
	    pwOrdinal);
}

HRESULT
CTypeInfoView::AddressOfMember(MEMBERID memid, INVOKEKIND invKind, PVOID *ppv)
{
    return Built()->AddressOfMember(memid, invKind, ppv);
}

HRESULT
CTypeInfoView::CreateInstance(IUnknown *pUnkOuter, REFIID riid, PVOID *ppvObj)
{
    return Built()->CreateInstance(pUnkOuter, riid, ppvObj);
}

HRESULT
CTypeInfoView::GetMops(MEMBERID memid, BSTR *pBstrMops)
{
    return Built()->GetMops(memid, pBstrMops);
}

void
CTypeInfoView::ReleaseTypeAttr(TYPEATTR *pTypeAttr)
{
    Built()->ReleaseTypeAttr(pTypeAttr);
}

void
CTypeInfoView::ReleaseFuncDesc(FUNCDESC *pFuncDesc)
{
    Built()->ReleaseFuncDesc(pFuncDesc);
}

void
CTypeInfoView::ReleaseVarDesc(VARDESC *pVarDesc)
{
    Built()->ReleaseVarDesc(pVarDesc);
}
