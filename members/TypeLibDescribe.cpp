/*
 * TypeLibDescribe.cpp --
 *
 *	Reads a whole type library through ITypeLib and ITypeInfo and writes
 *	what it finds as a Tcl dict, in the words that the server package's
 *	declarations read (automation/TypeNames.h): type names, flag words and
 *	typed values {TYPE TEXT}. Every block and reference taken is given
 *	back through the holders of automation/Holders.h.
 */

#include <stdio.h>

#include <string>
#include <vector>

#include "automation/Holders.h"
#include "members/TypeLibDescribe.h"
#include "automation/TypeNames.h"
#include "convert/Convert.h"
#include "convert/Values.h"
#include "convert/VarTypeNames.h"

namespace {

/*
 *----------------------------------------------------------------------
 *
 * Check --
 *
 *	Tells whether a call answered S_OK, recording it in *error when not.
 *
 * Results:
 *	True for S_OK.
 *
 * Side effects:
 *	*error names the call and holds its HRESULT on a failure.
 *
 *----------------------------------------------------------------------
 */

bool
Check(HRESULT hr, const std::string &what, CDescribeError *error)
{
    if (hr != S_OK) {
	error->m_What = what;
	error->m_Hr = hr;
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * TextObj --
 *
 *	A new Tcl object for an automation string (up to its first NUL; a
 *	null string gives the empty text).
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
TextObj(BSTR text)
{
    return Tcl_NewStringObj(BstrToAnsi(text).get(), -1);
}

/*
 *----------------------------------------------------------------------
 *
 * Put --
 *
 *	Adds one key and value to a dict under construction.
 *
 *----------------------------------------------------------------------
 */

void
Put(Tcl_Obj *dict, const char *key, Tcl_Obj *value)
{
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj(key, -1), value);
}

/*
 *----------------------------------------------------------------------
 *
 * FlagsObj --
 *
 *	The list of the words of the bits set in flags, in the table's order;
 *	bits without a word follow as one 0x%x number.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
FlagsObj(unsigned flags, const FlagNameTable &table)
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    unsigned rest = flags;
    for (size_t i = 0; i < table.count; i++) {
	if (flags & table.entries[i].bit) {
	    Tcl_ListObjAppendElement(nullptr, list,
		    Tcl_NewStringObj(table.entries[i].name, -1));
	    rest &= ~table.entries[i].bit;
	}
    }
    if (rest != 0) {
	char buf[16];
	snprintf(buf, sizeof(buf), "0x%x", rest);
	Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(buf, -1));
    }
    return list;
}

/*
 *----------------------------------------------------------------------
 *
 * GuidObj --
 *
 *	A GUID as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
GuidObj(const GUID &g)
{
    char buf[GUID_TEXT_SIZE];
    FormatGuidText(g, buf);
    return Tcl_NewStringObj(buf, -1);
}

/*
 *----------------------------------------------------------------------
 *
 * VersionObj --
 *
 *	A version as MAJOR.MINOR.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
VersionObj(WORD major, WORD minor)
{
    return Tcl_ObjPrintf("%u.%u", (unsigned) major, (unsigned) minor);
}

/*
 *----------------------------------------------------------------------
 *
 * PutDocumentation --
 *
 *	Adds the keys help, helpcontext and helpfile from what a
 *	GetDocumentation call answered.
 *
 *----------------------------------------------------------------------
 */

void
PutDocumentation(Tcl_Obj *dict, BSTR help, DWORD context, BSTR file)
{
    Put(dict, "help", TextObj(help));
    Put(dict, "helpcontext", Tcl_NewWideIntObj((Tcl_WideInt) context));
    Put(dict, "helpfile", TextObj(file));
}

/*
 *----------------------------------------------------------------------
 *
 * CObjHold --
 *
 *	Holds one reference on a Tcl object while a description that may
 *	fail is built into it, so that a failure frees it.
 *
 *----------------------------------------------------------------------
 */

class CObjHold {
public:
    explicit CObjHold(Tcl_Obj *obj) : m_pObj(obj) { Tcl_IncrRefCount(obj); }
    ~CObjHold() { Tcl_DecrRefCount(m_pObj); }
    CObjHold(const CObjHold &) = delete;
    CObjHold &operator=(const CObjHold &) = delete;
    Tcl_Obj *Get() const { return m_pObj; }
private:
    Tcl_Obj *m_pObj;		/* the object, one reference */
};

/*
 *----------------------------------------------------------------------
 *
 * CTypeDescriber --
 *
 *	Describes the types of one library, one ITypeInfo at a time.
 *
 *----------------------------------------------------------------------
 */

class CTypeDescriber {
public:
    CTypeDescriber(ITypeInfo *info, const std::string &name,
	    CDescribeError *error)
	: m_pInfo(info), m_Name(name), m_pError(error) {}

    Tcl_Obj *TypeObj(const TYPEDESC &desc);
    Tcl_Obj *RefName(HREFTYPE href);
    void PutMemberDocumentation(Tcl_Obj *dict, MEMBERID memid);
    Tcl_Obj *Function(UINT index);
    Tcl_Obj *Variable(UINT index);
    Tcl_Obj *ImplType(UINT index);

private:
    ITypeInfo *m_pInfo;		/* the type described (borrowed) */
    std::string m_Name;		/* its name, for messages */
    CDescribeError *m_pError;	/* where a failure is recorded */
};

/*
 *----------------------------------------------------------------------
 *
 * CTypeDescriber::RefName --
 *
 *	The name of the type an href leads to, through GetRefTypeInfo and
 *	that type's GetDocumentation.
 *
 * Results:
 *	A new Tcl object; the empty text when the href leads nowhere (a
 *	type outside the library that cannot be reached).
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
CTypeDescriber::RefName(HREFTYPE href)
{
    CInterfaceRef<ITypeInfo> target;
    CBstr name;
    if (m_pInfo->GetRefTypeInfo(href, target.Out()) != S_OK || !target ||
	    target->GetDocumentation(MEMBERID_NIL, name.Out(), nullptr,
		    nullptr, nullptr) != S_OK) {
	return Tcl_NewObj();
    }
    return TextObj(name.Get());
}

/*
 *----------------------------------------------------------------------
 *
 * CTypeDescriber::TypeObj --
 *
 *	A type description: its VARTYPE's name, or {PTR TYPE},
 *	{SAFEARRAY TYPE} and {USERDEFINED NAME}. A C array (VT_CARRAY, which
 *	automation interfaces do not pass) is its name alone.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
CTypeDescriber::TypeObj(const TYPEDESC &desc)
{
    Tcl_Obj *pair[2];
    switch (desc.vt) {
    case VT_PTR:
    case VT_SAFEARRAY:
	if (desc.lptdesc == nullptr) {
	    break;
	}
	pair[0] = TypeNameObj(desc.vt);
	pair[1] = TypeObj(*desc.lptdesc);
	return Tcl_NewListObj(2, pair);
    case VT_USERDEFINED:
	pair[0] = TypeNameObj(desc.vt);
	pair[1] = RefName(desc.hreftype);
	return Tcl_NewListObj(2, pair);
    default:
	break;
    }
    return TypeNameObj(desc.vt);
}

/*
 *----------------------------------------------------------------------
 *
 * CTypeDescriber::PutMemberDocumentation --
 *
 *	Adds a member's help, helpcontext and helpfile; a member the call
 *	does not document gets empty ones.
 *
 *----------------------------------------------------------------------
 */

void
CTypeDescriber::PutMemberDocumentation(Tcl_Obj *dict, MEMBERID memid)
{
    CBstr help, file;
    DWORD context = 0;
    if (m_pInfo->GetDocumentation(memid, nullptr, help.Out(), &context,
	    file.Out()) != S_OK) {
	help.Reset();
	file.Reset();
	context = 0;
    }
    PutDocumentation(dict, help.Get(), context, file.Get());
}

/* The word of an invoke kind. */
const char *
InvokeKindWord(INVOKEKIND kind)
{
    switch (kind) {
    case INVOKE_FUNC:
	return "method";
    case INVOKE_PROPERTYGET:
	return "propget";
    case INVOKE_PROPERTYPUT:
	return "propput";
    case INVOKE_PROPERTYPUTREF:
	return "propputref";
    }
    return "method";
}

/* The word of a variable kind. */
const char *
VarKindWord(VARKIND kind)
{
    switch (kind) {
    case VAR_PERINSTANCE:
	return "perinstance";
    case VAR_STATIC:
	return "static";
    case VAR_CONST:
	return "const";
    case VAR_DISPATCH:
	return "dispatch";
    }
    return "perinstance";
}

/*
 *----------------------------------------------------------------------
 *
 * CTypeDescriber::Function --
 *
 *	One function: name, kind, memid, returns, params (each with name,
 *	type, flags and, when it has one, default), optional (cParamsOpt),
 *	flags and the member's documentation. Parameter names are those
 *	GetNames delivers; one it does not name (the value of a put) has the
 *	empty name.
 *
 * Results:
 *	A new dict.
 *
 *	Null when the description or names cannot be read (recorded in the
 *	describer's error).
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
CTypeDescriber::Function(UINT index)
{
    CFuncDescRef desc;
    if (!Check(m_pInfo->GetFuncDesc(index, desc.Out(m_pInfo)),
	    "GetFuncDesc " + std::to_string(index) + " of " + m_Name,
	    m_pError)) {
	return nullptr;
    }
    const FUNCDESC *f = desc.Get();
    UINT maxNames = (UINT) (f->cParams > 0 ? f->cParams : 0) + 1;
    BSTR *names = new BSTR[maxNames]();
    UINT delivered = 0;
    HRESULT hr = m_pInfo->GetNames(f->memid, names, maxNames, &delivered);
    std::vector<CBstr> held;
    for (UINT i = 0; hr == S_OK && i < delivered && i < maxNames; i++) {
	held.emplace_back(names[i]);
    }
    delete[] names;
    if (!Check(hr == S_OK && delivered == 0 ? E_FAIL : hr, "GetNames " +
	    std::to_string(f->memid) + " of " + m_Name, m_pError)) {
	return nullptr;
    }

    Tcl_Obj *dict = Tcl_NewDictObj();
    Put(dict, "name", TextObj(held[0].Get()));
    Put(dict, "kind", Tcl_NewStringObj(InvokeKindWord(f->invkind), -1));
    Put(dict, "memid", Tcl_NewIntObj((int) f->memid));
    Put(dict, "returns", TypeObj(f->elemdescFunc.tdesc));
    Tcl_Obj *params = Tcl_NewListObj(0, nullptr);
    for (SHORT i = 0; i < f->cParams; i++) {
	const ELEMDESC &e = f->lprgelemdescParam[i];
	Tcl_Obj *param = Tcl_NewDictObj();
	size_t n = (size_t) i + 1;
	Put(param, "name", n < held.size() ? TextObj(held[n].Get())
		: Tcl_NewObj());
	Put(param, "type", TypeObj(e.tdesc));
	Put(param, "flags", FlagsObj(e.paramdesc.wParamFlags,
		g_ParamFlagNames));
	if ((e.paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT) &&
		e.paramdesc.pparamdescex != nullptr) {
	    Put(param, "default",
		    TypedValueObj(&e.paramdesc.pparamdescex->varDefaultValue,
		    g_NoObjectHooks));
	}
	Tcl_ListObjAppendElement(nullptr, params, param);
    }
    Put(dict, "params", params);
    Put(dict, "optional", Tcl_NewIntObj(f->cParamsOpt));
    Put(dict, "flags", FlagsObj(f->wFuncFlags, g_FuncFlagNames));
    PutMemberDocumentation(dict, f->memid);
    return dict;
}

/*
 *----------------------------------------------------------------------
 *
 * CTypeDescriber::Variable --
 *
 *	One variable: name, kind (const, dispatch, perinstance, static),
 *	memid, type, flags, for a constant its value {TYPE TEXT} as stored,
 *	and its documentation.
 *
 * Results:
 *	A new dict.
 *
 *	Null when the description or name cannot be read (recorded in the
 *	describer's error).
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
CTypeDescriber::Variable(UINT index)
{
    CVarDescRef desc;
    if (!Check(m_pInfo->GetVarDesc(index, desc.Out(m_pInfo)),
	    "GetVarDesc " + std::to_string(index) + " of " + m_Name,
	    m_pError)) {
	return nullptr;
    }
    const VARDESC *v = desc.Get();
    CBstr name;
    UINT delivered = 0;
    HRESULT hr = m_pInfo->GetNames(v->memid, name.Out(), 1, &delivered);
    if (!Check(hr == S_OK && delivered == 0 ? E_FAIL : hr, "GetNames " +
	    std::to_string(v->memid) + " of " + m_Name, m_pError)) {
	return nullptr;
    }

    Tcl_Obj *dict = Tcl_NewDictObj();
    Put(dict, "name", TextObj(name.Get()));
    Put(dict, "kind", Tcl_NewStringObj(VarKindWord(v->varkind), -1));
    Put(dict, "memid", Tcl_NewIntObj((int) v->memid));
    Put(dict, "type", TypeObj(v->elemdescVar.tdesc));
    Put(dict, "flags", FlagsObj(v->wVarFlags, g_VarFlagNames));
    if (v->varkind == VAR_CONST && v->lpvarValue != nullptr) {
	Put(dict, "value", TypedValueObj(v->lpvarValue, g_NoObjectHooks));
    }
    PutMemberDocumentation(dict, v->memid);
    return dict;
}

/*
 *----------------------------------------------------------------------
 *
 * CTypeDescriber::ImplType --
 *
 *	One interface of a coclass: its name and its flag words.
 *
 * Results:
 *	A new dict.
 *
 *	Null when the href or the flags cannot be read (recorded in the
 *	describer's error).
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
CTypeDescriber::ImplType(UINT index)
{
    HREFTYPE href = 0;
    INT flags = 0;
    std::string what = std::to_string(index) + " of " + m_Name;
    if (!Check(m_pInfo->GetRefTypeOfImplType(index, &href),
	    "GetRefTypeOfImplType " + what, m_pError) ||
	    !Check(m_pInfo->GetImplTypeFlags(index, &flags),
	    "GetImplTypeFlags " + what, m_pError)) {
	return nullptr;
    }
    Tcl_Obj *dict = Tcl_NewDictObj();
    Put(dict, "name", RefName(href));
    Put(dict, "flags", FlagsObj((unsigned) flags, g_ImplFlagNames));
    return dict;
}

/* The word of a kind of type that the dict lists among the others. */
const char *
TypeKindWord(TYPEKIND kind)
{
    switch (kind) {
    case TKIND_ENUM:
	return "enum";
    case TKIND_RECORD:
	return "record";
    case TKIND_MODULE:
	return "module";
    case TKIND_INTERFACE:
	return "interface";
    case TKIND_DISPATCH:
	return "dispatch";
    case TKIND_COCLASS:
	return "coclass";
    case TKIND_ALIAS:
	return "alias";
    case TKIND_UNION:
	return "union";
    default:
	break;
    }
    return "unknown";
}

/*
 *----------------------------------------------------------------------
 *
 * DescribeParts --
 *
 *	The parts of a type into list: an enumeration's constants, a
 *	dispatch interface's functions and variables, a coclass's interfaces.
 *
 * Results:
 *	false when a part's description failed (the error is recorded). For
 *	those three kinds, *key is the dict key of the list and *group the
 *	index of the library's group the type goes to; other kinds leave
 *	both.
 *
 *----------------------------------------------------------------------
 */

bool
DescribeParts(
    CTypeDescriber &describer,	/* the type's describer */
    const TYPEATTR *attr,	/* the type's attributes */
    Tcl_Obj *list,		/* receives the parts */
    const char **key,		/* receives the list's key */
    int *group)			/* receives the group's index */
{
    auto append = [&](Tcl_Obj *item) {
	if (item != nullptr) {
	    Tcl_ListObjAppendElement(nullptr, list, item);
	}
	return item != nullptr;
    };
    switch (attr->typekind) {
    case TKIND_ENUM:
	for (UINT i = 0; i < attr->cVars; i++) {
	    if (!append(describer.Variable(i))) {
		return false;
	    }
	}
	*key = "constants";
	*group = 0;
	break;
    case TKIND_DISPATCH:
	for (UINT i = 0; i < attr->cFuncs; i++) {
	    if (!append(describer.Function(i))) {
		return false;
	    }
	}
	for (UINT i = 0; i < attr->cVars; i++) {
	    if (!append(describer.Variable(i))) {
		return false;
	    }
	}
	*key = "members";
	*group = 1;
	break;
    case TKIND_COCLASS:
	for (UINT i = 0; i < attr->cImplTypes; i++) {
	    if (!append(describer.ImplType(i))) {
		return false;
	    }
	}
	*key = "interfaces";
	*group = 2;
	break;
    default:
	break;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * DescribeType --
 *
 *	Describes the type at index of the library and adds it under its name
 *	to the dict of its kind: enums (with constants), interfaces (dispatch
 *	interfaces, with members: their functions in index order, then their
 *	variables), coclasses (with interfaces) or others (the kind alone).
 *	Every type has index, guid, version, flags and its documentation.
 *
 * Results:
 *	True, or false with the first failed call in *error.
 *
 * Side effects:
 *	The type is added to its group.
 *
 *----------------------------------------------------------------------
 */

bool
DescribeType(ITypeLib *lib, UINT index, Tcl_Obj *groups[4],
	CDescribeError *error)
{
    std::string where = "type " + std::to_string(index);
    CInterfaceRef<ITypeInfo> info;
    if (!Check(lib->GetTypeInfo(index, info.Out()), "GetTypeInfo " + where,
	    error)) {
	return false;
    }
    CBstr name, help, file;
    DWORD context = 0;
    if (!Check(lib->GetDocumentation((INT) index, name.Out(), help.Out(),
	    &context, file.Out()), "GetDocumentation " + where, error)) {
	return false;
    }
    std::string typeName = BstrToAnsi(name.Get()).get();
    CTypeAttrRef attr;
    if (!Check(info->GetTypeAttr(attr.Out(info.Get())),
	    "GetTypeAttr of " + typeName, error)) {
	return false;
    }

    CObjHold dict(Tcl_NewDictObj());
    Put(dict.Get(), "index", Tcl_NewIntObj((int) index));
    Put(dict.Get(), "guid", GuidObj(attr->guid));
    Put(dict.Get(), "version", VersionObj(attr->wMajorVerNum,
	    attr->wMinorVerNum));
    Put(dict.Get(), "flags", FlagsObj(attr->wTypeFlags, g_TypeFlagNames));
    PutDocumentation(dict.Get(), help.Get(), context, file.Get());

    CObjHold list(Tcl_NewListObj(0, nullptr));
    CTypeDescriber describer(info.Get(), typeName, error);
    const char *key = nullptr;		/* the key of the list, if any */
    int group = 3;
    if (!DescribeParts(describer, attr.Get(), list.Get(), &key, &group)) {
	return false;
    }
    if (key == nullptr) {
	Put(dict.Get(), "kind", Tcl_NewStringObj(TypeKindWord(attr->typekind),
		-1));
    }
    if (key != nullptr) {
	Put(dict.Get(), key, list.Get());
    }
    Tcl_DictObjPut(nullptr, groups[group],
	    Tcl_NewStringObj(typeName.c_str(), -1), dict.Get());
    return true;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * DescribeTypeLib --
 *
 *	Describes a whole type library: name, guid, version, lcid, flags,
 *	help, helpcontext, helpfile, and the dicts enums, interfaces,
 *	coclasses and others, each keyed by type name in index order.
 *
 * Results:
 *	The dict with one reference for the caller, or null with *error
 *	naming the first call that did not answer S_OK.
 *
 * Side effects:
 *	Every reference and block taken is given back.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
DescribeTypeLib(
    ITypeLib *typeLib,		/* the library (borrowed) */
    CDescribeError *error)	/* receives a failure */
{
    CObjHold dict(Tcl_NewDictObj());
    CObjHold enums(Tcl_NewDictObj()), interfaces(Tcl_NewDictObj()),
	    coclasses(Tcl_NewDictObj()), others(Tcl_NewDictObj());
    Tcl_Obj *groups[4] = {enums.Get(), interfaces.Get(), coclasses.Get(),
	    others.Get()};
    CLibAttrRef attr;
    CBstr name, help, file;
    DWORD context = 0;
    bool ok = Check(typeLib->GetLibAttr(attr.Out(typeLib)),
	    "GetLibAttr of library", error) &&
	    Check(typeLib->GetDocumentation(-1, name.Out(), help.Out(),
	    &context, file.Out()), "GetDocumentation of library", error);
    if (ok) {
	Put(dict.Get(), "name", TextObj(name.Get()));
	Put(dict.Get(), "guid", GuidObj(attr->guid));
	Put(dict.Get(), "version", VersionObj(attr->wMajorVerNum,
		attr->wMinorVerNum));
	Put(dict.Get(), "lcid", Tcl_NewWideIntObj((Tcl_WideInt) attr->lcid));
	Put(dict.Get(), "flags", FlagsObj(attr->wLibFlags, g_LibFlagNames));
	PutDocumentation(dict.Get(), help.Get(), context, file.Get());
	UINT count = typeLib->GetTypeInfoCount();
	for (UINT i = 0; ok && i < count; i++) {
	    ok = DescribeType(typeLib, i, groups, error);
	}
    }
    if (!ok) {
	return nullptr;
    }
    Put(dict.Get(), "enums", enums.Get());
    Put(dict.Get(), "interfaces", interfaces.Get());
    Put(dict.Get(), "coclasses", coclasses.Get());
    Put(dict.Get(), "others", others.Get());
    Tcl_IncrRefCount(dict.Get());	/* the caller's */
    return dict.Get();
}
