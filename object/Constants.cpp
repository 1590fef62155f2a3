/*
 * Constants.cpp --
 *
 *	The enumerations of an object's type library as scripts read them:
 *	"constantgrps" lists the enumerations (the constant groups),
 *	"constants GROUP" lists one group's constants with their values and
 *	"constant GROUP NAME" gives one value as text.
 *
 *	What was read is kept for the wrapper's life in two levels of tables:
 *	the group table (enumeration name -> ConstantGroup) and, per group, a
 *	constant table (constant name -> VARIANT). Each table is made before
 *	the library is read, so a build that fails leaves an empty table that
 *	stands from then on. Neither level keeps a reference on the library or
 *	on any type information: each build and each fallback lookup fetches
 *	them and gives them back before it returns.
 */

#include <stdio.h>
#include <string.h>

#include <new>

#include "AutoInterface.h"
#include "Convert.h"
#include "Package.h"
#include "ScriptObjectTable.h"

namespace {

/*
 * CInterfaceRef --
 *	Holds one reference on an interface and releases it when it goes, so
 *	that every return path gives the library or type information back.
 */

template <class T>
class CInterfaceRef {
public:
    CInterfaceRef() : m_pInterface(nullptr) {}
    ~CInterfaceRef() { Reset(); }
    CInterfaceRef(const CInterfaceRef &) = delete;
    CInterfaceRef &operator=(const CInterfaceRef &) = delete;

    T **Out() { Reset(); return &m_pInterface; }
    T *Get() const { return m_pInterface; }
    T *operator->() const { return m_pInterface; }
    void Reset() {
	if (m_pInterface != nullptr) {
	    m_pInterface->Release();
	    m_pInterface = nullptr;
	}
    }

private:
    T *m_pInterface;		/* the reference held, or null */
};

/*
 * CVarDescRef --
 *	A variable description handed out by a type information, given back
 *	to it when the holder goes.
 */

class CVarDescRef {
public:
    explicit CVarDescRef(ITypeInfo *typeInfo)
	: m_pTypeInfo(typeInfo), m_pDesc(nullptr) {}
    ~CVarDescRef() { Reset(); }
    CVarDescRef(const CVarDescRef &) = delete;
    CVarDescRef &operator=(const CVarDescRef &) = delete;

    /* Reads the description at index; false when none could be read. */
    bool Read(UINT index) {
	Reset();
	if (m_pTypeInfo->GetVarDesc(index, &m_pDesc) != S_OK) {
	    m_pDesc = nullptr;
	}
	return m_pDesc != nullptr;
    }
    VARDESC *Get() const { return m_pDesc; }
    VARDESC *operator->() const { return m_pDesc; }
    void Reset() {
	if (m_pDesc != nullptr) {
	    m_pTypeInfo->ReleaseVarDesc(m_pDesc);
	    m_pDesc = nullptr;
	}
    }

private:
    ITypeInfo *m_pTypeInfo;	/* the type information that owns m_pDesc */
    VARDESC *m_pDesc;		/* the description held, or null */
};

}  // namespace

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
 * FindWrapper --
 *
 *	Finds the wrapper of a constant sub-command by the word under which
 *	the script invoked the object's command, after resetting the result.
 *
 * Results:
 *	The wrapper, or null when the word is no object id; then the result
 *	holds the word followed by ": not a script object.".
 *
 * Side effects:
 *	Resets the interpreter's result.
 *
 *----------------------------------------------------------------------
 */

static CAutoInterface *
FindWrapper(
    Tcl_Interp *interp,		/* interpreter of the command */
    const char *name)		/* the command word as the script wrote it */
{
    Tcl_ResetResult(interp);

    CAutoInterface *object = nullptr;
    if (g_ObjectTable != nullptr) {
	object = g_ObjectTable->FindById(name);
    }
    if (object == nullptr) {
	Tcl_AppendResult(interp, name, ": not a script object.",
		(char *) nullptr);
	SetErrorCode(interp, CFailure("NOTOBJECT").Add("object", name));
    }
    return object;
}

/*
 *----------------------------------------------------------------------
 *
 * ConstantGroupsCmd --
 *
 *	"OBJECT constantgrps": lists the enumerations of the object's type
 *	library.
 *
 * Results:
 *	TCL_OK or TCL_ERROR.
 *
 * Side effects:
 *	May read the library's enumerations into the wrapper's group table.
 *
 *----------------------------------------------------------------------
 */

