/*
 * typeinfo_test.cpp --
 *
 *	Type libraries and type informations built from descriptions: their
 *	shape as the member loader and the constants code read it, the odd
 *	cases those must survive, the faults, the accounting of handed-out
 *	blocks, and the lifetimes of libraries and type informations.
 */

#include "fixture.h"

namespace rttest {
namespace {

using zrt::Function;
using zrt::LibraryDesc;
using zrt::TypeDesc;
using zrt::Variable;
using zrt::Variant;

// Checks the runtime's ITypeLib and ITypeInfo answers against the descriptions they were built
// from. A LibraryDesc goes into CreateTypeLib, and what comes back is read through the COM
// interfaces. Tests on the common sample use the library and two type informations that SetUp
// fetches, while the version, odd-case, decoding and array tests build libraries of their own. The
// counters from GetCounts are shared by all of it, so a block or reference a test takes has to be
// given back before the counts are compared.
class TypeInfoTest : public RuntimeTest {
protected:
    void SetUp() override {
	RuntimeTest::SetUp();
	m_Lib = CInterfaceRef<ITypeLib>::Adopt(zrt::CreateTypeLib(SampleLibrary()));
	// A failed ASSERT in SetUp makes the test framework skip the test body, so the tests can use
	// m_Widget and m_Colors without checking them for null.
	ASSERT_EQ(m_Lib->GetTypeInfo(0, m_Widget.Out()), S_OK);
	ASSERT_EQ(m_Lib->GetTypeInfo(1, m_Colors.Out()), S_OK);
    }
    void TearDown() override {
	// All three references go before the base class finishes, because an object still held here
	// would be counted as alive in the fixture's comparison with m_Before.
	m_Widget.Reset();
	m_Colors.Reset();
	m_Lib.Reset();
	RuntimeTest::TearDown();
    }

    /* The names GetNames delivers for memid with room for max. */
    static HRESULT Names(ITypeInfo *ti, MEMBERID memid, UINT max,
	    std::vector<std::string> *out) {
	// The array has one slot more than the callee is told about. With max 1 for a function that
	// has three names, slot 1 must still be null afterwards, which shows that the room was
	// respected.
	std::vector<BSTR> names(max + 1, nullptr);
	// Starts at a value no case expects, so a failing GetNames has to store the 0 that is checked
	// below rather than leave the count alone.
	UINT count = 99;
	HRESULT hr = ti->GetNames(memid, names.data(), max, &count);
	out->clear();
	if (hr == S_OK) {
	    for (UINT i = 0; i < count; i++) {
		out->push_back(zrt::Utf8FromBstr(names[i]));
		// The strings belong to the caller once GetNames succeeds, so each is freed as soon as its
		// text is copied.
		SysFreeString(names[i]);
	    }
	} else {
	    EXPECT_EQ(count, 0u);
	}
	EXPECT_EQ(names[max], nullptr);		/* nothing beyond the room */
	return hr;
    }

