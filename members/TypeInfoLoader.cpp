/*
 * TypeInfoLoader.cpp --
 *
 *	LoadMembers: fills the method and property lists of an interface from
 *	its type information. Methods come from the INVOKE_FUNC functions,
 *	properties from the get and put functions and from the variables, all
 *	functions before all variables, each in index order. Every description
 *	goes back to the type information as soon as it has been read; the
 *	records keep copies of what they need.
 */

#include <memory>
#include <new>

#include "automation/Holders.h"
#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "members/AutoMember.h"
#include "members/AutoMemberList.h"
#include "members/InterfaceMembers.h"

namespace {

/*
 *----------------------------------------------------------------------
 *
 * CNames --
 *
 *	The name strings of one GetNames call, freed when it goes. Only the
 *	strings that an S_OK call delivered, up to the array's size, are
 *	read; a failed call delivers none, so its array is not read.
 *
 *----------------------------------------------------------------------
 */

class CNames {
public:
    explicit CNames(UINT max) : m_Max(max), m_Delivered(0),
	    m_pNames(new (std::nothrow) BSTR[max]()) {
	ASSERT_FATAL(m_pNames != nullptr);
    }
    ~CNames() {
	for (UINT k = 0; k < m_Delivered; k++) {
	    SysFreeString(m_pNames[k]);
	}
	delete[] m_pNames;
    }
    CNames(const CNames &) = delete;
    CNames &operator=(const CNames &) = delete;

