/*
 * loader_test.cpp --
 *
 *	The member cache as a wrapper builds it from real type information of
 *	the runtime: which functions and variables become which records, in
 *	which order, with which flags, types and parameter slots, and that
 *	every attribute block, description and name string goes back.
 */

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/AutoInterface.h"
#include "members/AutoMember.h"
#include "members/AutoMemberList.h"
#include "AutomationSuite.h"
#include "members/InterfaceMembers.h"
#include "tests/helpers/CountsCheck.h"

// Builds small type libraries in the test runtime, wraps objects over them in CAutoInterface, and
// reads back the method and property lists that the wrapper loaded. Fn, Var and Type describe an
// interface; Wrap and WrapFrom turn the description into a live wrapper and check that loading
// returned its attribute blocks, descriptions and strings. The wrappers share one process-wide
// member cache, so TearDown releases them first, then flushes the kept interfaces, and then
// compares the runtime's counts with those taken in SetUp.
extern Tcl_Interp *g_TestInterp;

namespace {

// Leaves the parameters, the optional count and the number of delivered names at the runtime's
// defaults. A test that needs others sets them on the returned value before passing it to Type.
zrt::Function
Fn(const char *name, MEMBERID memid, INVOKEKIND kind, VARTYPE vt)
{
    zrt::Function f;
    f.name = name;
    f.memid = memid;
    f.invkind = kind;
    f.retType = vt;
    return f;
}

// The flags are VARFLAG_ bits, or 0 for a variable that can be written.
zrt::Variable
Var(const char *name, MEMBERID memid, VARTYPE vt, WORD flags)
{
    zrt::Variable v;
    v.name = name;
    v.memid = memid;
    v.vt = vt;
    v.flags = flags;
    return v;
}

/* A found record's name, or "(none)", so that a miss fails, not crashes. */
std::string
NameOf(const CAutoMember *m)
{
    return m != nullptr ? m->GetName() : "(none)";
}

// Follows m_pNext from First, so the result shows the order of the records as well as which exist.
// The list must not be null; an empty one gives an empty vector.
std::vector<std::string>
Names(const CAutoMemberList *list)
{
    std::vector<std::string> names;
    for (CAutoMember *m = list->First(); m != nullptr; m = m->m_pNext) {
	names.push_back(m->GetName());
    }
    return names;
}

}  // namespace

class LoaderTest : public AutomationSuite {
protected:
    // Taken before the test creates any library or object, so everything the test makes has to be
    // gone again in TearDown.
    void SetUp() override { m_Before = zrt::GetCounts(); }

    /* Destroys every wrapper and the interfaces kept beyond them; the
     * runtime must be back where it was. */
    void
    TearDown() override
    {
	// The test holds the one reference on each wrapper, so Release must come down to 0. A higher
	// value means that something else still holds the wrapper.
	for (CAutoInterface *w : m_Wrappers) {
	    EXPECT_EQ(w->Release(), 0);
	}
	m_Wrappers.clear();
	// Has to follow the releases: member lists outlive their last wrapper, and without the flush
	// the type information they hold would show up as a difference in the counts.
	CInterfaceMembers::FlushKept();
	EXPECT_TRUE(ztest::CountsAreBack(m_Before));
    }

    /*
     * Wraps a new object over the one dispatch interface type. Loading is
     * over once the wrapper exists, so by then every description and every
     * name string it was handed must have gone back.
     */
    CAutoInterface *
    Wrap(const zrt::TypeDesc &type,
	    const zrt::ObjectOptions &options = zrt::ObjectOptions())
    {
	zrt::LibraryDesc desc;
	desc.name = "LoaderLib";
	desc.types.push_back(type);
	ITypeLib *lib = zrt::CreateTypeLib(desc);
	CAutoInterface *w = WrapFrom(lib, options);
	// Gives back the creating reference at once; the wrapper must work without the test holding
	// the library.
	lib->Release();
	return w;
    }

