/*
 * TypeInfoLoader.cpp --
 *
 *	Fills a wrapper's member cache from the object's type information:
 *	methods from the INVOKE_FUNC functions, properties from the get and
 *	put functions and from the variables, all functions before all
 *	variables, each in index order. Every attribute block and description
 *	goes back to the type information as soon as it has been read; the
 *	records keep copies of what they need.
 */

#include <stdio.h>
#include <new>

#include "AutoInterface.h"
#include "AutoMember.h"
#include "AutoMemberList.h"
#include "Convert.h"
#include "Package.h"

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::LoadTypeInfo --
 *
 *	Asks the object for its type information and, when it has some,
 *	builds the method and property lists from it.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	With type information, m_pTypeInfo holds its reference and
 *	m_pMethods and m_pProperties hold new lists; without, all three are
 *	null and standard output is flushed when GetTypeInfo failed. When the
 *	attribute block cannot be had the lists stay empty. Nothing is
 *	reported to the script.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::LoadTypeInfo()
{
    m_pTypeInfo = nullptr;
    m_pMethods = nullptr;
    m_pProperties = nullptr;

    UINT count = 0;
    if (m_pDispatch->GetTypeInfoCount(&count) != S_OK || count == 0) {
	return;
    }

    /*
     * Only S_OK counts. A failed call hands out nothing, so its pointer is
     * never looked at; another success code may still have handed out a
     * reference, which goes back.
     */

    ITypeInfo *typeInfo = nullptr;
    HRESULT hr = m_pDispatch->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, &typeInfo);
    if (hr != S_OK || typeInfo == nullptr) {
	if (SUCCEEDED(hr) && typeInfo != nullptr) {
	    typeInfo->Release();
	}
	fflush(stdout);
	return;
    }
    m_pTypeInfo = typeInfo;

    m_pMethods = new (std::nothrow) CAutoMemberList;
    ASSERT_FATAL(m_pMethods != nullptr);
    m_pProperties = new (std::nothrow) CAutoMemberList;
    ASSERT_FATAL(m_pProperties != nullptr);

    TYPEATTR *typeAttr = nullptr;
    hr = m_pTypeInfo->GetTypeAttr(&typeAttr);
    if (hr != S_OK || typeAttr == nullptr) {
	if (SUCCEEDED(hr) && typeAttr != nullptr) {
	    m_pTypeInfo->ReleaseTypeAttr(typeAttr);
	}
	return;
    }
    WORD funcCount = typeAttr->cFuncs;
    WORD varCount = typeAttr->cVars;
    m_pTypeInfo->ReleaseTypeAttr(typeAttr);

    LoadFunctions(funcCount);
    LoadVariables(varCount);
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::LoadFunctions --
 *
 *	Walks the function descriptions 0 to count-1: methods go to the
 *	method list, get and put functions to the property list, put-by-
 *	reference functions nowhere.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Records added to the lists. A description that cannot be had is
 *	skipped; each one delivered is released after its loader returns.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::LoadFunctions(WORD count)
{
    for (UINT i = 0; i < count; i++) {
	FUNCDESC *funcDesc = nullptr;
	HRESULT hr = m_pTypeInfo->GetFuncDesc(i, &funcDesc);
	if (hr != S_OK || funcDesc == nullptr) {
	    if (SUCCEEDED(hr) && funcDesc != nullptr) {
		m_pTypeInfo->ReleaseFuncDesc(funcDesc);
	    }
	    continue;
	}
	switch (funcDesc->invkind) {
	case INVOKE_FUNC:
	    LoadMethod(static_cast<WORD>(i), funcDesc);
	    break;
	case INVOKE_PROPERTYGET:
	case INVOKE_PROPERTYPUT:
	    LoadPropertyFunction(static_cast<WORD>(i), funcDesc);
	    break;
	default:
	    break;
	}
	m_pTypeInfo->ReleaseFuncDesc(funcDesc);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::LoadVariables --
 *
 *	Walks the variable descriptions 0 to count-1, each of any kind
 *	becoming a property.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Records added to the property list. A description that cannot be
 *	had is skipped; each one delivered is released after use.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::LoadVariables(WORD count)
{
    for (UINT i = 0; i < count; i++) {
	VARDESC *varDesc = nullptr;
	HRESULT hr = m_pTypeInfo->GetVarDesc(i, &varDesc);
	if (hr != S_OK || varDesc == nullptr) {
	    if (SUCCEEDED(hr) && varDesc != nullptr) {
		m_pTypeInfo->ReleaseVarDesc(varDesc);
	    }
	    continue;
	}
	LoadPropertyVariable(static_cast<WORD>(i), varDesc);
	m_pTypeInfo->ReleaseVarDesc(varDesc);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * FreeNames --
 *
 *	Gives back the names of a GetNames call that is not used: those a
 *	success code other than S_OK delivered. A failed call delivers none,
 *	so its array is not read.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Frees up to max of the delivered BSTRs.
 *
 *----------------------------------------------------------------------
 */

static void
FreeNames(HRESULT hr, BSTR *names, UINT delivered, UINT max)
{
    if (FAILED(hr)) {
	return;
    }
    for (UINT k = 0; k < delivered && k < max; k++) {
	SysFreeString(names[k]);
    }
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
 * Side effects:
 *	The delivered BSTR is freed.
 *
 *----------------------------------------------------------------------
 */

static char *
GetMemberName(ITypeInfo *typeInfo, MEMBERID memid)
{
    BSTR name = nullptr;
    UINT delivered = 0;
    HRESULT hr = typeInfo->GetNames(memid, &name, 1, &delivered);
    if (hr != S_OK || delivered == 0) {
	FreeNames(hr, &name, delivered, 1);
	return nullptr;
    }
    char *text = BstrToAnsi(name);
    SysFreeString(name);
    return text;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::LoadMethod --
 *
 *	Makes the method record of function index from funcDesc: its name
 *	and parameter names from GetNames, its types from the description.
 *	A parameter whose name is not delivered keeps a null name and the
 *	type VT_EMPTY.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The record joins the method list, or is destroyed when the list
 *	refuses it (repeated index, name or DISPID). A method whose names
 *	cannot be had is left out. Nothing points into funcDesc afterwards.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::LoadMethod(WORD index, FUNCDESC *funcDesc)
{
    if (m_pMethods->FindByIndex(index) != nullptr) {
	return;
    }

    SHORT paramCount = funcDesc->cParams > 0 ? funcDesc->cParams : 0;
    UINT maxNames = static_cast<UINT>(paramCount) + 1;
    BSTR *bstrs = new (std::nothrow) BSTR[maxNames]();
    ASSERT_FATAL(bstrs != nullptr);
    char **names = new (std::nothrow) char *[maxNames]();
    ASSERT_FATAL(names != nullptr);

    UINT delivered = 0;
    HRESULT hr = m_pTypeInfo->GetNames(funcDesc->memid, bstrs, maxNames,
	    &delivered);
    if (hr != S_OK) {
	FreeNames(hr, bstrs, delivered, maxNames);
	delete[] bstrs;
	delete[] names;
	return;
    }
    if (delivered > maxNames) {
	delivered = maxNames;		/* never read past the array */
    }
    for (UINT k = 0; k < delivered; k++) {
	names[k] = BstrToAnsi(bstrs[k]);
	SysFreeString(bstrs[k]);
    }
    delete[] bstrs;
    if (delivered == 0) {
	delete[] names;
	return;
    }

    CAutoMember *record = new (std::nothrow) CAutoMember(index,
	    funcDesc->memid, names[0], 1, 1);
    ASSERT_FATAL(record != nullptr);
    record->SetParamCount(paramCount);
    record->SetOptionalCount(funcDesc->cParamsOpt);
    for (UINT j = 0; j + 1 < delivered; j++) {
	VARTYPE vt = VT_EMPTY;
	if (funcDesc->lprgelemdescParam != nullptr) {
	    vt = funcDesc->lprgelemdescParam[j].tdesc.vt;
	}
	record->SetParam(static_cast<SHORT>(j), vt, names[j + 1]);
    }
    record->SetVarType(funcDesc->elemdescFunc.tdesc.vt);
    delete[] names;			/* the strings are the record's now */

    if (!m_pMethods->Add(record)) {
	delete record;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::LoadPropertyFunction --
 *
 *	Caches the property of a get or put function. The first function of
 *	a DISPID makes the record and gives its type; a put function met
 *	later only makes it writable.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	A new record joins the property list (or is destroyed when refused),
 *	or an existing one loses its read-only flag.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::LoadPropertyFunction(WORD index, FUNCDESC *funcDesc)
{
    int isPut = (funcDesc->invkind == INVOKE_PROPERTYPUT);
    CAutoMember *existing = m_pProperties->FindByDispId(funcDesc->memid);
    if (existing != nullptr) {
	if (isPut) {
	    existing->SetReadOnly(0);
	}
	return;
    }

    char *name = GetMemberName(m_pTypeInfo, funcDesc->memid);
    if (name == nullptr) {
	return;
    }
    CAutoMember *record = new (std::nothrow) CAutoMember(index,
	    funcDesc->memid, name, 0, 1);
    ASSERT_FATAL(record != nullptr);
    record->SetVarType(funcDesc->elemdescFunc.tdesc.vt);
    if (isPut) {
	record->SetReadOnly(0);
    }
    if (!m_pProperties->Add(record)) {
	delete record;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::LoadPropertyVariable --
 *
 *	Caches the property of variable index, read-only when the variable
 *	is. Its index is counted among the variables, apart from the
 *	functions, so it never clashes with a property function's index.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	A new record joins the property list (or is destroyed when refused),
 *	or the record already holding the DISPID takes the variable's
 *	read-only flag.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::LoadPropertyVariable(WORD index, VARDESC *varDesc)
{
    LONG readOnly = (varDesc->wVarFlags & VARFLAG_FREADONLY) ? 1 : 0;
    CAutoMember *existing = m_pProperties->FindByDispId(varDesc->memid);
    if (existing != nullptr) {
	existing->SetReadOnly(readOnly);
	return;
    }

    char *name = GetMemberName(m_pTypeInfo, varDesc->memid);
    if (name == nullptr) {
	return;
    }
    CAutoMember *record = new (std::nothrow) CAutoMember(index,
	    varDesc->memid, name, 0, 1);
    ASSERT_FATAL(record != nullptr);
    record->SetVariableBased(1);
    record->SetVarType(varDesc->elemdescVar.tdesc.vt);
    record->SetReadOnly(readOnly);
    if (!m_pProperties->Add(record)) {
	delete record;
    }
}
