/*
 * dispatch_check.cpp --
 *
 *	One program, built twice (see arrays_check.cpp): it checks how the
 *	standard dispatch places named arguments, the value of a put and the
 *	names of parameters, against the runtime's standard dispatch here and
 *	the platform's (CreateStdDispatch over CreateDispTypeInfo) in the
 *	Windows build under Wine. The object has the same members on both:
 *
 *	    Join(a BSTR, b I4, c BSTR) BSTR	DISPID 1: "a|b|c"
 *	    Item(key BSTR) I4, put and get	DISPID 2: the put keeps
 *						"key=value", the get answers 7
 *	    Owner DISPATCH, put by reference	DISPID 3: keeps "object" or
 *						"null"
 *	    Count(n BYREF|I4)			DISPID 4: keeps "n=N" and
 *						sets n to N + 1
 *
 *	Prints each failed check and the count of checks (check.h); exits
 *	with 1 when any failed.
 */

#include "automation.h"
#include "check.h"

#include <string.h>

#include <string>
#include <vector>

#if !defined(_WIN32)
#include "zrt.h"
#endif

namespace {

using platformcheck::Ascii;
using platformcheck::Check;
using platformcheck::CheckText;
using platformcheck::Wide;

std::string g_Received;			/* what the last member call got */

/* The members' behaviour, shared by both flavours. */
BSTR
Join(BSTR a, LONG b, BSTR c)
{
    g_Received = Ascii(a) + "|" + std::to_string(b) + "|" + Ascii(c);
    return Wide(g_Received.c_str());
}

void
PutItem(BSTR key, LONG value)
{
    g_Received = Ascii(key) + "=" + std::to_string(value);
}

void
PutOwner(IDispatch *owner)
{
    g_Received = owner != nullptr ? "object" : "null";
}

void
Count(LONG *n)
{
    g_Received = "n=" + std::to_string(*n);
    *n += 1;
}

#if defined(_WIN32)

/*
 * CDoc --
 *	The members as the platform's standard dispatch calls them: virtual
 *	functions in the slots that METHODDATA::iMeth names.
 */

class CDoc : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **ppv) override {
	*ppv = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    virtual BSTR STDMETHODCALLTYPE JoinSlot(BSTR a, LONG b, BSTR c) {
	return Join(a, b, c);
    }
    virtual void STDMETHODCALLTYPE PutItemSlot(BSTR key, LONG value) {
	PutItem(key, value);
    }
    virtual LONG STDMETHODCALLTYPE GetItemSlot(BSTR) { return 7; }
    virtual void STDMETHODCALLTYPE PutRefOwnerSlot(IDispatch *owner) {
	PutOwner(owner);
    }
    virtual void STDMETHODCALLTYPE CountSlot(LONG *n) { Count(n); }
};

CDoc g_Doc;

IDispatch *
MakeObject()
{
    static OLECHAR a[] = L"a", b[] = L"b", c[] = L"c", key[] = L"key",
	    value[] = L"value", join[] = L"Join", item[] = L"Item",
	    owner[] = L"Owner", count[] = L"Count", n[] = L"n";
    static PARAMDATA joinParams[] = {{a, VT_BSTR}, {b, VT_I4}, {c, VT_BSTR}};
    static PARAMDATA putParams[] = {{key, VT_BSTR}, {value, VT_I4}};
    static PARAMDATA getParams[] = {{key, VT_BSTR}};
    static PARAMDATA ownerParams[] = {{owner, VT_DISPATCH}};
    static PARAMDATA countParams[] = {{n, VT_BYREF | VT_I4}};
    static METHODDATA methods[] = {
	{join, joinParams, 1, 3, CC_STDCALL, 3, DISPATCH_METHOD, VT_BSTR},
	{item, putParams, 2, 4, CC_STDCALL, 2, DISPATCH_PROPERTYPUT,
	    VT_EMPTY},
	{item, getParams, 2, 5, CC_STDCALL, 1, DISPATCH_PROPERTYGET, VT_I4},
	{owner, ownerParams, 3, 6, CC_STDCALL, 1, DISPATCH_PROPERTYPUTREF,
	    VT_EMPTY},
	{count, countParams, 4, 7, CC_STDCALL, 1, DISPATCH_METHOD, VT_EMPTY},
    };
    INTERFACEDATA data = {methods, 5};
    ITypeInfo *info = nullptr;
    if (FAILED(CreateDispTypeInfo(&data, LOCALE_SYSTEM_DEFAULT, &info))) {
	return nullptr;
    }
    /* The description of the interface itself, which the type that
     * CreateDispTypeInfo makes implements. */
    TYPEATTR *attr = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&attr))) {
	bool coclass = attr->typekind == TKIND_COCLASS;
	info->ReleaseTypeAttr(attr);
	HREFTYPE ref;
	ITypeInfo *iface = nullptr;
	if (coclass && SUCCEEDED(info->GetRefTypeOfImplType(0, &ref)) &&
		SUCCEEDED(info->GetRefTypeInfo(ref, &iface))) {
	    info->Release();
	    info = iface;
	}
    }
    return platformcheck::StdDispatchOver(&g_Doc, info);
}