    /* Wraps a new object over the first type of lib. */
    CAutoInterface *
    WrapFrom(ITypeLib *lib,
	    const zrt::ObjectOptions &options = zrt::ObjectOptions())
    {
	// CreateObject and QueryInterface each yield a reference. The first is released below; the one
	// in dispatch passes to the wrapper, which is why nothing here releases it.
	IUnknown *unknown = zrt::CreateObject(lib, 0, options);
	IDispatch *dispatch = nullptr;
	EXPECT_EQ(unknown->QueryInterface(IID_IDispatch,
		reinterpret_cast<void **>(&dispatch)), S_OK);
	unknown->Release();

	// Taken after the object exists, so the comparison covers just the wrapper's construction. It
	// is limited to four kinds because the wrapper rightly goes on holding others, such as the
	// type information.
	zrt::Counts before = zrt::GetCounts();
	CAutoInterface *w = new CAutoInterface(dispatch, g_TestInterp);
	// TearDown releases whatever is in this list. A test that releases a wrapper itself must also
	// take it out, or it would be released twice.
	m_Wrappers.push_back(w);
	EXPECT_TRUE(ztest::CountsAreBack(before, zrt::GetCounts(),
		{"typeAttrs", "funcDescs", "varDescs", "strings"}));
	return w;
    }

    // Every type gets the same name and no guid, so tests that depend on identity set the guid
    // themselves.
    static zrt::TypeDesc
    Type(std::vector<zrt::Function> funcs,
	    std::vector<zrt::Variable> vars = {})
    {
	zrt::TypeDesc type;
	type.name = "ILoader";
	type.funcs = std::move(funcs);
	type.vars = std::move(vars);
	return type;
    }

    zrt::Counts m_Before;
    // One owned reference per entry, in the order of wrapping.
    std::vector<CAutoInterface *> m_Wrappers;
};

TEST_F(LoaderTest, WithoutTypeInformationNothingIsCached)
{
    zrt::TypeDesc type = Type({Fn("Name", 1, INVOKE_PROPERTYGET, VT_BSTR)});
    struct {
	const char *what;
	bool typeInfo;
	HRESULT result;
    } cases[] = {
	{"count 0", false, S_OK},
	{"GetTypeInfo fails", true, E_FAIL},
	{"GetTypeInfo fails otherwise", true, TYPE_E_LIBNOTREGISTERED},
    };
    for (const auto &c : cases) {
	zrt::ObjectOptions options;
	// CallLog below has calls to return only if the object was told to record them.
	options.log = true;
	options.typeInfo = c.typeInfo;
	options.getTypeInfoResult = c.result;
	CAutoInterface *w = Wrap(type, options);
	// Without type information the lists are null, not empty. Callers can tell this apart from an
	// interface whose attributes could not be read, which has empty lists.
	EXPECT_EQ(w->GetTypeInfo(), nullptr) << c.what;
	EXPECT_EQ(w->GetMethods(), nullptr) << c.what;
	EXPECT_EQ(w->GetProperties(), nullptr) << c.what;

	// An object that reports a count of 0 must not be asked for type information at all; one that
	// reports it but fails is asked once, with no second try.
	int askedForIt = 0;
	for (const zrt::LoggedCall &call : zrt::CallLog(w->GetDispatch())) {
	    askedForIt += (call.method == "GetTypeInfo");
	}
	EXPECT_EQ(askedForIt, c.typeInfo ? 1 : 0) << c.what;
    }
}

