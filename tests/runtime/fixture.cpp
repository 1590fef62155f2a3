/*
 * fixture.cpp --
 *
 *	The sample library and the helpers of fixture.h.
 */

#include "fixture.h"

namespace rttest {

using zrt::Call;
using zrt::Function;
using zrt::Param;
using zrt::Variable;
using zrt::Variant;

/* The handler of Add: a + b, or a + 100 when b is missing. */
static HRESULT
AddHandler(Call &call)
{
    // A VT_ERROR in the second place counts as a missing b, so Add(5) gives 105 and Add(5, 6)
    // gives 11. Both arguments are read as I4 without a check here. The registry test passes the
    // text "5" and still gets 11, so conversion to the declared types happens before the handler
    // runs.
    LONG b = call.args[1].vt == VT_ERROR ? 100 : call.args[1].lVal;
    if (call.result != nullptr) {
	call.result->vt = VT_I4;
	call.result->lVal = call.args[0].lVal + b;
    }
    return S_OK;
}

/* The handler of Fail: raises, deferred when its argument is true. */
static HRESULT
FailHandler(Call &call)
{
    // The parameter is optional, so vt is tested before boolVal is read; a missing argument
    // arrives as another type and counts as false.
    bool deferred = call.args[0].vt == VT_BOOL && call.args[0].boolVal;
    return zrt::RaiseException(call, 0, (SCODE) 0x80040201, "Widget",
	    "It broke", "widget.hlp", deferred);
}

/* The handler of Sum: every argument as an I4, added up. */
static HRESULT
SumHandler(Call &call)
{
    LONG sum = 0;
    for (VARIANT &v : call.args) {
	VARIANT n;
	VariantInit(&n);
	// Converting into a local leaves the caller's argument as it was. An I4 owns nothing, so n
	// needs no VariantClear. A failed conversion ends the call before the result is written.
	HRESULT hr = VariantChangeType(&n, &v, 0, VT_I4);
	if (FAILED(hr)) {
	    return hr;
	}
	sum += n.lVal;
    }
    if (call.result != nullptr) {
	call.result->vt = VT_I4;
	call.result->lVal = sum;
    }
    return S_OK;
}

/* The handler of Echo: its argument back. */
static HRESULT
EchoHandler(Call &call)
{
    // VariantCopy clears its target first and then makes a copy of its own, so the result does not
    // share a string or array with the argument.
    return call.result == nullptr ? S_OK
	    : VariantCopy(call.result, &call.args[0]);
}

// Fills in the fields tests set most; handler and initial keep their defaults until the caller
// sets them. An opt of -1 marks a vararg function, as in Sum.
Function
Func(const std::string &name, MEMBERID memid, INVOKEKIND kind, VARTYPE ret,
	std::vector<Param> params, SHORT opt)
{
    Function f;
    f.name = name;
    f.memid = memid;
    f.invkind = kind;
    f.retType = ret;
    f.params = params;
    f.cParamsOpt = opt;
    return f;
}

static Variable
Var(const std::string &name, MEMBERID memid, VARTYPE vt, VARKIND kind,
	WORD flags, const Variant &value)
{
    Variable v;
    v.name = name;
    v.memid = memid;
    v.vt = vt;
    v.kind = kind;
    v.flags = flags;
    v.value = value;
    return v;
}

// IWidget has to be pushed first, because ObjectTest::Make and the registry tests create their
// objects over type 0.
zrt::LibraryDesc
SampleLibrary()
{
    zrt::TypeDesc widget;
    widget.name = "IWidget";
    widget.kind = TKIND_DISPATCH;
    Function add = Func("Add", ID_ADD, INVOKE_FUNC, VT_I4,
	    {{"a", VT_I4}, {"b", VT_I4}}, 1);
    // The handler is set before push_back, which stores a copy; a later change to add would not
    // reach the library.
    add.handler = AddHandler;
    widget.funcs.push_back(add);
    Function nameGet = Func("Name", ID_NAME, INVOKE_PROPERTYGET, VT_BSTR);
    nameGet.initial = Variant::Str("widget");
    widget.funcs.push_back(nameGet);
    // Shares ID_NAME with the propget above, so one memid serves both reading and writing, told
    // apart by the invoke kind.
    widget.funcs.push_back(Func("Name", ID_NAME, INVOKE_PROPERTYPUT,
	    VT_BSTR));
    Function fail = Func("Fail", ID_FAIL, INVOKE_FUNC, VT_VOID,
	    {{"deferred", VT_BOOL}}, 1);
    fail.handler = FailHandler;
    widget.funcs.push_back(fail);
    Function sum = Func("Sum", ID_SUM, INVOKE_FUNC, VT_I4,
	    {{"first", VT_I4}}, -1);
    sum.handler = SumHandler;
    widget.funcs.push_back(sum);
    Function count = Func("Count", ID_COUNT, INVOKE_PROPERTYGET, VT_I4);
    count.initial = Variant::I4(7);
    widget.funcs.push_back(count);
    Function echo = Func("Echo", ID_ECHO, INVOKE_FUNC, VT_VARIANT,
	    {{"v", VT_VARIANT}});
    echo.handler = EchoHandler;
    widget.funcs.push_back(echo);
    // The stored value is an I4 under a declared BSTR, so a get has to deal with two different
    // types.
    Function label = Func("Label", ID_LABEL, INVOKE_PROPERTYGET, VT_BSTR);
    label.initial = Variant::I4(42);
    widget.funcs.push_back(label);
    widget.funcs.push_back(Func("Child", ID_CHILD, INVOKE_PROPERTYGET,
	    VT_DISPATCH));
    widget.vars.push_back(Var("Size", ID_SIZE, VT_I4, VAR_DISPATCH, 0,
	    Variant::I4(3)));
    widget.vars.push_back(Var("Fixed", ID_FIXED, VT_BSTR, VAR_DISPATCH,
	    VARFLAG_FREADONLY, Variant::Str("x")));

    zrt::TypeDesc colors;
    colors.name = "Colors";
    colors.kind = TKIND_ENUM;
    colors.vars.push_back(Var("Red", 1, VT_I4, VAR_CONST, 0,
	    Variant::I4(1)));
    colors.vars.push_back(Var("Green", 2, VT_I4, VAR_CONST, 0,
	    Variant::Str("2")));
    colors.vars.push_back(Var("Shade", 3, VT_I4, VAR_PERINSTANCE, 0,
	    Variant()));

    zrt::LibraryDesc lib;
    lib.name = "SampleLib";
    lib.types.push_back(widget);
    lib.types.push_back(colors);
    return lib;
}

// Builds the DISPPARAMS on the stack and passes on what Invoke returns. The caller owns whatever
// comes back in result and excep.
HRESULT
InvokeArgs(IDispatch *disp, DISPID memid, WORD flags,
	const std::vector<Variant> &args, VARIANT *result, UINT *argErr,
	EXCEPINFO *excep)
{
    std::vector<VARIANT> rgvarg(args.size());
    for (size_t i = 0; i < args.size(); i++) {
	// For {5, 6} this puts 5 into rgvarg[1] and 6 into rgvarg[0]. The VARIANTs are flat copies
	// that still share strings and objects with args, so they must not be cleared here.
	rgvarg[args.size() - 1 - i] = *args[i].get();	/* borrowed */
    }
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params = {rgvarg.empty() ? nullptr : rgvarg.data(), nullptr,
	    (UINT) rgvarg.size(), 0};
    // The value of a put stands last in args and so lands in rgvarg[0], where the first named
    // argument belongs. putId is declared outside this block because params points at it until
    // Invoke returns.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
	params.rgdispidNamedArgs = &putId;
	params.cNamedArgs = 1;
    }
    return disp->Invoke(memid, IID_NULL, LOCALE_SYSTEM_DEFAULT, flags,
	    &params, result, excep, argErr);
}

