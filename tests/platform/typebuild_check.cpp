/*
 * typebuild_check.cpp --
 *
 *	One program, built against the runtime here and against the platform
 *	in the Windows build (run under Wine): it builds a type library with
 *	CreateTypeLib2 as the server package does (an enumeration, two
 *	dispatch interfaces, a coclass) and reads it back through ITypeLib and
 *	ITypeInfo, so that both answer alike what the package relies on.
 *
 *	Where the platform has its standard types (stdole2), a dispatch
 *	interface derives from IDispatch, as the package builds it; the
 *	platform then lists IDispatch's functions first (Wine counts them in
 *	cFuncs even without the base), so functions are found by memid.
 *
 *	Prints each failed check and the count of checks (check.h); exits
 *	with 1 when any failed.
 */

#include "automation.h"
#include "check.h"

#include <string>
#include <vector>

namespace {

using platformcheck::Ascii;
using platformcheck::Check;
using platformcheck::CheckText;
using platformcheck::Kept;

// The two GUIDs differ only in the last digit of their first field (30 for the library, 32 for
// IShop). CheckLibrary and CheckShop compare against them, so the builder and the checks must keep
// using the same constants.
const GUID g_LibGuid = {0x6B1D2C30, 0x0A0B, 0x4C0D,
    {0x8E, 0x0F, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60}};
const GUID g_ShopGuid = {0x6B1D2C32, 0x0A0B, 0x4C0D,
    {0x8E, 0x0F, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60}};

/* The IDispatch type of the platform's standard types, or null. */
ITypeInfo *
DispatchBase()
{
    ITypeLib *stdole = nullptr;
    ITypeInfo *base = nullptr;
    // Asks for version 2.0, neutral language. When the load fails, base stays null and the
    // interfaces are built without a base type.
    if (SUCCEEDED(LoadRegTypeLib(IID_StdOle, 2, 0, 0, &stdole))) {
	// The type info carries a reference of its own, so stdole can be released right after. That
	// reference passes to the caller; main gives it back at the end.
	stdole->GetTypeInfoOfGuid(IID_IDispatch, &base);
	stdole->Release();
    }
    return base;
}

/* A dispatch interface deriving from IDispatch where the platform has it. */
ICreateTypeInfo *
NewDispatch(ICreateTypeLib2 *lib, const char *name, ITypeInfo *base)
{
    ICreateTypeInfo *info = nullptr;
    Check("CreateTypeInfo", lib->CreateTypeInfo(Kept(name), TKIND_DISPATCH,
	    &info), S_OK);
    HREFTYPE href;
    // An HREFTYPE has meaning only within the type info that issued it, so each interface has to
    // register the base for itself before AddImplType can name it.
    if (base != nullptr && SUCCEEDED(info->AddRefTypeInfo(base, &href))) {
	info->AddImplType(0, href);
    }
    return info;
}

/* Adds a function: memid, kind, the return (or a put's value) type and
 * the parameters' types, flags and one default value. */
HRESULT
AddFunc(ICreateTypeInfo *info, UINT index, MEMBERID memid, INVOKEKIND kind,
	TYPEDESC ret, std::vector<ELEMDESC> params, SHORT optional = 0,
	WORD flags = 0)
{
    // Zeroing matters: the fields not set below, such as the vtable offset and the list of status
    // codes, then read as absent.
    FUNCDESC fd = {};
    fd.memid = memid;
    fd.funckind = FUNC_DISPATCH;
    fd.invkind = kind;
    fd.callconv = CC_STDCALL;
    fd.cParams = (SHORT) params.size();
    fd.cParamsOpt = optional;
    // This points into params, the function's own copy, so it holds only until AddFunc returns;
    // AddFuncDesc has to take what it needs during the call.
    fd.lprgelemdescParam = params.empty() ? nullptr : params.data();
    fd.elemdescFunc.tdesc = ret;
    fd.wFuncFlags = flags;
    return info->AddFuncDesc(index, &fd);
}

// Gives a TYPEDESC with its union cleared. For VT_PTR the caller must still set lptdesc, and for
// VT_USERDEFINED hreftype.
TYPEDESC
Plain(VARTYPE vt)
{
    TYPEDESC td = {};
    td.vt = vt;
    return td;
}

// Only the pointer dflt is stored, so the PARAMDESCEX must outlive the AddFunc call that uses the
// result. A default also needs PARAMFLAG_FHASDEFAULT among the flags.
ELEMDESC
Param(TYPEDESC td, USHORT flags, PARAMDESCEX *dflt = nullptr)
{
    ELEMDESC e = {};
    e.tdesc = td;
    e.paramdesc.wParamFlags = flags;
    e.paramdesc.pparamdescex = dflt;
    return e;
}

/* The FUNCDESC of the function with memid and invoke kind, or null. */
FUNCDESC *
FindFunc(ITypeInfo *info, MEMBERID memid, INVOKEKIND kind)
{
    TYPEATTR *attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) {
	return nullptr;
    }
    // The count is copied out because attr may not be read once it is released.
    WORD count = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < count; i++) {
	FUNCDESC *fd = nullptr;
	if (SUCCEEDED(info->GetFuncDesc(i, &fd))) {
	    // The memid alone is not enough: both accessors of Discount have memid 11, and only the
	    // invoke kind tells the get from the put.
	    if (fd->memid == memid && fd->invkind == kind) {
		// Handed out unreleased; the caller owes a ReleaseFuncDesc on the same type info.
		// Descriptions that do not match are released as the loop goes on.
		return fd;
	    }
	    info->ReleaseFuncDesc(fd);
	}
    }
    return nullptr;
}