int
ConstantGroupsCmd(
    Tcl_Interp *interp,		/* interpreter of the command */
    const char *name)		/* the command word */
{
    CAutoInterface *object = FindWrapper(interp, name);

    if (object == nullptr) {
	return TCL_ERROR;
    }
    return object->ListConstantGroups();
}

/*
 *----------------------------------------------------------------------
 *
 * ConstantsCmd --
 *
 *	"OBJECT constants GROUP": lists one enumeration's constants with
 *	their values.
 *
 * Results:
 *	TCL_OK or TCL_ERROR.
 *
 * Side effects:
 *	May read the group table and the group's constant table.
 *
 *----------------------------------------------------------------------
 */

int
ConstantsCmd(
    Tcl_Interp *interp,		/* interpreter of the command */
    const char *name,		/* the command word */
    const char *group)		/* enumeration name */
{
    CAutoInterface *object = FindWrapper(interp, name);

    if (object == nullptr) {
	return TCL_ERROR;
    }
    return object->ListConstants(group);
}

/*
 *----------------------------------------------------------------------
 *
 * ConstantCmd --
 *
 *	"OBJECT constant GROUP NAME": gives one constant's value as text.
 *
 * Results:
 *	TCL_OK with the value text as the result, or TCL_ERROR with the
 *	message of the step that failed.
 *
 * Side effects:
 *	May read the group table and the group's constant table, and may add
 *	the constant found through the enumeration's own name lookup.
 *
 *----------------------------------------------------------------------
 */