#else /* !_WIN32 */

IDispatch *
MakeObject()
{
    zrt::TypeDesc doc;
    doc.name = "IDoc";
    zrt::Function join;
    join.name = "Join";
    join.memid = 1;
    join.retType = VT_BSTR;
    join.params = {{"a", VT_BSTR}, {"b", VT_I4}, {"c", VT_BSTR}};
    join.handler = [](zrt::Call &call) {
	BSTR joined = Join(call.args[0].bstrVal, call.args[1].lVal,
		call.args[2].bstrVal);
	if (call.result != nullptr) {
	    call.result->vt = VT_BSTR;
	    call.result->bstrVal = joined;
	} else {
	    SysFreeString(joined);
	}
	return S_OK;
    };
    doc.funcs.push_back(join);
    zrt::Function put;
    put.name = "Item";
    put.memid = 2;
    put.invkind = INVOKE_PROPERTYPUT;
    put.retType = VT_I4;
    put.params = {{"key", VT_BSTR}};
    put.handler = [](zrt::Call &call) {
	PutItem(call.args[0].bstrVal, call.args[1].lVal);
	return S_OK;
    };
    doc.funcs.push_back(put);
    zrt::Function get = put;
    get.invkind = INVOKE_PROPERTYGET;
    get.handler = [](zrt::Call &call) {
	if (call.result != nullptr) {
	    call.result->vt = VT_I4;
	    call.result->lVal = 7;
	}
	return S_OK;
    };
    doc.funcs.push_back(get);
    zrt::Function owner;
    owner.name = "Owner";
    owner.memid = 3;
    owner.invkind = INVOKE_PROPERTYPUTREF;
    owner.retType = VT_DISPATCH;
    owner.handler = [](zrt::Call &call) {
	PutOwner(call.args[0].pdispVal);
	return S_OK;
    };
    doc.funcs.push_back(owner);
    zrt::Function count;
    count.name = "Count";
    count.memid = 4;
    count.params = {{"n", VT_BYREF | VT_I4}};
    count.handler = [](zrt::Call &call) {
	Count(call.args[0].plVal);
	return S_OK;
    };
    doc.funcs.push_back(count);
    zrt::LibraryDesc desc;
    desc.name = "DocLib";
    desc.types.push_back(doc);
    ITypeLib *lib = zrt::CreateTypeLib(desc);
    IUnknown *unk = zrt::CreateObject(lib, 0);
    lib->Release();
    IDispatch *disp = nullptr;
    unk->QueryInterface(IID_IDispatch, (void **) &disp);
    unk->Release();
    return disp;
}

#endif /* !_WIN32 */

/*
 * CArgs --
 *	The arguments of one Invoke as a client lays them out (CClientArgs),
 *	with the makers of the strings and integers it then owns.
 */

struct CArgs : platformcheck::CClientArgs {
    using CClientArgs::CClientArgs;

