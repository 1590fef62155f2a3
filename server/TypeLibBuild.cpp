/*
 * TypeLibBuild.cpp --
 *
 *	A declaration built into the platform's type library with
 *	CreateTypeLib2 and ICreateTypeInfo: the library's attributes, each
 *	type's, then each type's members or implemented interfaces, then the
 *	layout of every type. A dispatch interface derives from IDispatch
 *	where the platform's standard types are registered (stdole2, on
 *	Windows), as the platform expects of a dispatch interface; elsewhere
 *	it names no base.
 *
 *	Every function is FUNC_DISPATCH, CC_STDCALL; a put's value is its last
 *	parameter, typed with the put's type, which elemdescFunc gives too.
 *	Parameters carry the flags a FUNCDESC hands out (HandedOutParamFlags).
 *	What the builder cannot hold (faults, the names a member delivers, a
 *	type's or member's own help file) the views answer (TypeView.cpp).
 */

#include "Declaration.h"
#include "Holders.h"
#include "Text.h"
#include "TypeDescs.h"

#include <set>
#include <vector>

namespace {

/*
 * CBuild --
 *	One build: the library's builder, each type's builder and type
 *	information, the hrefs handed out, and the step that failed.
 */

class CBuild {
public:
    CBuild(CLibraryDecl &decl, std::vector<HREFTYPE> *hrefs)
	: m_Decl(decl), m_pHrefs(hrefs) {}

    HRESULT Library(const CPublished &published);
    HRESULT Types(const CPublished &published);
    HRESULT Members(UINT index);
    HRESULT LayOut();
    HRESULT Result(ITypeLib **built);

    std::string m_Step;			/* the call that failed */

private:
    HRESULT Fail(HRESULT hr, const std::string &step) {
	if (FAILED(hr) && m_Step.empty()) {
	    m_Step = step;
	}
	return hr;
    }
    HREFTYPE HrefOf(ICreateTypeInfo *from, const std::string &name);
    HRESULT Function(UINT index, UINT at, const CFuncDecl &f);
    HRESULT Variable(UINT index, UINT at, const CVarDecl &v);
    HRESULT Base(UINT index);

