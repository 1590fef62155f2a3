/*
 * typedesc_test.cpp --
 *
 *	What a type library reports about itself for a client that describes
 *	it: the library's and each type's version, flags and documentation, a
 *	coclass's implemented interfaces and the hrefs that lead to them,
 *	parameter flags and default values, type chains through VT_PTR and
 *	VT_USERDEFINED, and the registry that LoadRegTypeLib reads.
 */

#include "fixture.h"

#include <memory>

namespace rttest {
namespace {

using zrt::Function;
using zrt::LibraryDesc;
using zrt::Param;
using zrt::TypeDesc;
using zrt::Variable;
using zrt::Variant;

const GUID kLibGuid = {0x1234abcd, 0x0102, 0x0304,
	{1, 2, 3, 4, 5, 6, 7, 8}};

/*
 * DescribedLibrary --
 *	"Shop" 2.5, lcid 0x409, documented: type 0 the dispatch interface
 *	IShop (a method Find with a defaulted and an explicitly flagged
 *	parameter, returning a pointer to IShop; a documented propget), type 1
 *	the enumeration Sizes, type 2 the coclass Shop implementing IShop (as
 *	default) and IMissing (as source, a name the library lacks).
 */

LibraryDesc
DescribedLibrary()
{
    LibraryDesc lib;
    lib.name = "Shop";
    lib.guid = kLibGuid;
    lib.majorVersion = 2;
    lib.minorVersion = 5;
    lib.lcid = 0x409;
    lib.libFlags = LIBFLAG_FHASDISKIMAGE;
    lib.doc.help = "A shop";
    lib.doc.helpFile = "shop.chm";
    lib.doc.helpContext = 12;

    TypeDesc shop;
    shop.name = "IShop";
    shop.typeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE;
    shop.majorVersion = 3;
    shop.minorVersion = 1;
    shop.doc.help = "The shop's interface";
    Function find;
    find.name = "Find";
    find.memid = 7;
    find.retType = VT_PTR;
    find.retChain.inner = {VT_USERDEFINED};
    find.retChain.userType = "IShop";
    find.funcFlags = FUNCFLAG_FHIDDEN;
    find.cParamsOpt = 0;
    Param item("Item", VT_BSTR);
    Param count("Count", VT_I4);
    count.flags = PARAMFLAG_FIN | PARAMFLAG_FOPT;
    count.hasDefault = true;
    count.defaultValue = Variant::I4(3);
    Param label("Label", VT_BSTR);
    label.hasDefault = true;
    label.defaultValue = Variant::Str("none");
    find.params = {item, count, label};
    find.doc.help = "Finds an item";
    find.doc.helpContext = 70;
    shop.funcs.push_back(find);
    Function pick;		/* Pick(Size Sizes, Any IMissing) Sizes */
    pick.name = "Pick";
    pick.memid = 8;
    pick.retType = VT_USERDEFINED;
    pick.retChain.userType = "Sizes";
    Param size("Size", VT_USERDEFINED);
    size.chain.userType = "Sizes";
    Param any("Any", VT_USERDEFINED);
    any.chain.userType = "IMissing";
    pick.params = {size, any};
    pick.handler = [](zrt::Call &call) {
	/* Answers the type each argument arrived in, as 0xAABB. */
	call.result->vt = VT_I4;
	call.result->lVal = (LONG) ((call.args[0].vt << 8) | call.args[1].vt);
	return S_OK;
    };
    shop.funcs.push_back(pick);
    Function name;
    name.name = "Name";
    name.memid = 0;
    name.invkind = INVOKE_PROPERTYGET;
    name.retType = VT_BSTR;
    shop.funcs.push_back(name);
    Function order = find;	/* Order: Find's parameters, answering
				 * "ITEM COUNT LABEL" */
    order.name = "Order";
    order.memid = 9;
    order.retType = VT_BSTR;
    order.retChain = zrt::TypeChain();
    order.handler = [](zrt::Call &call) {
	std::string text;
	for (VARIANT &arg : call.args) {
	    VARIANT b;
	    VariantInit(&b);
	    if (VariantChangeType(&b, &arg, 0, VT_BSTR) != S_OK) {
		return E_FAIL;
	    }
	    text += (text.empty() ? "" : " ") + zrt::Utf8FromBstr(b.bstrVal);
	    VariantClear(&b);
	}
	call.result->vt = VT_BSTR;
	call.result->bstrVal = zrt::BstrFromUtf8(text);
	return S_OK;
    };
    shop.funcs.push_back(order);
    lib.types.push_back(shop);

    TypeDesc sizes;
    sizes.name = "Sizes";
    sizes.kind = TKIND_ENUM;
    Variable small;
    small.name = "Small";
    small.memid = 1;
    small.kind = VAR_CONST;
    small.value = Variant::I4(1);
    small.doc.help = "the smallest";
    sizes.vars.push_back(small);
    lib.types.push_back(sizes);

    TypeDesc coclass;
    coclass.name = "Shop";
    coclass.kind = TKIND_COCLASS;
    coclass.typeFlags = TYPEFLAG_FCANCREATE;
    coclass.impls = {{"IShop", IMPLTYPEFLAG_FDEFAULT},
	    {"IMissing", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
    lib.types.push_back(coclass);
    return lib;
}

class TypeDescTest : public RuntimeTest {
protected:
    void SetUp() override {
	RuntimeTest::SetUp();
	m_Lib = CInterfaceRef<ITypeLib>::Adopt(zrt::CreateTypeLib(DescribedLibrary()));
    }
    void TearDown() override {
	m_Lib.Reset();
	zrt::UnregisterAllTypeLibraries();
	RuntimeTest::TearDown();
    }

    /* The four answers of a GetDocumentation call, as texts. */
    struct Doc {
	std::string name, help, helpFile;
	DWORD context = 0;
	bool helpNull = false, fileNull = false;
    };
    template <typename T, typename I>
    static Doc Documentation(T *owner, I index) {
	CBstr name, help, file;
	Doc d;
	d.context = 99;
	EXPECT_EQ(owner->GetDocumentation(index, name.Out(), help.Out(),
		&d.context, file.Out()), S_OK);
	d.name = zrt::Utf8FromBstr(name.Get());
	d.help = zrt::Utf8FromBstr(help.Get());
	d.helpFile = zrt::Utf8FromBstr(file.Get());
	d.helpNull = help.Get() == nullptr;
	d.fileNull = file.Get() == nullptr;
	return d;
    }

    /* The name of the type an href of ti leads to, or "" when it fails
     * (the HRESULT in *hr). */
    static std::string RefName(ITypeInfo *ti, HREFTYPE href, HRESULT *hr) {
	CInterfaceRef<ITypeInfo> target;
	*hr = ti->GetRefTypeInfo(href, target.Out());
	if (*hr != S_OK) {
	    EXPECT_EQ(target.Get(), nullptr);
	    return "";
	}
	return Documentation(target.Get(), MEMBERID_NIL).name;
    }

    CInterfaceRef<ITypeLib> m_Lib;		/* the described library */
};

TEST_F(TypeDescTest, LibraryAndTypeAttributesAndDocumentation)
{
    TLIBATTR *la = nullptr;
    ASSERT_EQ(m_Lib->GetLibAttr(&la), S_OK);
    EXPECT_EQ(la->guid, kLibGuid);
    EXPECT_EQ(la->wMajorVerNum, 2);
    EXPECT_EQ(la->wMinorVerNum, 5);
    EXPECT_EQ(la->lcid, 0x409u);
    EXPECT_EQ(la->wLibFlags, LIBFLAG_FHASDISKIMAGE);
    m_Lib->ReleaseTLibAttr(la);

    Doc d = Documentation(m_Lib.Get(), -1);
    EXPECT_EQ(d.name, "Shop");
    EXPECT_EQ(d.help, "A shop");
    EXPECT_EQ(d.helpFile, "shop.chm");
    EXPECT_EQ(d.context, 12u);
    d = Documentation(m_Lib.Get(), 0);
    EXPECT_EQ(d.name, "IShop");
    EXPECT_EQ(d.help, "The shop's interface");
    EXPECT_TRUE(d.fileNull);			/* none declared: null */
    EXPECT_EQ(d.context, 0u);

    CInterfaceRef<ITypeInfo> shop, sizes;
    ASSERT_EQ(m_Lib->GetTypeInfo(0, shop.Out()), S_OK);
    ASSERT_EQ(m_Lib->GetTypeInfo(1, sizes.Out()), S_OK);
    TYPEATTR *ta = nullptr;
    ASSERT_EQ(shop->GetTypeAttr(&ta), S_OK);
    EXPECT_EQ(ta->wTypeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE);
    EXPECT_EQ(ta->wMajorVerNum, 3);
    EXPECT_EQ(ta->wMinorVerNum, 1);
    EXPECT_EQ(ta->cImplTypes, 0);
    shop->ReleaseTypeAttr(ta);

    /* The type's own documentation and each member's, by memid. */
    EXPECT_EQ(Documentation(shop.Get(), MEMBERID_NIL).help,
	    "The shop's interface");
    d = Documentation(shop.Get(), 7);
    EXPECT_EQ(d.name, "Find");
    EXPECT_EQ(d.help, "Finds an item");
    EXPECT_EQ(d.context, 70u);
    d = Documentation(shop.Get(), 0);
    EXPECT_EQ(d.name, "Name");
    EXPECT_TRUE(d.helpNull);
    EXPECT_EQ(Documentation(sizes.Get(), 1).help, "the smallest");
}

TEST_F(TypeDescTest, CoclassInterfacesLeadThroughHrefs)
{
    CInterfaceRef<ITypeInfo> coclass, shop;
    ASSERT_EQ(m_Lib->GetTypeInfo(2, coclass.Out()), S_OK);
    ASSERT_EQ(m_Lib->GetTypeInfo(0, shop.Out()), S_OK);
    TYPEKIND kind;
    EXPECT_EQ(m_Lib->GetTypeInfoType(2, &kind), S_OK);
    EXPECT_EQ(kind, TKIND_COCLASS);
    TYPEATTR *ta = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&ta), S_OK);
    EXPECT_EQ(ta->typekind, TKIND_COCLASS);
    EXPECT_EQ(ta->cImplTypes, 2);
    EXPECT_EQ(ta->cFuncs, 0);
    EXPECT_EQ(ta->wTypeFlags, TYPEFLAG_FCANCREATE);
    coclass->ReleaseTypeAttr(ta);

    HREFTYPE href = 0;
    INT flags = -1;
    HRESULT hr;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &href), S_OK);
    EXPECT_EQ(RefName(coclass.Get(), href, &hr), "IShop");
    EXPECT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
    /* An interface the library lacks: the href exists, leads nowhere. */
    ASSERT_EQ(coclass->GetRefTypeOfImplType(1, &href), S_OK);
    EXPECT_EQ(RefName(coclass.Get(), href, &hr), "");
    EXPECT_EQ(hr, TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(coclass->GetImplTypeFlags(1, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);

    EXPECT_EQ(coclass->GetRefTypeOfImplType(2, &href), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(coclass->GetImplTypeFlags(2, &flags), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(coclass->GetRefTypeOfImplType(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(coclass->GetRefTypeInfo(0, nullptr), E_INVALIDARG);
    /* A dispatch interface describes no implemented interfaces here. */
    EXPECT_EQ(shop->GetRefTypeOfImplType(0, &href), E_NOTIMPL);
    EXPECT_EQ(shop->GetImplTypeFlags(0, &flags), E_NOTIMPL);
    /* No object is made over a coclass. */
    EXPECT_EQ(zrt::CreateObject(m_Lib.Get(), 2), nullptr);
}

TEST_F(TypeDescTest, ParameterFlagsDefaultsAndTypeChains)
{
    CInterfaceRef<ITypeInfo> shop;
    ASSERT_EQ(m_Lib->GetTypeInfo(0, shop.Out()), S_OK);
    FUNCDESC *f = nullptr;
    ASSERT_EQ(shop->GetFuncDesc(0, &f), S_OK);
    EXPECT_EQ(f->wFuncFlags, FUNCFLAG_FHIDDEN);
    ASSERT_EQ(f->cParams, 3);
    const ELEMDESC *p = f->lprgelemdescParam;
    /* Flags as declared, or the runtime's default; FHASDEFAULT with a
     * default value. */
    EXPECT_EQ(p[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
    EXPECT_EQ(p[0].paramdesc.pparamdescex, nullptr);
    EXPECT_EQ(p[1].paramdesc.wParamFlags,
	    PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
    ASSERT_NE(p[1].paramdesc.pparamdescex, nullptr);
    EXPECT_TRUE(IsI4(p[1].paramdesc.pparamdescex->varDefaultValue, 3));
    EXPECT_EQ(p[2].paramdesc.wParamFlags,
	    PARAMFLAG_FIN | PARAMFLAG_FHASDEFAULT);
    ASSERT_NE(p[2].paramdesc.pparamdescex, nullptr);
    EXPECT_TRUE(IsStr(p[2].paramdesc.pparamdescex->varDefaultValue, "none"));

    /* IShop* : VT_PTR to VT_USERDEFINED, whose href leads to IShop. */
    const TYPEDESC &ret = f->elemdescFunc.tdesc;
    EXPECT_EQ(ret.vt, VT_PTR);
    ASSERT_NE(ret.lptdesc, nullptr);
    EXPECT_EQ(ret.lptdesc->vt, VT_USERDEFINED);
    HRESULT hr;
    EXPECT_EQ(RefName(shop.Get(), ret.lptdesc->hreftype, &hr), "IShop");
    shop->ReleaseFuncDesc(f);
    /* The fixture's counts prove the chain and the BSTR default freed. */
}

TEST_F(TypeDescTest, DeclaredTypesCoerceAsTheStandardDispatchReadsThem)
{
    /* An enumeration is I4, a type of another library takes the value as
     * it is; a pointer to an interface answers an object (null when the
     * member answers nothing). */
    CInterfaceRef<IUnknown> unknown(zrt::CreateObject(m_Lib.Get(), 0));
    CInterfaceRef<IDispatch> shop;
    ASSERT_EQ(unknown->QueryInterface(IID_IDispatch,
	    reinterpret_cast<void **>(shop.Out())), S_OK);
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(InvokeArgs(shop.Get(), 8, DISPATCH_METHOD,
	    {Variant::Str("3"), Variant::R8(2.5)}, &result), S_OK);
    EXPECT_TRUE(IsI4(result, (VT_I4 << 8) | VT_R8));
    VariantClear(&result);
    ASSERT_EQ(InvokeArgs(shop.Get(), 7, DISPATCH_METHOD,
	    {Variant::Str("pen"), Variant::I4(2), Variant::R8(0)}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_DISPATCH);
    EXPECT_EQ(result.pdispVal, nullptr);
    VariantClear(&result);
}

TEST_F(TypeDescTest, OmittedTrailingParametersWithDefaultsTakeThem)
{
    /* Order(Item, Count = 3, Label = "none"), no cParamsOpt: the defaults
     * make the last two optional, and an omitted one arrives as its
     * default; Item stays required. */
    CInterfaceRef<IUnknown> unknown(zrt::CreateObject(m_Lib.Get(), 0));
    CInterfaceRef<IDispatch> shop;
    ASSERT_EQ(unknown->QueryInterface(IID_IDispatch,
	    reinterpret_cast<void **>(shop.Out())), S_OK);
    const struct {
	std::vector<Variant> args;
	HRESULT hr;
	const char *text;
    } cases[] = {
	{{Variant::Str("pen")}, S_OK, "pen 3 none"},
	{{Variant::Str("pen"), Variant::I4(5)}, S_OK, "pen 5 none"},
	{{Variant::Str("pen"), Variant::I4(5), Variant::Str("red")}, S_OK,
		"pen 5 red"},
	{{}, DISP_E_BADPARAMCOUNT, ""},
    };
    for (const auto &c : cases) {
	SCOPED_TRACE(c.text);
	VARIANT result;
	VariantInit(&result);
	EXPECT_EQ(InvokeArgs(shop.Get(), 9, DISPATCH_METHOD, c.args, &result),
		c.hr);
	if (c.hr == S_OK) {
	    EXPECT_TRUE(IsStr(result, c.text));
	}
	VariantClear(&result);
    }
}

TEST_F(TypeDescTest, LoadRegTypeLibChoosesTheVersion)
{
    /* Registrations of the library's GUID: 2.5 (the fixture's), 2.7, 2.3,
     * 3.0, and 2.6 under another lcid. */
    ASSERT_EQ(zrt::RegisterTypeLibrary(m_Lib.Get()), S_OK);
    std::vector<std::unique_ptr<CInterfaceRef<ITypeLib>>> others;
    auto registerVersion = [&](WORD major, WORD minor, LCID lcid) {
	LibraryDesc d = DescribedLibrary();
	d.majorVersion = major;
	d.minorVersion = minor;
	d.lcid = lcid;
	d.doc.help = std::to_string(major) + "." + std::to_string(minor);
	others.emplace_back(new CInterfaceRef<ITypeLib>(zrt::CreateTypeLib(d)));
	EXPECT_EQ(zrt::RegisterTypeLibrary(others.back()->Get()), S_OK);
    };
    registerVersion(2, 7, 0);
    registerVersion(2, 3, 0);
    registerVersion(3, 0, 0);
    registerVersion(2, 6, 0x407);

    const struct {
	WORD major, minor;
	LCID lcid;
	HRESULT hr;
	const char *help;	/* of the library loaded */
    } cases[] = {
	{2, 5, 0x409, S_OK, "A shop"},		/* exact */
	{2, 4, 0, S_OK, "2.7"},			/* greatest above */
	{2, 6, 0x407, S_OK, "2.6"},		/* exact, that lcid */
	{2, 6, 0, S_OK, "2.7"},			/* 0x407 is not neutral */
	{3, 0, 0x409, S_OK, "3.0"},		/* neutral fits any lcid */
	{2, 8, 0, TYPE_E_LIBNOTREGISTERED, ""},
	{1, 0, 0, TYPE_E_LIBNOTREGISTERED, ""},
    };
    for (const auto &c : cases) {
	SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
	CInterfaceRef<ITypeLib> loaded;
	EXPECT_EQ(LoadRegTypeLib(kLibGuid, c.major, c.minor, c.lcid,
		loaded.Out()), c.hr);
	if (c.hr == S_OK) {
	    ASSERT_NE(loaded.Get(), nullptr);
	    EXPECT_EQ(Documentation(loaded.Get(), -1).help, c.help);
	} else {
	    EXPECT_EQ(loaded.Get(), nullptr);
	}
    }
    EXPECT_EQ(LoadRegTypeLib(kLibGuid, 2, 5, 0x409, nullptr), E_INVALIDARG);

    /* A registration lasts while its library lives; unregistering forgets
     * it at once. */
    CInterfaceRef<ITypeLib> again;
    m_Lib.Reset();
    EXPECT_EQ(LoadRegTypeLib(kLibGuid, 2, 5, 0x409, again.Out()), S_OK);
    EXPECT_EQ(Documentation(again.Get(), -1).help, "2.7");
    zrt::UnregisterTypeLibrary(others[0]->Get());
    EXPECT_EQ(LoadRegTypeLib(kLibGuid, 2, 5, 0x409, again.Out()),
	    TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(LoadRegTypeLib(kLibGuid, 2, 5, 0x407, again.Out()), S_OK);
    EXPECT_EQ(Documentation(again.Get(), -1).help, "2.6");
    again.Reset();
    others.clear();
    EXPECT_EQ(LoadRegTypeLib(kLibGuid, 2, 0, 0, again.Out()),
	    TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(zrt::RegisterTypeLibrary(nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace rttest
