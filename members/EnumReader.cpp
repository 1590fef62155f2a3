/*
 * EnumReader.cpp --
 *
 *	Reading one enumeration of a library into its constant group: every
 *	constant in declaration order, and one constant that the
 *	enumeration's own name lookup finds under a spelling the group's
 *	table lacks. What was read is kept in the group's tables: constant
 *	name -> VARIANT, and a spelling the lookup resolved -> the constant's
 *	entry. A table is made only once the enumeration could be reached, so
 *	a read that fails leaves nothing behind and the next request tries
 *	again and reports the failure again.
 */

#include "members/EnumReader.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "automation/Holders.h"
#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "members/ConstantGroups.h"
#include "members/ConstantLibrary.h"

/* The message of an enumeration that cannot be opened or measured. */
static const char g_CannotOpen[] =
	"Couldn't open the type information for enumerator.";

/*
 *----------------------------------------------------------------------
 *
 * NewStringTable --
 *
 * Results:
 *	A new, empty hash table with string keys (delete it after
 *	Tcl_DeleteHashTable).
 *
 * Side effects:
 *	A failed allocation ends the process through ASSERT_FATAL.
 *
 *----------------------------------------------------------------------
 */

static Tcl_HashTable *
NewStringTable()
{
    Tcl_HashTable *table = new (std::nothrow) Tcl_HashTable;
    ASSERT_FATAL(table != nullptr);
    Tcl_InitHashTable(table, TCL_STRING_KEYS);
    return table;
}

/*
 *----------------------------------------------------------------------
 *
 * PlainValueSize --
 *
 *	Tells how many bytes of a variant's value a type occupies when the
 *	value lies in the variant itself and owns nothing.
 *
 * Results:
 *	The size in bytes (0 for VT_EMPTY and VT_NULL), or -1 for a type that
 *	holds a string, an interface, a reference, an array or anything else
 *	whose bits cannot be read as another type's.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
PlainValueSize(
    VARTYPE vt)			/* the type to measure */
{
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
	return 0;
    case VT_I1:
    case VT_UI1:
	return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
	return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
	return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
	return 8;
    default:
	return -1;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * MakeStoredValue --
 *
 *	Makes the value that a constant table keeps for a constant: the
 *	library's stored value, read as the constant's declared type. When the
 *	stored and the declared type both hold plain values, the stored bits
 *	are kept and take the declared type (bytes beyond the stored value
 *	are zero, so a narrower value is read whole and nothing else). When
 *	either type owns what it holds (a string, an interface, ...), the bits
 *	cannot be read as the other type without a crash or a leak, so the
 *	value is converted to the declared type instead, and kept as stored
 *	when that conversion fails.
 *
 * Results:
 *	A new VARIANT (made with new) that the table owns.
 *
 * Side effects:
 *	A failed allocation ends the process through ASSERT_FATAL.
 *
 *----------------------------------------------------------------------
 */

static VARIANT *
MakeStoredValue(
    const VARDESC *desc)	/* a VAR_CONST description */
{
    VARIANT *value = new (std::nothrow) VARIANT;
    ASSERT_FATAL(value != nullptr);
    VariantInit(value);

    VARIANT *stored = desc->lpvarValue;
    VARTYPE declared = desc->elemdescVar.tdesc.vt;
    if (stored == nullptr) {
	return value;
    }

    if (stored->vt == declared) {
	VariantCopy(value, stored);
	return value;
    }

    int storedSize = PlainValueSize(stored->vt);
    if (storedSize >= 0 && PlainValueSize(declared) >= 0) {
	VariantCopy(value, stored);
	unsigned char *bits = reinterpret_cast<unsigned char *>(&value->llVal);
	memset(bits + storedSize, 0, sizeof(value->llVal) - storedSize);
	value->vt = declared;
	return value;
    }

    if (CoerceValue(value, stored, declared) != S_OK) {
	VariantClear(value);
	VariantInit(value);
	VariantCopy(value, stored);
    }
    return value;
}

/*
 *----------------------------------------------------------------------
 *
 * ReadVariableName --
 *
 *	Reads the declared name of a variable: the first name that the type
 *	information gives for its member id.
 *
 * Results:
 *	A new text, or null when no name could be read.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static std::unique_ptr<char[]>
ReadVariableName(
    ITypeInfo *typeInfo,	/* the enumeration */
    MEMBERID memid)		/* the variable's member id */
{
    CBstr name;
    UINT count = 0;

    HRESULT hr = typeInfo->GetNames(memid, name.Out(), 1, &count);
    if (FAILED(hr)) {
	(void) name.Detach();	/* a failed call handed out nothing */
    }
    if (hr != S_OK || count == 0 || !name) {
	return nullptr;
    }
    return BstrToAnsi(name.Get());
}

