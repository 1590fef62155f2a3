/*
 * TypeLibDescribe.cpp --
 *
 *	Reads a whole type library through ITypeLib and ITypeInfo and writes
 *	what it finds as a Tcl dict, in the words that the server package's
 *	declarations read (automation/TypeNames.h): type names, flag words and
 *	typed values {TYPE TEXT}. Every block and reference taken is given
 *	back through the holders of automation/Holders.h.
 *
 *	A large library has thousands of members: the words that every one
 *	repeats (the keys, kinds, type names, flag lists, empty texts) are
 *	made once per description and shared, and each member's and
 *	parameter's dict is made as the list of its keys and values, which
 *	is its dict's text.
 */

#include <stdio.h>

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "automation/Holders.h"
#include "convert/AssertFatal.h"
#include "members/TypeLibDescribe.h"
#include "automation/TypeNames.h"
#include "convert/Convert.h"
#include "convert/Utf16Text.h"
#include "convert/Values.h"
#include "convert/VarTypeNames.h"

namespace {

/*
 *----------------------------------------------------------------------
 *
 * Check --
 *
 *	Tells whether a call answered S_OK, recording it in *error when not;
 *	what names the call is only made then.
 *
 * Results:
 *	True for S_OK.
 *
 * Side effects:
 *	*error names the call and holds its HRESULT on a failure.
 *
 *----------------------------------------------------------------------
 */

template <class What>
bool
Check(HRESULT hr, What what, CDescribeError *error)
{
    if (hr != S_OK) {
	error->m_What = what();
	error->m_Hr = hr;
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CWords --
 *
 *	The shared words of one description. Each is made on first use and
 *	held until the description is done; the description's values hold
 *	their own references.
 *
 *----------------------------------------------------------------------
 */

class CWords {
public:
    CWords() = default;
    ~CWords() {
	for (Tcl_Obj *word : m_Held) {
	    Tcl_DecrRefCount(word);
	}
    }
    CWords(const CWords &) = delete;
    CWords &operator=(const CWords &) = delete;

    /* A word of a constant text (a key, a kind), by the text's address. */
    Tcl_Obj *Literal(const char *text) {
	Tcl_Obj *&word = m_Literals[text];
	return word != nullptr ? word : (word = Hold(Tcl_NewStringObj(text,
		-1)));
    }
    Tcl_Obj *Empty() { return Literal(""); }
    Tcl_Obj *Type(VARTYPE vt) {
	Tcl_Obj *&word = m_Types[vt];
	return word != nullptr ? word : (word = Hold(TypeNameObj(vt)));
    }
    /* A number; the small ones, which most members repeat, shared. */
    Tcl_Obj *Number(Tcl_WideInt value) {
	if (value < 0 || value >= SMALL_NUMBERS) {
	    return Tcl_NewWideIntObj(value);
	}
	Tcl_Obj *&word = m_Numbers[value];
	return word != nullptr ? word : (word = Hold(Tcl_NewWideIntObj(
		value)));
    }
    Tcl_Obj *Flags(unsigned flags, const FlagNameTable &table);
    Tcl_Obj *Text(BSTR text);

private:
    Tcl_Obj *Hold(Tcl_Obj *word) {
	Tcl_IncrRefCount(word);
	m_Held.push_back(word);
	return word;
    }

    enum { SMALL_NUMBERS = 64 };
    std::vector<Tcl_Obj *> m_Held;	/* every word made; referenced */
    std::unordered_map<const char *, Tcl_Obj *> m_Literals;
    std::unordered_map<VARTYPE, Tcl_Obj *> m_Types;
    Tcl_Obj *m_Numbers[SMALL_NUMBERS] = {};
    std::map<std::pair<const FlagNameEntry *, unsigned>, Tcl_Obj *> m_Flags;
};

/*
 *----------------------------------------------------------------------
 *
 * CWords::Text --
 *
 *	An automation string up to its first NUL (a null string gives the
 *	empty text): the shared empty word, else a new object.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
CWords::Text(BSTR text)
{
    UINT length = SysStringLen(text);
    UINT count = 0;
    while (count < length && text[count] != 0) {
	count++;
    }
    return count == 0 ? Empty() : Utf16ToObj(text, (Tcl_Size) count);
}

/*
 *----------------------------------------------------------------------
 *
 * CWords::Flags --
 *
 *	The list of the words of the bits set in flags, in the table's order;
 *	bits without a word follow as one 0x%x number. Shared per table and
 *	flags.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
CWords::Flags(unsigned flags, const FlagNameTable &table)
{
    Tcl_Obj *&word = m_Flags[std::make_pair(table.entries, flags)];
    if (word != nullptr) {
	return word;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    unsigned rest = flags;
    for (size_t i = 0; i < table.count; i++) {
	if (flags & table.entries[i].bit) {
	    Tcl_ListObjAppendElement(nullptr, list,
		    Literal(table.entries[i].name));
	    rest &= ~table.entries[i].bit;
	}
    }
    if (rest != 0) {
	char buf[16];
	snprintf(buf, sizeof(buf), "0x%x", rest);
	Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(buf, -1));
    }
    return word = Hold(list);
}

/*
 *----------------------------------------------------------------------
 *
 * CPairs --
 *
 *	The keys and values of a member's, a parameter's or an interface's
 *	dict, put in order (each key once), made into the list that is the
 *	dict's text.
 *
 *----------------------------------------------------------------------
 */

class CPairs {
public:
    explicit CPairs(CWords &words) : m_Words(words), m_Count(0) {}
    void Put(const char *key, Tcl_Obj *value) {
	ASSERT_FATAL(m_Count + 2 <= MAX_ITEMS);
	m_Items[m_Count++] = m_Words.Literal(key);
	m_Items[m_Count++] = value;
    }
    Tcl_Obj *List() const { return Tcl_NewListObj(m_Count, m_Items); }

private:
    enum { MAX_ITEMS = 24 };		/* the most keys a record has, twice */
    CWords &m_Words;
    Tcl_Obj *m_Items[MAX_ITEMS];
    Tcl_Size m_Count;
};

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
Put(CWords &words, Tcl_Obj *dict, const char *key, Tcl_Obj *value)
{
    Tcl_DictObjPut(nullptr, dict, words.Literal(key), value);
}

/*
 *----------------------------------------------------------------------
 *
 * GuidObj, VersionObj --
 *
 *	A GUID as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}; a version as
 *	MAJOR.MINOR.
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
 *	GetDocumentation call answered, to a dict or to pairs.
 *
 *----------------------------------------------------------------------
 */

void
PutDocumentation(CWords &words, Tcl_Obj *dict, BSTR help, DWORD context,
	BSTR file)
{
    Put(words, dict, "help", words.Text(help));
    Put(words, dict, "helpcontext", words.Number((Tcl_WideInt) context));
    Put(words, dict, "helpfile", words.Text(file));
}

void
PutDocumentation(CWords &words, CPairs &pairs, BSTR help, DWORD context,
	BSTR file)
{
    pairs.Put("help", words.Text(help));
    pairs.Put("helpcontext", words.Number((Tcl_WideInt) context));
    pairs.Put("helpfile", words.Text(file));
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
    CTypeDescriber(ITypeInfo *info, const std::string &name, CWords &words,
	    CDescribeError *error)
	: m_pInfo(info), m_Name(name), m_Words(words), m_pError(error) {}

    Tcl_Obj *TypeObj(const TYPEDESC &desc);
    Tcl_Obj *RefName(HREFTYPE href);
    void PutMemberDocumentation(CPairs &pairs, MEMBERID memid);
    Tcl_Obj *Function(UINT index);
    Tcl_Obj *Variable(UINT index);
    Tcl_Obj *ImplType(UINT index);

private:
    Tcl_Obj *Params(const FUNCDESC *f, const CBstr *names, UINT delivered);
    enum { INLINE_NAMES = 16 };		/* names held without the heap */
    std::string Where(const char *call, long number) const {
	return std::string(call) + " " + std::to_string(number) + " of "
		+ m_Name;
    }

    ITypeInfo *m_pInfo;		/* the type described (borrowed) */
    std::string m_Name;		/* its name, for messages */
    CWords &m_Words;		/* the shared words */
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
 *	A Tcl object; the empty text when the href leads nowhere (a type
 *	outside the library that cannot be reached).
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
	return m_Words.Empty();
    }
    return m_Words.Text(name.Get());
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
	pair[0] = m_Words.Type(desc.vt);
	pair[1] = TypeObj(*desc.lptdesc);
	return Tcl_NewListObj(2, pair);
    case VT_USERDEFINED:
	pair[0] = m_Words.Type(desc.vt);
	pair[1] = RefName(desc.hreftype);
	return Tcl_NewListObj(2, pair);
    default:
	break;
    }
    return m_Words.Type(desc.vt);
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
CTypeDescriber::PutMemberDocumentation(CPairs &pairs, MEMBERID memid)
{
    CBstr help, file;
    DWORD context = 0;
    if (m_pInfo->GetDocumentation(memid, nullptr, help.Out(), &context,
	    file.Out()) != S_OK) {
	help.Reset();
	file.Reset();
	context = 0;
    }
    PutDocumentation(m_Words, pairs, help.Get(), context, file.Get());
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
 * CTypeDescriber::Function, Params --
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
    if (!Check(m_pInfo->GetFuncDesc(index, desc.Out(m_pInfo)), [&] {
	    return Where("GetFuncDesc", (long) index); }, m_pError)) {
	return nullptr;
    }
    const FUNCDESC *f = desc.Get();
    UINT maxNames = (UINT) (f->cParams > 0 ? f->cParams : 0) + 1;
    CBstr inlineHeld[INLINE_NAMES];
    BSTR inlineNames[INLINE_NAMES] = {};
    std::vector<CBstr> heapHeld;
    std::vector<BSTR> heapNames;
    CBstr *held = inlineHeld;
    BSTR *names = inlineNames;
    if (maxNames > INLINE_NAMES) {
	heapHeld.resize(maxNames);
	heapNames.assign(maxNames, nullptr);
	held = heapHeld.data();
	names = heapNames.data();
    }
    UINT delivered = 0;
    HRESULT hr = m_pInfo->GetNames(f->memid, names, maxNames, &delivered);
    for (UINT i = 0; hr == S_OK && i < delivered && i < maxNames; i++) {
	*held[i].Out() = names[i];
    }
    if (!Check(hr == S_OK && delivered == 0 ? E_FAIL : hr, [&] {
	    return Where("GetNames", (long) f->memid); }, m_pError)) {
	return nullptr;
    }

    CPairs pairs(m_Words);
    pairs.Put("name", m_Words.Text(held[0].Get()));
    pairs.Put("kind", m_Words.Literal(InvokeKindWord(f->invkind)));
    pairs.Put("memid", m_Words.Number((Tcl_WideInt) f->memid));
    pairs.Put("returns", TypeObj(f->elemdescFunc.tdesc));
    pairs.Put("params", Params(f, held, delivered));
    pairs.Put("optional", m_Words.Number(f->cParamsOpt));
    pairs.Put("flags", m_Words.Flags(f->wFuncFlags, g_FuncFlagNames));
    PutMemberDocumentation(pairs, f->memid);
    return pairs.List();
}

Tcl_Obj *
CTypeDescriber::Params(
    const FUNCDESC *f,		/* the function */
    const CBstr *names,		/* GetNames' names, the function's first */
    UINT delivered)		/* how many */
{
    Tcl_Obj *params = Tcl_NewListObj(0, nullptr);
    for (SHORT i = 0; i < f->cParams; i++) {
	const ELEMDESC &e = f->lprgelemdescParam[i];
	CPairs param(m_Words);
	UINT n = (UINT) i + 1;
	param.Put("name", n < delivered ? m_Words.Text(names[n].Get())
		: m_Words.Empty());
	param.Put("type", TypeObj(e.tdesc));
	param.Put("flags", m_Words.Flags(e.paramdesc.wParamFlags,
		g_ParamFlagNames));
	if ((e.paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT) &&
		e.paramdesc.pparamdescex != nullptr) {
	    param.Put("default",
		    TypedValueObj(&e.paramdesc.pparamdescex->varDefaultValue,
		    g_NoObjectHooks));
	}
	Tcl_ListObjAppendElement(nullptr, params, param.List());
    }
    return params;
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
    if (!Check(m_pInfo->GetVarDesc(index, desc.Out(m_pInfo)), [&] {
	    return Where("GetVarDesc", (long) index); }, m_pError)) {
	return nullptr;
    }
    const VARDESC *v = desc.Get();
    CBstr name;
    UINT delivered = 0;
    HRESULT hr = m_pInfo->GetNames(v->memid, name.Out(), 1, &delivered);
    if (!Check(hr == S_OK && delivered == 0 ? E_FAIL : hr, [&] {
	    return Where("GetNames", (long) v->memid); }, m_pError)) {
	return nullptr;
    }

    CPairs pairs(m_Words);
    pairs.Put("name", m_Words.Text(name.Get()));
    pairs.Put("kind", m_Words.Literal(VarKindWord(v->varkind)));
    pairs.Put("memid", m_Words.Number((Tcl_WideInt) v->memid));
    pairs.Put("type", TypeObj(v->elemdescVar.tdesc));
    pairs.Put("flags", m_Words.Flags(v->wVarFlags, g_VarFlagNames));
    if (v->varkind == VAR_CONST && v->lpvarValue != nullptr) {
	pairs.Put("value", TypedValueObj(v->lpvarValue, g_NoObjectHooks));
    }
    PutMemberDocumentation(pairs, v->memid);
    return pairs.List();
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
    if (!Check(m_pInfo->GetRefTypeOfImplType(index, &href), [&] {
	    return Where("GetRefTypeOfImplType", (long) index); }, m_pError)
	    || !Check(m_pInfo->GetImplTypeFlags(index, &flags), [&] {
	    return Where("GetImplTypeFlags", (long) index); }, m_pError)) {
	return nullptr;
    }
    CPairs pairs(m_Words);
    pairs.Put("name", RefName(href));
    pairs.Put("flags", m_Words.Flags((unsigned) flags, g_ImplFlagNames));
    return pairs.List();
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
DescribeType(ITypeLib *lib, UINT index, Tcl_Obj *groups[4], CWords &words,
	CDescribeError *error)
{
    auto where = [index](const char *call) {
	return std::string(call) + " type " + std::to_string(index);
    };
    CInterfaceRef<ITypeInfo> info;
    if (!Check(lib->GetTypeInfo(index, info.Out()), [&] {
	    return where("GetTypeInfo"); }, error)) {
	return false;
    }
    CBstr name, help, file;
    DWORD context = 0;
    if (!Check(lib->GetDocumentation((INT) index, name.Out(), help.Out(),
	    &context, file.Out()), [&] { return where("GetDocumentation"); },
	    error)) {
	return false;
    }
    std::string typeName = BstrToAnsi(name.Get()).get();
    CTypeAttrRef attr;
    if (!Check(info->GetTypeAttr(attr.Out(info.Get())), [&] {
	    return "GetTypeAttr of " + typeName; }, error)) {
	return false;
    }

    CObjHold dict(Tcl_NewDictObj());
    Put(words, dict.Get(), "index", words.Number((Tcl_WideInt) index));
    Put(words, dict.Get(), "guid", GuidObj(attr->guid));
    Put(words, dict.Get(), "version", VersionObj(attr->wMajorVerNum,
	    attr->wMinorVerNum));
    Put(words, dict.Get(), "flags", words.Flags(attr->wTypeFlags,
	    g_TypeFlagNames));
    PutDocumentation(words, dict.Get(), help.Get(), context, file.Get());

    CObjHold list(Tcl_NewListObj(0, nullptr));
    CTypeDescriber describer(info.Get(), typeName, words, error);
    const char *key = nullptr;		/* the key of the list, if any */
    int group = 3;
    if (!DescribeParts(describer, attr.Get(), list.Get(), &key, &group)) {
	return false;
    }
    if (key == nullptr) {
	Put(words, dict.Get(), "kind",
		words.Literal(TypeKindWord(attr->typekind)));
    }
    if (key != nullptr) {
	Put(words, dict.Get(), key, list.Get());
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
    CWords words;
    CObjHold dict(Tcl_NewDictObj());
    CObjHold enums(Tcl_NewDictObj()), interfaces(Tcl_NewDictObj()),
	    coclasses(Tcl_NewDictObj()), others(Tcl_NewDictObj());
    Tcl_Obj *groups[4] = {enums.Get(), interfaces.Get(), coclasses.Get(),
	    others.Get()};
    CLibAttrRef attr;
    CBstr name, help, file;
    DWORD context = 0;
    bool ok = Check(typeLib->GetLibAttr(attr.Out(typeLib)), [] {
	    return std::string("GetLibAttr of library"); }, error) &&
	    Check(typeLib->GetDocumentation(-1, name.Out(), help.Out(),
	    &context, file.Out()), [] {
	    return std::string("GetDocumentation of library"); }, error);
    if (ok) {
	Put(words, dict.Get(), "name", words.Text(name.Get()));
	Put(words, dict.Get(), "guid", GuidObj(attr->guid));
	Put(words, dict.Get(), "version", VersionObj(attr->wMajorVerNum,
		attr->wMinorVerNum));
	Put(words, dict.Get(), "lcid",
		Tcl_NewWideIntObj((Tcl_WideInt) attr->lcid));
	Put(words, dict.Get(), "flags", words.Flags(attr->wLibFlags,
		g_LibFlagNames));
	PutDocumentation(words, dict.Get(), help.Get(), context, file.Get());
	UINT count = typeLib->GetTypeInfoCount();
	for (UINT i = 0; ok && i < count; i++) {
	    ok = DescribeType(typeLib, i, groups, words, error);
	}
    }
    if (!ok) {
	return nullptr;
    }
    Put(words, dict.Get(), "enums", enums.Get());
    Put(words, dict.Get(), "interfaces", interfaces.Get());
    Put(words, dict.Get(), "coclasses", coclasses.Get());
    Put(words, dict.Get(), "others", others.Get());
    Tcl_IncrRefCount(dict.Get());	/* the caller's */
    return dict.Get();
}