    static VARIANT Str(const char *text) {
	VARIANT v;
	v.vt = VT_BSTR;
	v.bstrVal = Wide(text);
	return v;
    }
    static VARIANT I4(LONG n) {
	VARIANT v;
	v.vt = VT_I4;
	v.lVal = n;
	return v;
    }
    /* Invokes; the result, when wanted, goes to *text as ASCII. */
    HRESULT Invoke(IDispatch *disp, DISPID memid, WORD flags, UINT *argErr,
	    std::string *text = nullptr) {
	DISPPARAMS params = Params();
	VARIANT result;
	VariantInit(&result);
	g_Received = "-";
	HRESULT hr = disp->Invoke(memid, IID_NULL, LOCALE_SYSTEM_DEFAULT,
		flags, &params, &result, nullptr, argErr);
	if (text != nullptr) {
	    *text = result.vt == VT_BSTR ? Ascii(result.bstrVal)
		    : result.vt == VT_I4 ? std::to_string(result.lVal) : "";
	}
	VariantClear(&result);
	return hr;
    }
};

/*
 * Expect --
 *	Invokes memid with the arguments and checks the HRESULT, what the
 *	member received ("-" when it did not run) and the result's text.
 */

void
Expect(IDispatch *disp, const char *what,
	std::vector<std::pair<DISPID, VARIANT>> named,
	std::vector<VARIANT> positional, DISPID memid, WORD flags,
	HRESULT hr, const char *received, const char *result)
{
    CArgs args(named, positional);
    std::string text;
    std::string label = std::string(what) + ": the HRESULT";
    Check(label.c_str(), args.Invoke(disp, memid, flags, nullptr, &text),
	    hr);
    label = std::string(what) + ": what the member received";
    CheckText(label.c_str(), g_Received, received);
    label = std::string(what) + ": the result";
    CheckText(label.c_str(), text, result);
}

/*
 * CheckCalls --
 *	The calls on which the documentation and both flavours agree. Not
 *	checked, because Wine answers otherwise than the documentation: a
 *	named DISPID that is no parameter's (documented DISP_E_PARAMNOTFOUND
 *	at that argument), more arguments than parameters (documented
 *	DISP_E_BADPARAMCOUNT), a parameter named twice, and a plain value for
 *	a by-reference parameter (Wine passes a reference to a zero of its
 *	own, the runtime answers DISP_E_TYPEMISMATCH as for a reference of
 *	another type).
 */

