/*
 * dispatchcalls_test.cpp --
 *
 *	The calls of the standard dispatch beyond positional arguments:
 *	named arguments and the names they are looked up by, a skipped
 *	optional argument in the middle, an out parameter by reference,
 *	indexed properties, DISPATCH_PROPERTYPUTREF, objects that take no
 *	named arguments, and members that answer only one combination of
 *	flags.
 */

#include "fixture.h"

namespace rttest {
namespace {

using zrt::Call;
using zrt::Function;
using zrt::Variant;

enum {
    ID_SAVEAS = 1,	/* SaveAs(Filename BSTR, [FileFormat I4], [Password
			 * BSTR]) BSTR: what it received */
    ID_CREATE = 2,	/* Create(cmd BSTR, [dir BSTR], [info], pid BYREF|I4)
			 * I4: sets pid to 1234 */
    ID_ITEM = 3,	/* propget/propput Item(key BSTR) VARIANT */
    ID_OWNER = 4,	/* propputref/propget Owner DISPATCH */
    ID_CAPTION = 5,	/* propget Caption BSTR, only with METHOD|GET */
    ID_TITLE = 6,	/* propget Title BSTR, only with GET, otherwise
			 * DISP_E_MEMBERNOTFOUND */
    ID_RENAME = 7	/* Rename(name BYREF|BSTR): replaces the name by
			 * "renamed" */
};

/*
 * Received --
 *	What a call received: each argument's type name and text, "I4:51",
 *	"ERROR" for a missing one, joined by commas.
 */

std::string
Received(const Call &call)
{
    // The arguments arrive in the order of the parameters, whatever order the client used in
    // rgvarg, so the text can be compared directly with the declaration.
    std::string text;
    for (const VARIANT &arg : call.args) {
	if (!text.empty()) {
	    text += ",";
	}
	// A skipped optional argument arrives as a VT_ERROR value. It is written as a bare word and
	// not converted, since it has no text to show.
	if (arg.vt == VT_ERROR) {
	    text += "ERROR";
	    continue;
	}
	Variant shown;
	// The conversion works on a separate Variant, so the prefix below still shows the type that
	// arrived: the number 51 gives "I4:51" and the text 51 gives "BSTR:51".
	VariantChangeType(shown.get(), &arg, 0, VT_BSTR);
	text += (arg.vt == VT_I4 ? "I4:" : arg.vt == VT_BSTR ? "BSTR:" : "?:")
		+ zrt::Utf8FromBstr(shown.get()->bstrVal);
    }
    return text;
}

/* The handler that answers what the call received as a BSTR. */
HRESULT
ReceivedHandler(Call &call)
{
    // A caller may want no result. When there is one, the new string belongs to it, so it is not
    // freed here.
    if (call.result != nullptr) {
	call.result->vt = VT_BSTR;
	call.result->bstrVal = zrt::BstrFromUtf8(Received(call));
    }
    return S_OK;
}

// A put has no result to carry the text back, so its handler leaves it here. The tests clear it
// before a put they check, or an old text could match.
std::string g_LastPut;			/* what Item's put received */

zrt::LibraryDesc
CallsLibrary()
{
    zrt::TypeDesc doc;
    doc.name = "IDoc";
    Function saveAs = Func("SaveAs", ID_SAVEAS, INVOKE_FUNC, VT_BSTR,
	    {{"Filename", VT_BSTR}, {"FileFormat", VT_I4},
	    {"Password", VT_BSTR}}, 2);
    saveAs.handler = ReceivedHandler;
    doc.funcs.push_back(saveAs);
    Function create = Func("Create", ID_CREATE, INVOKE_FUNC, VT_I4,
	    {{"cmd", VT_BSTR}, {"dir", VT_BSTR, PARAMFLAG_FIN | PARAMFLAG_FOPT},
	    {"info", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT},
	    {"pid", VT_BYREF | VT_I4, PARAMFLAG_FOUT}});
    create.handler = [](Call &call) {
	*call.args[3].plVal = 1234;
	return S_OK;
    };
    doc.funcs.push_back(create);
    Function itemGet = Func("Item", ID_ITEM, INVOKE_PROPERTYGET, VT_VARIANT,
	    {{"key", VT_BSTR}});
    itemGet.handler = ReceivedHandler;
    doc.funcs.push_back(itemGet);
    Function itemPut = Func("Item", ID_ITEM, INVOKE_PROPERTYPUT, VT_VARIANT,
	    {{"key", VT_BSTR}});
    itemPut.handler = [](Call &call) {
	g_LastPut = Received(call);
	return S_OK;
    };
    doc.funcs.push_back(itemPut);
    doc.funcs.push_back(Func("Owner", ID_OWNER, INVOKE_PROPERTYPUTREF,
	    VT_DISPATCH));
    doc.funcs.push_back(Func("Owner", ID_OWNER, INVOKE_PROPERTYGET,
	    VT_DISPATCH));
    Function caption = Func("Caption", ID_CAPTION, INVOKE_PROPERTYGET,
	    VT_BSTR);
    caption.initial = Variant::Str("caption");
    caption.exactFlags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    doc.funcs.push_back(caption);
    Function title = Func("Title", ID_TITLE, INVOKE_PROPERTYGET, VT_BSTR);
    title.initial = Variant::Str("title");
    title.exactFlags = DISPATCH_PROPERTYGET;
    title.otherFlagsResult = DISP_E_MEMBERNOTFOUND;
    doc.funcs.push_back(title);
    Function rename = Func("Rename", ID_RENAME, INVOKE_FUNC, VT_VOID,
	    {{"name", VT_BYREF | VT_BSTR}});
    rename.handler = [](Call &call) {
	SysFreeString(*call.args[0].pbstrVal);
	*call.args[0].pbstrVal = zrt::BstrFromUtf8("renamed");
	return S_OK;
    };
    doc.funcs.push_back(rename);
    zrt::LibraryDesc lib;
    lib.name = "CallsLib";
    lib.types.push_back(doc);
    return lib;
}

class DispatchCallsTest : public ObjectTest {
protected:
    // Replaces the fixture's library, so that m_Object and the objects from Make have the members
    // declared above.
    zrt::LibraryDesc Library() override { return CallsLibrary(); }