    CInterfaceRef<ITypeLib> m_Lib;		/* the sample library */
    CInterfaceRef<ITypeInfo> m_Widget;		/* its type 0 */
    CInterfaceRef<ITypeInfo> m_Colors;		/* its type 1 */
};

TEST_F(TypeInfoTest, LibraryAnswers)
{
    EXPECT_EQ(m_Lib->GetTypeInfoCount(), 2u);
    TYPEKIND kind;
    ASSERT_EQ(m_Lib->GetTypeInfoType(0, &kind), S_OK);
    EXPECT_EQ(kind, TKIND_DISPATCH);
    ASSERT_EQ(m_Lib->GetTypeInfoType(1, &kind), S_OK);
    EXPECT_EQ(kind, TKIND_ENUM);
    // Two types make 0 and 1 the valid indices, so 2 is the first one past the end.
    EXPECT_EQ(m_Lib->GetTypeInfoType(2, &kind), TYPE_E_ELEMENTNOTFOUND);
    CInterfaceRef<ITypeInfo> none;
    EXPECT_EQ(m_Lib->GetTypeInfo(2, none.Out()), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(none.Get(), nullptr);

    // Index -1 asks for the library's own documentation, 0 and up for that of a type.
    struct Case {
	INT index;
	HRESULT hr;
	const char *name;
    } cases[] = {
	{-1, S_OK, "SampleLib"},
	{0, S_OK, "IWidget"},
	{1, S_OK, "Colors"},
	{2, TYPE_E_ELEMENTNOTFOUND, ""},
    };
    for (const Case &c : cases) {
	CBstr name, doc, help;
	// Preset to 7 so that the 0 expected for an undeclared help context must have been written by
	// the call.
	DWORD context = 7;
	EXPECT_EQ(m_Lib->GetDocumentation(c.index, name.Out(), doc.Out(),
		&context, help.Out()), c.hr) << c.index;
	if (c.hr == S_OK) {
	    EXPECT_EQ(zrt::Utf8FromBstr(name.Get()), c.name);
	    EXPECT_EQ(doc.Get(), nullptr);
	    EXPECT_EQ(context, 0u);
	}
    }
    /* the name alone, as the constants code asks */
    CBstr name;
    // GetDocumentation has to accept null for the answers a caller does not want.
    EXPECT_EQ(m_Lib->GetDocumentation(1, name.Out(), nullptr, nullptr,
	    nullptr), S_OK);
    EXPECT_EQ(zrt::Utf8FromBstr(name.Get()), "Colors");

    TLIBATTR *attr = nullptr;
    ASSERT_EQ(m_Lib->GetLibAttr(&attr), S_OK);
    EXPECT_FALSE(IsEqualGUID(attr->guid, IID_NULL));
    m_Lib->ReleaseTLibAttr(attr);

    /* A type information lives once: the same object while referenced. */
    CInterfaceRef<ITypeInfo> again;
    ASSERT_EQ(m_Lib->GetTypeInfo(0, again.Out()), S_OK);
    EXPECT_EQ(again.Get(), m_Widget.Get());
    // One reference is m_Widget's and the other is again's. A second object made for the same type
    // would show a count of 1 here.
    EXPECT_EQ(zrt::RefCount(m_Widget.Get()), 2u);
}

TEST_F(TypeInfoTest, TypeAttributes)
{
    // The 9 functions count a property's get and put apart: indices 1 and 2 of the sample's type 0
    // both carry ID_NAME.
    struct Case {
	ITypeInfo *ti;
	TYPEKIND kind;
	WORD funcs;
	WORD vars;
    } cases[] = {
	{m_Widget.Get(), TKIND_DISPATCH, 9, 2},
	{m_Colors.Get(), TKIND_ENUM, 0, 3},
    };
    GUID seen[2];
    for (int i = 0; i < 2; i++) {
	// The baseline is taken per round, so the two blocks must raise the counter by exactly 2 and
	// their releases must bring it back.
	long before = zrt::GetCounts().typeAttrs;
	TYPEATTR *a = nullptr, *b = nullptr;
	ASSERT_EQ(cases[i].ti->GetTypeAttr(&a), S_OK);
	ASSERT_EQ(cases[i].ti->GetTypeAttr(&b), S_OK);
	EXPECT_NE(a, b);			/* a fresh block each time */
	EXPECT_EQ(zrt::GetCounts().typeAttrs, before + 2);
	EXPECT_EQ(a->typekind, cases[i].kind);
	EXPECT_EQ(a->cFuncs, cases[i].funcs);
	EXPECT_EQ(a->cVars, cases[i].vars);
	EXPECT_FALSE(IsEqualGUID(a->guid, IID_NULL));
	// Copied out while the block is still held, since a is released on the next line and the
	// comparison comes after the loop.
	seen[i] = a->guid;
	cases[i].ti->ReleaseTypeAttr(a);
	cases[i].ti->ReleaseTypeAttr(b);
	EXPECT_EQ(zrt::GetCounts().typeAttrs, before);
    }
    EXPECT_FALSE(IsEqualGUID(seen[0], seen[1]));
}

/*
 * A guid declared again with another contract is published under a new
 * minor version, the same declaration again under its old one, so that a
 * cache keyed by guid and version never serves a changed contract.
 */

TEST_F(TypeInfoTest, RedeclaredGuidWithOtherMembersGetsANewVersion)
{
    // The same GUID serves the library and its type. It is static so that the lambda below can use
    // it without a capture.
    static const GUID guid = {0x5eed1234, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Declares a library whose one interface has the given members and returns three numbers: the
    // type's major version, the type's minor version and the library's minor version.
    auto versions = [](const std::vector<std::string> &names) {
	zrt::LibraryDesc desc;
	desc.name = "VersionLib";
	desc.guid = guid;
	zrt::TypeDesc type;
	type.name = "IVersioned";
	type.guid = guid;
	for (size_t i = 0; i < names.size(); i++) {
	    zrt::Function f;
	    f.name = names[i];
	    // DISPIDs follow the position, so {"Go", "Stop"} become 1 and 2, and "Run" takes the same
	    // DISPID as "Go". That leaves the name as the difference between those two contracts.
	    f.memid = (MEMBERID) (i + 1);
	    type.funcs.push_back(f);
	}
	desc.types.push_back(type);
	// The library and its type information are released when the lambda returns. The record of
	// which contract has which version must therefore outlive the library for the later
	// comparisons to hold.
	CInterfaceRef<ITypeLib> lib(zrt::CreateTypeLib(desc));
	CInterfaceRef<ITypeInfo> info;
	EXPECT_EQ(lib->GetTypeInfo(0, info.Out()), S_OK);
	TYPEATTR *attr = nullptr;
	TLIBATTR *libAttr = nullptr;
	EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
	EXPECT_EQ(lib->GetLibAttr(&libAttr), S_OK);
	EXPECT_TRUE(IsEqualGUID(attr->guid, guid));
	std::vector<int> out = {attr->wMajorVerNum, attr->wMinorVerNum,
		libAttr->wMinorVerNum};
	info->ReleaseTypeAttr(attr);
	lib->ReleaseTLibAttr(libAttr);
	return out;
    };
    std::vector<int> first = versions({"Go"});
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(versions({"Go"}), first);
    std::vector<int> changed = versions({"Go", "Stop"});
    EXPECT_EQ(changed[0], 1);
    // Adding a member moves the minor version of the type and of the library, while the major
    // version stays 1.
    EXPECT_NE(changed[1], first[1]);
    EXPECT_NE(changed[2], first[2]);
    EXPECT_NE(versions({"Run"})[1], changed[1]);
    // Going back to the first contract brings back its first numbers, even with two other
    // contracts declared in between.
    EXPECT_EQ(versions({"Go"}), first);
}

/*
 * PublishedVersions --
 *	The minor versions a new library of desc publishes: the library's
 *	first, then each type's.
 */

static std::vector<int>
PublishedVersions(const LibraryDesc &desc)
{
    // The library lives just for this call, so two calls with equal descriptions compare what the
    // runtime remembers and not one shared object.
    CInterfaceRef<ITypeLib> lib(zrt::CreateTypeLib(desc));
    std::vector<int> out;
    TLIBATTR *libAttr = nullptr;
    EXPECT_EQ(lib->GetLibAttr(&libAttr), S_OK);
    out.push_back(libAttr->wMinorVerNum);
    lib->ReleaseTLibAttr(libAttr);
    // Types are read in declaration order, so entry 0 of the result is the library and entry i + 1
    // is type i. A library of three types gives four numbers.
    for (UINT i = 0; i < lib->GetTypeInfoCount(); i++) {
	CInterfaceRef<ITypeInfo> info;
	EXPECT_EQ(lib->GetTypeInfo(i, info.Out()), S_OK);
	TYPEATTR *attr = nullptr;
	EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
	out.push_back(attr->wMinorVerNum);
	info->ReleaseTypeAttr(attr);
    }
    return out;
}

/*
 * Every part of a declaration that the library or its type informations
 * hand out is part of its contract: a redeclaration that changes only that
 * part gives the library and every one of its types a version of its own
 * (a type's cached members stand for its library's constants too). Two
 * spellings of what is handed out the same way, and what objects do when
 * called, are no change.
 */

TEST_F(TypeInfoTest, EveryDeclaredPartIsPartOfTheContract)
{
    // Builds a new description on each call, so a case changes one part of an untouched copy. The
    // GUIDs stay the same, which makes every variant a redeclaration of the same library and
    // types.
    auto base = []() {
	LibraryDesc d;
	d.name = "ContractLib";
	d.guid = {0x5eed2000, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
	TypeDesc e;
	e.name = "Kinds";
	e.kind = TKIND_ENUM;
	e.guid = {0x5eed2001, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
	Variable k;
	k.name = "First";
	k.memid = 1;
	k.kind = VAR_CONST;
	k.value = Variant::I4(1);
	e.vars.push_back(k);
	TypeDesc t;
	t.name = "IContract";
	t.guid = {0x5eed2002, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
	Function f;
	f.name = "Go";
	f.memid = 1;
	f.retType = VT_I4;
	f.params = {zrt::Param("a", VT_I4), zrt::Param("b", VT_PTR)};
	// Parameter b is a VT_PTR whose chain names VT_I4, with the default "x". Several cases below
	// rely on it: the one that changes the pointed-to type, those on the default value, and the
	// one that spells the pointer as a reference.
	f.params[1].chain.inner = {VT_I4};
	f.params[1].hasDefault = true;
	f.params[1].defaultValue = Variant::Str("x");
	t.funcs.push_back(f);
	Variable v;
	v.name = "Size";
	v.memid = 2;
	v.kind = VAR_DISPATCH;
	t.vars.push_back(v);
	TypeDesc c;
	c.name = "Contract";
	c.kind = TKIND_COCLASS;
	c.guid = {0x5eed2003, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
	c.impls.push_back({"IContract", IMPLTYPEFLAG_FDEFAULT});
	// The order must agree with the enum below, whose values index d.types in the cases.
	d.types = {e, t, c};
	return d;
    };
    enum { ENUM, IFACE, COCLASS };
    struct Case {
	const char *what;
	std::function<void(LibraryDesc &)> change;
	// True when the change must leave every published version as it was, false when it must move
	// every one of them.
	bool same;
    } cases[] = {
	{"library name", [](LibraryDesc &d) { d.name = "Other"; }, false},
	{"library help", [](LibraryDesc &d) { d.doc.help = "h"; }, false},
	{"library lcid", [](LibraryDesc &d) { d.lcid = 1033; }, false},
	{"library flags", [](LibraryDesc &d) { d.libFlags = 8; }, false},
	{"type name", [](LibraryDesc &d) { d.types[IFACE].name = "I2"; },
	    false},
	{"type flags", [](LibraryDesc &d) {
	    d.types[IFACE].typeFlags = TYPEFLAG_FDUAL; }, false},
	{"type help context", [](LibraryDesc &d) {
	    d.types[IFACE].doc.helpContext = 3; }, false},
	{"implemented interface's flags", [](LibraryDesc &d) {
	    d.types[COCLASS].impls[0].flags = 0; }, false},
	{"function name", [](LibraryDesc &d) {
	    d.types[IFACE].funcs[0].name = "Run"; }, false},
	{"DISPID", [](LibraryDesc &d) {
	    d.types[IFACE].funcs[0].memid = 7; }, false},
	{"member kind", [](LibraryDesc &d) {
	    d.types[IFACE].funcs[0].invkind = INVOKE_PROPERTYGET; }, false},
	{"result type", [](LibraryDesc &d) {
	    d.types[IFACE].funcs[0].retType = VT_BSTR; }, false},
	{"optional count", [](LibraryDesc &d) {
	    d.types[IFACE].funcs[0].cParamsOpt = 1; }, false},
	{"names delivered", [](LibraryDesc &d) {
	    // The count includes the function's own name, so 1 delivers "Go" and neither parameter
	    // name.
	    d.types[IFACE].funcs[0].namesDelivered = 1; }, false},
	{"function flags", [](LibraryDesc &d) {
	    d.types[IFACE].funcs[0].funcFlags = FUNCFLAG_FHIDDEN; }, false},
	{"function help", [](LibraryDesc &d) {
	    d.types[IFACE].funcs[0].doc.help = "go"; }, false},
	{"parameter name", [](LibraryDesc &d) {
	    d.types[IFACE].funcs[0].params[0].name = "z"; }, false},
	{"parameter type", [](LibraryDesc &d) {
	    d.types[IFACE].funcs[0].params[0].vt = VT_BSTR; }, false},
	{"parameter flags", [](LibraryDesc &d) {
	    d.types[IFACE].funcs[0].params[0].flags =
		    PARAMFLAG_FIN | PARAMFLAG_FOPT; }, false},
	{"type pointed to", [](LibraryDesc &d) {
	    d.types[IFACE].funcs[0].params[1].chain.inner = {VT_BSTR}; },
	    false},
	{"default value", [](LibraryDesc &d) {
	    d.types[IFACE].funcs[0].params[1].defaultValue = Variant::Str("y");
	}, false},
	{"default value's type", [](LibraryDesc &d) {
	    d.types[IFACE].funcs[0].params[1].defaultValue = Variant::I4(0);
	}, false},
	{"no default value", [](LibraryDesc &d) {
	    // The value "x" stays in the description and just the switch is cleared, so the case
	    // proves that hasDefault itself counts.
	    d.types[IFACE].funcs[0].params[1].hasDefault = false; }, false},
	{"variable read-only", [](LibraryDesc &d) {
	    d.types[IFACE].vars[0].flags = VARFLAG_FREADONLY; }, false},
	{"variable type", [](LibraryDesc &d) {
	    d.types[IFACE].vars[0].vt = VT_BSTR; }, false},
	{"constant value", [](LibraryDesc &d) {
	    d.types[ENUM].vars[0].value = Variant::I4(2); }, false},
	{"constant stored type", [](LibraryDesc &d) {
	    // The number is still 1, but a constant is handed out in the type it is stored in, so a
	    // reader would see VT_I2 in place of VT_I4.
	    d.types[ENUM].vars[0].value = Variant::I2(1); }, false},
	{"constant name", [](LibraryDesc &d) {
	    d.types[ENUM].vars[0].name = "Second"; }, false},
	{"fault", [](LibraryDesc &d) {
	    // Makes GetFuncDesc fail for function 0. What a client can read changes, so this counts as
	    // another contract too.
	    d.types[IFACE].faults.funcDesc = {0}; }, false},
	{"an enumeration added", [](LibraryDesc &d) {
	    TypeDesc more;
	    more.name = "More";
	    more.kind = TKIND_ENUM;
	    // This variant publishes five versions. The loop below compares the four that base() also
	    // has, so the added type's own number is not looked at.
	    d.types.push_back(more);
	}, false},
	{"default flags written out", [](LibraryDesc &d) {
	    // A by-value parameter without declared flags is handed out as PARAMFLAG_FIN, so writing
	    // that flag changes nothing a client sees.
	    d.types[IFACE].funcs[0].params[0].flags = PARAMFLAG_FIN; }, true},
	{"a reference spelled as a pointer", [](LibraryDesc &d) {
	    // VT_BYREF | VT_I4 is handed out as VT_PTR to VT_I4, the same as base()'s spelling. The
	    // reference holds its target type itself, so the chain is emptied. The flags are pinned to
	    // PARAMFLAG_FIN because a reference without flags would default to in and out and so
	    // differ.
	    d.types[IFACE].funcs[0].params[1].vt = VT_BYREF | VT_I4;
	    d.types[IFACE].funcs[0].params[1].chain.inner.clear();
	    d.types[IFACE].funcs[0].params[1].flags =
		    PARAMFLAG_FIN; }, true},
	{"a handler and a stored value", [](LibraryDesc &d) {
	    // A handler matters when the member is called, and the value of a VAR_DISPATCH variable is
	    // not part of its description, so neither reaches a client that reads the type.
	    d.types[IFACE].funcs[0].handler = [](zrt::Call &) { return S_OK; };
	    d.types[IFACE].vars[0].value = Variant::I4(5); }, true},
    };
    const std::vector<int> before = PublishedVersions(base());
    // The first contract declared under a GUID keeps its declared minor version, here 0 for the
    // library and its three types. The zeros hold as long as nothing in the same process has
    // declared these GUIDs with another contract before.
    EXPECT_EQ(before, (std::vector<int>{0, 0, 0, 0}));
    for (const Case &c : cases) {
	LibraryDesc d = base();
	c.change(d);
	std::vector<int> after = PublishedVersions(d);
	for (size_t i = 0; i < before.size(); i++) {
	    // The comparison runs over all positions, so a change in one type must also move the
	    // library and the types it does not touch. In the output, position 0 is the library and 1
	    // to 3 are Kinds, IContract and Contract.
	    EXPECT_EQ(after[i] == before[i], c.same) << c.what << " at " << i;
	}
    }
    // After all the variants the unchanged declaration still gets its old numbers.
    EXPECT_EQ(PublishedVersions(base()), before);
}

/*
 * A declared minor version is kept the first time, and no later
 * declaration of another contract is published under it, even one that
 * declares a lower version.
 */

TEST_F(TypeInfoTest, NoTwoContractsShareAPublishedVersion)
{
    // Library and type declare the same minor version and have the same history, so both entries
    // of each result must agree.
    auto declare = [](WORD minor, const char *member) {
	LibraryDesc d;
	d.name = "VersionsLib";
	d.guid = {0x5eed3000, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
	d.minorVersion = minor;
	TypeDesc t;
	t.name = "IVersions";
	t.guid = {0x5eed3001, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
	t.minorVersion = minor;
	Function f;
	f.name = member;
	f.memid = 1;
	t.funcs.push_back(f);
	d.types.push_back(t);
	return PublishedVersions(d);
    };
    // Contract A asks for 1 and gets it.
    EXPECT_EQ(declare(1, "A"), (std::vector<int>{1, 1}));
    // B declares 0, lower than A's 1, and keeps it because no contract has 0 yet.
    EXPECT_EQ(declare(0, "B"), (std::vector<int>{0, 0}));
    // C also declares 0, but 0 belongs to B and 1 to A, so it is moved up to 2.
    EXPECT_EQ(declare(0, "C"), (std::vector<int>{2, 2}));
    // A is recognized as already published and gets 1 again, not a number after 2.
    EXPECT_EQ(declare(1, "A"), (std::vector<int>{1, 1}));
}

TEST_F(TypeInfoTest, FunctionDescriptions)
{
    struct Case {
	UINT index;
	MEMBERID memid;
	INVOKEKIND kind;
	SHORT params;
	// The value -1 is the platform's mark for a variable argument list, not a number of
	// parameters.
	SHORT optional;
	std::vector<VARTYPE> paramTypes;
	VARTYPE ret;
    } cases[] = {
	{0, ID_ADD, INVOKE_FUNC, 2, 1, {VT_I4, VT_I4}, VT_I4},
	{1, ID_NAME, INVOKE_PROPERTYGET, 0, 0, {}, VT_BSTR},
	/* a put: the value is its last (here only) parameter */
	{2, ID_NAME, INVOKE_PROPERTYPUT, 1, 0, {VT_BSTR}, VT_BSTR},
	{4, ID_SUM, INVOKE_FUNC, 1, -1, {VT_I4}, VT_I4},
	{6, ID_ECHO, INVOKE_FUNC, 1, 0, {VT_VARIANT}, VT_VARIANT},
    };
    long before = zrt::GetCounts().funcDescs;
    for (const Case &c : cases) {
	FUNCDESC *f = nullptr;
	ASSERT_EQ(m_Widget->GetFuncDesc(c.index, &f), S_OK) << c.index;
	EXPECT_EQ(f->memid, c.memid) << c.index;
	EXPECT_EQ(f->invkind, c.kind) << c.index;
	EXPECT_EQ(f->funckind, FUNC_DISPATCH) << c.index;
	EXPECT_EQ(f->cParams, c.params) << c.index;
	EXPECT_EQ(f->cParamsOpt, c.optional) << c.index;
	// Bounded by both lengths, so a wrong cParams, already reported above, cannot make the loop
	// read past the expected types.
	for (SHORT i = 0; i < f->cParams && i < (SHORT) c.paramTypes.size();
		i++) {
	    EXPECT_EQ(f->lprgelemdescParam[i].tdesc.vt, c.paramTypes[i])
		    << c.index << " param " << i;
	}
	EXPECT_EQ(f->elemdescFunc.tdesc.vt, c.ret) << c.index;
	EXPECT_EQ(zrt::GetCounts().funcDescs, before + 1);
	m_Widget->ReleaseFuncDesc(f);
	EXPECT_EQ(zrt::GetCounts().funcDescs, before);
    }
    // Preset to a non-null pointer, its own address, so the null checked below must come from the
    // failing call.
    FUNCDESC *f = (FUNCDESC *) &f;
    EXPECT_EQ(m_Widget->GetFuncDesc(9, &f), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(f, nullptr);
    // The enumeration has no functions, so even index 0 is past the end.
    EXPECT_EQ(m_Colors->GetFuncDesc(0, &f), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeInfoTest, VariableDescriptions)
{
    struct Case {
	ITypeInfo *ti;
	UINT index;
	MEMBERID memid;
	VARKIND kind;
	WORD flags;
	VARTYPE vt;
	VARTYPE storedVt;		/* VAR_CONST: *lpvarValue's type */
    } cases[] = {
	{m_Widget.Get(), 0, ID_SIZE, VAR_DISPATCH, 0, VT_I4, 0},
	{m_Widget.Get(), 1, ID_FIXED, VAR_DISPATCH, VARFLAG_FREADONLY,
	    VT_BSTR, 0},
	{m_Colors.Get(), 0, 1, VAR_CONST, 0, VT_I4, VT_I4},
	/* declared I4, stored as text: handed out as stored */
	{m_Colors.Get(), 1, 2, VAR_CONST, 0, VT_I4, VT_BSTR},
	{m_Colors.Get(), 2, 3, VAR_PERINSTANCE, 0, VT_I4, 0},
    };
    long before = zrt::GetCounts().varDescs;
    for (const Case &c : cases) {
	// Two descriptions of the same variable are held at once to show that they are separate
	// blocks.
	VARDESC *v = nullptr, *w = nullptr;
	ASSERT_EQ(c.ti->GetVarDesc(c.index, &v), S_OK);
	ASSERT_EQ(c.ti->GetVarDesc(c.index, &w), S_OK);
	EXPECT_NE(v, w);
	EXPECT_EQ(zrt::GetCounts().varDescs, before + 2);
	EXPECT_EQ(v->memid, c.memid);
	EXPECT_EQ(v->varkind, c.kind);
	EXPECT_EQ(v->wVarFlags, c.flags);
	EXPECT_EQ(v->elemdescVar.tdesc.vt, c.vt);
	// In a VARDESC lpvarValue shares its storage with the instance offset, so it may be read as a
	// pointer just for a constant.
	if (c.kind == VAR_CONST) {
	    ASSERT_NE(v->lpvarValue, nullptr);
	    // Each block has its own copy of the value, so releasing one cannot free the VARIANT the
	    // other still points to.
	    EXPECT_NE(v->lpvarValue, w->lpvarValue);
	    EXPECT_EQ(v->lpvarValue->vt, c.storedVt);
	}
	c.ti->ReleaseVarDesc(v);
	c.ti->ReleaseVarDesc(w);
	EXPECT_EQ(zrt::GetCounts().varDescs, before);
    }
    VARDESC *v = nullptr;
    ASSERT_EQ(m_Colors->GetVarDesc(1, &v), S_OK);
    EXPECT_TRUE(IsStr(*v->lpvarValue, "2"));
    m_Colors->ReleaseVarDesc(v);
    EXPECT_EQ(m_Colors->GetVarDesc(3, &v), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeInfoTest, NamesOfMembers)
{
    struct Case {
	ITypeInfo *ti;
	MEMBERID memid;
	// The number of names the caller has room for. Less room than names shortens the answer and
	// still succeeds, and more room does not lengthen it.
	UINT room;
	HRESULT hr;
	std::vector<std::string> names;
    } cases[] = {
	{m_Widget.Get(), ID_ADD, 3, S_OK, {"Add", "a", "b"}},
	{m_Widget.Get(), ID_ADD, 10, S_OK, {"Add", "a", "b"}},
	{m_Widget.Get(), ID_ADD, 1, S_OK, {"Add"}},
	{m_Widget.Get(), ID_NAME, 2, S_OK, {"Name"}},	/* no value name */
	{m_Widget.Get(), ID_SIZE, 1, S_OK, {"Size"}},
	{m_Colors.Get(), 2, 1, S_OK, {"Green"}},
	{m_Widget.Get(), 99, 1, TYPE_E_ELEMENTNOTFOUND, {}},
    };
    for (const Case &c : cases) {
	std::vector<std::string> names;
	EXPECT_EQ(Names(c.ti, c.memid, c.room, &names), c.hr) << c.memid;
	// Names empties the vector before it looks at the result, so the unknown DISPID compares equal
	// to an empty list.
	EXPECT_EQ(names, c.names) << c.memid;
    }
}

TEST_F(TypeInfoTest, NamesLookedUpWithoutRegardToCase)
{
    struct Case {
	ITypeInfo *ti;
	std::vector<std::u16string> names;
	HRESULT hr;
	// The first id is the member's DISPID, the others are the positions of its parameters. For
	// Add, b and a that gives ID_ADD, 1 and 0, whatever order the names are asked in. A name not
	// found gives MEMBERID_NIL without losing the ids found beside it, and part of a name, such as
	// "Ad", is no match.
	std::vector<MEMBERID> ids;
    } cases[] = {
	{m_Widget.Get(), {u"add"}, S_OK, {ID_ADD}},
	{m_Widget.Get(), {u"NAME"}, S_OK, {ID_NAME}},
	{m_Widget.Get(), {u"size"}, S_OK, {ID_SIZE}},
	{m_Widget.Get(), {u"Add", u"B", u"a"}, S_OK, {ID_ADD, 1, 0}},
	{m_Widget.Get(), {u"Add", u"c"}, DISP_E_UNKNOWNNAME,
	    {ID_ADD, MEMBERID_NIL}},
	{m_Widget.Get(), {u"Nothing"}, DISP_E_UNKNOWNNAME, {MEMBERID_NIL}},
	{m_Widget.Get(), {u"Ad"}, DISP_E_UNKNOWNNAME, {MEMBERID_NIL}},
	{m_Colors.Get(), {u"gReEn"}, S_OK, {2}},
	{m_Colors.Get(), {u"Shade"}, S_OK, {3}},
    };
    for (const Case &c : cases) {
	// GetIDsOfNames takes pointers to writable text, so it gets copies and not the case table. The
	// pointers lead into these strings, which must stay as they are until the call is done.
	std::vector<std::u16string> copies = c.names;
	std::vector<LPOLESTR> names;
	for (std::u16string &n : copies) {
	    names.push_back(&n[0]);
	}
	// Preset to a value no case expects, so an entry the call fails to fill shows up.
	std::vector<MEMBERID> ids(names.size(), 12345);
	EXPECT_EQ(c.ti->GetIDsOfNames(names.data(), (UINT) names.size(),
		ids.data()), c.hr);
	EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(TypeInfoTest, NamesDecodeAsTheCodePageConversionDoes)
{
    /* An overlong "A" is malformed: two replacements, never a name "A". */
    LibraryDesc desc;
    desc.name = "Lib";
    TypeDesc type;
    type.name = "T";
    type.kind = TKIND_ENUM;
    Variable v;
    // A lenient decoder would take 1 from the low bits of 0xC1 and 1 from those of 0x81 and
    // compute 1 * 64 + 1 = 65, the code of "A".
    v.name = "\xC1\x81";
    v.memid = 5;
    v.kind = VAR_CONST;
    v.value = Variant::I4(1);
    type.vars.push_back(v);
    desc.types.push_back(type);
    CInterfaceRef<ITypeLib> lib(zrt::CreateTypeLib(desc));
    CInterfaceRef<ITypeInfo> ti;
    ASSERT_EQ(lib->GetTypeInfo(0, ti.Out()), S_OK);

    CBstr name;
    ASSERT_EQ(ti->GetDocumentation(5, name.Out(), nullptr, nullptr, nullptr),
	    S_OK);
    // Built from the BSTR's stored length, so the comparison covers the whole string and not just
    // the part up to a first null character.
    EXPECT_EQ(std::u16string(name.Get(), SysStringLen(name.Get())),
	    u"\uFFFD\uFFFD");
    OLECHAR a[] = u"A";
    LPOLESTR lookup[] = {a};
    MEMBERID id = 0;
    EXPECT_EQ(ti->GetIDsOfNames(lookup, 1, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(TypeInfoTest, LibraryNameSearch)
{
    // A writable array, because IsName writes the declared spelling over the text it was given.
    OLECHAR buf[] = u"IWIDGET";
    BOOL found = FALSE;
    ASSERT_EQ(m_Lib->IsName(buf, 0, &found), S_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(std::u16string(buf), u"IWidget");	/* the library's spelling */
    // Parameter names belong to the search as well as type and member names: the sample's Add has
    // a parameter b.
    OLECHAR param[] = u"B";
    ASSERT_EQ(m_Lib->IsName(param, 0, &found), S_OK);
    EXPECT_TRUE(found);
    OLECHAR none[] = u"Nothing";
    ASSERT_EQ(m_Lib->IsName(none, 0, &found), S_OK);
    EXPECT_FALSE(found);

    OLECHAR red[] = u"red";
    ITypeInfo *infos[2] = {nullptr, nullptr};
    MEMBERID ids[2] = {0, 0};
    // Goes in as the room in both arrays and comes back as the number of matches, here 1.
    USHORT count = 2;
    ASSERT_EQ(m_Lib->FindName(red, 0, infos, ids, &count), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(infos[0], m_Colors.Get());
    EXPECT_EQ(ids[0], 1);
    // FindName hands over a reference of its own, even though the object is the one m_Colors
    // already holds.
    infos[0]->Release();
}

/*
 * The odd cases of descriptions that consumers must survive, and the
 * faults a type can be made to show.
 */

LibraryDesc
OddLibrary()
{
    TypeDesc t;
    t.name = "IOdd";
    Function f;
    f.name = "Three";
    f.memid = 1;
    f.params = {{"x", VT_I4}, {"y", VT_I4}, {"z", VT_I4}};
    f.namesDelivered = 3;		/* the name and two of three */
    t.funcs.push_back(f);
    // Starts from an empty Function each time, so the parameters and the name limit of the one
    // before do not carry over.
    f = Function();
    f.name = "Nameless";
    f.memid = 2;
    // With not even its own name delivered, GetNames answers for this member as if the DISPID did
    // not exist.
    f.namesDelivered = 0;
    t.funcs.push_back(f);
    f = Function();
    f.name = "dup";
    f.memid = 1;			/* a repeated DISPID */
    t.funcs.push_back(f);
    f = Function();
    f.name = "THREE";			/* differs only in case */
    f.memid = 3;
    t.funcs.push_back(f);
    f = Function();
    f.name = "Ref";
    f.memid = 4;
    f.invkind = INVOKE_PROPERTYPUTREF;	/* putref only */
    // A put has no result to describe. This type turns up as that of the one parameter, the value,
    // which the runtime adds to the description.
    f.retType = VT_DISPATCH;
    t.funcs.push_back(f);
    t.faults.getContainingTypeLib = true;
    t.faults.getIDsOfNames = true;
    // The fault lists hold indices, not DISPIDs: function 1 is Nameless, and variable 0 is V.
    t.faults.funcDesc = {1};
    t.faults.varDesc = {0};
    Variable v;
    v.name = "V";
    v.memid = 9;
    t.vars.push_back(v);

    TypeDesc broken;
    broken.name = "Broken";
    broken.kind = TKIND_ENUM;
    broken.faults.getTypeAttr = true;
    // These two faults act at different doors. This one stops the library from handing the type
    // out by index, and getTypeAttr fails once a client has reached the type some other way.
    broken.faults.libGetTypeInfo = true;

    LibraryDesc lib;
    lib.name = "Odd";
    lib.types = {t, broken};
    return lib;
}

TEST_F(TypeInfoTest, OddDescriptionsAndFaults)
{
    CInterfaceRef<ITypeLib> lib(zrt::CreateTypeLib(OddLibrary()));
    CInterfaceRef<ITypeInfo> odd, broken;
    ASSERT_EQ(lib->GetTypeInfo(0, odd.Out()), S_OK);
    EXPECT_NE(lib->GetTypeInfo(1, broken.Out()), S_OK);
    EXPECT_EQ(broken.Get(), nullptr);
    TYPEKIND kind;
    EXPECT_EQ(lib->GetTypeInfoType(1, &kind), S_OK);	/* still listed */
    CBstr name;
    EXPECT_EQ(lib->GetDocumentation(1, name.Out(), nullptr, nullptr,
	    nullptr), S_OK);

    std::vector<std::string> names;
    // There is room for the name and all three parameters, but namesDelivered is 3, so z is
    // missing from the answer.
    EXPECT_EQ(Names(odd.Get(), 1, 4, &names), S_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"Three", "x", "y"}));
    // This is the member declared with namesDelivered 0.
    EXPECT_EQ(Names(odd.Get(), 2, 1, &names), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(Names(odd.Get(), 3, 1, &names), S_OK);
    EXPECT_EQ(names, std::vector<std::string>{"THREE"});

    FUNCDESC *f = nullptr;
    EXPECT_TRUE(FAILED(odd->GetFuncDesc(1, &f)));
    EXPECT_EQ(f, nullptr);
    ASSERT_EQ(odd->GetFuncDesc(2, &f), S_OK);	/* the next one is fine */
    // Function 2 is dup, which repeats the DISPID of Three. The description keeps the repeat as
    // declared.
    EXPECT_EQ(f->memid, 1);
    odd->ReleaseFuncDesc(f);
    ASSERT_EQ(odd->GetFuncDesc(4, &f), S_OK);
    EXPECT_EQ(f->invkind, INVOKE_PROPERTYPUTREF);
    // The declaration has no parameters, so this one is the value being put, typed by retType.
    EXPECT_EQ(f->cParams, 1);
    EXPECT_EQ(f->lprgelemdescParam[0].tdesc.vt, VT_DISPATCH);
    odd->ReleaseFuncDesc(f);
    VARDESC *v = nullptr;
    EXPECT_TRUE(FAILED(odd->GetVarDesc(0, &v)));
    EXPECT_EQ(v, nullptr);

    OLECHAR three[] = u"three";
    LPOLESTR lookup[] = {three};
    MEMBERID id = 0;
    EXPECT_TRUE(FAILED(odd->GetIDsOfNames(lookup, 1, &id)));
    EXPECT_EQ(id, 0);				/* untouched */

    /* An object over the type still resolves names: of two that differ
     * only in case the first wins, and a repeated DISPID is kept. */
    CInterfaceRef<IDispatch> object(static_cast<IDispatch *>(
	    zrt::CreateObject(lib.Get(), 0)));
    struct NameCase {
	const char16_t *name;
	DISPID id;
    } nameCases[] = {{u"three", 1}, {u"THREE", 1}, {u"Dup", 1}, {u"ref", 4}};
    // "three" and "THREE" both find function 0 with DISPID 1, so function 3 with DISPID 3 cannot
    // be reached by name. "Dup" gives 1 because that is the DISPID it repeats.
    for (const NameCase &c : nameCases) {
	std::u16string copy = c.name;
	LPOLESTR one[] = {&copy[0]};
	DISPID got = 0;
	EXPECT_EQ(object->GetIDsOfNames(IID_NULL, one, 1,
		LOCALE_SYSTEM_DEFAULT, &got), S_OK);
	EXPECT_EQ(got, c.id);
    }
    object.Reset();

    ITypeLib *container = (ITypeLib *) &container;
    UINT index = 77;
    EXPECT_TRUE(FAILED(odd->GetContainingTypeLib(&container, &index)));
    EXPECT_EQ(container, nullptr);

    /* The library will not hand out the broken type, but a name search
     * reaches it, and its attributes cannot be had. */
    OLECHAR brokenName[] = u"Broken";
    ITypeInfo *found = nullptr;
    MEMBERID memid = 0;
    USHORT count = 1;
    ASSERT_EQ(lib->FindName(brokenName, 0, &found, &memid, &count), S_OK);
    ASSERT_EQ(count, 1);
    // A match on a type's own name has no member, which MEMBERID_NIL expresses.
    EXPECT_EQ(memid, MEMBERID_NIL);
    // FindName returned a counted reference, so it is adopted and goes away with broken.
    broken = CInterfaceRef<ITypeInfo>::Adopt(found);
    TYPEATTR *a = (TYPEATTR *) &a;
    EXPECT_TRUE(FAILED(broken->GetTypeAttr(&a)));
    EXPECT_EQ(a, nullptr);
}

TEST_F(TypeInfoTest, ReferenceAndArrayTypesAreDescribedAsThePlatformDoes)
{
    LibraryDesc desc;
    desc.name = "Shapes";
    TypeDesc t;
    t.name = "IShapes";
    Function f;
    f.name = "Fill";
    f.memid = 1;
    // Elements declared with VT_ARRAY or VT_BYREF must come back as VT_SAFEARRAY or VT_PTR with
    // the element type one step down in lptdesc. The result type, the parameters and the variable
    // below all take this translation.
    f.retType = VT_ARRAY | VT_BSTR;
    f.params = {{"count", VT_BYREF | VT_I4}, {"cells", VT_ARRAY | VT_VARIANT},
	{"grid", VT_BYREF | VT_ARRAY | VT_R8}, {"plain", VT_I2},
	{"middle", VT_BSTR, PARAMFLAG_FIN | PARAMFLAG_FOPT},
	{"last", VT_BYREF | VT_BSTR, PARAMFLAG_FOUT}};
    t.funcs.push_back(f);
    Variable v;
    v.name = "Table";
    v.memid = 2;
    v.vt = VT_ARRAY | VT_I4;
    t.vars.push_back(v);
    desc.types.push_back(t);
    CInterfaceRef<ITypeLib> lib(zrt::CreateTypeLib(desc));
    CInterfaceRef<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfo(0, info.Out()), S_OK);

    FUNCDESC *fd = nullptr;
    ASSERT_EQ(info->GetFuncDesc(0, &fd), S_OK);
    ASSERT_EQ(fd->cParams, 6);
    EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_SAFEARRAY);
    EXPECT_EQ(fd->elemdescFunc.tdesc.lptdesc->vt, VT_BSTR);
    const ELEMDESC *p = fd->lprgelemdescParam;
    EXPECT_EQ(p[0].tdesc.vt, VT_PTR);
    EXPECT_EQ(p[0].tdesc.lptdesc->vt, VT_I4);
    // A reference without declared flags counts as both in and out, while the by-value cells below
    // is in alone.
    EXPECT_EQ(p[0].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
    EXPECT_EQ(p[1].tdesc.vt, VT_SAFEARRAY);
    EXPECT_EQ(p[1].tdesc.lptdesc->vt, VT_VARIANT);
    EXPECT_EQ(p[1].paramdesc.wParamFlags, PARAMFLAG_FIN);
    EXPECT_EQ(p[2].tdesc.vt, VT_PTR);
    // A reference to an array nests from the outside in: VT_PTR, then VT_SAFEARRAY, then VT_R8.
    // The ASSERT guards the next line, which follows a second pointer that a plain element type
    // would not have.
    ASSERT_EQ(p[2].tdesc.lptdesc->vt, VT_SAFEARRAY);
    EXPECT_EQ(p[2].tdesc.lptdesc->lptdesc->vt, VT_R8);
    EXPECT_EQ(p[3].tdesc.vt, VT_I2);
    EXPECT_EQ(p[4].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT);
    // Declared flags replace the default, so a reference declared as out does not gain the in
    // flag.
    EXPECT_EQ(p[5].paramdesc.wParamFlags, PARAMFLAG_FOUT);
    info->ReleaseFuncDesc(fd);

    VARDESC *vd = nullptr;
    ASSERT_EQ(info->GetVarDesc(0, &vd), S_OK);
    EXPECT_EQ(vd->elemdescVar.tdesc.vt, VT_SAFEARRAY);
    EXPECT_EQ(vd->elemdescVar.tdesc.lptdesc->vt, VT_I4);
    info->ReleaseVarDesc(vd);
}

TEST_F(TypeInfoTest, ContainingLibraryAndLifetimes)
{
    ITypeLib *container = nullptr;
    UINT index = 99;
    ASSERT_EQ(m_Colors->GetContainingTypeLib(&container, &index), S_OK);
    EXPECT_EQ(container, m_Lib.Get());
    EXPECT_EQ(index, 1u);
    // GetContainingTypeLib returns a counted reference. Keeping it would hold the library alive
    // and upset the object counts further down.
    container->Release();
    // The index is optional, and null leaves it out.
    ASSERT_EQ(m_Colors->GetContainingTypeLib(&container, nullptr), S_OK);
    container->Release();

    /* Type informations keep their library alive. */
    long objects = zrt::GetCounts().objects;
    m_Lib.Reset();
    // Dropping the test's own reference frees nothing, since m_Widget and m_Colors each still need
    // the library.
    EXPECT_EQ(zrt::GetCounts().objects, objects);
    ASSERT_EQ(m_Widget->GetContainingTypeLib(&container, &index), S_OK);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(container->GetTypeInfoCount(), 2u);
    container->Release();
    m_Colors.Reset();
    // Just the type information of Colors goes, as m_Widget still holds the library.
    EXPECT_EQ(zrt::GetCounts().objects, objects - 1);
    m_Widget.Reset();			/* the library goes with the last */
    // The last step frees two objects, the remaining type information and then the library, which
    // makes three with Colors.
    EXPECT_EQ(zrt::GetCounts().objects, objects - 3);
}

TEST_F(TypeInfoTest, ReleasingABlockTwiceShowsInTheCount)
{
    long before = zrt::GetCounts().funcDescs;
    FUNCDESC *f = nullptr;
    ASSERT_EQ(m_Widget->GetFuncDesc(0, &f), S_OK);
    m_Widget->ReleaseFuncDesc(f);
    m_Widget->ReleaseFuncDesc(f);		/* a fault of the caller */
    // One description adds 1 and two releases take 2 away, so the counter ends one below where it
    // began. The accounting makes a doubled release visible in the same way as a forgotten one.
    EXPECT_EQ(zrt::GetCounts().funcDescs, before - 1);
    // Without this the fixture would compare against the old baseline and report the deliberate
    // imbalance as an error of the test.
    m_Before.funcDescs--;		/* the shift this test made */
}

}  // namespace
}  // namespace rttest