    /* Asks for the names of memid; true when S_OK delivered at least one. */
    bool Read(ITypeInfo *typeInfo, MEMBERID memid) {
	UINT delivered = 0;
	HRESULT hr = typeInfo->GetNames(memid, m_pNames, m_Max, &delivered);
	if (FAILED(hr)) {
	    return false;
	}
	m_Delivered = delivered < m_Max ? delivered : m_Max;
	return hr == S_OK && m_Delivered > 0;
    }
    UINT Delivered() const { return m_Delivered; }
    BSTR operator[](UINT k) const { return m_pNames[k]; }

private:
    UINT m_Max;			/* slots in m_pNames */
    UINT m_Delivered;		/* strings owned, at most m_Max */
    BSTR *m_pNames;		/* the array; owned */
};

/*
 *----------------------------------------------------------------------
 *
 * IsInterfacePointer --
 *
 *	Tells whether a declared type is a pointer to an interface or a
 *	coclass of a library (IFoo *), which takes an object.
 *
 * Results:
 *	True for such a type; false for any other, and when the type it
 *	refers to cannot be had.
 *
 *----------------------------------------------------------------------
 */

bool
IsInterfacePointer(ITypeInfo *typeInfo, const TYPEDESC &type)
{
    if (type.vt != VT_PTR || type.lptdesc == nullptr
	    || type.lptdesc->vt != VT_USERDEFINED) {
	return false;
    }
    CInterfaceRef<ITypeInfo> target;
    if (typeInfo->GetRefTypeInfo(type.lptdesc->hreftype, target.Out())
	    != S_OK || !target) {
	return false;
    }
    CTypeAttrRef attr;
    TYPEATTR **out = attr.Out(target.Get());
    if (target->GetTypeAttr(out) != S_OK || !attr) {
	*out = nullptr;
	return false;
    }
    return attr->typekind == TKIND_INTERFACE
	    || attr->typekind == TKIND_DISPATCH
	    || attr->typekind == TKIND_COCLASS;
}

/*
 *----------------------------------------------------------------------
 *
 * GetMemberName --
 *
 *	Asks typeInfo for the name of member memid alone.
 *
 * Results:
 *	The name as a new[] text, or null when the call fails or delivers
 *	no name.
 *
 *----------------------------------------------------------------------
 */

char *
GetMemberName(ITypeInfo *typeInfo, MEMBERID memid)
{
    CNames names(1);
    if (!names.Read(typeInfo, memid)) {
	return nullptr;
    }
    return BstrToAnsi(names[0]).release();
}

/*
 *----------------------------------------------------------------------
 *
 * LoadMethod --
 *
 *	Makes the method record of function index from funcDesc: its name
 *	and parameter names from GetNames, its types from the description.
 *	A parameter whose name is not delivered keeps a null name and the
 *	type VT_EMPTY.
 *
 * Side effects:
 *	The record joins the method list, or is destroyed when the list
 *	refuses it (repeated index, name or DISPID). A method whose names
 *	cannot be had is left out. Nothing points into funcDesc afterwards.
 *
 *----------------------------------------------------------------------
 */

void
LoadMethod(ITypeInfo *typeInfo, WORD index, const FUNCDESC *funcDesc,
	CAutoMemberList *methods)
{
    if (methods->FindByIndex(index) != nullptr) {
	return;
    }

    SHORT paramCount = funcDesc->cParams > 0 ? funcDesc->cParams : 0;
    CNames names(static_cast<UINT>(paramCount) + 1);
    if (!names.Read(typeInfo, funcDesc->memid)) {
	return;
    }

    std::unique_ptr<CAutoMember> record(new (std::nothrow) CAutoMember(
	    index, funcDesc->memid, BstrToAnsi(names[0]).release(),
	    MEMBER_METHOD, ACCESS_READ_ONLY));
    ASSERT_FATAL(record != nullptr);
    record->SetParamCount(paramCount);
    record->SetOptionalCount(funcDesc->cParamsOpt);
    for (UINT j = 0; j + 1 < names.Delivered(); j++) {
	VARTYPE vt = VT_EMPTY;
	if (funcDesc->lprgelemdescParam != nullptr) {
	    vt = funcDesc->lprgelemdescParam[j].tdesc.vt;
	}
	record->SetParam(static_cast<SHORT>(j), vt,
		BstrToAnsi(names[j + 1]).release());
	if (funcDesc->lprgelemdescParam != nullptr && IsInterfacePointer(
		typeInfo, funcDesc->lprgelemdescParam[j].tdesc)) {
	    record->SetTakesObject(static_cast<SHORT>(j));
	}
    }
    record->SetVarType(funcDesc->elemdescFunc.tdesc.vt);

    if (methods->Add(record.get())) {
	record.release();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * LoadPropertyFunction --
 *
 *	Caches the property of a get or put function. The first function of
 *	a DISPID makes the record and gives its type; a put function met
 *	later only makes it writable.
 *
 * Side effects:
 *	A new record joins the property list (or is destroyed when refused),
 *	or an existing one loses its read-only flag.
 *
 *----------------------------------------------------------------------
 */

void
LoadPropertyFunction(ITypeInfo *typeInfo, WORD index,
	const FUNCDESC *funcDesc, CAutoMemberList *properties)
{
    bool isPut = (funcDesc->invkind == INVOKE_PROPERTYPUT);
    CAutoMember *existing = properties->FindByDispId(funcDesc->memid);
    if (existing != nullptr) {
	if (isPut) {
	    existing->SetAccess(ACCESS_READ_WRITE);
	}
	return;
    }

    char *name = GetMemberName(typeInfo, funcDesc->memid);
    if (name == nullptr) {
	return;
    }
    std::unique_ptr<CAutoMember> record(new (std::nothrow) CAutoMember(
	    index, funcDesc->memid, name, MEMBER_PROPERTY,
	    isPut ? ACCESS_READ_WRITE : ACCESS_READ_ONLY));
    ASSERT_FATAL(record != nullptr);
    record->SetVarType(funcDesc->elemdescFunc.tdesc.vt);
    /* A put function's value is its last parameter. */
    const TYPEDESC &value = isPut && funcDesc->cParams > 0
	    && funcDesc->lprgelemdescParam != nullptr
	    ? funcDesc->lprgelemdescParam[funcDesc->cParams - 1].tdesc
	    : funcDesc->elemdescFunc.tdesc;
    if (IsInterfacePointer(typeInfo, value)) {
	record->SetTakesObject(-1);
    }
    if (properties->Add(record.get())) {
	record.release();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * LoadPropertyVariable --
 *
 *	Caches the property of variable index, read-only when the variable
 *	is. Its index is counted among the variables, apart from the
 *	functions, so it never clashes with a property function's index.
 *
 * Side effects:
 *	A new record joins the property list (or is destroyed when refused),
 *	or the record already holding the DISPID takes the variable's
 *	read-only flag.
 *
 *----------------------------------------------------------------------
 */

void
LoadPropertyVariable(ITypeInfo *typeInfo, WORD index,
	const VARDESC *varDesc, CAutoMemberList *properties)
{
    bool readOnly = (varDesc->wVarFlags & VARFLAG_FREADONLY) != 0;
    CAutoMember *existing = properties->FindByDispId(varDesc->memid);
    if (existing != nullptr) {
	existing->SetAccess(readOnly ? ACCESS_READ_ONLY : ACCESS_READ_WRITE);
	return;
    }

    char *name = GetMemberName(typeInfo, varDesc->memid);
    if (name == nullptr) {
	return;
    }
    std::unique_ptr<CAutoMember> record(new (std::nothrow) CAutoMember(
	    index, varDesc->memid, name, MEMBER_PROPERTY,
	    readOnly ? ACCESS_READ_ONLY : ACCESS_READ_WRITE));
    ASSERT_FATAL(record != nullptr);
    record->SetVariableBased(true);
    record->SetVarType(varDesc->elemdescVar.tdesc.vt);
    if (IsInterfacePointer(typeInfo, varDesc->elemdescVar.tdesc)) {
	record->SetTakesObject(-1);
    }
    if (properties->Add(record.get())) {
	record.release();
    }
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * LoadMembers --
 *
 *	See InterfaceMembers.h.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Records added to the lists. A description that cannot be had is
 *	skipped; one that a success code other than S_OK handed out is given
 *	back unread. Put-by-reference functions are left out.
 *
 *----------------------------------------------------------------------
 */

void
LoadMembers(ITypeInfo *typeInfo, WORD funcCount, WORD varCount,
	CAutoMemberList *methods, CAutoMemberList *properties)
{
    for (UINT i = 0; i < funcCount; i++) {
	CFuncDescRef desc;
	FUNCDESC **out = desc.Out(typeInfo);
	HRESULT hr = typeInfo->GetFuncDesc(i, out);
	if (FAILED(hr)) {
	    *out = nullptr;
	}
	if (hr != S_OK || !desc) {
	    continue;
	}
	switch (desc->invkind) {
	case INVOKE_FUNC:
	    LoadMethod(typeInfo, static_cast<WORD>(i), desc.Get(), methods);
	    break;
	case INVOKE_PROPERTYGET:
	case INVOKE_PROPERTYPUT:
	    LoadPropertyFunction(typeInfo, static_cast<WORD>(i), desc.Get(),
		    properties);
	    break;
	default:
	    break;
	}
    }
    for (UINT i = 0; i < varCount; i++) {
	CVarDescRef desc;
	VARDESC **out = desc.Out(typeInfo);
	HRESULT hr = typeInfo->GetVarDesc(i, out);
	if (FAILED(hr)) {
	    *out = nullptr;
	}
	if (hr != S_OK || !desc) {
	    continue;
	}
	LoadPropertyVariable(typeInfo, static_cast<WORD>(i), desc.Get(),
		properties);
    }
}
