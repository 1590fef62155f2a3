/*
 * typebuild.cpp --
 *
 *	Type libraries built at run time (CreateTypeLib2): the creation
 *	interfaces of a library (ICreateTypeLib2) and of its types
 *	(ICreateTypeInfo2), which in this runtime, as on the platform, are the
 *	library and the type informations themselves, so that what is built
 *	reads back at once through ITypeLib and ITypeInfo (typelib.cpp).
 *
 *	What is built is held in the runtime's description of a library
 *	(LibraryDesc), with these consequences, each the platform's answer
 *	but where said:
 *	  - the runtime builds enumerations, dispatch interfaces and
 *	    coclasses (other kinds: E_NOTIMPL), which refer to types of
 *	    their own library only (AddRefTypeInfo of another library's type:
 *	    E_NOTIMPL); a dispatch interface names no base interface
 *	    (AddImplType on one: E_NOTIMPL);
 *	  - a FUNCDESC is handed back as the runtime hands out every
 *	    FUNCDESC: FUNC_DISPATCH, CC_STDCALL, and for a put the value's
 *	    type (its last parameter's) as elemdescFunc too; a type reached
 *	    through pointers and arrays reads back the same, however it was
 *	    built; a VT_USERDEFINED href that names none of the library's
 *	    types reads back as 0xFFFFFFFE;
 *	  - what the runtime's types cannot hold (custom data, schemas,
 *	    aliases, DLL entries, help string contexts, deletions, renames)
 *	    answers E_NOTIMPL, and SaveAllChanges too: libraries live in
 *	    memory only;
 *	  - counts are current without LayOut (Wine fills them in at LayOut),
 *	    and a type or library keeps the version set, published as it is.
 */

#include "typelib.h"

