/*
 * ConstantGroups.cpp --
 *
 *	The enumerations of an object's type library, read for the listings
 *	of the three constant sub-commands: the groups (the enumerations), one
 *	group's constants with their values, and one constant's value as text.
 *
 *	What was read is kept for the wrapper's life in two levels of tables:
 *	the group table (enumeration name -> ConstantGroup) and, per group, a
 *	constant table (constant name -> VARIANT). A table is made only once
 *	the library or the enumeration could be reached, so a build that
 *	fails leaves nothing behind and the next call tries again and reports
 *	the failure again. Neither level keeps a reference on the library or
 *	on any type information: each build and each fallback lookup fetches
 *	them and gives them back before it returns.
 */

#include <stdio.h>
#include <string.h>

#include <new>

#include "members/ConstantGroups.h"

#include "automation/Holders.h"
#include "convert/AssertFatal.h"
#include "convert/Convert.h"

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
 * SetMessage --
 *
 *	Replaces the interpreter's result with a constant message.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The interpreter keeps its own copy of the message.
 *
 *----------------------------------------------------------------------
 */

static void
SetMessage(
    Tcl_Interp *interp,		/* where the message goes */
    const char *message)	/* NUL-terminated text */
{
    Tcl_SetResult(interp, const_cast<char *>(message), TCL_VOLATILE);
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::ListConstantGroups --
 *
 *	Lists the names of the enumerations, each followed by one blank: in
 *	library order on the call that reads them, in the group table's walk
 *	order afterwards.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR when the first read cannot reach the library.
 *	Without type information the result is empty and TCL_OK.
 *
 * Side effects:
 *	Resets the result; the first call builds the group table.
 *
 *----------------------------------------------------------------------
 */

int
CConstantGroups::ListConstantGroups()
{
    Tcl_ResetResult(m_pInterp);

    if (m_pTypeInfo == nullptr) {
	return TCL_OK;
    }
    if (m_pConstantGroups == nullptr) {
	return LoadConstantGroups(LIST_AS_READ);
    }

    Tcl_HashSearch search;
    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(m_pConstantGroups,
	    &search); entry != nullptr; entry = Tcl_NextHashEntry(&search)) {
	const char *key = static_cast<const char *>(
		Tcl_GetHashKey(m_pConstantGroups, entry));
	Tcl_AppendResult(m_pInterp, key, " ", (char *) nullptr);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::LoadConstantGroups --
 *
 *	Builds the group table: one ConstantGroup per enumeration of the
 *	library that holds the object's type information. An index whose kind
 *	or name cannot be read is left out.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with "Error accessing type library." set when the
 *	library cannot be reached (no table is made then).
 *
 * Side effects:
 *	Stores the table in m_pConstantGroups. With LIST_AS_READ, each name and
 *	a blank are appended to the result in library order.
 *
 *----------------------------------------------------------------------
 */

int
CConstantGroups::LoadConstantGroups(
    Listing listing)		/* LIST_AS_READ: list the names as read */
{
    CInterfaceRef<ITypeLib> library;
    UINT ownIndex = 0;
    HRESULT hr = S_OK;
    if (m_pTypeInfo == nullptr
	    || (hr = m_pTypeInfo->GetContainingTypeLib(library.Out(),
		    &ownIndex)) != S_OK
	    || library.Get() == nullptr) {
	SetMessage(m_pInterp, "Error accessing type library.");
	SetErrorCode(m_pInterp, CFailure("NOTYPELIB", hr));
	return TCL_ERROR;
    }

    /* Only a library that could be reached leaves a table behind. */
    if (m_pConstantGroups == nullptr) {
	m_pConstantGroups = NewStringTable();
    }

    UINT count = library->GetTypeInfoCount();
    for (UINT index = 0; index < count; index++) {
	TYPEKIND kind = TKIND_MAX;
	if (library->GetTypeInfoType(index, &kind) != S_OK
		|| kind != TKIND_ENUM) {
	    continue;
	}

	CBstr nameBstr;
	hr = library->GetDocumentation((INT) index, nameBstr.Out(),
		nullptr, nullptr, nullptr);
	if (FAILED(hr)) {
	    (void) nameBstr.Detach();	/* a failed call handed out nothing */
	}
	if (hr != S_OK || !nameBstr) {
	    continue;
	}
	std::unique_ptr<char[]> name = BstrToAnsi(nameBstr.Get());

	if (listing == LIST_AS_READ) {
	    Tcl_AppendResult(m_pInterp, name.get(), " ", (char *) nullptr);
	}

	ConstantGroup *group = new (std::nothrow) ConstantGroup;
	ASSERT_FATAL(group != nullptr);
	group->m_TypeInfoIndex = index;
	group->m_pConstants = nullptr;

	int isNew = 0;
	Tcl_HashEntry *entry = Tcl_CreateHashEntry(m_pConstantGroups,
		name.get(), &isNew);
	if (!isNew) {
	    /*
	     * Two enumerations of one name: the later index stands, as it
	     * would by overwriting; the record it replaces is freed.
	     */

	    FreeConstantGroup(static_cast<ConstantGroup *>(
		    Tcl_GetHashValue(entry)));
	}
	Tcl_SetHashValue(entry, group);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::FreeConstantGroups --
 *
 *	Releases the group table with every group, constant table and stored
 *	value in it. The last step of the wrapper's destruction.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	m_pConstantGroups becomes null.
 *
 *----------------------------------------------------------------------
 */

void
CConstantGroups::FreeConstantGroups()
{
    if (m_pConstantGroups == nullptr) {
	return;
    }

    Tcl_HashSearch search;
    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(m_pConstantGroups,
	    &search); entry != nullptr; entry = Tcl_NextHashEntry(&search)) {
	FreeConstantGroup(static_cast<ConstantGroup *>(
		Tcl_GetHashValue(entry)));
    }
    Tcl_DeleteHashTable(m_pConstantGroups);
    delete m_pConstantGroups;
    m_pConstantGroups = nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::FreeConstantGroup --
 *
 *	Releases one group record with its constant table and the values
 *	stored in it.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The group is freed; a null group is ignored.
 *
 *----------------------------------------------------------------------
 */

void
CConstantGroups::FreeConstantGroup(
    ConstantGroup *group)	/* the record to free, or null */
{
    if (group == nullptr) {
	return;
    }
    if (group->m_pConstants != nullptr) {
	Tcl_HashSearch search;
	for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(group->m_pConstants,
		&search); entry != nullptr;
		entry = Tcl_NextHashEntry(&search)) {
	    VARIANT *value = static_cast<VARIANT *>(Tcl_GetHashValue(entry));
	    if (value != nullptr) {
		VariantClear(value);
		delete value;
	    }
	}
	Tcl_DeleteHashTable(group->m_pConstants);
	delete group->m_pConstants;
    }
    delete group;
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

    if (VariantChangeType(value, stored, 0, declared) != S_OK) {
	VariantClear(value);
	VariantInit(value);
	VariantCopy(value, stored);
    }
    return value;
}

/*
 *----------------------------------------------------------------------
 *
 * ValueText --
 *
 *	Converts a stored constant value to text through a temporary copy.
 *
 * Results:
 *	A new text, or null when the value has no text form.
 *
 * Side effects:
 *	None; the stored value is left as it was.
 *
 *----------------------------------------------------------------------
 */

static std::unique_ptr<char[]>
ValueText(
    VARIANT *value)	/* the stored value */
{
    CVariant text;

    if (VariantCopy(text.Get(), value) != S_OK
	    || VariantChangeType(text.Get(), text.Get(), 0, VT_BSTR) != S_OK
	    || text->vt != VT_BSTR) {
	return nullptr;
    }
    return BstrToAnsi(text->bstrVal);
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
 *	Fetches the type information of one enumeration of the library that
 *	holds an object's type information; the library itself is given back
 *	at once.
 *
 * Results:
 *	TCL_OK with one reference on the enumeration in *enumInfo, or
 *	TCL_ERROR with the message set in interp.
 *
 * Side effects:
 *	None beyond the reference handed out.
 *
 *----------------------------------------------------------------------
 */

static int
OpenEnumeration(
    ITypeInfo *typeInfo,	/* the object's type information */
    UINT index,			/* the enumeration's index in the library */
    Tcl_Interp *interp,		/* where a message goes */
    ITypeInfo **enumInfo)	/* receives the enumeration */
{
    CInterfaceRef<ITypeLib> library;
    UINT ownIndex = 0;

    *enumInfo = nullptr;
    HRESULT hr = typeInfo->GetContainingTypeLib(library.Out(), &ownIndex);
    if (hr != S_OK || library.Get() == nullptr) {
	SetMessage(interp, "Couldn't open the type library.");
	SetErrorCode(interp, CFailure("NOTYPELIB", hr));
	return TCL_ERROR;
    }
    hr = library->GetTypeInfo(index, enumInfo);
    if (hr != S_OK || *enumInfo == nullptr) {
	*enumInfo = nullptr;
	SetMessage(interp, "Couldn't open the type information for enumerator.");
	SetErrorCode(interp, CFailure("NOTYPEINFO", hr));
	return TCL_ERROR;
    }
    return TCL_OK;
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
 * CConstantGroups::ListConstants --
 *
 *	Lists one group's constants as "{NAME VALUE} " items: in declaration
 *	order on the call that reads them, in the constant table's walk order
 *	afterwards. A value without a text form is left out.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with "Enumerator does not exist." when there is
 *	no type information or no such group, or with the message of a first
 *	read that failed.
 *
 * Side effects:
 *	Resets the result; may build the group table and the group's
 *	constant table.
 *
 *----------------------------------------------------------------------
 */

int
CConstantGroups::ListConstants(
    const char *groupName)	/* enumeration name, matched exactly */
{
    Tcl_ResetResult(m_pInterp);

    if (m_pTypeInfo == nullptr) {
	SetMessage(m_pInterp, "Enumerator does not exist.");
	SetErrorCode(m_pInterp, CFailure("NOGROUP").Add("group", groupName));
	return TCL_ERROR;
    }
    if (m_pConstantGroups == nullptr) {
	LoadConstantGroups(READ_ONLY);
    }

    /* A library that cannot be reached left no group table. */
    Tcl_HashEntry *groupEntry = m_pConstantGroups == nullptr ? nullptr
	    : Tcl_FindHashEntry(m_pConstantGroups, groupName);
    if (groupEntry == nullptr) {
	SetMessage(m_pInterp, "Enumerator does not exist.");
	SetErrorCode(m_pInterp, CFailure("NOGROUP").Add("group", groupName));
	return TCL_ERROR;
    }
    ConstantGroup *group = static_cast<ConstantGroup *>(
	    Tcl_GetHashValue(groupEntry));

    if (group->m_pConstants == nullptr) {
	return LoadConstants(group, LIST_AS_READ);
    }

    Tcl_HashSearch search;
    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(group->m_pConstants,
	    &search); entry != nullptr; entry = Tcl_NextHashEntry(&search)) {
	AppendConstant(static_cast<const char *>(
		Tcl_GetHashKey(group->m_pConstants, entry)),
		static_cast<VARIANT *>(Tcl_GetHashValue(entry)));
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::GetConstantText --
 *
 *	Finds one constant and converts its value to text.
 *
 * Results:
 *	A new text, or null with the message in the result.
 *
 * Side effects:
 *	Those of FindConstant.
 *
 *----------------------------------------------------------------------
 */

std::unique_ptr<char[]>
CConstantGroups::GetConstantText(
    const char *groupName,	/* enumeration name */
    const char *name)		/* constant name */
{
    Tcl_HashEntry *entry = FindConstant(groupName, name);

    if (entry == nullptr) {
	return nullptr;
    }
    std::unique_ptr<char[]> text =
	    ValueText(static_cast<VARIANT *>(Tcl_GetHashValue(entry)));
    if (text == nullptr) {
	SetMessage(m_pInterp, "Constant found but could not convert.");
	SetErrorCode(m_pInterp, CFailure("NOTEXT").Add("group", groupName)
		.Add("constant", name));
    }
    return text;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::LoadConstants --
 *
 *	Builds a group's constant table from the enumeration's variables, in
 *	declaration order. A variable whose description or name cannot be
 *	read is left out; one that is not a constant is reported on standard
 *	output with its index and left out.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the message set when the library or the
 *	enumeration cannot be opened or read (no table is made then).
 *
 * Side effects:
 *	Stores the table in the group's m_pConstants. With LIST_AS_READ, each
 *	constant read is appended to the result as AppendConstant writes it.
 *
 *----------------------------------------------------------------------
 */

int
CConstantGroups::LoadConstants(
    ConstantGroup *group,	/* the group to fill */
    Listing listing)		/* LIST_AS_READ: list them as read */
{
    CInterfaceRef<ITypeInfo> enumInfo;
    if (OpenEnumeration(m_pTypeInfo, group->m_TypeInfoIndex, m_pInterp,
	    enumInfo.Out()) != TCL_OK) {
	return TCL_ERROR;
    }

    USHORT count = 0;
    if (!VariableCount(enumInfo.Get(), &count)) {
	SetMessage(m_pInterp,
		"Couldn't open the type information for enumerator.");
	SetErrorCode(m_pInterp, CFailure("NOTYPEINFO"));
	return TCL_ERROR;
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
	    printf("Couldn't get constant index:%hu.", index);
	    fflush(stdout);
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
	VARIANT *value;
	if (isNew) {
	    value = MakeStoredValue(desc.Get());
	    Tcl_SetHashValue(entry, value);
	} else {
	    value = static_cast<VARIANT *>(Tcl_GetHashValue(entry));
	}
	if (listing == LIST_AS_READ) {
	    AppendConstant(name.get(), value);
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::FindConstant --
 *
 *	Finds a constant of a group, building the tables it needs. A name
 *	that the constant table lacks is looked up through the enumeration's
 *	own name lookup, which may accept another letter case; the constant
 *	found is entered under its declared name.
 *
 * Results:
 *	The constant's entry, or null with the message in the result (set or
 *	appended as each step's message is).
 *
 * Side effects:
 *	May build the group table and the group's constant table, and may add
 *	one entry to the constant table.
 *
 *----------------------------------------------------------------------
 */

Tcl_HashEntry *
CConstantGroups::FindConstant(
    const char *groupName,	/* enumeration name, matched exactly */
    const char *name)		/* constant name */
{
    if (m_pTypeInfo == nullptr) {
	SetMessage(m_pInterp, "Type Library not available.");
	SetErrorCode(m_pInterp, CFailure("NOTYPELIB"));
	return nullptr;
    }
    if (m_pConstantGroups == nullptr) {
	LoadConstantGroups(READ_ONLY);
    }

    /* A library that cannot be reached left no group table. */
    Tcl_HashEntry *groupEntry = m_pConstantGroups == nullptr ? nullptr
	    : Tcl_FindHashEntry(m_pConstantGroups, groupName);
    if (groupEntry == nullptr) {
	/* Appended: a message of the group table's build stays in front. */
	Tcl_AppendResult(m_pInterp, "Enumerator not found: ", groupName,
		(char *) nullptr);
	SetErrorCode(m_pInterp, CFailure("NOGROUP").Add("group", groupName));
	return nullptr;
    }
    ConstantGroup *group = static_cast<ConstantGroup *>(
	    Tcl_GetHashValue(groupEntry));

    if (group->m_pConstants == nullptr) {
	LoadConstants(group, READ_ONLY);
    }
    /* An enumeration that cannot be read left no constant table. */
    Tcl_HashEntry *entry = group->m_pConstants == nullptr ? nullptr
	    : Tcl_FindHashEntry(group->m_pConstants, name);
    if (entry != nullptr) {
	return entry;
    }

    /* Not under this spelling: ask the enumeration itself. */
    CInterfaceRef<ITypeInfo> enumInfo;
    if (OpenEnumeration(m_pTypeInfo, group->m_TypeInfoIndex, m_pInterp,
	    enumInfo.Out()) != TCL_OK) {
	return nullptr;
    }

    CBstr nameBstr(AnsiToBstr(name));
    ASSERT_FATAL(nameBstr);
    MEMBERID memid = 0;
    BSTR wide = nameBstr.Get();
    HRESULT hr = enumInfo->GetIDsOfNames(&wide, 1, &memid);
    if (FAILED(hr)) {
	char number[24];	/* a LONG in "%ld" with its NUL */
	snprintf(number, sizeof(number), "%ld", (long) memid);
	Tcl_AppendResult(m_pInterp, "Could not map name to id: ", number,
		(char *) nullptr);
	SetErrorCode(m_pInterp, CFailure("NOCONSTANT", hr)
		.Add("group", groupName).Add("constant", name));
	return nullptr;
    }

    /* The variable that carries the member id. */
    USHORT count = 0;
    if (!VariableCount(enumInfo.Get(), &count)) {
	SetMessage(m_pInterp,
		"Couldn't open the type information for enumerator.");
	SetErrorCode(m_pInterp, CFailure("NOTYPEINFO"));
	return nullptr;
    }
    CVarDescRef desc;
    bool found = false;
    for (USHORT index = 0; index < count && !found; index++) {
	found = ReadVarDesc(enumInfo.Get(), index, &desc)
		&& desc->memid == memid;
    }
    if (!found || desc->varkind != VAR_CONST) {
	SetMessage(m_pInterp, "Name is not a constant.");
	SetErrorCode(m_pInterp, CFailure("NOCONSTANT").Add("group", groupName)
		.Add("constant", name));
	return nullptr;
    }

    std::unique_ptr<char[]> declared =
	    ReadVariableName(enumInfo.Get(), desc->memid);
    if (declared == nullptr) {
	SetMessage(m_pInterp,
		"Couldn't remap id to name: Error in type library.");
	SetErrorCode(m_pInterp, CFailure("NOTYPEINFO"));
	return nullptr;
    }

    if (group->m_pConstants == nullptr) {
	group->m_pConstants = NewStringTable();
    }
    int isNew = 0;
    entry = Tcl_CreateHashEntry(group->m_pConstants, declared.get(), &isNew);
    if (isNew) {
	Tcl_SetHashValue(entry, MakeStoredValue(desc.Get()));
    }
    return entry;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::AppendConstant --
 *
 *	Appends one listing item "{NAME VALUE} ", name and value text written
 *	as they are, without list quoting. A value that has no text form is
 *	left out without a message.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Appends to the result of the wrapper's interpreter.
 *
 *----------------------------------------------------------------------
 */

void
CConstantGroups::AppendConstant(
    const char *name,		/* the constant's declared name */
    VARIANT *value)		/* its stored value */
{
    std::unique_ptr<char[]> text = ValueText(value);

    if (text == nullptr) {
	return;
    }
    Tcl_AppendResult(m_pInterp, "{", name, " ", text.get(), "} ",
	    (char *) nullptr);
}
