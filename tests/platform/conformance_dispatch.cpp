/*
 * conformance_dispatch.cpp --
 *
 *	The dispatch cases of the conformance table: one object with the
 *	members of conformance.idl, made through the platform's standard
 *	dispatch (CreateStdDispatch over the library's type information) in
 *	the Windows build and through the runtime's here, and calls of it
 *	with arguments placed, named, missing, coerced and passed by
 *	reference. Each case answers the HRESULT, *puArgErr, what the member
 *	received ("-" when it did not run), the result and what a reference
 *	holds afterwards.
 */

#include "check.h"
#include "conformance_table.h"

#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

namespace conftable {

namespace {

// Shared by both flavours of the object: the member bodies below write it and CCall::Run reads it
// after Invoke returns. Run puts "-" here before each call, so text left by an earlier case cannot
// leak into the next answer.
std::string g_Received;			/* what the last member call got */

// Goes by the BSTR's stored length, not a terminator, so embedded zero characters are kept. A null
// BSTR gives an empty text. Each unit is cut to one char, which is lossless for the ASCII texts
// used in these cases.
std::string
Ascii(BSTR b)
{
    std::string text;
    for (UINT i = 0; b != nullptr && i < SysStringLen(b); i++) {
	text += (char) b[i];
    }
    return text;
}

// Returns a new BSTR that the caller must free or hand on. SysAllocStringLen with a null source
// reserves the characters and sets the terminator after them, so the loop has to fill in just the
// characters themselves.
BSTR
Wide(const std::string &text)
{
    BSTR b = SysAllocStringLen(nullptr, (UINT) text.size());
    for (size_t i = 0; i < text.size(); i++) {
	b[i] = (OLECHAR) text[i];
    }
    return b;
}

/*
 * The members' behaviour, shared by both flavours.
 */

BSTR
Join(BSTR a, LONG b, BSTR c)
{
    // The arguments are read and not freed, since they stay the caller's. The result repeats the
    // received text, so "x", 5, "z" gives "x|5|z" in both places of the answer.
    g_Received = Ascii(a) + "|" + std::to_string(b) + "|" + Ascii(c);
    return Wide(g_Received);
}

// Records the value before changing it, so an answer shows the old value as received and the new
// one in what the reference holds afterwards.
void
Swap(VARIANT *v)
{
    g_Received = Show(*v);
    // A VARIANT that itself carries a reference is changed through the pointer, so the client's
    // own variable moves, for example from 41 to 42. A plain I4 is changed in place, and any other
    // type is left as it came.
    if (v->vt == (VT_BYREF | VT_I4)) {
	*v->plVal += 1;
    } else if (v->vt == VT_I4) {
	v->lVal += 1;
    }
}

// b is taken as a whole VARIANT and shown with its type, so the answer reveals what the dispatch
// passes for an optional argument that was left out.
BSTR
Opt(LONG a, const VARIANT &b, LONG c)
{
    g_Received = std::to_string(a) + "|" + Show(b) + "|" + std::to_string(c);
    return Wide(g_Received);
}

BSTR
Money(CY c, DATE d, VARIANT_BOOL f)
{
    // The currency is printed as its raw 64-bit integer, which is scaled by 10000: 1.25 appears as
    // 12500. The flag is printed as a number too, so VARIANT_TRUE reads -1 and a coercion that
    // yields 1 instead would show.
    g_Received = std::to_string((long long) c.int64) + "|" + Real(d) + "|" +
	    std::to_string(f);
    return Wide(g_Received);
}

/* Sum: first * 100 plus the count of the rest, each received shown. */
LONG
Sum(LONG first, const std::vector<const VARIANT *> &rest)
{
    g_Received = std::to_string(first);
    for (const VARIANT *v : rest) {
	g_Received += "," + Show(*v);
    }
    // Packs both facts into one number: first = 1 with two further arguments gives 1 * 100 + 2 =
    // 102.
    return first * 100 + (LONG) rest.size();
}

}  // namespace

#if defined(_WIN32)

namespace {

/*
 * CConform --
 *	The members in the slots of IConform's virtual table, as the
 *	platform's standard dispatch calls them.
 */

class CConform : public IUnknown {
public:
    // Refuses every interface, IUnknown included, and clears the out pointer as COM requires on
    // failure.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **ppv) override {
	*ppv = nullptr;
	return E_NOINTERFACE;
    }
    // The one instance is a global, so no count is kept. AddRef and Release answer fixed nonzero
    // values, and nothing is destroyed when references go away.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // First slot after the three of IUnknown. The virtual methods from here on must keep the order
    // and signatures of the interface in the type library, because the standard dispatch calls by
    // slot and not by name; moving one would send calls to the wrong member. This one leaves
    // g_Received alone, so its answers show "-" even when it has run.
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR *text) {
	*text = Wide("42");
	return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE JoinSlot(BSTR a, LONG b, BSTR c,
	    BSTR *out) {
	*out = Join(a, b, c);
	return S_OK;
    }
    // The put and the get of Item are separate slots that share one DISPID; the flags given to
    // Invoke choose between them.
    virtual HRESULT STDMETHODCALLTYPE put_Item(BSTR key, LONG value) {
	g_Received = Ascii(key) + "=" + std::to_string(value);
	return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_Item(BSTR key, LONG *value) {
	g_Received = "get " + Ascii(key);
	*value = 7;
	return S_OK;
    }
    // Notes just whether an object arrived. The pointer is not kept, so no reference is taken.
    virtual HRESULT STDMETHODCALLTYPE putref_Owner(IDispatch *owner) {
	g_Received = owner != nullptr ? "object" : "null";
	return S_OK;
    }
    // n is both input and output: the value is recorded first and then raised, so 41 is received
    // and 42 is left behind the reference.
    virtual HRESULT STDMETHODCALLTYPE CountSlot(LONG *n) {
	g_Received = "n=" + std::to_string(*n);
	*n += 1;
	return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE SumSlot(LONG first, SAFEARRAY *rest,
	    LONG *total) {
	std::vector<const VARIANT *> items;
	VARIANT *data = nullptr;
	// These bounds describe an empty range, so a null array or a failed call leaves items empty
	// and Sum still runs with a count of 0.
	LONG lo = 0, hi = -1;
	if (rest != nullptr && SUCCEEDED(SafeArrayGetLBound(rest, 1, &lo)) &&
		SUCCEEDED(SafeArrayGetUBound(rest, 1, &hi)) &&
		SUCCEEDED(SafeArrayAccessData(rest, (void **) &data))) {
	    // SafeArray bounds are inclusive, hence <=: bounds 0 and 1 give two elements. The data
	    // pointer starts at the first element whatever the lower bound is, so the index runs from
	    // 0 and not from lo.
	    for (LONG i = 0; i <= hi - lo; i++) {
		items.push_back(&data[i]);
	    }
	}
	*total = Sum(first, items);
	// The array is unlocked after Sum, because items holds pointers into its data and not copies.
	if (data != nullptr) {
	    SafeArrayUnaccessData(rest);
	}
	return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE SwapSlot(VARIANT *v) {
	Swap(v);
	return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE OptSlot(LONG a, VARIANT b, LONG c,
	    BSTR *out) {
	*out = Opt(a, b, c);
	return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE MoneySlot(CY c, DATE d,
	    VARIANT_BOOL f, BSTR *out) {
	*out = Money(c, d, f);
	return S_OK;
    }
};

CConform g_Conform;

const IID IID_IConform = {0x5a0c1e52, 0x7d3b, 0x4c4e,
    {0x9a, 0x51, 0x3f, 0x6e, 0x2b, 0x8d, 0x0c, 0x12}};

}  // namespace

// Finds the type library in the running executable's own resources, so the test program has to be
// built with it. Returns null when the path, the library or the interface cannot be had.
IDispatch *
MakeObject()
{
    WCHAR path[MAX_PATH];
    if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) {
	return nullptr;
    }
    ITypeLib *lib = nullptr;
    // REGKIND_NONE loads the library without registering it, so a test run leaves the registry
    // unchanged.
    if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, &lib))) {
	return nullptr;
    }
    ITypeInfo *info = nullptr;
    HRESULT hr = lib->GetTypeInfoOfGuid(IID_IConform, &info);
    // Released before hr is looked at, so the failure path does not leak it. The type info
    // obtained from the library keeps what it needs alive.
    lib->Release();
    if (FAILED(hr)) {
	return nullptr;
    }
    return platformcheck::StdDispatchOver(&g_Conform, info);
}

#else /* !_WIN32 */

namespace {

/* Stores a new BSTR as the call's result (or frees it). */
HRESULT
Give(zrt::Call &call, BSTR text)
{
    // Ownership of text passes to the result. When the client wants no result, as in the "no
    // result wanted" case, there is nowhere to put the string and it must be freed here.
    if (call.result != nullptr) {
	call.result->vt = VT_BSTR;
	call.result->bstrVal = text;
    } else {
	SysFreeString(text);
    }
    return S_OK;
}

HRESULT
GiveI4(zrt::Call &call, LONG n)
{
    if (call.result != nullptr) {
	call.result->vt = VT_I4;
	call.result->lVal = n;
    }
    return S_OK;
}

// Fills in one member description. The kind defaults to a plain method, so properties have to name
// theirs; two descriptions may share a name and a memid when their kinds differ, as Item does.
zrt::Function
Member(const char *name, MEMBERID memid, VARTYPE ret,
	std::vector<zrt::Param> params, zrt::Handler handler,
	INVOKEKIND kind = INVOKE_FUNC)
{
    zrt::Function f;
    f.name = name;
    f.memid = memid;
    f.retType = ret;
    f.params = std::move(params);
    f.handler = std::move(handler);
    f.invkind = kind;
    return f;
}

/* The members of conformance.idl as the runtime declares them. */
std::vector<zrt::Function>
Members()
{
    // The members, their numbers and their behaviour must match the slots of CConform and the type
    // library, since both flavours answer the same table of cases.
    std::vector<zrt::Function> m;
    m.push_back(Member("Value", 0, VT_BSTR, {}, [](zrt::Call &call) {
	return Give(call, Wide("42"));
    }, INVOKE_PROPERTYGET));
    m.push_back(Member("Join", 1, VT_BSTR, {{"a", VT_BSTR}, {"b", VT_I4},
	    {"c", VT_BSTR}}, [](zrt::Call &call) {
	return Give(call, Join(call.args[0].bstrVal, call.args[1].lVal,
		call.args[2].bstrVal));
    }));
    // For a put, params lists the index alone and ret gives the type of the property's value. The
    // new value reaches the handler after the indexes, here as args[1].
    m.push_back(Member("Item", 2, VT_I4, {{"key", VT_BSTR}},
	    [](zrt::Call &call) {
	g_Received = Ascii(call.args[0].bstrVal) + "=" +
		std::to_string(call.args[1].lVal);
	return S_OK;
    }, INVOKE_PROPERTYPUT));
    m.push_back(Member("Item", 2, VT_I4, {{"key", VT_BSTR}},
	    [](zrt::Call &call) {
	g_Received = "get " + Ascii(call.args[0].bstrVal);
	return GiveI4(call, 7);
    }, INVOKE_PROPERTYGET));
    // With no index parameters, the object being assigned is args[0].
    m.push_back(Member("Owner", 3, VT_DISPATCH, {}, [](zrt::Call &call) {
	g_Received = call.args[0].pdispVal != nullptr ? "object" : "null";
	return S_OK;
    }, INVOKE_PROPERTYPUTREF));
    // The parameter is declared as a reference, so the handler changes the LONG behind plVal and
    // not a copy.
    m.push_back(Member("Count", 4, VT_VOID, {{"n", VT_BYREF | VT_I4}},
	    [](zrt::Call &call) {
	g_Received = "n=" + std::to_string(*call.args[0].plVal);
	*call.args[0].plVal += 1;
	return S_OK;
    }));
    zrt::Function sum = Member("Sum", 5, VT_I4, {{"first", VT_I4},
	    {"rest", VT_ARRAY | VT_VARIANT}}, [](zrt::Call &call) {
	std::vector<const VARIANT *> rest;
	SAFEARRAY *psa = call.args[1].parray;
	VARIANT *data = nullptr;
	if (SUCCEEDED(SafeArrayAccessData(psa, (void **) &data))) {
	    // The array has a single dimension, so the element count of the first bound is the number
	    // of trailing arguments.
	    for (ULONG i = 0; i < psa->rgsabound[0].cElements; i++) {
		rest.push_back(&data[i]);
	    }
	}
	LONG total = Sum(call.args[0].lVal, rest);
	SafeArrayUnaccessData(psa);
	return GiveI4(call, total);
    });
    // In type information, -1 optional parameters marks a member with a variable argument list:
    // the last parameter, rest, receives all arguments beyond the fixed ones as one array of
    // VARIANTs.
    sum.cParamsOpt = -1;
    m.push_back(sum);
    m.push_back(Member("Swap", 6, VT_VOID, {{"v", VT_BYREF | VT_VARIANT}},
	    [](zrt::Call &call) {
	Swap(call.args[0].pvarVal);
	return S_OK;
    }));
    // b and c can be left out in different ways. b is optional with no default, so the member
    // itself sees that it is missing; c has a default, so the member gets 5 and cannot tell that
    // it was omitted.
    zrt::Param b("b", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT);
    zrt::Param c("c", VT_I4);
    c.hasDefault = true;
    c.defaultValue = zrt::Variant::I4(5);
    m.push_back(Member("Opt", 7, VT_BSTR, {{"a", VT_I4}, b, c},
	    [](zrt::Call &call) {
	return Give(call, Opt(call.args[0].lVal, call.args[1],
		call.args[2].lVal));
    }));
    m.push_back(Member("Money", 8, VT_BSTR, {{"c", VT_CY}, {"d", VT_DATE},
	    {"f", VT_BOOL}}, [](zrt::Call &call) {
	return Give(call, Money(call.args[0].cyVal, call.args[1].date,
		call.args[2].boolVal));
    }));
    return m;
}

}  // namespace

// Builds the same object from a described library with one type, at index 0. The caller owns the
// one reference returned; the local references to the library and to the IUnknown are dropped
// here. If the query fails, disp stays null and that is returned.
IDispatch *
MakeObject()
{
    zrt::TypeDesc type;
    type.name = "IConform";
    type.funcs = Members();
    zrt::LibraryDesc desc;
    desc.name = "ConformanceLib";
    desc.types.push_back(type);
    ITypeLib *lib = zrt::CreateTypeLib(desc);
    IUnknown *unk = zrt::CreateObject(lib, 0);
    lib->Release();
    if (unk == nullptr) {
	return nullptr;
    }
    IDispatch *disp = nullptr;
    unk->QueryInterface(IID_IDispatch, (void **) &disp);
    unk->Release();
    return disp;
}

#endif /* !_WIN32 */

namespace {

/*
 * CCall --
 *	One Invoke as a client lays it out (CClientArgs), run to the text of
 *	its answer.
 */

struct CCall : platformcheck::CClientArgs {
    using CClientArgs::CClientArgs;