TEST_F(LoaderTest, PropertyFunctionsMakeOneRecordPerDispId)
{
    struct {
	const char *what;
	std::vector<zrt::Function> funcs;
	bool cached;
	LONG readOnly;
	VARTYPE vt;
    } cases[] = {
	{"get before put", {Fn("Caption", 5, INVOKE_PROPERTYGET, VT_BSTR),
		Fn("Caption", 5, INVOKE_PROPERTYPUT, VT_I4)}, true, 0, VT_BSTR},
	{"put before get", {Fn("Caption", 5, INVOKE_PROPERTYPUT, VT_I4),
		Fn("Caption", 5, INVOKE_PROPERTYGET, VT_BSTR)}, true, 0, VT_I4},
	{"get only", {Fn("Caption", 5, INVOKE_PROPERTYGET, VT_BSTR)},
		true, 1, VT_BSTR},
	{"put only", {Fn("Caption", 5, INVOKE_PROPERTYPUT, VT_R8)},
		true, 0, VT_R8},
	{"get and putref", {Fn("Caption", 5, INVOKE_PROPERTYGET, VT_DISPATCH),
		Fn("Caption", 5, INVOKE_PROPERTYPUTREF, VT_DISPATCH)},
		true, 1, VT_DISPATCH},
	{"putref only", {Fn("Caption", 5, INVOKE_PROPERTYPUTREF, VT_DISPATCH)},
		false, 0, 0},
    };
    for (const auto &c : cases) {
	CAutoInterface *w = Wrap(Type(c.funcs));
	ASSERT_NE(w->GetTypeInfo(), nullptr) << c.what;
	// Both lists exist once type information was had, even when one or both hold nothing.
	ASSERT_NE(w->GetProperties(), nullptr) << c.what;
	ASSERT_NE(w->GetMethods(), nullptr) << c.what;
	EXPECT_EQ(w->GetMethods()->First(), nullptr) << c.what;
	if (!c.cached) {
	    EXPECT_EQ(w->GetProperties()->First(), nullptr) << c.what;
	    continue;
	}
	EXPECT_EQ(Names(w->GetProperties()), std::vector<std::string>{"Caption"})
		<< c.what;
	// Looked up in another case than declared, since names are matched without regard to case.
	CAutoMember *p = w->GetProperties()->FindByName("caption");
	ASSERT_NE(p, nullptr) << c.what;
	EXPECT_EQ(p->GetDispId(), 5) << c.what;
	EXPECT_EQ(p->GetIndex(), 0) << c.what;
	EXPECT_EQ(p->IsMethod(), 0) << c.what;
	EXPECT_EQ(p->IsReadOnly(), c.readOnly) << c.what;
	EXPECT_EQ(p->GetVarType(), c.vt) << c.what;
	EXPECT_EQ(p->GetParamCount(), 0) << c.what;
    }
}

TEST_F(LoaderTest, VariablesTakeTheirReadOnlyFlag)
{
    // The hidden flag on Tag neither keeps it out of the list nor changes its read-only state.
    // Indexes count the variables from 0.
    CAutoInterface *w = Wrap(Type({}, {
	Var("Width", 7, VT_I4, 0),
	Var("Height", 8, VT_R8, VARFLAG_FREADONLY),
	Var("Tag", 9, VT_BSTR, VARFLAG_FREADONLY | VARFLAG_FHIDDEN),
    }));
    struct {
	const char *name;
	LONG index;
	LONG readOnly;
	VARTYPE vt;
    } expected[] = {
	{"Width", 0, 0, VT_I4}, {"Height", 1, 1, VT_R8}, {"Tag", 2, 1, VT_BSTR},
    };
    EXPECT_EQ(Names(w->GetProperties()),
	    (std::vector<std::string>{"Width", "Height", "Tag"}));
    for (const auto &e : expected) {
	CAutoMember *p = w->GetProperties()->FindByName(e.name);
	ASSERT_NE(p, nullptr) << e.name;
	EXPECT_EQ(p->IsReadOnly(), e.readOnly) << e.name;
	EXPECT_EQ(p->GetVarType(), e.vt) << e.name;
	EXPECT_EQ(p->GetIndex(), e.index) << e.name;
	EXPECT_EQ(p->IsVariableBased(), 1) << e.name;
	// Compares pointers: the name and the variable index must lead to the same record, not to two
	// alike.
	EXPECT_EQ(w->GetProperties()->FindByVariableIndex(e.index), p) << e.name;
    }
}