void
CheckCalls(IDispatch *disp)
{
    using A = CArgs;
    const DISPID PUT = DISPID_PROPERTYPUT;
    const WORD METHOD = DISPATCH_METHOD, GET = DISPATCH_PROPERTYGET;
    Expect(disp, "positional", {}, {A::Str("x"), A::I4(5), A::Str("z")},
	    1, METHOD, S_OK, "x|5|z", "x|5|z");
    Expect(disp, "named after positional", {{2, A::Str("z")},
	    {1, A::I4(5)}}, {A::Str("x")}, 1, METHOD, S_OK, "x|5|z",
	    "x|5|z");
    Expect(disp, "all named, in any order", {{2, A::Str("z")},
	    {0, A::Str("x")}, {1, A::I4(5)}}, {}, 1, METHOD, S_OK, "x|5|z",
	    "x|5|z");
    Expect(disp, "a named value converts", {{1, A::Str("6")},
	    {2, A::Str("z")}}, {A::Str("x")}, 1, METHOD, S_OK, "x|6|z",
	    "x|6|z");
    Expect(disp, "a named value that does not convert",
	    {{1, A::Str("abc")}, {2, A::Str("z")}}, {A::Str("x")}, 1, METHOD,
	    DISP_E_TYPEMISMATCH, "-", "");
    Expect(disp, "a required one neither given nor named",
	    {{1, A::I4(5)}}, {A::Str("x")}, 1, METHOD, DISP_E_BADPARAMCOUNT,
	    "-", "");
    Expect(disp, "too few", {}, {A::Str("x")}, 1, METHOD,
	    DISP_E_BADPARAMCOUNT, "-", "");
    Expect(disp, "put", {{PUT, A::I4(3)}}, {A::Str("k")}, 2,
	    DISPATCH_PROPERTYPUT, S_OK, "k=3", "");
    Expect(disp, "put with the index named after the value",
	    {{PUT, A::I4(3)}, {0, A::Str("k")}}, {}, 2, DISPATCH_PROPERTYPUT,
	    S_OK, "k=3", "");
    Expect(disp, "put without its value named", {}, {A::Str("k"),
	    A::I4(3)}, 2, DISPATCH_PROPERTYPUT, DISP_E_PARAMNOTFOUND, "-", "");
    Expect(disp, "put with the value named after the index",
	    {{0, A::Str("k")}, {PUT, A::I4(3)}}, {}, 2, DISPATCH_PROPERTYPUT,
	    DISP_E_PARAMNOTFOUND, "-", "");
    Expect(disp, "indexed get", {}, {A::Str("k")}, 2, GET, S_OK, "-", "7");
    Expect(disp, "indexed get, the index named", {{0, A::Str("k")}}, {}, 2,
	    GET, S_OK, "-", "7");
    Expect(disp, "indexed get with the combined flags", {}, {A::Str("k")},
	    2, METHOD | GET, S_OK, "-", "7");

    VARIANT self;
    self.vt = VT_DISPATCH;
    self.pdispVal = disp;
    disp->AddRef();			/* the argument's, cleared after */
    Expect(disp, "put by reference", {{PUT, self}}, {}, 3,
	    DISPATCH_PROPERTYPUTREF, S_OK, "object", "");
    Expect(disp, "a plain put of a put by reference",
	    {{PUT, A::Str("x")}}, {}, 3, DISPATCH_PROPERTYPUT,
	    DISP_E_MEMBERNOTFOUND, "-", "");
    Expect(disp, "put by reference of no object", {{PUT, A::Str("x")}}, {},
	    3, DISPATCH_PROPERTYPUTREF, DISP_E_TYPEMISMATCH, "-", "");

    LONG number = 41;
    VARIANT ref;
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &number;
    Expect(disp, "a reference", {}, {ref}, 4, METHOD, S_OK, "n=41", "");
    Check("a reference: the value left", number, 42);
    SHORT small = 3;
    VARIANT other;
    other.vt = VT_BYREF | VT_I2;
    other.piVal = &small;
    Expect(disp, "a reference of another type", {}, {other}, 4, METHOD,
	    DISP_E_TYPEMISMATCH, "-", "");
    VARIANT inner;
    inner.vt = VT_I4;
    inner.lVal = 9;
    VARIANT varRef;
    varRef.vt = VT_BYREF | VT_VARIANT;
    varRef.pvarVal = &inner;
    Expect(disp, "a reference to a variant", {}, {varRef}, 4, METHOD,
	    DISP_E_TYPEMISMATCH, "-", "");

    OLECHAR join[] = {'j', 'O', 'I', 'N', 0}, c[] = {'C', 0},
	    a[] = {'a', 0}, unknown[] = {'z', 'z', 0};
    LPOLESTR names[] = {join, c, a};
    DISPID ids[3] = {99, 99, 99};
    Check("parameter names", disp->GetIDsOfNames(IID_NULL, names, 3,
	    LOCALE_SYSTEM_DEFAULT, ids), S_OK);
    Check("parameter names: the member", ids[0], 1);
    Check("parameter names: c", ids[1], 2);
    Check("parameter names: a", ids[2], 0);
    LPOLESTR withUnknown[] = {join, unknown, a};
    Check("an unknown parameter name", disp->GetIDsOfNames(IID_NULL,
	    withUnknown, 3, LOCALE_SYSTEM_DEFAULT, ids), DISP_E_UNKNOWNNAME);
    Check("an unknown parameter name: its slot", ids[1], DISPID_UNKNOWN);
    Check("an unknown parameter name: the others", ids[2], 0);
}

}  // namespace

int
main()
{
    OleInitialize(nullptr);
    IDispatch *disp = MakeObject();
    Check("the object", disp != nullptr, 1);
    if (disp != nullptr) {
	CheckCalls(disp);
	disp->Release();
    }
    OleUninitialize();
    return platformcheck::Report();
}