    // Makes one call and turns its outcome into a line of text that can be compared between the
    // flavours. A case that wants no result passes a null pointer, which is a different path
    // through the dispatch than ignoring a result.
    std::string Run(IDispatch *disp, DISPID memid, WORD flags,
	    bool wantResult = true, REFIID riid = IID_NULL) {
	DISPPARAMS params = Params();
	VARIANT result;
	VariantInit(&result);
	// A marker that no case here can produce as an argument index, so a value still at 999 after
	// the call means that Invoke did not set it.
	UINT argErr = 999;
	g_Received = "-";
	HRESULT hr = disp->Invoke(memid, riid, LOCALE_USER_DEFAULT, flags,
		&params, wantResult ? &result : nullptr, nullptr, &argErr);
	std::string answer = HrName(hr);
	// The index is reported for failures alone, and then just when Invoke wrote it, so the text
	// separates "argument 0" from "no argument named".
	if (FAILED(hr) && argErr != 999) {
	    answer += " argErr=" + std::to_string(argErr);
	}
	answer += " received=" + g_Received;
	if (SUCCEEDED(hr) && wantResult) {
	    answer += " result=" + Show(result, true);
	}
	// Frees a returned string. It is also correct when no result was wanted, because VariantInit
	// left the VARIANT empty.
	VariantClear(&result);
	return answer;
    }
};

VARIANT
Str(const char *text)
{
    VARIANT v = Make(VT_BSTR);
    v.bstrVal = Wide(text);
    return v;
}

VARIANT
I4(LONG n)
{
    return Int(VT_I4, n);
}

// The COM convention for an argument that is skipped while its place is kept: a VT_ERROR holding
// DISP_E_PARAMNOTFOUND.
VARIANT
Missing()
{
    return Int(VT_ERROR, (long long) DISP_E_PARAMNOTFOUND);
}

const WORD METHOD = DISPATCH_METHOD, GET = DISPATCH_PROPERTYGET,
	PUT = DISPATCH_PROPERTYPUT, PUTREF = DISPATCH_PROPERTYPUTREF;
// In a property put the new value is passed as a named argument with this reserved DISPID, which
// tells it apart from the indexes.
const DISPID VALUE = DISPID_PROPERTYPUT;

// Adds one answer under a key starting with "dp ". The key is what identifies the case in the
// table, so its text has to stay stable and distinct.
void
Case(IDispatch *disp, const char *what, CCall &&call, DISPID memid,
	WORD flags, bool wantResult = true)
{
    Add(std::string("dp ") + what, call.Run(disp, memid, flags, wantResult));
}

/* Placement of positional and named arguments, and their counts. */
void
PlacementCases(IDispatch *d)
{
    Case(d, "positional", CCall({}, {Str("x"), I4(5), Str("z")}), 1, METHOD);
    Case(d, "no result wanted", CCall({}, {Str("x"), I4(5), Str("z")}), 1,
	    METHOD, false);
    // The first list holds named arguments as pairs of parameter DISPID and value, the second the
    // positional ones in declared order. Parameter DISPIDs count from 0, so for Join 2 is c and 1
    // is b.
    Case(d, "named after positional", CCall({{2, Str("z")}, {1, I4(5)}},
	    {Str("x")}), 1, METHOD);
    Case(d, "all named", CCall({{2, Str("z")}, {0, Str("x")}, {1, I4(5)}},
	    {}), 1, METHOD);
    Case(d, "named value converts", CCall({{1, Str("6")}, {2, Str("z")}},
	    {Str("x")}), 1, METHOD);
    Case(d, "named value does not convert", CCall({{1, Str("abc")},
	    {2, Str("z")}}, {Str("x")}), 1, METHOD);
    Case(d, "positional value does not convert", CCall({}, {Str("x"),
	    Str("abc"), Str("z")}), 1, METHOD);
    // Here a is positional and b is named, which leaves c without a value although two arguments
    // are given.
    Case(d, "required one neither given nor named", CCall({{1, I4(5)}},
	    {Str("x")}), 1, METHOD);
    Case(d, "too few", CCall({}, {Str("x")}), 1, METHOD);
    Case(d, "none", CCall({}, {}), 1, METHOD);
    Case(d, "too many", CCall({}, {Str("x"), I4(5), Str("z"), I4(1)}), 1,
	    METHOD);
    Case(d, "named DISPID of no parameter", CCall({{7, I4(1)}}, {Str("x"),
	    I4(5), Str("z")}), 1, METHOD);
    Case(d, "parameter named twice", CCall({{1, I4(5)}, {1, I4(6)}},
	    {Str("x")}), 1, METHOD);
    // Parameter 0 gets a value twice, once by name and once by place, and the total of four
    // exceeds Join's three parameters.
    Case(d, "named and positional", CCall({{0, Str("y")}}, {Str("x"), I4(5),
	    Str("z")}), 1, METHOD);
    Case(d, "a required one missing", CCall({}, {Str("x"), Missing(),
	    Str("z")}), 1, METHOD);
    Case(d, "method called as get", CCall({}, {Str("x"), I4(5), Str("z")}),
	    1, GET);
    Case(d, "method with combined flags", CCall({}, {Str("x"), I4(5),
	    Str("z")}), 1, METHOD | GET);
    Case(d, "no such member", CCall({}, {}), 99, METHOD);
    // Calls Run directly because Case has no way to pass an interface ID. Invoke's riid is
    // reserved and must be IID_NULL; this passes another.
    Add("dp other interface", CCall({}, {}).Run(d, 1, METHOD, true,
	    IID_IDispatch));
}

/* Coercion of arguments to the declared types. */
void
CoercionCases(IDispatch *d)
{
    // Each row replaces Join's middle argument, declared as LONG, between two plain strings. 2.5
    // and 3.5 form a pair because rounding halves to even gives 2 and 4, while rounding them up
    // gives 3 and 4. 1 << 40 and 4294967295 lie beyond the range of a LONG, and the currency 15000
    // stands for 1.5.
    struct {
	const char *what;
	VARIANT b;
    } rows[] = {
	{"b R8 2.5", Dbl(VT_R8, 2.5)}, {"b R8 3.5", Dbl(VT_R8, 3.5)},
	{"b EMPTY", Make(VT_EMPTY)}, {"b NULL", Make(VT_NULL)},
	{"b BOOL true", Int(VT_BOOL, -1)}, {"b text 1,5", Str("1,5")},
	{"b text &H10", Str("&H10")}, {"b I8 big", Int(VT_I8, 1LL << 40)},
	{"b CY 1.5", Int(VT_CY, 15000)},
	{"b UI4 max", Int(VT_UI4, 4294967295LL)},
	{"b ERROR 5", Int(VT_ERROR, 5)}, {"b object", Make(VT_DISPATCH)},
    };
    for (auto &row : rows) {
	// The table cannot hold the object with a reference of its own, so the pointer is filled in
	// here, and AddRef pays for the one that the argument carries.
	if (row.b.vt == VT_DISPATCH) {
	    row.b.pdispVal = d;
	    d->AddRef();
	}
	Case(d, row.what, CCall({}, {Str("x"), row.b, Str("z")}), 1, METHOD);
    }
    Case(d, "a I4 to BSTR", CCall({}, {I4(12), I4(5), Str("z")}), 1, METHOD);
    Case(d, "money", CCall({}, {Str("1.25"), Str("12/25/2026"), Str("True")}),
	    8, METHOD);
    // The date's fraction is the time of day, so .5 is noon, and the flag 2 shows how a nonzero
    // number other than -1 becomes a VARIANT_BOOL.
    Case(d, "money from numbers", CCall({}, {Dbl(VT_R8, 2.5),
	    Dbl(VT_R8, 46380.5), I4(2)}), 8, METHOD);
    Case(d, "money text no money", CCall({}, {Str("x"), Dbl(VT_R8, 1),
	    I4(0)}), 8, METHOD);
}

/* Puts, gets, puts by reference and the value property. */
void
PropertyCases(IDispatch *d)
{
    Case(d, "put", CCall({{VALUE, I4(3)}}, {Str("k")}), 2, PUT);
    // The same put as above with the index also named. The case with the two in the opposite order
    // follows below, to show whether the position of the value among the named arguments matters.
    Case(d, "put, index named after the value", CCall({{VALUE, I4(3)},
	    {0, Str("k")}}, {}), 2, PUT);
    Case(d, "put without its value named", CCall({}, {Str("k"), I4(3)}), 2,
	    PUT);
    Case(d, "put, value named after the index", CCall({{0, Str("k")},
	    {VALUE, I4(3)}}, {}), 2, PUT);
    Case(d, "put, value converts", CCall({{VALUE, Str("8")}}, {Str("k")}),
	    2, PUT);
    Case(d, "put, value does not convert", CCall({{VALUE, Str("q")}},
	    {Str("k")}), 2, PUT);
    Case(d, "put without index", CCall({{VALUE, I4(3)}}, {}), 2, PUT);
    Case(d, "indexed get", CCall({}, {Str("k")}), 2, GET);
    Case(d, "indexed get, index named", CCall({{0, Str("k")}}, {}), 2, GET);
    // Script clients often cannot tell a method call from an indexed get and send both flags
    // together.
    Case(d, "indexed get, combined flags", CCall({}, {Str("k")}), 2,
	    METHOD | GET);
    Case(d, "indexed get without index", CCall({}, {}), 2, GET);
    Case(d, "get of a put-only property", CCall({}, {}), 3, GET);
    VARIANT self = Make(VT_DISPATCH);
    self.pdispVal = d;
    // The argument holds its own reference to the object, separate from the one the caller of
    // these cases has.
    d->AddRef();
    Case(d, "put by reference", CCall({{VALUE, self}}, {}), 3, PUTREF);
    Case(d, "plain put of a put by reference", CCall({{VALUE, Str("x")}},
	    {}), 3, PUT);
    Case(d, "put by reference of a text", CCall({{VALUE, Str("x")}}, {}), 3,
	    PUTREF);
    Case(d, "put by reference of no object", CCall({{VALUE,
	    Make(VT_DISPATCH)}}, {}), 3, PUTREF);
    Case(d, "value property", CCall({}, {}), 0, GET);
    Case(d, "value property, combined flags", CCall({}, {}), 0,
	    METHOD | GET);
    Case(d, "value property put", CCall({{VALUE, I4(1)}}, {}), 0, PUT);
}

/* References: a BYREF parameter and a BYREF VARIANT parameter given
 * values and references of various types. */
void
ReferenceCases(IDispatch *d)
{
    LONG number = 41;
    SHORT small = 3;
    VARIANT inner = I4(9);
    // target is the variable that a BYREF argument points to; it is null in the rows that pass a
    // value. The memid picks Count (4) or Swap (6).
    struct {
	const char *what;
	DISPID memid;
	VARTYPE vt;
	void *target;
    } rows[] = {
	{"count: BYREF I4", 4, VT_BYREF | VT_I4, &number},
	{"count: BYREF I2", 4, VT_BYREF | VT_I2, &small},
	{"count: BYREF VARIANT", 4, VT_BYREF | VT_VARIANT, &inner},
	{"count: I4 by value", 4, VT_I4, nullptr},
	{"count: BSTR by value", 4, VT_BSTR, nullptr},
	{"swap: BYREF I4", 6, VT_BYREF | VT_I4, &number},
	{"swap: BYREF VARIANT", 6, VT_BYREF | VT_VARIANT, &inner},
	{"swap: I4 by value", 6, VT_I4, nullptr},
	{"swap: BSTR by value", 6, VT_BSTR, nullptr},
    };
    for (const auto &row : rows) {
	// Members write through these references, so both variables start afresh for each row;
	// otherwise a row would see what an earlier one left, such as 42 for 41.
	number = 41;
	inner = I4(9);
	VARIANT arg = row.vt == VT_BSTR ? Str("41") : Make(row.vt);
	if (row.vt == VT_I4) {
	    arg.lVal = 41;
	} else if (row.vt & VT_BYREF) {
	    arg.byref = row.target;
	}
	std::string answer = CCall({}, {arg}).Run(d, row.memid, METHOD);
	// Both variables are shown in every row, so a write to the one that was not passed would be
	// noticed as well.
	answer += " after=" + std::to_string((long) number) + "," +
		Show(inner);
	Add(std::string("dp ") + row.what, answer);
    }
}

/* Optional, defaulted and variable parameters. */
void
OptionalCases(IDispatch *d)
{
    Case(d, "opt: a", CCall({}, {I4(1)}), 7, METHOD);
    Case(d, "opt: a b", CCall({}, {I4(1), I4(2)}), 7, METHOD);
    Case(d, "opt: a b c", CCall({}, {I4(1), I4(2), I4(3)}), 7, METHOD);
    Case(d, "opt: a, b and c missing", CCall({}, {I4(1), Missing(),
	    Missing()}), 7, METHOD);
    Case(d, "opt: c named", CCall({{2, I4(9)}}, {I4(1)}), 7, METHOD);
    Case(d, "opt: b named", CCall({{1, Str("q")}}, {I4(1)}), 7, METHOD);
    Case(d, "opt: none", CCall({}, {}), 7, METHOD);
    Case(d, "opt: a missing", CCall({}, {Missing()}), 7, METHOD);
    Case(d, "opt: a named only", CCall({{0, I4(4)}}, {}), 7, METHOD);
    Case(d, "opt: too many", CCall({}, {I4(1), I4(2), I4(3), I4(4)}), 7,
	    METHOD);
    // Only the first argument is fixed. With "sum: three" the rest holds 2 and "x" uncoerced,
    // because its elements are VARIANTs, and the result is 102.
    Case(d, "sum: first", CCall({}, {I4(1)}), 5, METHOD);
    Case(d, "sum: three", CCall({}, {I4(1), I4(2), Str("x")}), 5, METHOD);
    Case(d, "sum: none", CCall({}, {}), 5, METHOD);
    Case(d, "sum: first from text", CCall({}, {Str("3"), I4(2)}), 5, METHOD);
    Case(d, "sum: named first", CCall({{0, I4(1)}}, {}), 5, METHOD);
    Case(d, "sum: named after positional", CCall({{0, I4(1)}}, {I4(2)}), 5,
	    METHOD);
    Case(d, "sum: a missing one in the rest", CCall({}, {I4(1), Missing()}),
	    5, METHOD);
}

/* Names of members and parameters. */
void
NameCases(IDispatch *d)
{
    // The first name is the member and the others are its parameters, answered by position:
    // "jOIN", "C", "a" asks for 1, 2 and 0. The mixed case checks that names are matched without
    // regard to case.
    struct {
	const char *what;
	std::vector<const char *> names;
    } rows[] = {
	{"join c a", {"jOIN", "C", "a"}},
	{"join and an unknown name", {"Join", "zz", "a"}},
	{"unknown member", {"Nothing", "a"}},
	{"item key", {"Item", "key"}},
	{"sum rest", {"Sum", "first", "rest"}},
	{"opt b", {"opt", "B"}},
	{"value", {"Value"}},
    };
    for (const auto &row : rows) {
	std::vector<BSTR> names;
	for (const char *n : row.names) {
	    names.push_back(Wide(n));
	}
	// Prefilled with 99, which is no DISPID of this object, so an entry that the call leaves
	// untouched can be told from one set to DISPID_UNKNOWN (-1).
	std::vector<DISPID> ids(names.size(), 99);
	HRESULT hr = d->GetIDsOfNames(IID_NULL, names.data(),
		(UINT) names.size(), LOCALE_USER_DEFAULT, ids.data());
	std::string answer = HrName(hr);
	// The ids are listed on failure too, since a lookup with one unknown name can still fill in
	// the others. ids and names have equal length, so this loop also frees each string made above.
	for (size_t i = 0; i < ids.size(); i++) {
	    answer += " " + std::to_string((long) ids[i]);
	    SysFreeString(names[i]);
	}
	Add(std::string("dp names ") + row.what, answer);
    }
}

}  // namespace

/*
 * DispatchCases --
 *	Every dispatch case, in order.
 */

void
DispatchCases(IDispatch *object)
{
    // The order fixes the order of the entries in the table. The groups share no state that
    // carries over, as Run resets what was received and each group makes its own arguments.
    PlacementCases(object);
    CoercionCases(object);
    PropertyCases(object);
    ReferenceCases(object);
    OptionalCases(object);
    NameCases(object);
}

}  // namespace conftable