TEST_F(LoaderTest, VariableWithAPropertyFunctionsDispIdOnlySetsItsFlag)
{
    /* The function's record stays the one record, with its type and
     * index; the variable met later decides whether it can be set. */
    struct {
	const char *what;
	INVOKEKIND kind;
	WORD varFlags;
	LONG readOnly;
    } cases[] = {
	{"get, writable variable", INVOKE_PROPERTYGET, 0, 0},
	{"put, read-only variable", INVOKE_PROPERTYPUT, VARFLAG_FREADONLY, 1},
    };
    for (const auto &c : cases) {
	// Move takes function index 0, so Size has index 1. In the first case the get alone would
	// leave it read-only and the variable clears that; in the second the put alone would leave it
	// writable and the variable sets it.
	CAutoInterface *w = Wrap(Type({
	    Fn("Move", 1, INVOKE_FUNC, VT_VOID),
	    Fn("Size", 12, c.kind, VT_I4),
	}, {Var("Size", 12, VT_BSTR, c.varFlags)}));
	EXPECT_EQ(Names(w->GetProperties()), std::vector<std::string>{"Size"})
		<< c.what;
	CAutoMember *p = w->GetProperties()->FindByDispId(12);
	ASSERT_NE(p, nullptr) << c.what;
	EXPECT_EQ(p->IsReadOnly(), c.readOnly) << c.what;
	EXPECT_EQ(p->GetVarType(), VT_I4) << c.what;
	EXPECT_EQ(p->IsVariableBased(), 0) << c.what;
	EXPECT_EQ(w->GetProperties()->FindByIndex(1), p) << c.what;
	// The variable made no record of its own, so its variable index finds nothing, although a
	// variable 0 exists in the type.
	EXPECT_EQ(w->GetProperties()->FindByVariableIndex(0), nullptr)
		<< c.what;
    }
}

TEST_F(LoaderTest, MethodSlotsFollowTheNamesDelivered)
{
    zrt::Function open = Fn("Open", 3, INVOKE_FUNC, VT_R8);
    open.params = {{"path", VT_BSTR}, {"mode", VT_I4}, {"share", VT_BOOL}};
    open.cParamsOpt = 1;
    // Of the four names only Open, path and mode arrive. The slot for share still counts, but
    // stays without name and type: VT_EMPTY, not the declared VT_BOOL.
    open.namesDelivered = 3;		/* the method and two parameters */
    zrt::Function print = Fn("Print", 4, INVOKE_FUNC, VT_EMPTY);
    print.params = {{"first", VT_VARIANT}};
    // In COM a count of -1 marks a last parameter that takes any number of arguments. It must
    // reach the record unchanged, not be taken for an error or clipped to 0.
    print.cParamsOpt = -1;
    zrt::Function bare = Fn("Bare", 5, INVOKE_FUNC, VT_I4);
    bare.params = {{"x", VT_I2}, {"y", VT_I2}};
    bare.namesDelivered = 1;		/* the method's own name only */
    zrt::Function nameless = Fn("Hidden", 6, INVOKE_FUNC, VT_VOID);
    // With no name there is nothing to file the method under, so it gets no record, not even one
    // that its DISPID would find.
    nameless.namesDelivered = 0;	/* GetNames fails */

    CAutoInterface *w = Wrap(Type({open, print, bare, nameless}));
    EXPECT_EQ(Names(w->GetMethods()),
	    (std::vector<std::string>{"Open", "Print", "Bare"}));
    EXPECT_EQ(w->GetProperties()->First(), nullptr);

    CAutoMember *m = w->GetMethods()->FindByName("OPEN");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->IsMethod(), 1);
    // Methods report themselves as read-only, as a property without a put does.
    EXPECT_EQ(m->IsReadOnly(), 1);
    EXPECT_EQ(m->GetDispId(), 3);
    EXPECT_EQ(m->GetIndex(), 0);
    EXPECT_EQ(m->GetVarType(), VT_R8);
    EXPECT_EQ(m->GetParamCount(), 3);
    EXPECT_EQ(m->GetOptionalCount(), 1);
    struct {
	VARTYPE vt;
	const char *name;
    } slots[] = {{VT_BSTR, "path"}, {VT_I4, "mode"}, {VT_EMPTY, nullptr}};
    for (SHORT i = 0; i < 3; i++) {
	// Start values that no slot holds, so a GetParam that succeeds without writing both outputs is
	// noticed.
	VARTYPE vt = 0xffff;
	const char *name = "unset";
	ASSERT_EQ(m->GetParam(i, &vt, &name), 1) << i;
	EXPECT_EQ(vt, slots[i].vt) << i;
	if (slots[i].name == nullptr) {
	    EXPECT_EQ(name, nullptr) << i;
	} else {
	    EXPECT_STREQ(name, slots[i].name) << i;
	}
    }

    CAutoMember *p = w->GetMethods()->FindByName("print");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetOptionalCount(), -1);
    EXPECT_EQ(p->GetParamCount(), 1);

    CAutoMember *b = w->GetMethods()->FindByName("bare");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetParamCount(), 2);
    // One delivered name is the method's own, so both slots exist but neither is filled.
    for (SHORT i = 0; i < 2; i++) {
	VARTYPE vt = 0xffff;
	const char *name = "unset";
	ASSERT_EQ(b->GetParam(i, &vt, &name), 1) << i;
	EXPECT_EQ(vt, VT_EMPTY) << i;
	EXPECT_EQ(name, nullptr) << i;
    }
    EXPECT_EQ(w->GetMethods()->FindByDispId(6), nullptr);
}