/* The names GetNames gives for memid, joined by spaces. */
std::string
Names(ITypeInfo *info, MEMBERID memid)
{
    // Eight places suffice here: the longest answer is that of Price, its own name and three
    // parameters.
    BSTR names[8];
    UINT count = 0;
    // A failure becomes a text no member has, so the caller's CheckText reports it as a mismatch.
    if (FAILED(info->GetNames(memid, names, 8, &count))) {
	return "(fails)";
    }
    std::string text;
    for (UINT i = 0; i < count; i++) {
	text += (i ? " " : "") + Ascii(names[i]);
	// GetNames passes ownership of each string it fills in, so each is freed once its text is
	// copied.
	SysFreeString(names[i]);
    }
    return text;
}

/*
 * BuildShop --
 *	IShop: Price(Item BSTR, [opt, default 1] Count I4, [out] Total R8*)
 *	returning ICounter*, the indexed property Discount(Day I2) of type
 *	R4 (get and put), _NewEnum with a variable argument list, and the
 *	read-only variable Open; the library's ICounter.
 */

void
BuildShop(ICreateTypeLib2 *lib, ICreateTypeInfo *shop, ITypeInfo *counter)
{
    HREFTYPE href = 0;
    Check("AddRefTypeInfo of the library's own type",
	    shop->AddRefTypeInfo(counter, &href), S_OK);
    // The return type is a chain: ret (VT_PTR) points to user (VT_USERDEFINED), which carries the
    // href. Both links are locals and must stay in scope until AddFunc has run.
    TYPEDESC user = Plain(VT_USERDEFINED);
    user.hreftype = href;
    TYPEDESC ret = Plain(VT_PTR);
    ret.lptdesc = &user;
    TYPEDESC r8 = Plain(VT_R8);
    TYPEDESC total = Plain(VT_PTR);
    total.lptdesc = &r8;
    PARAMDESCEX one = {};
    one.cBytes = sizeof(one);
    one.varDefaultValue.vt = VT_I4;
    one.varDefaultValue.lVal = 1;
    // Index 0 is the position in the type and 10 the memid. The setters below take the index,
    // while the reading side looks functions up by memid. The 1 after the parameters is the count
    // of optional ones, here Count.
    Check("AddFuncDesc Price", AddFunc(shop, 0, 10, INVOKE_FUNC, ret,
	    {Param(Plain(VT_BSTR), PARAMFLAG_FIN),
	     Param(Plain(VT_I4), PARAMFLAG_FIN | PARAMFLAG_FOPT |
		 PARAMFLAG_FHASDEFAULT, &one),
	     Param(total, PARAMFLAG_FOUT)}, 1, FUNCFLAG_FHIDDEN), S_OK);
    LPOLESTR price[] = {Kept("Price"), Kept("Item"), Kept("Count"),
	Kept("Total")};
    // Room is for the function's name and one per parameter, 1 + 3 = 4, so a count of 5 is
    // refused. The valid call after it shows that the refusal did no harm.
    Check("SetFuncAndParamNames with a name too many",
	    shop->SetFuncAndParamNames(0, price, 5), TYPE_E_ELEMENTNOTFOUND);
    Check("SetFuncAndParamNames Price",
	    shop->SetFuncAndParamNames(0, price, 4), S_OK);
    Check("SetFuncDocString", shop->SetFuncDocString(0, Kept("the price")),
	    S_OK);
    Check("SetFuncHelpContext", shop->SetFuncHelpContext(0, 12), S_OK);
    // Only function 0 exists yet, so index 1 would append; 5 would leave a gap and is refused.
    Check("AddFuncDesc past the end", AddFunc(shop, 5, 1, INVOKE_FUNC,
	    Plain(VT_VOID), {}), TYPE_E_ELEMENTNOTFOUND);
    Check("AddFuncDesc get Discount", AddFunc(shop, 1, 11,
	    INVOKE_PROPERTYGET, Plain(VT_R4),
	    {Param(Plain(VT_I2), PARAMFLAG_FIN)}), S_OK);
    // Same memid as the get, with the new value as an extra last parameter after the index Day.
    Check("AddFuncDesc put Discount", AddFunc(shop, 2, 11,
	    INVOKE_PROPERTYPUT, Plain(VT_R4),
	    {Param(Plain(VT_I2), PARAMFLAG_FIN),
	     Param(Plain(VT_R4), PARAMFLAG_FIN)}), S_OK);
    LPOLESTR discount[] = {Kept("Discount"), Kept("Day")};
    Check("SetFuncAndParamNames get", shop->SetFuncAndParamNames(1,
	    discount, 2), S_OK);
    // The put has two parameters, so three names would fit; two are given and the value stays
    // without one. Reusing the name Discount is accepted because get and put form one property.
    Check("SetFuncAndParamNames put, its value unnamed",
	    shop->SetFuncAndParamNames(2, discount, 2), S_OK);
    // The -1 goes into cParamsOpt, which marks a variable argument list rather than counting
    // optional parameters.
    Check("AddFuncDesc _NewEnum", AddFunc(shop, 3, DISPID_NEWENUM,
	    INVOKE_FUNC, Plain(VT_UNKNOWN), {}, -1), S_OK);
    LPOLESTR newEnum[] = {Kept("_NewEnum")};
    // Functions 0 to 3 have been added by now, so 9 names none of them.
    Check("SetFuncAndParamNames past the end",
	    shop->SetFuncAndParamNames(9, newEnum, 1), TYPE_E_ELEMENTNOTFOUND);
    Check("SetFuncAndParamNames _NewEnum",
	    shop->SetFuncAndParamNames(3, newEnum, 1), S_OK);
    // Variables are numbered apart from functions: Open is variable 0 although four functions
    // precede it. Its memid, 20, must differ from those of the functions, since names are looked
    // up by memid.
    VARDESC open = {};
    open.memid = 20;
    open.varkind = VAR_DISPATCH;
    open.elemdescVar.tdesc = Plain(VT_BOOL);
    open.wVarFlags = VARFLAG_FREADONLY;
    Check("AddVarDesc", shop->AddVarDesc(0, &open), S_OK);
    Check("SetVarName past the end", shop->SetVarName(1, Kept("X")),
	    TYPE_E_ELEMENTNOTFOUND);
    Check("SetVarName", shop->SetVarName(0, Kept("Open")), S_OK);
    Check("SetVarDocString", shop->SetVarDocString(0, Kept("open?")), S_OK);
    // CheckLibrary later finds IShop through this GUID, so the type must have it before the
    // library is read.
    Check("SetGuid", shop->SetGuid(g_ShopGuid), S_OK);
    Check("SetVersion", shop->SetVersion(1, 2), S_OK);
    Check("SetTypeFlags", shop->SetTypeFlags(TYPEFLAG_FHIDDEN), S_OK);
    Check("SetDocString", shop->SetDocString(Kept("a shop")), S_OK);
    // Laid out last, once the functions, variables and attributes are in place.
    Check("LayOut", shop->LayOut(), S_OK);
    (void) lib;
}