int
ConstantCmd(
    Tcl_Interp *interp,		/* interpreter of the command */
    const char *name,		/* the command word */
    const char *group,		/* enumeration name */
    const char *constant)	/* constant name */
{
    CAutoInterface *object = FindWrapper(interp, name);

    if (object == nullptr) {
	return TCL_ERROR;
    }

    char *text = object->GetConstantText(group, constant);
    if (text == nullptr) {
	return TCL_ERROR;
    }
    Tcl_SetResult(interp, text, TCL_VOLATILE);
    delete[] text;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::ListConstantGroups --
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
CAutoInterface::ListConstantGroups()
{
    Tcl_ResetResult(m_pInterp);

    if (m_pTypeInfo == nullptr) {
	return TCL_OK;
    }
    if (m_pConstantGroups == nullptr) {
	return LoadConstantGroups(1);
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
 * CAutoInterface::LoadConstantGroups --
 *
 *	Builds the group table: one ConstantGroup per enumeration of the
 *	library that holds the object's type information. An index whose kind
 *	or name cannot be read is left out.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with "Error accessing type library." set when the
 *	library cannot be reached (the table then stays empty).
 *
 * Side effects:
 *	Stores the table in m_pConstantGroups. With append set, each name and
 *	a blank are appended to the result in library order.
 *
 *----------------------------------------------------------------------
 */

int
CAutoInterface::LoadConstantGroups(
    int append)			/* non-zero: list the names as read */
{
    if (m_pConstantGroups == nullptr) {
	m_pConstantGroups = new (std::nothrow) Tcl_HashTable;
	ASSERT_FATAL(m_pConstantGroups != nullptr);
	Tcl_InitHashTable(m_pConstantGroups, TCL_STRING_KEYS);
    }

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

    UINT count = library->GetTypeInfoCount();
    for (UINT index = 0; index < count; index++) {
	TYPEKIND kind = TKIND_MAX;
	if (library->GetTypeInfoType(index, &kind) != S_OK
		|| kind != TKIND_ENUM) {
	    continue;
	}

	BSTR nameBstr = nullptr;
	hr = library->GetDocumentation((INT) index, &nameBstr,
		nullptr, nullptr, nullptr);
	if (hr != S_OK || nameBstr == nullptr) {
	    SysFreeString(nameBstr);
	    continue;
	}
	char *name = BstrToAnsi(nameBstr);

	if (append) {
	    Tcl_AppendResult(m_pInterp, name, " ", (char *) nullptr);
	}

	ConstantGroup *group = new (std::nothrow) ConstantGroup;
	ASSERT_FATAL(group != nullptr);
	group->m_TypeInfoIndex = index;
	group->m_pConstants = nullptr;

	int isNew = 0;
	Tcl_HashEntry *entry = Tcl_CreateHashEntry(m_pConstantGroups, name,
		&isNew);
	if (!isNew) {
	    /*
	     * Two enumerations of one name: the later index stands, as it
	     * would by overwriting; the record it replaces is freed.
	     */

	    FreeConstantGroup(static_cast<ConstantGroup *>(
		    Tcl_GetHashValue(entry)));
	}
	Tcl_SetHashValue(entry, group);

	delete[] name;
	SysFreeString(nameBstr);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::FreeConstantGroups --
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
CAutoInterface::FreeConstantGroups()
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
 * CAutoInterface::FreeConstantGroup --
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
CAutoInterface::FreeConstantGroup(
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
 *	A new text (delete[] it), or null when the value has no text form.
 *
 * Side effects:
 *	None; the stored value is left as it was.
 *
 *----------------------------------------------------------------------
 */

static char *
ValueText(
    VARIANT *value)	/* the stored value */
{
    VARIANT text;
    VariantInit(&text);

    if (VariantCopy(&text, value) != S_OK
	    || VariantChangeType(&text, &text, 0, VT_BSTR) != S_OK
	    || text.vt != VT_BSTR) {
	VariantClear(&text);
	return nullptr;
    }
    char *result = BstrToAnsi(text.bstrVal);
    VariantClear(&text);
    return result;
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
 *	A new text (delete[] it), or null when no name could be read.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static char *
ReadVariableName(
    ITypeInfo *typeInfo,	/* the enumeration */
    MEMBERID memid)		/* the variable's member id */
{
    BSTR name = nullptr;
    UINT count = 0;

    if (typeInfo->GetNames(memid, &name, 1, &count) != S_OK || count == 0
	    || name == nullptr) {
	SysFreeString(name);
	return nullptr;
    }
    char *text = BstrToAnsi(name);
    SysFreeString(name);
    return text;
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
    TYPEATTR *attr = nullptr;

    if (enumInfo->GetTypeAttr(&attr) != S_OK || attr == nullptr) {
	return 0;
    }
    *count = attr->cVars;
    enumInfo->ReleaseTypeAttr(attr);
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::ListConstants --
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
CAutoInterface::ListConstants(
    const char *groupName)	/* enumeration name, matched exactly */
{
    Tcl_ResetResult(m_pInterp);

    if (m_pTypeInfo == nullptr) {
	SetMessage(m_pInterp, "Enumerator does not exist.");
	SetErrorCode(m_pInterp, CFailure("NOGROUP").Add("group", groupName));
	return TCL_ERROR;
    }
    if (m_pConstantGroups == nullptr) {
	LoadConstantGroups(0);
    }

    Tcl_HashEntry *groupEntry = Tcl_FindHashEntry(m_pConstantGroups,
	    groupName);
    if (groupEntry == nullptr) {
	SetMessage(m_pInterp, "Enumerator does not exist.");
	SetErrorCode(m_pInterp, CFailure("NOGROUP").Add("group", groupName));
	return TCL_ERROR;
    }
    ConstantGroup *group = static_cast<ConstantGroup *>(
	    Tcl_GetHashValue(groupEntry));

    if (group->m_pConstants == nullptr) {
	return LoadConstants(group, 1);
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
 * CAutoInterface::GetConstantText --
 *
 *	Finds one constant and converts its value to text.
 *
 * Results:
 *	A new text (delete[] it), or null with the message in the result.
 *
 * Side effects:
 *	Those of FindConstant.
 *
 *----------------------------------------------------------------------
 */

char *
CAutoInterface::GetConstantText(
    const char *groupName,	/* enumeration name */
    const char *name)		/* constant name */
{
    Tcl_HashEntry *entry = FindConstant(groupName, name);

    if (entry == nullptr) {
	return nullptr;
    }
    char *text = ValueText(static_cast<VARIANT *>(Tcl_GetHashValue(entry)));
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
 * CAutoInterface::LoadConstants --
 *
 *	Builds a group's constant table from the enumeration's variables, in
 *	declaration order. A variable whose description or name cannot be
 *	read is left out; one that is not a constant is reported on standard
 *	output with its index and left out.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the message set when the library or the
 *	enumeration cannot be opened (the table then stays empty).
 *
 * Side effects:
 *	Stores the table in the group's m_pConstants. With append set, each
 *	constant read is appended to the result as AppendConstant writes it.
 *
 *----------------------------------------------------------------------
 */

int
CAutoInterface::LoadConstants(
    ConstantGroup *group,	/* the group to fill */
    int append)			/* non-zero: list the constants as read */
{
    if (group->m_pConstants == nullptr) {
	group->m_pConstants = new (std::nothrow) Tcl_HashTable;
	ASSERT_FATAL(group->m_pConstants != nullptr);
	Tcl_InitHashTable(group->m_pConstants, TCL_STRING_KEYS);
    }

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

    CVarDescRef desc(enumInfo.Get());
    for (USHORT index = 0; index < count; index++) {
	if (!desc.Read(index)) {
	    continue;
	}
	if (desc->varkind != VAR_CONST) {
	    printf("Couldn't get constant index:%hu.", index);
	    fflush(stdout);
	    continue;
	}

	char *name = ReadVariableName(enumInfo.Get(), desc->memid);
	if (name == nullptr) {
	    continue;
	}

	int isNew = 0;
	Tcl_HashEntry *entry = Tcl_CreateHashEntry(group->m_pConstants, name,
		&isNew);
	VARIANT *value;
	if (isNew) {
	    value = MakeStoredValue(desc.Get());
	    Tcl_SetHashValue(entry, value);
	} else {
	    value = static_cast<VARIANT *>(Tcl_GetHashValue(entry));
	}
	if (append) {
	    AppendConstant(name, value);
	}
	delete[] name;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::FindConstant --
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
CAutoInterface::FindConstant(
    const char *groupName,	/* enumeration name, matched exactly */
    const char *name)		/* constant name */
{
    if (m_pTypeInfo == nullptr) {
	SetMessage(m_pInterp, "Type Library not available.");
	SetErrorCode(m_pInterp, CFailure("NOTYPELIB"));
	return nullptr;
    }
    if (m_pConstantGroups == nullptr) {
	LoadConstantGroups(0);
    }

    Tcl_HashEntry *groupEntry = Tcl_FindHashEntry(m_pConstantGroups,
	    groupName);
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
	LoadConstants(group, 0);
    }
    Tcl_HashEntry *entry = Tcl_FindHashEntry(group->m_pConstants, name);
    if (entry != nullptr) {
	return entry;
    }

    /* Not under this spelling: ask the enumeration itself. */
    CInterfaceRef<ITypeInfo> enumInfo;
    if (OpenEnumeration(m_pTypeInfo, group->m_TypeInfoIndex, m_pInterp,
	    enumInfo.Out()) != TCL_OK) {
	return nullptr;
    }

    BSTR nameBstr = AnsiToBstr(name);
    ASSERT_FATAL(nameBstr != nullptr);
    MEMBERID memid = 0;
    HRESULT hr = enumInfo->GetIDsOfNames(&nameBstr, 1, &memid);
    SysFreeString(nameBstr);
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
    CVarDescRef desc(enumInfo.Get());
    bool found = false;
    for (USHORT index = 0; index < count && !found; index++) {
	found = desc.Read(index) && desc->memid == memid;
    }
    if (!found || desc->varkind != VAR_CONST) {
	SetMessage(m_pInterp, "Name is not a constant.");
	SetErrorCode(m_pInterp, CFailure("NOCONSTANT").Add("group", groupName)
		.Add("constant", name));
	return nullptr;
    }

    char *declared = ReadVariableName(enumInfo.Get(), desc->memid);
    if (declared == nullptr) {
	SetMessage(m_pInterp,
		"Couldn't remap id to name: Error in type library.");
	SetErrorCode(m_pInterp, CFailure("NOTYPEINFO"));
	return nullptr;
    }

    int isNew = 0;
    entry = Tcl_CreateHashEntry(group->m_pConstants, declared, &isNew);
    if (isNew) {
	Tcl_SetHashValue(entry, MakeStoredValue(desc.Get()));
    }
    delete[] declared;
    return entry;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::AppendConstant --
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
CAutoInterface::AppendConstant(
    const char *name,		/* the constant's declared name */
    VARIANT *value)		/* its stored value */
{
    char *text = ValueText(value);

    if (text == nullptr) {
	return;
    }
    Tcl_AppendResult(m_pInterp, "{", name, " ", text, "} ", (char *) nullptr);
    delete[] text;
}