TEST_F(LoaderTest, OnlyTheFirstOfRepeatedMethodsIsCached)
{
    // A method is dropped if its DISPID or its name, in any case, was already seen. Go falls to
    // the first test and STOP to the second, and the earlier record keeps its type.
    CAutoInterface *w = Wrap(Type({
	Fn("Run", 3, INVOKE_FUNC, VT_I4),
	Fn("Go", 3, INVOKE_FUNC, VT_BSTR),	/* same DISPID */
	Fn("Stop", 4, INVOKE_FUNC, VT_I4),
	Fn("STOP", 5, INVOKE_FUNC, VT_BSTR),	/* same name but for case */
	Fn("Next", 6, INVOKE_FUNC, VT_I4),
    }));
    EXPECT_EQ(Names(w->GetMethods()),
	    (std::vector<std::string>{"Run", "Stop", "Next"}));
    CAutoMember *run = w->GetMethods()->FindByDispId(3);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->GetIndex(), 0);
    EXPECT_EQ(run->GetVarType(), VT_I4);
    EXPECT_EQ(NameOf(w->GetMethods()->FindByName("stop")), "Stop");
    EXPECT_EQ(w->GetMethods()->FindByDispId(5), nullptr);
    // The index is the function's position in the type information, not its place in the list:
    // Next is third in the list but has index 4.
    EXPECT_EQ(NameOf(w->GetMethods()->FindByIndex(4)), "Next");
}