namespace zrt {
namespace internal {

namespace {

/* Whether a TYPEDESC's vt is neither a pointer, an array nor a reference
 * to another type. */
bool
PlainType(VARTYPE vt)
{
    return vt != VT_PTR && vt != VT_SAFEARRAY && vt != VT_USERDEFINED
	    && vt != VT_CARRAY;
}

/*
 * DeclaredType --
 *	A TYPEDESC as the runtime declares a type: a pointer to a plain type,
 *	an array of one, or a pointer to such an array, as VT_BYREF and
 *	VT_ARRAY over it (the form FillTypeDesc writes back); any other as
 *	its vt and the chain of the types it points to, ending with the name
 *	of the library's type that a VT_USERDEFINED href names (none for an
 *	href that names no type of lib).
 */

void
DeclaredType(const CTypeLib &lib, const TYPEDESC &td, VARTYPE *vt,
	TypeChain *chain)
{
    *chain = TypeChain();
    const TYPEDESC *d = &td;
    VARTYPE flags = 0;
    if (d->vt == VT_PTR && d->lptdesc != nullptr) {
	flags |= VT_BYREF;
	d = d->lptdesc;
    }
    if (d->vt == VT_SAFEARRAY && d->lptdesc != nullptr) {
	flags |= VT_ARRAY;
	d = d->lptdesc;
    }
    if (flags != 0 && PlainType(d->vt)) {
	*vt = (VARTYPE) (flags | d->vt);
	return;
    }
    *vt = td.vt;
    d = &td;
    while ((d->vt == VT_PTR || d->vt == VT_SAFEARRAY)
	    && d->lptdesc != nullptr) {
	d = d->lptdesc;
	chain->inner.push_back(d->vt);
    }
    if (d->vt == VT_USERDEFINED && d->hreftype < lib.m_Desc.types.size()) {
	chain->userType = lib.m_Desc.types[d->hreftype].name;
    }
}

/*
 * FunctionFromDesc --
 *	The runtime's function for a FUNCDESC given to AddFuncDesc: a put's
 *	last parameter is its value, whose type the function takes; the
 *	parameters keep their flags exactly. Nameless until
 *	SetFuncAndParamNames. Returns S_OK or E_INVALIDARG.
 */

HRESULT
FunctionFromDesc(const CTypeLib &lib, const FUNCDESC &fd, Function *f)
{
    if (fd.cParams < 0 || (fd.cParams > 0 && fd.lprgelemdescParam == nullptr)) {
	return E_INVALIDARG;
    }
    f->memid = fd.memid;
    f->invkind = fd.invkind;
    f->cParamsOpt = fd.cParamsOpt;
    f->funcFlags = fd.wFuncFlags;
    bool put = fd.invkind == INVOKE_PROPERTYPUT
	    || fd.invkind == INVOKE_PROPERTYPUTREF;
    size_t count = (size_t) fd.cParams;
    size_t indexes = put && count > 0 ? count - 1 : count;
    for (size_t i = 0; i < indexes; i++) {
	const ELEMDESC &e = fd.lprgelemdescParam[i];
	Param p;
	DeclaredType(lib, e.tdesc, &p.vt, &p.chain);
	p.flags = e.paramdesc.wParamFlags;
	p.exactFlags = true;
	if ((e.paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT)
		&& e.paramdesc.pparamdescex != nullptr) {
	    p.hasDefault = true;
	    p.defaultValue = Variant(e.paramdesc.pparamdescex->varDefaultValue);
	}
	f->params.push_back(p);
    }
    DeclaredType(lib, indexes < count ? fd.lprgelemdescParam[indexes].tdesc
	    : fd.elemdescFunc.tdesc, &f->retType, &f->retChain);
    return S_OK;
}

/*
 * VariableFromDesc --
 *	The runtime's variable for a VARDESC given to AddVarDesc; a constant
 *	keeps a copy of its value exactly as given. Nameless until SetVarName.
 *	Returns S_OK or E_INVALIDARG (a constant without a value).
 */

HRESULT
VariableFromDesc(const CTypeLib &lib, const VARDESC &vd, Variable *v)
{
    if (vd.varkind == VAR_CONST && vd.lpvarValue == nullptr) {
	return E_INVALIDARG;
    }
    v->memid = vd.memid;
    v->kind = vd.varkind;
    v->flags = vd.wVarFlags;
    DeclaredType(lib, vd.elemdescVar.tdesc, &v->vt, &v->chain);
    v->value = vd.varkind == VAR_CONST ? Variant(*vd.lpvarValue) : Variant();
    return S_OK;
}

/* A UTF-16 text as a std::u16string ("" for null). */
std::u16string
Text16(const OLECHAR *text)
{
    return text == nullptr ? std::u16string()
	    : std::u16string(text, std::char_traits<OLECHAR>::length(text));
}

}  // namespace

/*
 * CTypeLib's ICreateTypeLib2 --
 *	CreateTypeInfo adds a type (its name must be new in any ASCII case:
 *	TYPE_E_NAMECONFLICT) and answers its type information as its builder,
 *	with a reference; the setters give the library what TLIBATTR and
 *	GetDocumentation(-1) answer.
 */

HRESULT
CTypeLib::CreateTypeInfo(LPOLESTR szName, TYPEKIND tkind,
	ICreateTypeInfo **ppCTInfo)
{
    NoteCall();
    if (szName == nullptr || ppCTInfo == nullptr) {
	return E_INVALIDARG;
    }
    *ppCTInfo = nullptr;
    if (tkind != TKIND_ENUM && tkind != TKIND_DISPATCH &&
	    tkind != TKIND_COCLASS) {
	return E_NOTIMPL;
    }
    for (const Names &n : m_Names) {
	if (NamesEqual(n.type, szName)) {
	    return TYPE_E_NAMECONFLICT;
	}
    }
    TypeDesc type;
    type.name = Utf8FromUtf16(szName);
    type.kind = tkind;
    type.majorVersion = 0;
    type.minorVersion = 0;
    m_Desc.types.push_back(type);
    Names names;
    names.type = Text16(szName);
    m_Names.push_back(names);
    m_Infos.push_back(nullptr);
    m_MinorVersions.push_back(0);
    ITypeInfo *info = nullptr;
    HRESULT hr = InfoAt((UINT) m_Desc.types.size() - 1, &info);
    if (SUCCEEDED(hr)) {
	*ppCTInfo = static_cast<ICreateTypeInfo2 *>(
		static_cast<CTypeInfo *>(info));
    }
    return hr;
}

HRESULT
CTypeLib::SetName(LPOLESTR szName)
{
    NoteCall();
    if (szName == nullptr) {
	return E_INVALIDARG;
    }
    m_Desc.name = Utf8FromUtf16(szName);
    m_Name = Text16(szName);
    return S_OK;
}

HRESULT
CTypeLib::SetVersion(WORD wMajorVerNum, WORD wMinorVerNum)
{
    NoteCall();
    m_Desc.majorVersion = wMajorVerNum;
    m_Desc.minorVersion = wMinorVerNum;
    m_LibraryMinorVersion = wMinorVerNum;
    return S_OK;
}

HRESULT
CTypeLib::SetGuid(REFGUID guid)
{
    NoteCall();
    m_Desc.guid = guid;
    return S_OK;
}

HRESULT
CTypeLib::SetDocString(LPOLESTR szDoc)
{
    NoteCall();
    m_Desc.doc.help = Utf8FromUtf16(szDoc);
    return S_OK;
}

HRESULT
CTypeLib::SetHelpFileName(LPOLESTR szHelpFileName)
{
    NoteCall();
    m_Desc.doc.helpFile = Utf8FromUtf16(szHelpFileName);
    return S_OK;
}

HRESULT
CTypeLib::SetHelpContext(DWORD dwHelpContext)
{
    NoteCall();
    m_Desc.doc.helpContext = dwHelpContext;
    return S_OK;
}

HRESULT
CTypeLib::SetLcid(LCID lcid)
{
    NoteCall();
    m_Desc.lcid = lcid;
    return S_OK;
}

HRESULT
CTypeLib::SetLibFlags(UINT uLibFlags)
{
    NoteCall();
    m_Desc.libFlags = (WORD) uLibFlags;
    return S_OK;
}

HRESULT
CTypeLib::SaveAllChanges()
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeLib::DeleteTypeInfo(LPOLESTR)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeLib::SetCustData(REFGUID, VARIANT *)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeLib::SetHelpStringContext(ULONG)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeLib::SetHelpStringDll(LPOLESTR)
{
    NoteCall();
    return E_NOTIMPL;
}

/*
 * CTypeInfo's ICreateTypeInfo2: the type's attributes --
 *	What TYPEATTR and GetDocumentation(MEMBERID_NIL) answer.
 */

HRESULT
CTypeInfo::SetGuid(REFGUID guid)
{
    NoteCall();
    Edit().guid = guid;
    return S_OK;
}

HRESULT
CTypeInfo::SetTypeFlags(UINT uTypeFlags)
{
    NoteCall();
    Edit().typeFlags = (WORD) uTypeFlags;
    return S_OK;
}

HRESULT
CTypeInfo::SetDocString(LPOLESTR pStrDoc)
{
    NoteCall();
    Edit().doc.help = Utf8FromUtf16(pStrDoc);
    return S_OK;
}

HRESULT
CTypeInfo::SetHelpContext(DWORD dwHelpContext)
{
    NoteCall();
    Edit().doc.helpContext = dwHelpContext;
    return S_OK;
}

HRESULT
CTypeInfo::SetVersion(WORD wMajorVerNum, WORD wMinorVerNum)
{
    NoteCall();
    Edit().majorVersion = wMajorVerNum;
    Edit().minorVersion = wMinorVerNum;
    m_pLib->m_MinorVersions[m_Index] = wMinorVerNum;
    return S_OK;
}

/*
 * CTypeInfo::AddRefTypeInfo --
 *	The href under which this type refers to another type of its library
 *	(its index, as GetRefTypeInfo reads it). E_NOTIMPL for a type of
 *	another library.
 */

HRESULT
CTypeInfo::AddRefTypeInfo(ITypeInfo *pTInfo, HREFTYPE *phRefType)
{
    NoteCall();
    if (pTInfo == nullptr || phRefType == nullptr) {
	return E_INVALIDARG;
    }
    CRtObject *o = FindObject(pTInfo);
    if (o == nullptr || o->Kind() != KIND_TYPEINFO ||
	    static_cast<CTypeInfo *>(o)->Library() != m_pLib) {
	return E_NOTIMPL;
    }
    *phRefType = (HREFTYPE) static_cast<CTypeInfo *>(o)->Index();
    return S_OK;
}

/*
 * CTypeInfo::AddFuncDesc, AddVarDesc --
 *	Insert a function or a variable at index (at most the count:
 *	TYPE_E_ELEMENTNOTFOUND), nameless until named.
 */

HRESULT
CTypeInfo::AddFuncDesc(UINT index, FUNCDESC *pFuncDesc)
{
    NoteCall();
    if (pFuncDesc == nullptr) {
	return E_INVALIDARG;
    }
    TypeDesc &t = Edit();
    if (index > t.funcs.size()) {
	return TYPE_E_ELEMENTNOTFOUND;
    }
    Function f;
    HRESULT hr = FunctionFromDesc(*m_pLib, *pFuncDesc, &f);
    if (FAILED(hr)) {
	return hr;
    }
    t.funcs.insert(t.funcs.begin() + index, f);
    CTypeLib::Names &n = EditNames();
    n.funcs.insert(n.funcs.begin() + index, std::u16string());
    n.params.insert(n.params.begin() + index, std::vector<std::u16string>());
    return S_OK;
}

HRESULT
CTypeInfo::AddVarDesc(UINT index, VARDESC *pVarDesc)
{
    NoteCall();
    if (pVarDesc == nullptr) {
	return E_INVALIDARG;
    }
    TypeDesc &t = Edit();
    if (index > t.vars.size()) {
	return TYPE_E_ELEMENTNOTFOUND;
    }
    Variable v;
    HRESULT hr = VariableFromDesc(*m_pLib, *pVarDesc, &v);
    if (FAILED(hr)) {
	return hr;
    }
    t.vars.insert(t.vars.begin() + index, v);
    CTypeLib::Names &n = EditNames();
    n.vars.insert(n.vars.begin() + index, std::u16string());
    return S_OK;
}

/*
 * CTypeInfo::SetFuncAndParamNames, SetVarName --
 *	Name the function at index and its first parameters (a put's value
 *	may be named too, and its name is dropped: the runtime delivers
 *	none), or the variable at index. TYPE_E_ELEMENTNOTFOUND for an index
 *	past the end or more names than the function has places for.
 */

HRESULT
CTypeInfo::SetFuncAndParamNames(UINT index, LPOLESTR *rgszNames, UINT cNames)
{
    NoteCall();
    if (rgszNames == nullptr) {
	return E_INVALIDARG;
    }
    TypeDesc &t = Edit();
    if (index >= t.funcs.size()) {
	return TYPE_E_ELEMENTNOTFOUND;
    }
    Function &f = t.funcs[index];
    bool put = f.invkind == INVOKE_PROPERTYPUT
	    || f.invkind == INVOKE_PROPERTYPUTREF;
    if (cNames == 0 || cNames > f.params.size() + (put ? 2 : 1)) {
	return TYPE_E_ELEMENTNOTFOUND;
    }
    for (UINT i = 0; i < cNames; i++) {
	if (rgszNames[i] == nullptr) {
	    return E_INVALIDARG;
	}
    }
    CTypeLib::Names &n = EditNames();
    f.name = Utf8FromUtf16(rgszNames[0]);
    n.funcs[index] = Text16(rgszNames[0]);
    n.params[index].clear();
    for (UINT i = 1; i < cNames && i <= f.params.size(); i++) {
	f.params[i - 1].name = Utf8FromUtf16(rgszNames[i]);
	n.params[index].push_back(Text16(rgszNames[i]));
    }
    return S_OK;
}

HRESULT
CTypeInfo::SetVarName(UINT index, LPOLESTR szName)
{
    NoteCall();
    if (szName == nullptr) {
	return E_INVALIDARG;
    }
    TypeDesc &t = Edit();
    if (index >= t.vars.size()) {
	return TYPE_E_ELEMENTNOTFOUND;
    }
    t.vars[index].name = Utf8FromUtf16(szName);
    EditNames().vars[index] = Text16(szName);
    return S_OK;
}

/*
 * CTypeInfo::SetFuncDocString, SetVarDocString, SetFuncHelpContext,
 * SetVarHelpContext --
 *	A member's documentation, as GetDocumentation of its memid answers
 *	it. TYPE_E_ELEMENTNOTFOUND for an index past the end.
 */

template <typename T>
static HRESULT
SetMemberDoc(std::vector<T> &members, UINT index, const OLECHAR *help,
	const DWORD *context)
{
    if (index >= members.size()) {
	return TYPE_E_ELEMENTNOTFOUND;
    }
    if (context != nullptr) {
	members[index].doc.helpContext = *context;
    } else {
	members[index].doc.help = Utf8FromUtf16(help);
    }
    return S_OK;
}

HRESULT
CTypeInfo::SetFuncDocString(UINT index, LPOLESTR szDocString)
{
    NoteCall();
    return SetMemberDoc(Edit().funcs, index, szDocString, nullptr);
}

HRESULT
CTypeInfo::SetVarDocString(UINT index, LPOLESTR szDocString)
{
    NoteCall();
    return SetMemberDoc(Edit().vars, index, szDocString, nullptr);
}

HRESULT
CTypeInfo::SetFuncHelpContext(UINT index, DWORD dwHelpContext)
{
    NoteCall();
    return SetMemberDoc(Edit().funcs, index, nullptr, &dwHelpContext);
}

HRESULT
CTypeInfo::SetVarHelpContext(UINT index, DWORD dwHelpContext)
{
    NoteCall();
    return SetMemberDoc(Edit().vars, index, nullptr, &dwHelpContext);
}

/*
 * CTypeInfo::AddImplType, SetImplTypeFlags --
 *	A coclass's implemented interface at index, by the href that
 *	AddRefTypeInfo gave (one that names no type of the library reads back
 *	as 0xFFFFFFFE), and its IMPLTYPEFLAG_ bits. TYPE_E_ELEMENTNOTFOUND for
 *	an index past the end; E_NOTIMPL for a type that is no coclass.
 */

HRESULT
CTypeInfo::AddImplType(UINT index, HREFTYPE hRefType)
{
    NoteCall();
    TypeDesc &t = Edit();
    if (t.kind != TKIND_COCLASS) {
	return E_NOTIMPL;
    }
    if (index > t.impls.size()) {
	return TYPE_E_ELEMENTNOTFOUND;
    }
    ImplType impl;
    if (hRefType < m_pLib->m_Desc.types.size()) {
	impl.name = m_pLib->m_Desc.types[hRefType].name;
    }
    t.impls.insert(t.impls.begin() + index, impl);
    return S_OK;
}

HRESULT
CTypeInfo::SetImplTypeFlags(UINT index, INT implTypeFlags)
{
    NoteCall();
    TypeDesc &t = Edit();
    if (index >= t.impls.size()) {
	return TYPE_E_ELEMENTNOTFOUND;
    }
    t.impls[index].flags = implTypeFlags;
    return S_OK;
}

HRESULT
CTypeInfo::LayOut()
{
    NoteCall();
    return S_OK;
}

/*
 * What the runtime's types do not hold: E_NOTIMPL.
 */

HRESULT
CTypeInfo::SetAlignment(WORD)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::SetSchema(LPOLESTR)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::SetTypeDescAlias(TYPEDESC *)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::DefineFuncAsDllEntry(UINT, LPOLESTR, LPOLESTR)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::SetMops(UINT, BSTR)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::SetTypeIdldesc(IDLDESC *)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::DeleteFuncDesc(UINT)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::DeleteFuncDescByMemId(MEMBERID, INVOKEKIND)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::DeleteVarDesc(UINT)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::DeleteVarDescByMemId(MEMBERID)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::DeleteImplType(UINT)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::SetCustData(REFGUID, VARIANT *)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::SetFuncCustData(UINT, REFGUID, VARIANT *)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::SetParamCustData(UINT, UINT, REFGUID, VARIANT *)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::SetVarCustData(UINT, REFGUID, VARIANT *)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::SetImplTypeCustData(UINT, REFGUID, VARIANT *)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::SetHelpStringContext(ULONG)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::SetFuncHelpStringContext(UINT, ULONG)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::SetVarHelpStringContext(UINT, ULONG)
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::Invalidate()
{
    NoteCall();
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::SetName(LPOLESTR)
{
    NoteCall();
    return E_NOTIMPL;
}

}  // namespace internal
}  // namespace zrt

using namespace zrt::internal;

/*
 * CreateTypeLib2 --
 *	A new, empty library to build, as its builder, with one reference
 *	(see typebuild.h). E_INVALIDARG without ppctlib.
 */

extern "C" HRESULT
CreateTypeLib2(SYSKIND syskind, LPCOLESTR szFile, ICreateTypeLib2 **ppctlib)
{
    (void) szFile;
    if (ppctlib == nullptr) {
	return E_INVALIDARG;
    }
    CTypeLib *lib = new CTypeLib(syskind);
    lib->InternalAddRef();
    *ppctlib = static_cast<ICreateTypeLib2 *>(lib);
    return S_OK;
}

/*
 * CoCreateGuid --
 *	A fresh random GUID (version 4).
 */

extern "C" HRESULT
CoCreateGuid(GUID *pguid)
{
    if (pguid == nullptr) {
	return E_INVALIDARG;
    }
    *pguid = MakeGuid();
    return S_OK;
}