    /*
     * Call --
     *	Invokes with the positional arguments in script order followed by
     *	the named ones, each with its DISPID, as a client lays them out
     *	(rgvarg: the named first, in the order given, then the positional
     *	last first).
     */
    HRESULT Call(IDispatch *disp, DISPID memid, WORD flags,
	    const std::vector<Variant> &positional,
	    const std::vector<std::pair<DISPID, Variant>> &named,
	    VARIANT *result, UINT *argErr = nullptr) {
	// Holds plain copies of the VARIANT structures, which free nothing when the vector goes. The
	// strings and objects still belong to the Variants passed in, and those live until the call is
	// over.
	std::vector<VARIANT> rgvarg;
	std::vector<DISPID> ids;
	// A named value and its DISPID must have the same index in the two arrays, which is why both
	// are filled in one pass. For a.txt by position and {2, pw}, {1, 51} by name, rgvarg becomes
	// pw, 51, a.txt and the ids become 2, 1.
	for (const auto &n : named) {
	    rgvarg.push_back(*n.second.get());
	    ids.push_back(n.first);
	}
	// Runs from size down to 1 and subtracts inside, because an unsigned index is never below zero
	// and could not end the loop.
	for (size_t i = positional.size(); i > 0; i--) {
	    rgvarg.push_back(*positional[i - 1].get());
	}
	// The first count covers the named and the positional arguments together, the second the named
	// ones alone; in the example above they are 3 and 2.
	DISPPARAMS params = {rgvarg.empty() ? nullptr : rgvarg.data(),
	    ids.empty() ? nullptr : ids.data(), (UINT) rgvarg.size(),
	    (UINT) ids.size()};
	return disp->Invoke(memid, IID_NULL, LOCALE_SYSTEM_DEFAULT, flags,
		&params, result, nullptr, argErr);
    }

};

// What a client passes for an optional argument it skips by position, so that the later ones keep
// their places.
const Variant MISSING = Missing();

TEST_F(DispatchCallsTest, NamedArgumentsFillTheirParameters)
{
    const Variant a = Variant::Str("a.txt"), pw = Variant::Str("pw"),
	    format = Variant::I4(51);
    // argErr counts in rgvarg, where the named values come first in the order given. With {2, pw}
    // and {1, "abc"} the text that does not convert is at index 1; for a parameter named twice it
    // is the second mention, also at 1. A required parameter that was not given has no index to
    // report, so that row leaves argErr unchecked.
    struct Case {
	const char *what;
	std::vector<Variant> positional;
	std::vector<std::pair<DISPID, Variant>> named;
	HRESULT hr;
	std::string received;		/* on success */
	UINT argErr;			/* checked when not 99 */
    } cases[] = {
	{"positional only", {a}, {}, S_OK, "BSTR:a.txt,ERROR,ERROR", 99},
	{"a named one after the positional", {a}, {{1, format}}, S_OK,
	    "BSTR:a.txt,I4:51,ERROR", 99},
	{"named in any order", {a}, {{2, pw}, {1, format}}, S_OK,
	    "BSTR:a.txt,I4:51,BSTR:pw", 99},
	{"the required one named", {}, {{0, a}}, S_OK,
	    "BSTR:a.txt,ERROR,ERROR", 99},
	{"a named value converts to its parameter's type", {a},
	    {{1, Variant::Str("52")}}, S_OK, "BSTR:a.txt,I4:52,ERROR", 99},
	{"the required one neither given nor named", {}, {{1, format}},
	    DISP_E_PARAMNOTOPTIONAL, "", 99},
	{"a named DISPID beyond the parameters", {a}, {{3, format}},
	    DISP_E_PARAMNOTFOUND, "", 0},
	{"a negative named DISPID", {a}, {{-1, format}},
	    DISP_E_PARAMNOTFOUND, "", 0},
	{"one parameter named twice", {a}, {{1, format}, {1, format}},
	    DISP_E_PARAMNOTFOUND, "", 1},
	{"a parameter given by position and named", {a}, {{0, pw}},
	    DISP_E_PARAMNOTFOUND, "", 0},
	{"DISPID_PROPERTYPUT on a method", {a},
	    {{DISPID_PROPERTYPUT, format}}, DISP_E_PARAMNOTFOUND, "", 0},
	{"a named value that does not convert", {a},
	    {{2, pw}, {1, Variant::Str("abc")}}, DISP_E_TYPEMISMATCH, "", 1},
	{"too many positional", {a, format, pw, pw}, {},
	    DISP_E_BADPARAMCOUNT, "", 99},
    };
    for (const Case &c : cases) {
	Variant result;
	UINT argErr = 99;
	// An ASSERT, since the text of the result means nothing after an unexpected outcome.
	ASSERT_EQ(Call(m_Object.Get(), ID_SAVEAS, DISPATCH_METHOD,
		c.positional, c.named, result.get(), &argErr), c.hr) << c.what;
	if (c.hr == S_OK) {
	    EXPECT_TRUE(IsStr(*result.get(), c.received)) << c.what;
	}
	if (c.argErr != 99) {
	    EXPECT_EQ(argErr, c.argErr) << c.what;
	}
    }
}

TEST_F(DispatchCallsTest, ParameterNamesResolveWithTheMember)
{
    // Upper and lower case differ from the declaration on purpose, and the parameters are asked
    // for in the reverse order: Password is at position 2 and FileFormat at position 1.
    OLECHAR member[] = u"saveAS", first[] = u"PASSWORD",
	    second[] = u"fileformat", unknown[] = u"Colour";
    LPOLESTR names[] = {member, first, second};
    DISPID ids[3] = {0, 0, 0};
    ASSERT_EQ(m_Object->GetIDsOfNames(IID_NULL, names, 3,
	    LOCALE_SYSTEM_DEFAULT, ids), S_OK);
    EXPECT_EQ(ids[0], ID_SAVEAS);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(ids[2], 1);
    // An unknown name in the middle must not stop the lookup. ids still holds 2 and 1 in its last
    // two places, so finding DISPID_UNKNOWN and 2 there shows that both were written again.
    LPOLESTR withUnknown[] = {member, unknown, first};
    EXPECT_EQ(m_Object->GetIDsOfNames(IID_NULL, withUnknown, 3,
	    LOCALE_SYSTEM_DEFAULT, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], ID_SAVEAS);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    EXPECT_EQ(ids[2], 2);
}

TEST_F(DispatchCallsTest, AnObjectThatTakesNoNamedArguments)
{
    zrt::ObjectOptions options;
    options.namedArgs = false;
    CInterfaceRef<IDispatch> plain(Make(options));
    Variant result;
    // The default object accepts this same combination; the option alone makes the difference, and
    // the error says that names are not supported, not that this one is unknown.
    EXPECT_EQ(Call(plain.Get(), ID_SAVEAS, DISPATCH_METHOD,
	    {Variant::Str("a")}, {{1, Variant::I4(51)}}, result.get()),
	    DISP_E_NONAMEDARGS);
    /* A put's value is still named. */
    EXPECT_EQ(Call(plain.Get(), ID_ITEM, DISPATCH_PROPERTYPUT,
	    {Variant::Str("k")}, {{DISPID_PROPERTYPUT, Variant::I4(1)}},
	    nullptr), S_OK);
}

TEST_F(DispatchCallsTest, SkippedMiddleArgumentsAndAnOutParameter)
{
    LONG pid = 0;
    VARIANT ref;
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &pid;
    Variant result;
    const Variant cmd = Variant::Str("notepad");
    ASSERT_EQ(Call(m_Object.Get(), ID_CREATE, DISPATCH_METHOD,
	    {cmd, MISSING, MISSING, Variant(ref)}, {}, result.get()), S_OK);
    EXPECT_EQ(pid, 1234);

    /* The out parameter by name, the middle ones not given at all. */
    pid = 0;
    ASSERT_EQ(Call(m_Object.Get(), ID_CREATE, DISPATCH_METHOD, {cmd},
	    {{3, Variant(ref)}}, result.get()), S_OK);
    EXPECT_EQ(pid, 1234);

    /* An out parameter is no optional one, and takes no reference of
     * another type. */
    UINT argErr = 99;
    EXPECT_EQ(Call(m_Object.Get(), ID_CREATE, DISPATCH_METHOD,
	    {cmd, MISSING, MISSING, MISSING}, {}, result.get(), &argErr),
	    DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(argErr, 0u);
    SHORT small = 0;
    VARIANT smallRef;
    smallRef.vt = VT_BYREF | VT_I2;
    smallRef.piVal = &small;
    EXPECT_EQ(Call(m_Object.Get(), ID_CREATE, DISPATCH_METHOD,
	    {cmd, MISSING, MISSING, Variant(smallRef)}, {}, result.get(),
	    &argErr), DISP_E_TYPEMISMATCH);
    VARIANT var;
    VariantInit(&var);
    VARIANT varRef;
    varRef.vt = VT_BYREF | VT_VARIANT;
    varRef.pvarVal = &var;
    EXPECT_EQ(Call(m_Object.Get(), ID_CREATE, DISPATCH_METHOD,
	    {cmd, MISSING, MISSING, Variant(varRef)}, {}, result.get()),
	    DISP_E_TYPEMISMATCH);
}

/* A value for a by-reference parameter reaches it through a converted
 * copy, which the call gives back afterwards whatever the member put
 * there (the fixture checks that no string is left); a reference of the
 * type is written through. */
TEST_F(DispatchCallsTest, ValuesForReferenceParametersGoThroughACopy)
{
    Variant result;
    const Variant text = Variant::Str("old");
    ASSERT_EQ(Call(m_Object.Get(), ID_RENAME, DISPATCH_METHOD, {text}, {},
	    result.get()), S_OK);
    EXPECT_EQ(zrt::Utf8FromBstr(text.get()->bstrVal), "old");
    ASSERT_EQ(Call(m_Object.Get(), ID_RENAME, DISPATCH_METHOD,
	    {Variant::I4(12)}, {}, result.get()), S_OK);
    BSTR name = zrt::BstrFromUtf8("mine");
    VARIANT ref;
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &name;
    ASSERT_EQ(Call(m_Object.Get(), ID_RENAME, DISPATCH_METHOD,
	    {Variant(ref)}, {}, result.get()), S_OK);
    EXPECT_EQ(zrt::Utf8FromBstr(name), "renamed");
    SysFreeString(name);
    EXPECT_EQ(Call(m_Object.Get(), ID_RENAME, DISPATCH_METHOD,
	    {Variant::Null()}, {}, result.get()), DISP_E_TYPEMISMATCH);
}

TEST_F(DispatchCallsTest, IndexedProperties)
{
    const Variant key = Variant::Str("apple"), five = Variant::I4(5);
    Variant result;
    ASSERT_EQ(Call(m_Object.Get(), ID_ITEM, DISPATCH_PROPERTYGET, {key}, {},
	    result.get()), S_OK);
    EXPECT_TRUE(IsStr(*result.get(), "BSTR:apple"));
    Variant combined;
    // Script clients often cannot tell a method call from an indexed get and set both flags; the
    // get has to answer.
    ASSERT_EQ(Call(m_Object.Get(), ID_ITEM,
	    DISPATCH_METHOD | DISPATCH_PROPERTYGET, {key}, {},
	    combined.get()), S_OK);
    EXPECT_TRUE(IsStr(*combined.get(), "BSTR:apple"));

    g_LastPut.clear();
    // rgvarg holds the value 5 and then the key, and the handler must see them the other way
    // round, with the value last.
    ASSERT_EQ(Call(m_Object.Get(), ID_ITEM, DISPATCH_PROPERTYPUT, {key},
	    {{DISPID_PROPERTYPUT, five}}, nullptr), S_OK);
    EXPECT_EQ(g_LastPut, "BSTR:apple,I4:5");
    /* The index named too, after the value, which comes first. */
    g_LastPut.clear();
    ASSERT_EQ(Call(m_Object.Get(), ID_ITEM, DISPATCH_PROPERTYPUT, {},
	    {{DISPID_PROPERTYPUT, five}, {0, key}}, nullptr), S_OK);
    EXPECT_EQ(g_LastPut, "BSTR:apple,I4:5");
    // The same two names as above in the other order. The value of a put has to be the first named
    // argument, so this is refused although nothing is missing.
    EXPECT_EQ(Call(m_Object.Get(), ID_ITEM, DISPATCH_PROPERTYPUT, {},
	    {{0, key}, {DISPID_PROPERTYPUT, five}}, nullptr),
	    DISP_E_PARAMNOTFOUND);

    Variant none;
    // The key is a required parameter, so a get without it has too few arguments.
    EXPECT_EQ(Call(m_Object.Get(), ID_ITEM, DISPATCH_PROPERTYGET, {}, {},
	    none.get()), DISP_E_BADPARAMCOUNT);
    // The number of arguments is right, but without DISPID_PROPERTYPUT nothing marks one of them
    // as the value.
    EXPECT_EQ(Call(m_Object.Get(), ID_ITEM, DISPATCH_PROPERTYPUT,
	    {key, five}, {}, nullptr), DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(Call(m_Object.Get(), ID_ITEM, DISPATCH_PROPERTYPUT, {},
	    {{DISPID_PROPERTYPUT, five}, {DISPID_PROPERTYPUT, five}},
	    nullptr), DISP_E_PARAMNOTFOUND);
}

TEST_F(DispatchCallsTest, PutByReferenceTakesAnObject)
{
    // A second object that serves as the value; it has to outlive the calls below, which compare
    // its address.
    CInterfaceRef<IDispatch> owner(Make());
    VARIANT obj;
    obj.vt = VT_DISPATCH;
    obj.pdispVal = owner.Get();
    const Variant value(obj);
    ASSERT_EQ(Call(m_Object.Get(), ID_OWNER, DISPATCH_PROPERTYPUTREF, {},
	    {{DISPID_PROPERTYPUT, value}}, nullptr), S_OK);
    Variant result;
    ASSERT_EQ(Call(m_Object.Get(), ID_OWNER, DISPATCH_PROPERTYGET, {}, {},
	    result.get()), S_OK);
    EXPECT_EQ(result.get()->vt, VT_DISPATCH);
    // The same pointer must come back, as a put by reference stores the object itself and not a
    // value read from it.
    EXPECT_EQ(result.get()->pdispVal, owner.Get());

    EXPECT_EQ(Call(m_Object.Get(), ID_OWNER, DISPATCH_PROPERTYPUT, {},
	    {{DISPID_PROPERTYPUT, value}}, nullptr), DISP_E_MEMBERNOTFOUND);
    // The value has to convert to the declared VT_DISPATCH, which a number does not.
    EXPECT_EQ(Call(m_Object.Get(), ID_OWNER, DISPATCH_PROPERTYPUTREF, {},
	    {{DISPID_PROPERTYPUT, Variant::I4(1)}}, nullptr),
	    DISP_E_TYPEMISMATCH);
    // A put by reference needs its value named in the same way as a plain put.
    EXPECT_EQ(Call(m_Object.Get(), ID_OWNER, DISPATCH_PROPERTYPUTREF,
	    {value}, {}, nullptr), DISP_E_PARAMNOTFOUND);
}

TEST_F(DispatchCallsTest, MembersThatAnswerOnlyOneCombinationOfFlags)
{
    const WORD METHOD = DISPATCH_METHOD, GET = DISPATCH_PROPERTYGET;
    // The two properties are opposites: Caption fails with the plain get that Title wants, and
    // Title fails with the combined flags that Caption wants. A client that tries one form and
    // then the other gets through to both, but has to cope with two different errors on the way.
    struct Case {
	DISPID memid;
	WORD flags;
	HRESULT hr;
    } cases[] = {
	{ID_CAPTION, METHOD | GET, S_OK},
	{ID_CAPTION, GET, E_NOTIMPL},
	{ID_CAPTION, METHOD, E_NOTIMPL},
	{ID_CAPTION, DISPATCH_PROPERTYPUT, E_NOTIMPL},
	{ID_TITLE, GET, S_OK},
	{ID_TITLE, METHOD | GET, DISP_E_MEMBERNOTFOUND},
    };
    for (const Case &c : cases) {
	Variant result;
	EXPECT_EQ(Call(m_Object.Get(), c.memid, c.flags, {}, {},
		result.get()), c.hr) << c.memid << " " << c.flags;
	if (c.hr == S_OK) {
	    EXPECT_TRUE(IsStr(*result.get(),
		    c.memid == ID_CAPTION ? "caption" : "title"));
	}
    }
}

}  // namespace
}  // namespace rttest