TEST_F(LoaderTest, FunctionPropertiesComeFirstAndVariableIndexesStandApart)
{
    /* Variable 0 shares its index with property function 0 and variable 1
     * with method 1, property function 2 with nothing. */
    CAutoInterface *w = Wrap(Type({
	Fn("Beta", 1, INVOKE_PROPERTYGET, VT_I4),
	Fn("Move", 2, INVOKE_FUNC, VT_VOID),
	Fn("Alpha", 3, INVOKE_PROPERTYPUT, VT_BSTR),
    }, {
	Var("Zeta", 10, VT_I4, 0),
	Var("Eta", 11, VT_BOOL, VARFLAG_FREADONLY),
    }));
    EXPECT_EQ(Names(w->GetProperties()),
	    (std::vector<std::string>{"Beta", "Alpha", "Zeta", "Eta"}));
    EXPECT_EQ(Names(w->GetMethods()), std::vector<std::string>{"Move"});

    // Beta and Zeta both have index 0. FindByIndex must consider function records alone and
    // FindByVariableIndex variable records alone, or one would hide the other.
    EXPECT_EQ(NameOf(w->GetProperties()->FindByIndex(0)), "Beta");
    EXPECT_EQ(NameOf(w->GetProperties()->FindByIndex(2)), "Alpha");
    EXPECT_EQ(NameOf(w->GetProperties()->FindByVariableIndex(0)), "Zeta");
    EXPECT_EQ(NameOf(w->GetProperties()->FindByVariableIndex(1)), "Eta");
    CAutoMember *zeta = w->GetProperties()->FindByName("zeta");
    ASSERT_NE(zeta, nullptr);
    EXPECT_EQ(zeta->IsReadOnly(), 0);
    EXPECT_EQ(zeta->GetIndex(), 0);
}

TEST_F(LoaderTest, FailedDescriptionsAreSkippedAndAFailedTypeAttrStops)
{
    zrt::TypeDesc type = Type({
	Fn("First", 1, INVOKE_FUNC, VT_I4),
	Fn("Second", 2, INVOKE_FUNC, VT_I4),
	Fn("Third", 3, INVOKE_PROPERTYGET, VT_I4),
    }, {
	Var("Left", 10, VT_I4, 0),
	Var("Right", 11, VT_I4, 0),
    });

    zrt::TypeDesc skipping = type;
    // Position 1 is Second and position 0 of the variables is Left. Loading must go on past each
    // failure, so Third and Right still appear.
    skipping.faults.funcDesc = {1};
    skipping.faults.varDesc = {0};
    CAutoInterface *w = Wrap(skipping);
    EXPECT_EQ(Names(w->GetMethods()), std::vector<std::string>{"First"});
    EXPECT_EQ(Names(w->GetProperties()),
	    (std::vector<std::string>{"Third", "Right"}));

    zrt::TypeDesc stopping = type;
    // Without the attributes the number of functions and variables is unknown, so nothing is
    // loaded. The type information itself is kept, and the lists exist but are empty.
    stopping.faults.getTypeAttr = true;
    w = Wrap(stopping);
    EXPECT_NE(w->GetTypeInfo(), nullptr);
    ASSERT_NE(w->GetMethods(), nullptr);
    ASSERT_NE(w->GetProperties(), nullptr);
    EXPECT_EQ(w->GetMethods()->First(), nullptr);
    EXPECT_EQ(w->GetProperties()->First(), nullptr);
}

TEST_F(LoaderTest, PropertiesWhoseNamesCannotBeHadAreLeftOut)
{
    // Both the nameless function and the nameless variable stand first of their kind, so Shown and
    // Seen also prove that the loops continue after them.
    zrt::Function get = Fn("Secret", 1, INVOKE_PROPERTYGET, VT_I4);
    get.namesDelivered = 0;
    zrt::Variable var = Var("Hidden", 2, VT_I4, 0);
    var.namesDelivered = 0;
    CAutoInterface *w = Wrap(Type({get, Fn("Shown", 3, INVOKE_PROPERTYGET,
	    VT_I4)}, {var, Var("Seen", 4, VT_I4, 0)}));
    EXPECT_EQ(Names(w->GetProperties()),
	    (std::vector<std::string>{"Shown", "Seen"}));
}

/*
 * The member cache is shared per interface: a wrapper of an interface seen
 * before asks the object for its type information, which is the one the
 * cache holds, and asks that nothing (not even its attributes); the lists
 * are the first wrapper's, and they stay kept after the last wrapper that
 * uses them, until the kept interfaces are flushed.
 */

