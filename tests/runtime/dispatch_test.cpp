/*
 * dispatch_test.cpp --
 *
 *	The standard dispatch: interfaces offered, type information per the
 *	object's options, name lookup, every refusal of Invoke, coercion of
 *	arguments and results, stored values, exceptions (immediate and
 *	deferred) and the call log.
 */

#include "fixture.h"

#include <stdexcept>

namespace rttest {
namespace {

using zrt::Variant;

// Adds nothing to ObjectTest but a suite name. The tests take their library and object from it
// through m_Lib, m_Object and Obj(), and call Make for further objects when they need other
// options or a second set of values.
class DispatchTest : public ObjectTest {
};

TEST_F(DispatchTest, InterfacesOffered)
{
    // With dispatch switched off the object still answers IUnknown but refuses IDispatch. An
    // interface it does not have is refused even with dispatch on.
    struct Case {
	bool dispatch;
	const IID *iid;
	HRESULT hr;
    } cases[] = {
	{true, &IID_IUnknown, S_OK},
	{true, &IID_IDispatch, S_OK},
	{true, &IID_ITypeInfo, E_NOINTERFACE},
	{false, &IID_IUnknown, S_OK},
	{false, &IID_IDispatch, E_NOINTERFACE},
    };
    for (const Case &c : cases) {
	zrt::ObjectOptions options;
	options.dispatch = c.dispatch;
	CInterfaceRef<IDispatch> object(Make(options));
	// Starts out non-null, so the null check after a refusal proves that QueryInterface cleared
	// it.
	void *p = &p;
	EXPECT_EQ(object->QueryInterface(*c.iid, &p), c.hr);
	if (c.hr == S_OK) {
	    EXPECT_EQ(p, object.Get());
	    // One reference is held by object and one came with p. A refusal must leave the count at
	    // 1.
	    EXPECT_EQ(zrt::RefCount(object.Get()), 2u);
	    static_cast<IUnknown *>(p)->Release();
	} else {
	    EXPECT_EQ(p, nullptr);
	    EXPECT_EQ(zrt::RefCount(object.Get()), 1u);
	}
    }
    /* the interface's own id, as a dispinterface answers it */
    CInterfaceRef<ITypeInfo> ti;
    ASSERT_EQ(m_Lib->GetTypeInfo(0, ti.Out()), S_OK);
    TYPEATTR *attr = nullptr;
    ASSERT_EQ(ti->GetTypeAttr(&attr), S_OK);
    CInterfaceRef<IDispatch> same;
    // The guid lies inside attr, so the attributes are given back after this call and through the
    // same ITypeInfo that handed them out.
    EXPECT_EQ(Obj()->QueryInterface(attr->guid, (void **) same.Out()), S_OK);
    ti->ReleaseTypeAttr(attr);
}

TEST_F(DispatchTest, TypeInformationPerOptions)
{
    // Hidden type information gives a count of 0 and a bad index. A failure set through
    // getTypeInfoResult leaves the count at 1 and shows up in GetTypeInfo alone, so the two
    // answers can disagree.
    struct Case {
	bool typeInfo;
	HRESULT result;
	UINT count;
	HRESULT hr;
    } cases[] = {
	{true, S_OK, 1, S_OK},
	{false, S_OK, 0, DISP_E_BADINDEX},
	{true, E_OUTOFMEMORY, 1, E_OUTOFMEMORY},
    };
    for (const Case &c : cases) {
	zrt::ObjectOptions options;
	options.typeInfo = c.typeInfo;
	options.getTypeInfoResult = c.result;
	CInterfaceRef<IDispatch> object(Make(options));
	// A value that neither case expects, so a count that was not written cannot pass for 0 or 1.
	UINT count = 99;
	ASSERT_EQ(object->GetTypeInfoCount(&count), S_OK);
	EXPECT_EQ(count, c.count);
	CInterfaceRef<ITypeInfo> ti;
	EXPECT_EQ(object->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, ti.Out()),
		c.hr);
	// The pointer must be set exactly when the call succeeded.
	EXPECT_EQ(ti.Get() != nullptr, c.hr == S_OK);
	/* names resolve whether or not type information is offered */
	OLECHAR name[] = u"count";
	LPOLESTR names[] = {name};
	DISPID id = 0;
	EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1,
		LOCALE_SYSTEM_DEFAULT, &id), S_OK);
	EXPECT_EQ(id, ID_COUNT);
    }
    CInterfaceRef<ITypeInfo> ti;
    // Index 0 is the one type information an object has to offer, so 1 is refused even on the
    // default object.
    EXPECT_EQ(Obj()->GetTypeInfo(1, LOCALE_SYSTEM_DEFAULT, ti.Out()),
	    DISP_E_BADINDEX);
}