/* What IShop reads back as. */
void
CheckShop(ITypeInfo *shop, ITypeLib *lib)
{
    TYPEATTR *attr = nullptr;
    Check("GetTypeAttr", shop->GetTypeAttr(&attr), S_OK);
    if (attr != nullptr) {
	Check("TYPEATTR guid", attr->guid == g_ShopGuid, 1);
	Check("TYPEATTR typekind", attr->typekind, TKIND_DISPATCH);
	// Major and minor are folded into one number: 1 * 100 + 2 = 102.
	Check("TYPEATTR version", attr->wMajorVerNum * 100 +
		attr->wMinorVerNum, 102);
	// Masked, so that further flags set by the implementation do not fail the check.
	Check("TYPEATTR flags hidden", attr->wTypeFlags & TYPEFLAG_FHIDDEN,
		TYPEFLAG_FHIDDEN);
	Check("TYPEATTR cVars", attr->cVars, 1);
	shop->ReleaseTypeAttr(attr);
    }
    FUNCDESC *fd = FindFunc(shop, 10, INVOKE_FUNC);
    Check("Price found", fd != nullptr, 1);
    if (fd != nullptr) {
	Check("Price cParams", fd->cParams, 3);
	Check("Price cParamsOpt", fd->cParamsOpt, 1);
	Check("Price flags", fd->wFuncFlags, FUNCFLAG_FHIDDEN);
	Check("Price returns a pointer", fd->elemdescFunc.tdesc.vt, VT_PTR);
	Check("Price returns a pointer to a user type",
		fd->elemdescFunc.tdesc.lptdesc->vt, VT_USERDEFINED);
	ITypeInfo *target = nullptr;
	// The href is resolved through shop, the type info whose description it came from; another
	// type info would give the number a different meaning.
	Check("GetRefTypeInfo of the href", shop->GetRefTypeInfo(
		fd->elemdescFunc.tdesc.lptdesc->hreftype, &target), S_OK);
	if (target != nullptr) {
	    BSTR name = nullptr;
	    target->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr,
		    nullptr);
	    CheckText("the href's type", Ascii(name), "ICounter");
	    SysFreeString(name);
	    target->Release();
	}
	ELEMDESC *p = fd->lprgelemdescParam;
	Check("Item type", p[0].tdesc.vt, VT_BSTR);
	Check("Item flags", p[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
	Check("Count flags", p[1].paramdesc.wParamFlags, PARAMFLAG_FIN |
		PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
	Check("Count default", p[1].paramdesc.pparamdescex->varDefaultValue
		.lVal, 1);
	// Checks pointer and target at once: VT_PTR is 26 and VT_R8 is 5, so 2605 is expected.
	Check("Total type", p[2].tdesc.vt * 100 + p[2].tdesc.lptdesc->vt,
		VT_PTR * 100 + VT_R8);
	Check("Total flags", p[2].paramdesc.wParamFlags, PARAMFLAG_FOUT);
	shop->ReleaseFuncDesc(fd);
    }
    fd = FindFunc(shop, 11, INVOKE_PROPERTYPUT);
    Check("put Discount found", fd != nullptr, 1);
    if (fd != nullptr) {
	Check("put Discount: index and value", fd->cParams, 2);
	Check("put Discount: the value's type",
		fd->lprgelemdescParam[1].tdesc.vt, VT_R4);
	shop->ReleaseFuncDesc(fd);
    }
    fd = FindFunc(shop, DISPID_NEWENUM, INVOKE_FUNC);
    // A missing function counts as 0, which differs from -1, so the check fails without reading
    // through a null pointer.
    Check("_NewEnum's variable list", fd == nullptr ? 0 : fd->cParamsOpt,
	    -1);
    if (fd != nullptr) {
	shop->ReleaseFuncDesc(fd);
    }
    CheckText("GetNames Price", Names(shop, 10), "Price Item Count Total");
    // Get and put share the memid, and one list of names answers for both; the put's unnamed value
    // does not show up in it.
    CheckText("GetNames Discount", Names(shop, 11), "Discount Day");
    CheckText("GetNames Open", Names(shop, 20), "Open");

    // The first name is the member, the others its parameters. Case is ignored, as PRICE and total
    // show.
    LPOLESTR names[] = {Kept("PRICE"), Kept("total"), Kept("nothing")};
    MEMBERID ids[3] = {0, 0, 0};
    // One unknown name fails the whole call, yet the names that were found still get their ids.
    Check("GetIDsOfNames with an unknown name",
	    shop->GetIDsOfNames(names, 3, ids), DISP_E_UNKNOWNNAME);
    // The member yields its memid, a parameter its position from 0: Item 0, Count 1, Total 2.
    // Hence 10 * 100 + 2 = 1002.
    Check("GetIDsOfNames ids", ids[0] * 100 + ids[1], 10 * 100 + 2);
    Check("GetIDsOfNames unknown id", ids[2], MEMBERID_NIL);
    LPOLESTR open[] = {Kept("open")};
    Check("GetIDsOfNames of a variable", shop->GetIDsOfNames(open, 1, ids),
	    S_OK);
    Check("the variable's id", ids[0], 20);

    BSTR name = nullptr, doc = nullptr, file = nullptr;
    DWORD context = 0;
    // Name, text and context 12 were set on the function itself; the help file is the one main set
    // on the library.
    Check("GetDocumentation Price", shop->GetDocumentation(10, &name, &doc,
	    &context, &file), S_OK);
    CheckText("Price's documentation", Ascii(name) + "|" + Ascii(doc) + "|"
	    + std::to_string(context) + "|" + Ascii(file),
	    "Price|the price|12|shop.chm");
    SysFreeString(name);
    SysFreeString(doc);
    SysFreeString(file);
    Check("GetDocumentation of an unknown memid", shop->GetDocumentation(99,
	    &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

    ITypeLib *container = nullptr;
    // Starts at a value no type here has, so a call that leaves it untouched fails the index check
    // below.
    UINT index = 99;
    Check("GetContainingTypeLib", shop->GetContainingTypeLib(&container,
	    &index), S_OK);
    // Compares the pointers, so the type must hand back the very library object, not a copy or a
    // second wrapper.
    Check("the containing library is the one built", container == lib, 1);
    Check("IShop's index", index, 1);
    if (container != nullptr) {
	container->Release();
    }
}

/* Sizes: Small = 1 (I4), Large = 3 stored as I2 under the declared INT,
 * Label = "big" (BSTR), and Extra, an instance variable. */
void
BuildSizes(ICreateTypeLib2 *lib)
{
    ICreateTypeInfo *sizes = nullptr;
    Check("CreateTypeInfo enum", lib->CreateTypeInfo(Kept("Sizes"),
	    TKIND_ENUM, &sizes), S_OK);
    if (sizes == nullptr) {
	return;
    }
    struct {
	const char *name;
	VARTYPE declared;
	VARIANT value;
    } constants[3];
    // Makes each VARIANT valid before the entries are assigned over it.
    for (auto &c : constants) {
	VariantInit(&c.value);
    }
    constants[0] = {"Small", VT_I4, {}};
    constants[0].value.vt = VT_I4;
    constants[0].value.lVal = 1;
    // The declared type and the type of the stored value differ on purpose: CheckSizes expects to
    // read back VT_INT and VT_I2, neither converted to the other.
    constants[1] = {"Large", VT_INT, {}};
    constants[1].value.vt = VT_I2;
    constants[1].value.iVal = 3;
    constants[2] = {"Label", VT_BSTR, {}};
    constants[2].value.vt = VT_BSTR;
    constants[2].value.bstrVal = Kept("big");
    // The memids run one ahead of the indexes: Small is index 0 with memid 1, Label index 2 with
    // memid 3. Extra continues this with index 3 and memid 4.
    for (UINT i = 0; i < 3; i++) {
	VARDESC vd = {};
	vd.memid = (MEMBERID) (i + 1);
	vd.varkind = VAR_CONST;
	vd.lpvarValue = &constants[i].value;
	vd.elemdescVar.tdesc = Plain(constants[i].declared);
	Check("AddVarDesc constant", sizes->AddVarDesc(i, &vd), S_OK);
	Check("SetVarName constant", sizes->SetVarName(i,
		Kept(constants[i].name)), S_OK);
    }
    VARDESC extra = {};
    extra.memid = 4;
    extra.varkind = VAR_PERINSTANCE;
    extra.elemdescVar.tdesc = Plain(VT_I4);
    Check("AddVarDesc instance variable", sizes->AddVarDesc(3, &extra), S_OK);
    sizes->SetVarName(3, Kept("Extra"));
    Check("LayOut enum", sizes->LayOut(), S_OK);
    sizes->Release();
}

void
CheckSizes(ITypeLib *lib)
{
    ITypeInfo *sizes = nullptr;
    // Index 0 holds because main calls BuildSizes before it creates the other types.
    Check("GetTypeInfo enum", lib->GetTypeInfo(0, &sizes), S_OK);
    if (sizes == nullptr) {
	return;
    }
    // In the order BuildSizes adds them. The VT_EMPTY of the last row is only a filler, as the
    // stored type is compared for constants alone.
    const struct {
	VARTYPE declared, stored;
	VARKIND kind;
    } expected[] = {{VT_I4, VT_I4, VAR_CONST}, {VT_INT, VT_I2, VAR_CONST},
	{VT_BSTR, VT_BSTR, VAR_CONST}, {VT_I4, VT_EMPTY, VAR_PERINSTANCE}};
    for (UINT i = 0; i < 4; i++) {
	VARDESC *vd = nullptr;
	Check("GetVarDesc", sizes->GetVarDesc(i, &vd), S_OK);
	if (vd == nullptr) {
	    continue;
	}
	Check("constant's declared type", vd->elemdescVar.tdesc.vt,
		expected[i].declared);
	Check("constant's kind", vd->varkind, expected[i].kind);
	// lpvarValue shares a union with the instance offset, so it is a pointer only when the kind is
	// VAR_CONST. For Extra it must not be followed.
	if (vd->varkind == VAR_CONST) {
	    Check("constant's stored type", vd->lpvarValue->vt,
		    expected[i].stored);
	}
	sizes->ReleaseVarDesc(vd);
    }
    VARDESC *vd = nullptr;
    Check("GetVarDesc past the end", sizes->GetVarDesc(4, &vd),
	    TYPE_E_ELEMENTNOTFOUND);
    // The argument is a memid, not an index: 2 is Large, which sits at index 1.
    CheckText("GetNames of a constant", Names(sizes, 2), "Large");
    sizes->Release();
}

/* Shop: IShop as its default interface, ICounter as a source one. */
void
BuildClass(ICreateTypeLib2 *lib, ITypeInfo *shop, ITypeInfo *counter)
{
    ICreateTypeInfo *cls = nullptr;
    Check("CreateTypeInfo coclass", lib->CreateTypeInfo(Kept("Shop"),
	    TKIND_COCLASS, &cls), S_OK);
    if (cls == nullptr) {
	return;
    }
    // Both interfaces get an href from the coclass itself; those that IShop holds cannot be used
    // here.
    HREFTYPE hrefs[2] = {0, 0};
    Check("AddRefTypeInfo IShop", cls->AddRefTypeInfo(shop, &hrefs[0]), S_OK);
    Check("AddRefTypeInfo ICounter", cls->AddRefTypeInfo(counter,
	    &hrefs[1]), S_OK);
    Check("AddImplType", cls->AddImplType(0, hrefs[0]), S_OK);
    // One interface has been added, so the next free index is 1, and 2 would skip it.
    Check("AddImplType past the end", cls->AddImplType(2, hrefs[1]),
	    TYPE_E_ELEMENTNOTFOUND);
    Check("AddImplType source", cls->AddImplType(1, hrefs[1]), S_OK);
    Check("SetImplTypeFlags", cls->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT),
	    S_OK);
    // Each direction has a default of its own: IShop for what the class implements, ICounter for
    // what it calls as a source.
    Check("SetImplTypeFlags source", cls->SetImplTypeFlags(1,
	    IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE), S_OK);
    Check("SetImplTypeFlags past the end", cls->SetImplTypeFlags(2, 0),
	    TYPE_E_ELEMENTNOTFOUND);
    Check("SetTypeFlags", cls->SetTypeFlags(TYPEFLAG_FCANCREATE), S_OK);
    Check("LayOut coclass", cls->LayOut(), S_OK);
    cls->Release();
}

void
CheckClass(ITypeLib *lib)
{
    ITypeInfo *cls = nullptr;
    // The coclass is created last, after Sizes (0), IShop (1) and ICounter (2).
    Check("GetTypeInfo coclass", lib->GetTypeInfo(3, &cls), S_OK);
    if (cls == nullptr) {
	return;
    }
    TYPEATTR *attr = nullptr;
    if (SUCCEEDED(cls->GetTypeAttr(&attr))) {
	Check("coclass cImplTypes", attr->cImplTypes, 2);
	Check("coclass flags", attr->wTypeFlags, TYPEFLAG_FCANCREATE);
	cls->ReleaseTypeAttr(attr);
    }
    INT flags = 0;
    Check("GetImplTypeFlags", cls->GetImplTypeFlags(1, &flags), S_OK);
    Check("source flags", flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    // Reading goes in two steps: the index of the implemented type gives an href, and the href
    // gives the type info.
    HREFTYPE href = 0;
    Check("GetRefTypeOfImplType", cls->GetRefTypeOfImplType(1, &href), S_OK);
    ITypeInfo *source = nullptr;
    Check("GetRefTypeInfo of the source", cls->GetRefTypeInfo(href, &source),
	    S_OK);
    if (source != nullptr) {
	BSTR name = nullptr;
	source->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr,
		nullptr);
	CheckText("the source interface", Ascii(name), "ICounter");
	SysFreeString(name);
	source->Release();
    }
    Check("GetRefTypeOfImplType past the end",
	    cls->GetRefTypeOfImplType(2, &href), TYPE_E_ELEMENTNOTFOUND);
    cls->Release();
}

/* The library's own attributes and its types by index and GUID. */
void
CheckLibrary(ITypeLib *lib)
{
    TLIBATTR *attr = nullptr;
    Check("GetLibAttr", lib->GetLibAttr(&attr), S_OK);
    if (attr != nullptr) {
	Check("TLIBATTR guid", attr->guid == g_LibGuid, 1);
	// 2 * 100 + 5 = 205, from the SetVersion call in main.
	Check("TLIBATTR version", attr->wMajorVerNum * 100 +
		attr->wMinorVerNum, 205);
	Check("TLIBATTR lcid", attr->lcid, 1033);
	Check("TLIBATTR flags", attr->wLibFlags, LIBFLAG_FHASDISKIMAGE);
	lib->ReleaseTLibAttr(attr);
    }
    BSTR name = nullptr, doc = nullptr, file = nullptr;
    DWORD context = 0;
    // Index -1 asks for the library's own documentation instead of that of a type.
    Check("GetDocumentation(-1)", lib->GetDocumentation(-1, &name, &doc,
	    &context, &file), S_OK);
    CheckText("the library's documentation", Ascii(name) + "|" + Ascii(doc)
	    + "|" + std::to_string(context) + "|" + Ascii(file),
	    "Shop|The shop|7|shop.chm");
    SysFreeString(name);
    SysFreeString(doc);
    SysFreeString(file);
    // Sizes, IShop, ICounter and Shop. The two refused CreateTypeInfo calls in main must not have
    // left a type behind.
    Check("GetTypeInfoCount", lib->GetTypeInfoCount(), 4);
    TYPEKIND kind = TKIND_MAX;
    Check("GetTypeInfoType", lib->GetTypeInfoType(3, &kind), S_OK);
    Check("the coclass's kind", kind, TKIND_COCLASS);
    ITypeInfo *byGuid = nullptr, *byIndex = nullptr;
    Check("GetTypeInfoOfGuid", lib->GetTypeInfoOfGuid(g_ShopGuid, &byGuid),
	    S_OK);
    lib->GetTypeInfo(1, &byIndex);
    // Both lookups must return the same object, and each adds a reference, so both pointers are
    // released below even when they are equal.
    Check("by GUID and by index the same type", byGuid != nullptr &&
	    byGuid == byIndex, 1);
    if (byGuid != nullptr) {
	byGuid->Release();
    }
    if (byIndex != nullptr) {
	byIndex->Release();
    }
}

}  // namespace

int
main()
{
    OleInitialize(nullptr);
    GUID a = {}, b = {};
    Check("CoCreateGuid", CoCreateGuid(&a), S_OK);
    CoCreateGuid(&b);
    Check("two fresh GUIDs differ", a != b && a != GUID_NULL, 1);

    ICreateTypeLib2 *builder = nullptr;
    // The target system follows the pointer size of this build.
    Check("CreateTypeLib2", CreateTypeLib2(sizeof(void *) == 8 ? SYS_WIN64
	    : SYS_WIN32, Kept("shop.tlb"), &builder), S_OK);
    if (builder == nullptr) {
	return platformcheck::Report();
    }
    builder->SetName(Kept("Shop"));
    builder->SetGuid(g_LibGuid);
    builder->SetVersion(2, 5);
    builder->SetLcid(1033);
    builder->SetLibFlags(LIBFLAG_FHASDISKIMAGE);
    builder->SetDocString(Kept("The shop"));
    builder->SetHelpFileName(Kept("shop.chm"));
    builder->SetHelpContext(7);
    ITypeLib *lib = nullptr;
    // lib is a second reference to the object being built, so what the builder adds later is
    // visible through it without saving or loading a file.
    Check("the builder is the library", builder->QueryInterface(IID_ITypeLib,
	    (void **) &lib), S_OK);

    // The order of creation fixes the type indexes on which CheckSizes, CheckShop and CheckClass
    // rely; a new type put in between would shift them.
    BuildSizes(builder);
    ITypeInfo *base = DispatchBase();
    ICreateTypeInfo *shopBuilder = NewDispatch(builder, "IShop", base);
    ICreateTypeInfo *counterBuilder = NewDispatch(builder, "ICounter", base);
    ICreateTypeInfo *clash = nullptr;
    // Names of types are compared without regard to case, so ISHOP collides with IShop.
    Check("a name taken, in another case", builder->CreateTypeInfo(
	    Kept("ISHOP"), TKIND_DISPATCH, &clash), TYPE_E_NAMECONFLICT);
    Check("no name", builder->CreateTypeInfo(nullptr, TKIND_DISPATCH,
	    &clash), E_INVALIDARG);
    ITypeInfo *shop = nullptr, *counter = nullptr;
    Check("the type's builder is the type", shopBuilder->QueryInterface(
	    IID_ITypeInfo, (void **) &shop), S_OK);
    // BuildShop and BuildClass refer to ICounter through ITypeInfo, so this pointer is needed
    // before either runs.
    counterBuilder->QueryInterface(IID_ITypeInfo, (void **) &counter);
    counterBuilder->LayOut();
    BuildShop(builder, shopBuilder, counter);
    BuildClass(builder, shop, counter);

    CheckLibrary(lib);
    CheckSizes(lib);
    CheckShop(shop, lib);
    CheckClass(lib);

    // Drops the references to the builders and types first, so that lib is the program's last hold
    // on the library when its count is asked for again.
    shopBuilder->Release();
    counterBuilder->Release();
    builder->Release();
    shop->Release();
    counter->Release();
    if (base != nullptr) {
	base->Release();
    }
    Check("the library lives while it is referenced",
	    lib->GetTypeInfoCount(), 4);
    // Released before OleUninitialize, since no interface pointer should be used after that call.
    lib->Release();
    OleUninitialize();
    return platformcheck::Report();
}