    CLibraryDecl &m_Decl;
    std::vector<HREFTYPE> *m_pHrefs;
    CInterfaceRef<ICreateTypeLib2> m_Lib;
    std::vector<CInterfaceRef<ICreateTypeInfo>> m_Builders;
    std::vector<CInterfaceRef<ITypeInfo>> m_Infos;
    CInterfaceRef<ITypeInfo> m_Dispatch;	/* IDispatch's type, or none */
};

/* A fresh GUID where the declaration has none. */
void
FillGuid(GUID &guid)
{
    if (IsEqualGUID(guid, GUID_NULL)) {
	CoCreateGuid(&guid);
    }
}

/* A text for a builder's call, held while the build needs it. */
struct CText : public CBstr {
    explicit CText(const std::string &utf8) : CBstr(NewBstr(utf8)) {}
};

/*
 * CBuild::Library --
 *	The library's builder with its attributes and documentation.
 */

HRESULT
CBuild::Library(const CPublished &published)
{
    CText file(m_Decl.name + ".tlb");
    HRESULT hr = Fail(CreateTypeLib2(sizeof(void *) == 8 ? SYS_WIN64
	    : SYS_WIN32, file.Get(), m_Lib.Out()), "CreateTypeLib2");
    if (FAILED(hr)) {
	return hr;
    }
    FillGuid(m_Decl.guid);
    CText name(m_Decl.name);
    ICreateTypeLib2 *lib = m_Lib.Get();
    hr = Fail(lib->SetName(name.Get()), "SetName");
    hr = FAILED(hr) ? hr : Fail(lib->SetGuid(m_Decl.guid), "SetGuid");
    hr = FAILED(hr) ? hr : Fail(lib->SetVersion(m_Decl.majorVersion,
	    published.libraryMinor), "SetVersion");
    hr = FAILED(hr) ? hr : Fail(lib->SetLcid(m_Decl.lcid), "SetLcid");
    hr = FAILED(hr) ? hr : Fail(lib->SetLibFlags(m_Decl.libFlags),
	    "SetLibFlags");
    const CDocumentation &doc = m_Decl.doc;
    if (SUCCEEDED(hr) && !doc.help.empty()) {
	CText help(doc.help);
	hr = Fail(lib->SetDocString(help.Get()), "SetDocString");
    }
    if (SUCCEEDED(hr) && !doc.helpFile.empty()) {
	CText helpFile(doc.helpFile);
	hr = Fail(lib->SetHelpFileName(helpFile.Get()), "SetHelpFileName");
    }
    if (SUCCEEDED(hr) && doc.helpContext != 0) {
	hr = Fail(lib->SetHelpContext(doc.helpContext), "SetHelpContext");
    }
    return hr;
}

/*
 * CBuild::Types --
 *	Every type's builder and type information with the type's
 *	attributes, before any member: a member may refer to a later type.
 */

HRESULT
CBuild::Types(const CPublished &published)
{
    m_pHrefs->assign(m_Decl.types.size(), NO_HREF);
    std::vector<std::string> names = BuiltTypeNames(m_Decl);
    for (size_t i = 0; i < m_Decl.types.size(); i++) {
	CTypeDecl &t = m_Decl.types[i];
	CText name(names[i]);
	m_Builders.emplace_back();
	m_Infos.emplace_back();
	HRESULT hr = Fail(m_Lib->CreateTypeInfo(name.Get(), t.kind,
		m_Builders.back().Out()), "CreateTypeInfo " + t.name);
	if (FAILED(hr)) {
	    return hr;
	}
	ICreateTypeInfo *type = m_Builders.back().Get();
	FillGuid(t.guid);
	hr = Fail(type->QueryInterface(IID_ITypeInfo,
		m_Infos.back().OutVoid()), "QueryInterface " + t.name);
	hr = FAILED(hr) ? hr : Fail(type->SetGuid(t.guid), "SetGuid");
	hr = FAILED(hr) ? hr : Fail(type->SetVersion(t.majorVersion,
		published.typeMinors[i]), "SetVersion");
	hr = FAILED(hr) ? hr : Fail(type->SetTypeFlags(t.typeFlags),
		"SetTypeFlags");
	if (SUCCEEDED(hr) && !t.doc.help.empty()) {
	    CText help(t.doc.help);
	    hr = Fail(type->SetDocString(help.Get()), "SetDocString");
	}
	if (SUCCEEDED(hr) && t.doc.helpContext != 0) {
	    hr = Fail(type->SetHelpContext(t.doc.helpContext),
		    "SetHelpContext");
	}
	if (FAILED(hr)) {
	    return hr;
	}
    }
    ITypeLib *stdole = nullptr;
    if (SUCCEEDED(LoadRegTypeLib(IID_StdOle, 2, 0, 0, &stdole))) {
	stdole->GetTypeInfoOfGuid(IID_IDispatch, m_Dispatch.Out());
	stdole->Release();
    }
    return S_OK;
}

/*
 * CBuild::HrefOf --
 *	The href under which the type being built refers to the library's
 *	type of that name (NO_HREF for a name the library lacks), recorded
 *	for the views.
 */

HREFTYPE
CBuild::HrefOf(ICreateTypeInfo *from, const std::string &name)
{
    int index = name.empty() ? -1 : m_Decl.TypeIndex(name);
    HREFTYPE href = NO_HREF;
    if (index >= 0 && SUCCEEDED(from->AddRefTypeInfo(m_Infos[index].Get(),
	    &href))) {
	(*m_pHrefs)[index] = href;
    }
    return href;
}

/*
 * CBuild::Base --
 *	IDispatch as the base of the dispatch interface at index, where the
 *	platform has its type.
 */

HRESULT
CBuild::Base(UINT index)
{
    if (!m_Dispatch) {
	return S_OK;
    }
    ICreateTypeInfo *type = m_Builders[index].Get();
    HREFTYPE href;
    HRESULT hr = Fail(type->AddRefTypeInfo(m_Dispatch.Get(), &href),
	    "AddRefTypeInfo IDispatch");
    return FAILED(hr) ? hr : Fail(type->AddImplType(0, href),
	    "AddImplType IDispatch");
}

/*
 * CBuild::Function --
 *	A function at index at of the type being built, with its names and
 *	documentation.
 */

HRESULT
CBuild::Function(UINT index, UINT at, const CFuncDecl &f)
{
    ICreateTypeInfo *type = m_Builders[index].Get();
    CTypeDescs descs([this, type](const std::string &name) {
	return HrefOf(type, name);
    });
    bool put = f.invkind == INVOKE_PROPERTYPUT
	    || f.invkind == INVOKE_PROPERTYPUTREF;
    std::vector<ELEMDESC> params(f.params.size() + (put ? 1 : 0));
    std::vector<PARAMDESCEX> defaults(f.params.size());
    for (size_t i = 0; i < f.params.size(); i++) {
	const CParamDecl &p = f.params[i];
	params[i].tdesc = descs.Describe(p.vt, p.chain);
	params[i].paramdesc.wParamFlags = HandedOutParamFlags(f, i);
	if (p.hasDefault) {
	    defaults[i].cBytes = sizeof(PARAMDESCEX);
	    defaults[i].varDefaultValue = *p.defaultValue.get();
	    params[i].paramdesc.pparamdescex = &defaults[i];
	}
    }
    FUNCDESC fd = {};
    fd.memid = f.memid;
    fd.funckind = FUNC_DISPATCH;
    fd.invkind = f.invkind;
    fd.callconv = CC_STDCALL;
    fd.cParams = (SHORT) params.size();
    fd.cParamsOpt = f.cParamsOpt;
    fd.lprgelemdescParam = params.empty() ? nullptr : params.data();
    fd.elemdescFunc.tdesc = descs.Describe(f.retType, f.retChain);
    fd.wFuncFlags = f.funcFlags;
    if (put) {
	params.back().tdesc = fd.elemdescFunc.tdesc;
	params.back().paramdesc.wParamFlags = PARAMFLAG_FIN;
    }
    std::string what = " " + f.name;
    HRESULT hr = Fail(type->AddFuncDesc(at, &fd), "AddFuncDesc" + what);
    std::vector<CText> texts;
    texts.reserve(f.params.size() + 1);
    texts.emplace_back(f.name);
    for (const CParamDecl &p : f.params) {
	texts.emplace_back(p.name);
    }
    std::vector<LPOLESTR> names;
    for (CText &text : texts) {
	names.push_back(text.Get());
    }
    hr = FAILED(hr) ? hr : Fail(type->SetFuncAndParamNames(at, names.data(),
	    (UINT) names.size()), "SetFuncAndParamNames" + what);
    if (SUCCEEDED(hr) && !f.doc.help.empty()) {
	CText help(f.doc.help);
	hr = Fail(type->SetFuncDocString(at, help.Get()),
		"SetFuncDocString" + what);
    }
    if (SUCCEEDED(hr) && f.doc.helpContext != 0) {
	hr = Fail(type->SetFuncHelpContext(at, f.doc.helpContext),
		"SetFuncHelpContext" + what);
    }
    return hr;
}

/*
 * CBuild::Variable --
 *	A variable or constant at index at of the type being built, with its
 *	name and documentation.
 */

HRESULT
CBuild::Variable(UINT index, UINT at, const CVarDecl &v)
{
    ICreateTypeInfo *type = m_Builders[index].Get();
    CTypeDescs descs([this, type](const std::string &name) {
	return HrefOf(type, name);
    });
    VARDESC vd = {};
    vd.memid = v.memid;
    vd.varkind = v.kind;
    vd.wVarFlags = v.flags;
    vd.elemdescVar.tdesc = descs.Describe(v.vt, v.chain);
    VARIANT value = *v.value.get();	/* read only */
    if (v.kind == VAR_CONST) {
	vd.lpvarValue = &value;
    }
    std::string what = " " + v.name;
    HRESULT hr = Fail(type->AddVarDesc(at, &vd), "AddVarDesc" + what);
    CText name(v.name);
    hr = FAILED(hr) ? hr : Fail(type->SetVarName(at, name.Get()),
	    "SetVarName" + what);
    if (SUCCEEDED(hr) && !v.doc.help.empty()) {
	CText help(v.doc.help);
	hr = Fail(type->SetVarDocString(at, help.Get()),
		"SetVarDocString" + what);
    }
    if (SUCCEEDED(hr) && v.doc.helpContext != 0) {
	hr = Fail(type->SetVarHelpContext(at, v.doc.helpContext),
		"SetVarHelpContext" + what);
    }
    return hr;
}

/*
 * CBuild::Members --
 *	The members of the type at index: a dispatch interface's base,
 *	functions and variables, an enumeration's constants, a coclass's
 *	interfaces.
 */

HRESULT
CBuild::Members(UINT index)
{
    const CTypeDecl &t = m_Decl.types[index];
    ICreateTypeInfo *type = m_Builders[index].Get();
    HRESULT hr = t.kind == TKIND_DISPATCH ? Base(index) : S_OK;
    for (UINT i = 0; SUCCEEDED(hr) && i < t.funcs.size(); i++) {
	hr = Function(index, i, t.funcs[i]);
    }
    for (UINT i = 0; SUCCEEDED(hr) && i < t.vars.size(); i++) {
	hr = Variable(index, i, t.vars[i]);
    }
    for (UINT i = 0; SUCCEEDED(hr) && i < t.impls.size(); i++) {
	const CImplDecl &impl = t.impls[i];
	hr = Fail(type->AddImplType(i, HrefOf(type, impl.name)),
		"AddImplType " + impl.name);
	hr = FAILED(hr) ? hr : Fail(type->SetImplTypeFlags(i, impl.flags),
		"SetImplTypeFlags " + impl.name);
    }
    return hr;
}

/* Lays out every type, once all of them are complete. */
HRESULT
CBuild::LayOut()
{
    for (size_t i = 0; i < m_Builders.size(); i++) {
	HRESULT hr = Fail(m_Builders[i]->LayOut(),
		"LayOut " + m_Decl.types[i].name);
	if (FAILED(hr)) {
	    return hr;
	}
    }
    return S_OK;
}

/* The library built, with one reference. */
HRESULT
CBuild::Result(ITypeLib **built)
{
    return Fail(m_Lib->QueryInterface(IID_ITypeLib, (void **) built),
	    "QueryInterface ITypeLib");
}

}  // namespace

/*
 * BuiltTypeNames --
 *	See Declaration.h.
 */

std::vector<std::string>
BuiltTypeNames(const CLibraryDecl &decl)
{
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (size_t i = 0; i < decl.types.size(); i++) {
	std::string name = decl.types[i].name;
	for (int n = 2; taken.count(NameKey(name)) != 0; n++) {
	    name = decl.types[i].name + "_" + std::to_string(n);
	}
	taken.insert(NameKey(name));
	names.push_back(name);
    }
    return names;
}

/*
 * BuildTypeLibrary --
 *	See Declaration.h.
 */

HRESULT
BuildTypeLibrary(CLibraryDecl &decl, const CPublished &published,
	ITypeLib **built, std::vector<HREFTYPE> *hrefs, std::string *step)
{
    *built = nullptr;
    CBuild build(decl, hrefs);
    HRESULT hr = build.Library(published);
    hr = FAILED(hr) ? hr : build.Types(published);
    for (UINT i = 0; SUCCEEDED(hr) && i < decl.types.size(); i++) {
	hr = build.Members(i);
    }
    hr = FAILED(hr) ? hr : build.LayOut();
    hr = FAILED(hr) ? hr : build.Result(built);
    *step = build.m_Step;
    return hr;
}