TEST_F(DispatchTest, NamesToIds)
{
    // The first name is the member and the later ones are its parameters, whose ids are positions
    // from zero: b, the second parameter of Add, gets 1. On failure the unknown name gets
    // DISPID_UNKNOWN while the names that were found keep their ids.
    struct Case {
	std::vector<std::u16string> names;
	HRESULT hr;
	std::vector<DISPID> ids;
    } cases[] = {
	{{u"aDD"}, S_OK, {ID_ADD}},
	{{u"Fixed"}, S_OK, {ID_FIXED}},
	{{u"add", u"b"}, S_OK, {ID_ADD, 1}},
	{{u"add", u"q"}, DISP_E_UNKNOWNNAME, {ID_ADD, DISPID_UNKNOWN}},
	{{u"Missing"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
	{{u""}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
    };
    for (const Case &c : cases) {
	// The interface takes pointers to writable characters, and the table is const. The copies must
	// outlive the pointers collected from them; for the empty name &n[0] points at the terminator,
	// which makes it an empty string.
	std::vector<std::u16string> copies = c.names;
	std::vector<LPOLESTR> names;
	for (std::u16string &n : copies) {
	    names.push_back(&n[0]);
	}
	// Filled with a value no case expects, so the comparison also shows that each slot was
	// written, on failure too.
	std::vector<DISPID> ids(names.size(), 4242);
	EXPECT_EQ(Obj()->GetIDsOfNames(IID_NULL, names.data(),
		(UINT) names.size(), LOCALE_SYSTEM_DEFAULT, ids.data()), c.hr);
	EXPECT_EQ(ids, c.ids);
    }
    OLECHAR name[] = u"Add";
    LPOLESTR names[] = {name};
    DISPID id;
    // The interface id argument is reserved and must be IID_NULL; a valid name does not help.
    EXPECT_EQ(Obj()->GetIDsOfNames(IID_IDispatch, names, 1,
	    LOCALE_SYSTEM_DEFAULT, &id), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, InvokeRefusals)
{
    const Variant missing = Missing();
    const WORD GET = DISPATCH_PROPERTYGET, PUT = DISPATCH_PROPERTYPUT,
	    METHOD = DISPATCH_METHOD;
    // argErr is an index into rgvarg, which holds the arguments last first. For Add("abc", 2) the
    // bad argument is the first in the script and so has index 1; for Add(1, "3000000000") it is
    // the second and has index 0. That text is a valid number, but above 2147483647, so it
    // overflows instead of being a type mismatch.
    struct Case {
	const char *what;
	DISPID memid;
	WORD flags;
	std::vector<Variant> args;	/* script order */
	HRESULT hr;
	UINT argErr;			/* checked when not 99 */
    } cases[] = {
	{"unknown member", 77, METHOD, {}, DISP_E_MEMBERNOTFOUND, 99},
	{"method as get", ID_ADD, GET, {Variant::I4(1)},
	    DISP_E_MEMBERNOTFOUND, 99},
	{"get-only property put", ID_COUNT, PUT, {Variant::I4(1)},
	    DISP_E_MEMBERNOTFOUND, 99},
	{"read-only variable put", ID_FIXED, PUT, {Variant::Str("y")},
	    DISP_E_MEMBERNOTFOUND, 99},
	{"variable as method", ID_SIZE, METHOD, {}, DISP_E_MEMBERNOTFOUND,
	    99},
	{"too many", ID_ADD, METHOD,
	    {Variant::I4(1), Variant::I4(2), Variant::I4(3)},
	    DISP_E_BADPARAMCOUNT, 99},
	{"too few", ID_ADD, METHOD, {}, DISP_E_BADPARAMCOUNT, 99},
	{"get with arguments", ID_COUNT, GET, {Variant::I4(1)},
	    DISP_E_BADPARAMCOUNT, 99},
	{"variable list, fixed one missing", ID_SUM, METHOD, {},
	    DISP_E_BADPARAMCOUNT, 99},
	{"required passed as missing", ID_ADD, METHOD, {missing},
	    DISP_E_PARAMNOTOPTIONAL, 0},
	{"text to number", ID_ADD, METHOD,
	    {Variant::Str("abc"), Variant::I4(2)}, DISP_E_TYPEMISMATCH, 1},
	{"second argument overflows", ID_ADD, METHOD,
	    {Variant::I4(1), Variant::Str("3000000000")}, DISP_E_OVERFLOW,
	    0},
	{"put value does not coerce", ID_SIZE, PUT, {Variant::Str("big")},
	    DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case &c : cases) {
	Variant result;
	// The same 99 that marks an unchecked row, so a row that expects 0 or 1 fails if the call
	// leaves argErr alone.
	UINT argErr = 99;
	EXPECT_EQ(InvokeArgs(Obj(), c.memid, c.flags, c.args, result.get(),
		&argErr), c.hr) << c.what;
	if (c.argErr != 99) {
	    EXPECT_EQ(argErr, c.argErr) << c.what;
	}
	// A refused call must not leave anything in the caller's result.
	EXPECT_EQ(result.get()->vt, VT_EMPTY) << c.what;
    }

    /* A put needs its value named DISPID_PROPERTYPUT, which names
     * nothing else (named arguments in full: dispatchcalls_test.cpp). */
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 5;
    // cNamed decides how much of this array is read: with 0 the put has a value but no name for
    // it, with 1 the value is named DISPID_PROPERTYPUT.
    DISPID named[] = {DISPID_PROPERTYPUT, 0};
    // Names the first parameter. That is fine for the method, which has one, but does not mark the
    // value of a put.
    DISPID other = 0;
    // The same single value 5 goes into each call, so the outcome depends on the member, the flags
    // and the naming alone.
    struct NamedCase {
	DISPID memid;
	WORD flags;
	DISPID *named;
	UINT cNamed;
	HRESULT hr;
    } namedCases[] = {
	{ID_SIZE, PUT, named, 0, DISP_E_PARAMNOTFOUND},
	{ID_NAME, PUT, named, 0, DISP_E_PARAMNOTFOUND},
	{ID_SIZE, PUT, &other, 1, DISP_E_PARAMNOTFOUND},
	{ID_ECHO, METHOD, &other, 1, S_OK},
	{ID_ECHO, METHOD, named, 1, DISP_E_PARAMNOTFOUND},
	{ID_SIZE, PUT, named, 1, S_OK},
    };
    for (const NamedCase &c : namedCases) {
	DISPPARAMS params = {&value, c.named, 1, c.cNamed};
	EXPECT_EQ(Obj()->Invoke(c.memid, IID_NULL, LOCALE_SYSTEM_DEFAULT,
		c.flags, &params, nullptr, nullptr, nullptr), c.hr)
		<< c.memid << " " << c.cNamed;
    }
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // Invoke has a reserved interface id as well, and refuses a call that would otherwise succeed.
    EXPECT_EQ(Obj()->Invoke(ID_COUNT, IID_IDispatch, LOCALE_SYSTEM_DEFAULT,
	    GET, &none, nullptr, nullptr, nullptr), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, ArgumentsAndResults)
{
    // Text may have blanks around the number, and a half rounds to the even neighbour: " 12 "
    // becomes 12 and 2.5 becomes 2, which adds up to 14, where rounding up would give 15. With the
    // second argument omitted Add uses 100, so 1 gives 101 and 2 gives 102. Where both flags are
    // set, the member's own kind decides how it is called.
    struct Case {
	const char *what;
	DISPID memid;
	WORD flags;
	std::vector<Variant> args;
	LONG expected;
    } cases[] = {
	{"both given, text coerced", ID_ADD, DISPATCH_METHOD,
	    {Variant::Str(" 12 "), Variant::R8(2.5)}, 14},
	{"optional omitted", ID_ADD, DISPATCH_METHOD, {Variant::I4(1)}, 101},
	{"method or get takes the method", ID_ADD,
	    DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant::I4(2)}, 102},
	{"variable list", ID_SUM, DISPATCH_METHOD,
	    {Variant::I4(1), Variant::Str("2"), Variant::R8(3.0)}, 6},
	{"variable list, fixed only", ID_SUM, DISPATCH_METHOD,
	    {Variant::Str("9")}, 9},
	{"stored get", ID_COUNT, DISPATCH_PROPERTYGET, {}, 7},
	{"variable get", ID_SIZE, DISPATCH_PROPERTYGET, {}, 3},
	{"method or get takes the get", ID_COUNT,
	    DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, 7},
    };
    for (const Case &c : cases) {
	Variant result;
	EXPECT_EQ(InvokeArgs(Obj(), c.memid, c.flags, c.args, result.get()),
		S_OK) << c.what;
	EXPECT_TRUE(IsI4(*result.get(), c.expected)) << c.what;
    }

    /* Results take the declared type: Label stores an I4, declares BSTR. */
    Variant label;
    ASSERT_EQ(InvokeArgs(Obj(), ID_LABEL, DISPATCH_PROPERTYGET, {},
	    label.get()), S_OK);
    EXPECT_TRUE(IsStr(*label.get(), "42"));
    /* An object property never set is a null object. */
    Variant child;
    ASSERT_EQ(InvokeArgs(Obj(), ID_CHILD, DISPATCH_PROPERTYGET, {},
	    child.get()), S_OK);
    EXPECT_EQ(child.get()->vt, VT_DISPATCH);
    EXPECT_EQ(child.get()->pdispVal, nullptr);
    /* A VARIANT parameter and result pass the value as it is. */
    Variant echo;
    ASSERT_EQ(InvokeArgs(Obj(), ID_ECHO, DISPATCH_METHOD,
	    {Variant::Bool(true)}, echo.get()), S_OK);
    EXPECT_EQ(echo.get()->vt, VT_BOOL);
    EXPECT_EQ(echo.get()->boolVal, VARIANT_TRUE);
    /* No result wanted. */
    EXPECT_EQ(InvokeArgs(Obj(), ID_ADD, DISPATCH_METHOD, {Variant::I4(1)},
	    nullptr), S_OK);
    // A property get with nowhere to put the value is still a success, the same as for a method.
    EXPECT_EQ(InvokeArgs(Obj(), ID_COUNT, DISPATCH_PROPERTYGET, {}, nullptr),
	    S_OK);
}

TEST_F(DispatchTest, StoredValuesPerObject)
{
    // A second object of the same type, there to show that puts on the first do not reach it.
    CInterfaceRef<IDispatch> other(Make());
    Variant name;
    ASSERT_EQ(InvokeArgs(Obj(), ID_NAME, DISPATCH_PROPERTYGET, {},
	    name.get()), S_OK);
    EXPECT_TRUE(IsStr(*name.get(), "widget"));

    /* A put stores the value coerced to the declared type. */
    ASSERT_EQ(InvokeArgs(Obj(), ID_NAME, DISPATCH_PROPERTYPUT,
	    {Variant::I4(17)}, nullptr), S_OK);
    // The declared type of Size turns the text into the number 42, so the leading zeros are gone
    // from what is stored.
    ASSERT_EQ(InvokeArgs(Obj(), ID_SIZE, DISPATCH_PROPERTYPUT,
	    {Variant::Str("0042")}, nullptr), S_OK);
    Variant got, stored, others, count;
    ASSERT_EQ(InvokeArgs(Obj(), ID_NAME, DISPATCH_PROPERTYGET, {},
	    got.get()), S_OK);
    EXPECT_TRUE(IsStr(*got.get(), "17"));
    // Looks at the stored value without a property get, so the conversion seen here was made by
    // the put.
    ASSERT_EQ(zrt::GetStoredValue(Obj(), ID_SIZE, stored.get()), S_OK);
    EXPECT_TRUE(IsI4(*stored.get(), 42));

    /* The other object keeps its own values. */
    ASSERT_EQ(InvokeArgs(other.Get(), ID_NAME, DISPATCH_PROPERTYGET, {},
	    others.get()), S_OK);
    EXPECT_TRUE(IsStr(*others.get(), "widget"));

    // Unlike a put, this stores the text as given and also works on Count, which refuses a put
    // through Invoke. The temporary Variant lives until the end of the statement, so its string is
    // valid during the call.
    ASSERT_EQ(zrt::SetStoredValue(other.Get(), ID_COUNT,
	    Variant::Str("8").get()), S_OK);
    ASSERT_EQ(InvokeArgs(other.Get(), ID_COUNT, DISPATCH_PROPERTYGET, {},
	    count.get()), S_OK);
    EXPECT_TRUE(IsI4(*count.get(), 8));	/* converted on the way out */
    /* the destination's old value is cleared, nothing stored is EMPTY */
    ASSERT_EQ(zrt::GetStoredValue(other.Get(), 999, got.get()), S_OK);
    EXPECT_EQ(got.get()->vt, VT_EMPTY);

    int notAnObject = 0;
    // The pointer leads to a plain int, so it must be recognised as foreign without a virtual call
    // through it.
    EXPECT_EQ(zrt::GetStoredValue((IDispatch *) &notAnObject, ID_SIZE,
	    got.get()), E_INVALIDARG);
    EXPECT_EQ(zrt::SetStoredValue((IDispatch *) &notAnObject, ID_SIZE,
	    got.get()), E_INVALIDARG);
}

TEST_F(DispatchTest, ExceptionsImmediateAndDeferred)
{
    // The argument tells Fail whether to fill in the strings at once or to leave that to a
    // callback. After the callback both rounds must look the same, so they share the checks below.
    for (bool deferred : {false, true}) {
	EXCEPINFO ei = {};
	// Taken anew in each round; the difference shows when the three strings come into being.
	long strings = zrt::GetCounts().strings;
	EXPECT_EQ(InvokeArgs(Obj(), ID_FAIL, DISPATCH_METHOD,
		{Variant::Bool(deferred)}, nullptr, nullptr, &ei),
		DISP_E_EXCEPTION);
	// The error is reported through scode, so wCode has to stay 0; a client expects one of the two
	// to be set.
	EXPECT_EQ(ei.wCode, 0);
	EXPECT_EQ(ei.scode, (SCODE) 0x80040201);
	if (deferred) {
	    // An ASSERT because the pointer is called below. Until then no string exists, so a client
	    // that ignores the details has nothing to free.
	    ASSERT_NE(ei.pfnDeferredFillIn, nullptr);
	    EXPECT_EQ(ei.bstrDescription, nullptr);
	    EXPECT_EQ(zrt::GetCounts().strings, strings);
	    EXPECT_EQ(ei.pfnDeferredFillIn(&ei), S_OK);
	}
	// Null in the immediate round from the start, and cleared by the callback in the deferred one,
	// so a client cannot fill in the record twice.
	EXPECT_EQ(ei.pfnDeferredFillIn, nullptr);
	EXPECT_EQ(zrt::Utf8FromBstr(ei.bstrSource), "Widget");
	EXPECT_EQ(zrt::Utf8FromBstr(ei.bstrDescription), "It broke");
	EXPECT_EQ(zrt::Utf8FromBstr(ei.bstrHelpFile), "widget.hlp");
	EXPECT_EQ(zrt::GetCounts().strings, strings + 3);
	// The strings belong to the caller once the record is filled in. Without these calls the next
	// round would still pass, but the strings would leak.
	SysFreeString(ei.bstrSource);
	SysFreeString(ei.bstrDescription);
	SysFreeString(ei.bstrHelpFile);
    }
    /* Without a record the call still fails the same way. */
    EXPECT_EQ(InvokeArgs(Obj(), ID_FAIL, DISPATCH_METHOD, {}, nullptr),
	    DISP_E_EXCEPTION);
}

TEST_F(DispatchTest, CallLogHoldsWhatWasReceived)
{
    ASSERT_TRUE(zrt::SetCallLogging(Obj(), true));
    // Drops whatever was logged so far, so the indexes below count from the Invoke.
    zrt::ClearCallLog(Obj());
    BSTR text = SysAllocString(u"seven");
    // Laid out as rgvarg: args[0] is the named value of the put and args[1] a positional argument
    // in front of it. Name takes no index, so that second argument is what makes the count wrong.
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_BSTR;
    args[0].bstrVal = text;
    // A 16-bit integer on purpose: the log has to show VT_I2, the type as sent and not a converted
    // one.
    args[1].vt = VT_I2;
    args[1].iVal = 3;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {args, &named, 2, 1};
    UINT argErr = 0;
    /* a put with a name is refused, but logged as received */
    EXPECT_EQ(Obj()->Invoke(ID_NAME, IID_NULL, LOCALE_SYSTEM_DEFAULT,
	    DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, &argErr),
	    DISP_E_BADPARAMCOUNT);
    SysFreeString(text);		/* the log holds its own copy */
    Obj()->AddRef();
    Obj()->Release();

    // The vector is a copy of the log, so the reference to its first entry stays valid while the
    // object's own log changes.
    std::vector<zrt::LoggedCall> log = zrt::CallLog(Obj());
    ASSERT_EQ(log.size(), 3u);
    const zrt::LoggedCall &call = log[0];
    EXPECT_EQ(call.method, "Invoke");
    EXPECT_EQ(call.memid, ID_NAME);
    EXPECT_EQ(call.flags, DISPATCH_PROPERTYPUT);
    ASSERT_EQ(call.args.size(), 2u);
    EXPECT_TRUE(IsStr(*call.args[0].get(), "seven"));
    EXPECT_EQ(call.args[1].get()->vt, VT_I2);
    EXPECT_EQ(call.named, std::vector<DISPID>{DISPID_PROPERTYPUT});
    // The call passed null for the result but a pointer for argErr, and the log keeps the two
    // apart.
    EXPECT_FALSE(call.resultWanted);
    EXPECT_TRUE(call.argErrGiven);
    EXPECT_EQ(call.hr, DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(log[1].method, "AddRef");
    EXPECT_EQ(log[2].method, "Release");

    zrt::ClearCallLog(Obj());
    EXPECT_TRUE(zrt::CallLog(Obj()).empty());
    int notAnObject = 0;
    // A foreign pointer yields an empty log and not an error, so an empty answer alone does not
    // prove that the object exists.
    EXPECT_TRUE(zrt::CallLog((IUnknown *) &notAnObject).empty());
}

TEST_F(DispatchTest, CallLogOnlyWhenAsked)
{
    /* By default nothing is logged, however many calls come. */
    CInterfaceRef<IDispatch> quiet(Make());
    for (int i = 0; i < 100; i++) {
	quiet->AddRef();
	quiet->Release();
	// Even failing calls leave no trace: the loop makes 300 calls and the log stays empty.
	EXPECT_EQ(InvokeArgs(quiet.Get(), ID_FAIL, DISPATCH_METHOD, {},
		nullptr), DISP_E_EXCEPTION);
    }
    EXPECT_FALSE(zrt::IsCallLogging(quiet.Get()));
    EXPECT_TRUE(zrt::CallLog(quiet.Get()).empty());

    /* Asked for at creation, or switched on and off; off keeps the log. */
    zrt::ObjectOptions options;
    options.log = true;
    CInterfaceRef<IDispatch> logged(Make(options));
    logged->AddRef();
    logged->Release();
    EXPECT_EQ(zrt::CallLog(logged.Get()).size(), 2u);
    ASSERT_TRUE(zrt::SetCallLogging(quiet.Get(), true));
    quiet->AddRef();
    ASSERT_TRUE(zrt::SetCallLogging(quiet.Get(), false));
    // Made after logging was switched off, so it balances the AddRef above without being logged.
    // One entry remains, which also shows that switching off did not clear the log.
    quiet->Release();
    ASSERT_EQ(zrt::CallLog(quiet.Get()).size(), 1u);
    EXPECT_EQ(zrt::CallLog(quiet.Get())[0].method, "AddRef");

    int notAnObject = 0;
    // False stands for a foreign pointer here, so the result tells whether the setting was
    // applied.
    EXPECT_FALSE(zrt::SetCallLogging((IUnknown *) &notAnObject, true));
    EXPECT_FALSE(zrt::IsCallLogging((IUnknown *) &notAnObject));
}

TEST_F(DispatchTest, HandlerEdges)
{
    zrt::LibraryDesc desc;
    desc.name = "Self";
    zrt::TypeDesc t;
    t.name = "ISelf";
    zrt::Function drop;
    drop.name = "Drop";
    drop.memid = 1;
    drop.retType = VT_I4;
    // The handler gives up the caller's reference in the middle of its own call and then still
    // writes the result. The object and the call record must therefore outlast the last release
    // until Invoke returns.
    drop.handler = [](zrt::Call &call) {
	EXPECT_EQ(zrt::RefCount(call.self), 1u);	/* only the caller's */
	call.self->Release();
	call.result->vt = VT_I4;
	call.result->lVal = 5;
	return S_OK;
    };
    t.funcs.push_back(drop);
    zrt::Function thrower;
    thrower.name = "Throw";
    thrower.memid = 2;
    thrower.retType = VT_BSTR;
    // The return type is spelled out because the body has no return statement and would otherwise
    // be deduced as void.
    thrower.handler = [](zrt::Call &call) -> HRESULT {
	/* a value left behind, which leaks unless the dispatch clears it */
	VariantCopy(call.result, Variant::Str("half made").get());
	throw std::runtime_error("no");
    };
    t.funcs.push_back(thrower);
    desc.types.push_back(t);
    CInterfaceRef<ITypeLib> lib(zrt::CreateTypeLib(desc));
    // A raw pointer on purpose: the Drop handler releases the one reference there is, and a
    // CInterfaceRef would release it a second time at the end of the scope.
    IDispatch *object = static_cast<IDispatch *>(zrt::CreateObject(lib.Get(),
	    0));
    // Counted with the library and the object alive. Throw is called first, since Drop destroys
    // the object.
    long objects = zrt::GetCounts().objects;
    Variant result;
    /* a throw does not cross the interface, and the result is cleared */
    EXPECT_EQ(InvokeArgs(object, 2, DISPATCH_METHOD, {}, result.get()),
	    E_UNEXPECTED);
    EXPECT_EQ(result.get()->vt, VT_EMPTY);
    /* the object lives until Invoke returns */
    EXPECT_EQ(InvokeArgs(object, 1, DISPATCH_METHOD, {}, result.get()), S_OK);
    EXPECT_TRUE(IsI4(*result.get(), 5));
    // The pointer is dead by now and may be compared with the known objects but not followed. The
    // count falls by one, as lib still holds the library.
    EXPECT_FALSE(zrt::IsObject(object));
    EXPECT_EQ(zrt::GetCounts().objects, objects - 1);
}

TEST_F(DispatchTest, ObjectsKeepTheirLibrary)
{
    long objects = zrt::GetCounts().objects;
    EXPECT_EQ(zrt::RefCount(m_Lib.Get()), 2u);	/* ours and the object's */
    // The object's own reference keeps the library alive, so no object disappears and the Invoke
    // below can still look up its member.
    m_Lib.Reset();
    EXPECT_EQ(zrt::GetCounts().objects, objects);
    Variant result;
    EXPECT_EQ(InvokeArgs(Obj(), ID_COUNT, DISPATCH_PROPERTYGET, {},
	    result.get()), S_OK);
    // Releasing the object also gives up the last reference to the library, so two objects go at
    // once.
    m_Object.Reset();
    EXPECT_EQ(zrt::GetCounts().objects, objects - 2);

    int notALibrary = 0;
    // A foreign pointer is refused with null; the reads of a real library would go astray on an
    // int.
    EXPECT_EQ(zrt::CreateObject((ITypeLib *) &notALibrary, 0), nullptr);
    CInterfaceRef<ITypeLib> lib(zrt::CreateTypeLib(SampleLibrary()));
    // An object needs an interface type; null is the answer here and not an object without
    // members.
    EXPECT_EQ(zrt::CreateObject(lib.Get(), 1), nullptr);	/* an enum */
    EXPECT_EQ(zrt::CreateObject(lib.Get(), 2), nullptr);
}

}  // namespace
}  // namespace rttest