/*
 *----------------------------------------------------------------------
 *
 * ReadVarDesc --
 *
 *	Reads the variable description at index into desc.
 *
 * Results:
 *	true when a description was read; false otherwise, desc then empty.
 *
 *----------------------------------------------------------------------
 */

static bool
ReadVarDesc(
    ITypeInfo *typeInfo,	/* the enumeration */
    UINT index,			/* the variable's index */
    CVarDescRef *desc)		/* receives the description */
{
    VARDESC **out = desc->Out(typeInfo);
    HRESULT hr = typeInfo->GetVarDesc(index, out);
    if (FAILED(hr)) {
	*out = nullptr;		/* a failed call handed out nothing */
    }
    if (hr != S_OK) {
	desc->Reset();
    }
    return (bool) *desc;
}

/*
 *----------------------------------------------------------------------
 *
 * OpenEnumeration --
 *
 *	Fetches the type information of one enumeration of the library.
 *
 * Results:
 *	true with one reference on the enumeration in *enumInfo, or false
 *	with the failure in report.
 *
 *----------------------------------------------------------------------
 */

static bool
OpenEnumeration(
    ITypeLib *library,		/* the library */
    UINT index,			/* the enumeration's index in the library */
    CInterfaceRef<ITypeInfo> *enumInfo,	/* receives the enumeration */
    CConstantReport *report)	/* receives a failure */
{
    HRESULT hr = library->GetTypeInfo(index, enumInfo->Out());
    if (FAILED(hr)) {
	(void) enumInfo->Detach();	/* a failed call handed out nothing */
    }
    if (hr != S_OK || !*enumInfo) {
	enumInfo->Reset();
	report->Fail(false, g_CannotOpen, "NOTYPEINFO", hr);
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * VariableCount --
 *
 *	Reads how many variables an enumeration declares.
 *
 * Results:
 *	1 with the count in *count, or 0 when the attributes cannot be read.
 *
 * Side effects:
 *	The attribute block is given back before the function returns.
 *
 *----------------------------------------------------------------------
 */

static int
VariableCount(
    ITypeInfo *enumInfo,	/* the enumeration */
    USHORT *count)		/* receives cVars */
{
    CTypeAttrRef attr;
    TYPEATTR **out = attr.Out(enumInfo);
    HRESULT hr = enumInfo->GetTypeAttr(out);

    if (FAILED(hr)) {
	*out = nullptr;		/* a failed call handed out nothing */
    }
    if (hr != S_OK || !attr) {
	return 0;
    }
    *count = attr->cVars;
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * FreeGroupTables --
 *
 *	Frees a group's tables with the values they store.
 *
 *----------------------------------------------------------------------
 */

void
FreeGroupTables(
    CConstantGroup *group)	/* the group */
{
    if (group->m_pConstants != nullptr) {
	Tcl_HashSearch search;
	for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(group->m_pConstants,
		&search); entry != nullptr; entry = Tcl_NextHashEntry(&search)) {
	    VARIANT *value = static_cast<VARIANT *>(Tcl_GetHashValue(entry));
	    VariantClear(value);
	    delete value;
	}
	Tcl_DeleteHashTable(group->m_pConstants);
	delete group->m_pConstants;
	group->m_pConstants = nullptr;
    }
    if (group->m_pAliases != nullptr) {
	Tcl_DeleteHashTable(group->m_pAliases);
	delete group->m_pAliases;
	group->m_pAliases = nullptr;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ReadEnumeration --
 *
 *	Reads a group's variables, in declaration order. A variable whose
 *	description or name cannot be read is left out; one that is not a
 *	constant is noted by its index and left out.
 *
 * Results:
 *	true, or false with the failure in report when the enumeration cannot
 *	be opened or measured (the group then stays unread).
 *
 * Side effects:
 *	The group's constant table, its list as read and its list of
 *	variables that are no constants.
 *
 *----------------------------------------------------------------------
 */

bool
ReadEnumeration(
    ITypeLib *library,		/* the group's library */
    CConstantGroup *group,	/* the group to fill */
    CConstantReport *report)	/* receives a failure */
{
    CInterfaceRef<ITypeInfo> enumInfo;
    USHORT count = 0;
    if (!OpenEnumeration(library, group->m_TypeInfoIndex, &enumInfo,
	    report)) {
	return false;
    }
    if (!VariableCount(enumInfo.Get(), &count)) {
	report->Fail(false, g_CannotOpen, "NOTYPEINFO");
	return false;
    }

    /* Only an enumeration that could be read leaves a table behind. */
    if (group->m_pConstants == nullptr) {
	group->m_pConstants = NewStringTable();
    }
    CVarDescRef desc;
    for (USHORT index = 0; index < count; index++) {
	if (!ReadVarDesc(enumInfo.Get(), index, &desc)) {
	    continue;
	}
	if (desc->varkind != VAR_CONST) {
	    group->m_NotConstants.push_back(index);
	    continue;
	}
	std::unique_ptr<char[]> name =
		ReadVariableName(enumInfo.Get(), desc->memid);
	if (name == nullptr) {
	    continue;
	}
	int isNew = 0;
	Tcl_HashEntry *entry = Tcl_CreateHashEntry(group->m_pConstants,
		name.get(), &isNew);
	if (isNew) {
	    Tcl_SetHashValue(entry, MakeStoredValue(desc.Get()));
	}
	group->m_AsRead.emplace_back(name.get(),
		static_cast<VARIANT *>(Tcl_GetHashValue(entry)));
    }
    group->m_Read = true;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * FindConstantVariable --
 *
 *	The description of the constant that the enumeration's own name
 *	lookup finds for a spelling, and its declared name.
 *
 * Results:
 *	true, or false with the failure in report: "Could not map name to
 *	id: N" added to what was said before, or one of "Couldn't open the
 *	type information for enumerator.", "Name is not a constant.",
 *	"Couldn't remap id to name: Error in type library.".
 *
 *----------------------------------------------------------------------
 */

static bool
FindConstantVariable(
    ITypeInfo *enumInfo,	/* the enumeration */
    const char *name,		/* the spelling */
    CVarDescRef *desc,		/* receives the description */
    std::unique_ptr<char[]> *declared,	/* receives the declared name */
    CConstantReport *report)	/* receives a failure */
{
    CBstr nameBstr(AnsiToBstr(name));
    ASSERT_FATAL(nameBstr);
    MEMBERID memid = 0;
    BSTR wide = nameBstr.Get();
    HRESULT hr = HoldsNul(name) ? DISP_E_UNKNOWNNAME
	    : enumInfo->GetIDsOfNames(&wide, 1, &memid);
    if (FAILED(hr)) {
	char number[24];	/* a LONG in "%ld" with its NUL */
	snprintf(number, sizeof(number), "%ld", (long) memid);
	report->Fail(true, std::string("Could not map name to id: ") + number,
		"NOCONSTANT", hr, true, true);
	return false;
    }

    /* The variable that carries the member id. */
    USHORT count = 0;
    if (!VariableCount(enumInfo, &count)) {
	report->Fail(false, g_CannotOpen, "NOTYPEINFO");
	return false;
    }
    bool found = false;
    for (USHORT index = 0; index < count && !found; index++) {
	found = ReadVarDesc(enumInfo, index, desc) && (*desc)->memid == memid;
    }
    if (!found || (*desc)->varkind != VAR_CONST) {
	report->Fail(false, "Name is not a constant.", "NOCONSTANT", S_OK,
		true, true);
	return false;
    }
    *declared = ReadVariableName(enumInfo, (*desc)->memid);
    if (*declared == nullptr) {
	report->Fail(false, "Couldn't remap id to name: Error in type "
		"library.", "NOTYPEINFO");
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * LookUpConstant --
 *
 *	A constant of a group under a spelling that its table lacks, through
 *	the enumeration's own name lookup, which may accept another letter
 *	case: entered under its declared name, the spelling remembered.
 *
 * Results:
 *	The constant's entry, or null with the failure in report.
 *
 * Side effects:
 *	May add one entry to the constant table and one spelling.
 *
 *----------------------------------------------------------------------
 */

Tcl_HashEntry *
LookUpConstant(
    ITypeLib *library,		/* the group's library */
    CConstantGroup *group,	/* the group */
    const char *name,		/* the spelling */
    CConstantReport *report)	/* receives a failure */
{
    CInterfaceRef<ITypeInfo> enumInfo;
    CVarDescRef desc;
    std::unique_ptr<char[]> declared;
    if (!OpenEnumeration(library, group->m_TypeInfoIndex, &enumInfo, report)
	    || !FindConstantVariable(enumInfo.Get(), name, &desc, &declared,
	    report)) {
	return nullptr;
    }
    if (group->m_pConstants == nullptr) {
	group->m_pConstants = NewStringTable();
    }
    int isNew = 0;
    Tcl_HashEntry *entry = Tcl_CreateHashEntry(group->m_pConstants,
	    declared.get(), &isNew);
    if (isNew) {
	Tcl_SetHashValue(entry, MakeStoredValue(desc.Get()));
    }
    if (group->m_pAliases == nullptr) {
	group->m_pAliases = NewStringTable();
    }
    Tcl_HashEntry *alias = Tcl_CreateHashEntry(group->m_pAliases, name,
	    &isNew);
    Tcl_SetHashValue(alias, entry);
    return entry;
}