TEST_F(LoaderTest, SeenInterfaceSharesItsListsAndReadsOnlyItsIdentity)
{
    zrt::LibraryDesc desc;
    desc.name = "SharedLib";
    desc.types.push_back(Type({Fn("Run", 1, INVOKE_FUNC, VT_I4),
	    Fn("Title", 2, INVOKE_PROPERTYGET, VT_BSTR)}));
    ITypeLib *lib = zrt::CreateTypeLib(desc);
    // The cache belongs to the process, so the test compares with this count instead of assuming
    // an empty cache.
    int cachedBefore = CInterfaceMembers::CachedCount();

    CAutoInterface *first = WrapFrom(lib);
    EXPECT_EQ(CInterfaceMembers::CachedCount(), cachedBefore + 1);
    // Discards the calls of the first wrapper, which had to read the members; what is counted from
    // here belongs to the second.
    zrt::ResetCallCounts();
    CAutoInterface *second = WrapFrom(lib);
    std::vector<std::string> asked;
    for (const zrt::CallCount &c : zrt::GetCallCounts()) {
	const std::string &m = c.method;
	// Left out because WrapFrom makes such calls itself and reference counting says nothing about
	// what was read.
	bool bookkeeping = m.find("::AddRef") != std::string::npos
		|| m.find("::Release") != std::string::npos
		|| m == "IDispatch::QueryInterface";
	if (!bookkeeping) {
	    asked.push_back(m + " " + std::to_string(c.count));
	}
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"IDispatch::GetTypeInfo 1",
	    "IDispatch::GetTypeInfoCount 1"}));
    EXPECT_EQ(second->GetMethods(), first->GetMethods());
    EXPECT_EQ(second->GetProperties(), first->GetProperties());
    EXPECT_EQ(Names(second->GetMethods()), std::vector<std::string>{"Run"});
    EXPECT_EQ(CInterfaceMembers::CachedCount(), cachedBefore + 1);

    EXPECT_EQ(first->Release(), 0);
    // Already released above, so TearDown must not see it. The second wrapper's lists have to stay
    // valid without the wrapper that loaded them.
    m_Wrappers.erase(m_Wrappers.begin());
    EXPECT_EQ(Names(second->GetProperties()),
	    std::vector<std::string>{"Title"});
    EXPECT_EQ(second->Release(), 0);
    m_Wrappers.clear();
    EXPECT_EQ(CInterfaceMembers::CachedCount(), cachedBefore + 1);
    // Returns the number of interfaces dropped. It is 1 because each TearDown flushes, leaving
    // none kept from earlier tests of this fixture.
    EXPECT_EQ(CInterfaceMembers::FlushKept(), 1);
    EXPECT_EQ(CInterfaceMembers::CachedCount(), cachedBefore);
    lib->Release();
}

TEST_F(LoaderTest, RedeclaredGuidIsNotServedTheOldMembers)
{
    /* One guid, declared twice with other members: two contracts. */
    static const GUID guid = {0x0cac4e01, 0x12, 0x34, {9, 8, 7, 6, 5, 4, 3, 2}};
    // The DISPID, kind and type are the same in both declarations; only the method name differs,
    // so the guid alone cannot tell them apart.
    zrt::TypeDesc before = Type({Fn("Old", 1, INVOKE_FUNC, VT_I4)});
    before.guid = guid;
    zrt::TypeDesc after = Type({Fn("New", 1, INVOKE_FUNC, VT_I4)});
    after.guid = guid;

    CAutoInterface *a = Wrap(before);
    CAutoInterface *b = Wrap(after);
    // Wrapped after the second declaration was cached: that must not have displaced the first,
    // whose very lists are expected again although this object comes from a new library.
    CAutoInterface *again = Wrap(before);
    EXPECT_EQ(Names(a->GetMethods()), std::vector<std::string>{"Old"});
    EXPECT_EQ(Names(b->GetMethods()), std::vector<std::string>{"New"});
    EXPECT_EQ(again->GetMethods(), a->GetMethods());
}