::testing::AssertionResult
IsI4(const VARIANT &v, LONG expected)
{
    // The type is checked first, since lVal means something only under VT_I4.
    if (v.vt != VT_I4) {
	return ::testing::AssertionFailure() << "vt is " << v.vt;
    }
    if (v.lVal != expected) {
	return ::testing::AssertionFailure() << "value is " << v.lVal;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult
IsStr(const VARIANT &v, const std::string &text)
{
    if (v.vt != VT_BSTR) {
	return ::testing::AssertionFailure() << "vt is " << v.vt;
    }
    std::string got = zrt::Utf8FromBstr(v.bstrVal);
    if (got != text) {
	return ::testing::AssertionFailure() << "text is \"" << got << "\"";
    }
    return ::testing::AssertionSuccess();
}

/*
 * Missing --
 *	The marker of a missing argument.
 */

Variant
Missing()
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return Variant(v);
}

/*
 * ObjectTest --
 *	The library and the object, made before each test and given back
 *	after it.
 */

zrt::LibraryDesc
ObjectTest::Library()
{
    return SampleLibrary();
}

void
ObjectTest::SetUp()
{
    // The base comes first: it takes the counts before the library and the object exist and
    // initialises the thread they are made on.
    RuntimeTest::SetUp();
    // Library() is virtual, so a derived test class changes the library, and with it the object
    // below, by overriding it.
    m_Lib = CInterfaceRef<ITypeLib>::Adopt(zrt::CreateTypeLib(Library()));
    m_Object = CInterfaceRef<IDispatch>::Adopt(Make());
}

void
ObjectTest::TearDown()
{
    // Both holders let go before the base's TearDown, which uninitialises the thread and compares
    // the counts. References still held then would show up as a difference.
    m_Object.Reset();
    m_Lib.Reset();
    RuntimeTest::TearDown();
}

// The returned reference belongs to the caller; SetUp hands it to a holder. The cast asks for no
// interface and adds no reference, so it relies on the pointer really being an IDispatch.
IDispatch *
ObjectTest::Make(zrt::ObjectOptions options)
{
    return static_cast<IDispatch *>(zrt::CreateObject(m_Lib.Get(), 0,
	    options));
}

}  // namespace rttest
