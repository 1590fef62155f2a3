/*
 * ConstantGroups.cpp --
 *
 *	The enumerations of a type library, read for the listings of the
 *	three constant sub-commands: the groups (the enumerations), one
 *	group's constants with their values, and one constant's value as text
 *	(see ConstantGroups.h for what is shared and how it is identified).
 *
 *	What was read is kept in two levels of tables: the group table
 *	(enumeration name -> CConstantGroup) and, per group, a constant table
 *	(constant name -> VARIANT). A table is made only once the library or
 *	the enumeration could be reached, so a read that fails leaves nothing
 *	behind and the next call tries again and reports the failure again. A
 *	spelling that only the enumeration's own name lookup resolved is
 *	remembered with the constant it names, so it is resolved once. The
 *	shared library holds one reference on the type library while it is
 *	used; it goes with the last wrapper and the last interface that use
 *	it, and at exit before the platform is uninitialised.
 */

#include <stdio.h>
#include <string.h>

#include <new>

#include "members/ConstantGroups.h"

#include "automation/Holders.h"
#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "members/InterfaceMembers.h"

namespace {

/*
 * The key of a library: the fields of its attribute block that tell one
 * library from another, zero-filled around them; Tcl's array keys count
 * ints.
 */

struct CLibraryKey {
    GUID m_Guid;
    LCID m_Lcid;
    int m_SysKind;
    int m_Version;		/* major in the high half, minor in the low */
};

const int LIBRARY_KEY_INTS = (int) (sizeof(CLibraryKey) / sizeof(int));
static_assert(sizeof(CLibraryKey) % sizeof(int) == 0,
	"the key is a whole number of ints");

Tcl_HashTable g_Libraries;	/* CLibraryKey -> CConstantLibrary */
bool g_LibrariesReady = false;	/* g_Libraries initialised */

}  // namespace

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
 * CConstantLibrary::CConstantLibrary, ~CConstantLibrary --
 *
 *	Makes an unread library over a reference it takes over; frees every
 *	group with its constants and stored values, and leaves the cache.
 *
 *----------------------------------------------------------------------
 */

CConstantLibrary::CConstantLibrary(CInterfaceRef<ITypeLib> library)
    : m_Users(1), m_Library(std::move(library)), m_GroupsRead(false),
      m_pCacheEntry(nullptr)
{
    Tcl_InitHashTable(&m_Groups, TCL_STRING_KEYS);
}

CConstantLibrary::~CConstantLibrary()
{
    for (std::unique_ptr<CConstantGroup> &group : m_AllGroups) {
	if (group->m_pConstants != nullptr) {
	    Tcl_HashSearch search;
	    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(
		    group->m_pConstants, &search); entry != nullptr;
		    entry = Tcl_NextHashEntry(&search)) {
		VARIANT *value = static_cast<VARIANT *>(
			Tcl_GetHashValue(entry));
		VariantClear(value);
		delete value;
	    }
	    Tcl_DeleteHashTable(group->m_pConstants);
	    delete group->m_pConstants;
	}
	if (group->m_pAliases != nullptr) {
	    Tcl_DeleteHashTable(group->m_pAliases);
	    delete group->m_pAliases;
	}
    }
    Tcl_DeleteHashTable(&m_Groups);
    if (m_pCacheEntry != nullptr) {
	Tcl_DeleteHashEntry(m_pCacheEntry);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantLibrary::Release --
 *
 *	Gives back one use; the last one frees the library's tables and its
 *	reference on the type library.
 *
 *----------------------------------------------------------------------
 */

void
CConstantLibrary::Release()
{
    if (--m_Users > 0) {
	return;
    }
    delete this;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantLibrary::Acquire --
 *
 *	See ConstantGroups.h.
 *
 * Results:
 *	One use of the library, or null with the failure in *hr (S_OK when
 *	a success code handed out no library).
 *
 * Side effects:
 *	When members knows no library yet: GetContainingTypeLib and
 *	GetLibAttr, a new cache entry for a library not seen before, and one
 *	use kept by members.
 *
 *----------------------------------------------------------------------
 */

CConstantLibrary *
CConstantLibrary::Acquire(ITypeInfo *typeInfo, CInterfaceMembers *members,
	HRESULT *hr)
{
    CConstantLibrary *library = members != nullptr
	    ? members->GetConstantLibrary() : nullptr;
    if (library != nullptr) {
	library->AddRef();
	return library;
    }

    CInterfaceRef<ITypeLib> typeLib;
    UINT ownIndex = 0;
    *hr = typeInfo->GetContainingTypeLib(typeLib.Out(), &ownIndex);
    if (FAILED(*hr)) {
	(void) typeLib.Detach();	/* a failed call handed out nothing */
    }
    if (*hr != S_OK || !typeLib) {
	return nullptr;
    }

    CLibraryKey key;
    memset(&key, 0, sizeof(key));
    bool shared = false;
    {
	static const GUID nullGuid = {};
	CLibAttrRef attr;
	TLIBATTR **out = attr.Out(typeLib.Get());
	HRESULT attrHr = typeLib->GetLibAttr(out);
	if (FAILED(attrHr)) {
	    *out = nullptr;
	}
	if (attrHr == S_OK && attr
		&& memcmp(&attr->guid, &nullGuid, sizeof(GUID)) != 0) {
	    key.m_Guid = attr->guid;
	    key.m_Lcid = attr->lcid;
	    key.m_SysKind = (int) attr->syskind;
	    key.m_Version = (int) (((unsigned) attr->wMajorVerNum << 16)
		    | attr->wMinorVerNum);
	    shared = true;
	}
    }

    Tcl_HashEntry *entry = nullptr;
    if (shared) {
	if (!g_LibrariesReady) {
	    Tcl_InitHashTable(&g_Libraries, LIBRARY_KEY_INTS);
	    g_LibrariesReady = true;
	}
	int isNew = 0;
	entry = Tcl_CreateHashEntry(&g_Libraries,
		reinterpret_cast<const char *>(&key), &isNew);
	if (!isNew) {
	    library = static_cast<CConstantLibrary *>(Tcl_GetHashValue(entry));
	    library->AddRef();
	}
    }
    if (library == nullptr) {
	library = new (std::nothrow) CConstantLibrary(std::move(typeLib));
	ASSERT_FATAL(library != nullptr);
	if (entry != nullptr) {
	    Tcl_SetHashValue(entry, library);
	    library->m_pCacheEntry = entry;
	}
    }
    if (members != nullptr) {
	members->SetConstantLibrary(library);
    }
    return library;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantLibrary::ReadGroups --
 *
 *	Fills the group table: one group per enumeration of the library, in
 *	library order. An index whose kind or name cannot be read is left
 *	out; of two enumerations of one name the later index stands.
 *
 *----------------------------------------------------------------------
 */

void
CConstantLibrary::ReadGroups()
{
    UINT count = m_Library->GetTypeInfoCount();
    for (UINT index = 0; index < count; index++) {
	TYPEKIND kind = TKIND_MAX;
	if (m_Library->GetTypeInfoType(index, &kind) != S_OK
		|| kind != TKIND_ENUM) {
	    continue;
	}

	CBstr nameBstr;
	HRESULT hr = m_Library->GetDocumentation((INT) index, nameBstr.Out(),
		nullptr, nullptr, nullptr);
	if (FAILED(hr)) {
	    (void) nameBstr.Detach();	/* a failed call handed out nothing */
	}
	if (hr != S_OK || !nameBstr) {
	    continue;
	}
	std::unique_ptr<char[]> name = BstrToAnsi(nameBstr.Get());
	m_NamesAsRead.push_back(name.get());

	std::unique_ptr<CConstantGroup> group(new (std::nothrow)
		CConstantGroup{index, (int) m_AllGroups.size(), false, nullptr,
		nullptr, {}, {}});
	ASSERT_FATAL(group != nullptr);
	int isNew = 0;
	Tcl_HashEntry *entry = Tcl_CreateHashEntry(&m_Groups, name.get(),
		&isNew);
	Tcl_SetHashValue(entry, group.get());
	m_AllGroups.push_back(std::move(group));
    }
    m_GroupsRead = true;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantLibrary::CachedCount, FreeCache --
 *
 *	The number of libraries in the cache; the cache's table freed at
 *	shutdown. Every user is gone by then, so every entry is too; an entry
 *	still there is freed with its reference on the type library.
 *
 *----------------------------------------------------------------------
 */

int
CConstantLibrary::CachedCount()
{
    return g_LibrariesReady ? g_Libraries.numEntries : 0;
}

void
CConstantLibrary::FreeCache()
{
    if (!g_LibrariesReady) {
	return;
    }
    Tcl_HashSearch search;
    Tcl_HashEntry *entry;
    while ((entry = Tcl_FirstHashEntry(&g_Libraries, &search)) != nullptr) {
	delete static_cast<CConstantLibrary *>(Tcl_GetHashValue(entry));
    }
    Tcl_DeleteHashTable(&g_Libraries);
    g_LibrariesReady = false;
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
	    || CoerceValue(text.Get(), text.Get(), VT_BSTR) != S_OK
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
 *	Fetches the type information of one enumeration of the library.
 *
 * Results:
 *	TCL_OK with one reference on the enumeration in *enumInfo, or
 *	TCL_ERROR with the message set in interp.
 *
 *----------------------------------------------------------------------
 */

static int
OpenEnumeration(
    ITypeLib *library,		/* the library */
    UINT index,			/* the enumeration's index in the library */
    Tcl_Interp *interp,		/* where a message goes */
    CInterfaceRef<ITypeInfo> *enumInfo)	/* receives the enumeration */
{
    HRESULT hr = library->GetTypeInfo(index, enumInfo->Out());
    if (FAILED(hr)) {
	(void) enumInfo->Detach();	/* a failed call handed out nothing */
    }
    if (hr != S_OK || !*enumInfo) {
	enumInfo->Reset();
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
 * CConstantGroups::CConstantGroups, ~CConstantGroups --
 *
 *	Makes a view that has read nothing yet; gives back its use of the
 *	library.
 *
 *----------------------------------------------------------------------
 */

CConstantGroups::CConstantGroups(Tcl_Interp *interp,
	CInterfaceMembers *members)
    : m_pInterp(interp), m_pMembers(members), m_pLibrary(nullptr),
      m_GroupsRead(false)
{
}

CConstantGroups::~CConstantGroups()
{
    if (m_pLibrary != nullptr) {
	m_pLibrary->Release();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::ListConstantGroups --
 *
 *	Lists the names of the enumerations, each followed by one blank: in
 *	library order on the view's first read, in the group table's walk
 *	order afterwards.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR when the library cannot be reached. Without
 *	type information the result is empty and TCL_OK.
 *
 * Side effects:
 *	Resets the result; may reach and read the library.
 *
 *----------------------------------------------------------------------
 */

int
CConstantGroups::ListConstantGroups()
{
    Tcl_ResetResult(m_pInterp);

    if (m_pMembers == nullptr) {
	return TCL_OK;
    }
    if (!m_GroupsRead) {
	return LoadConstantGroups(LIST_AS_READ);
    }

    Tcl_HashTable *groups = &m_pLibrary->m_Groups;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(groups, &search);
	    entry != nullptr; entry = Tcl_NextHashEntry(&search)) {
	const char *key = static_cast<const char *>(
		Tcl_GetHashKey(groups, entry));
	Tcl_AppendResult(m_pInterp, key, " ", (char *) nullptr);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::LoadConstantGroups --
 *
 *	The view's first read of the groups: reaches the library (shared)
 *	and reads its groups when no view did before.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with "Error accessing type library." set when the
 *	library cannot be reached (the view then has read nothing).
 *
 * Side effects:
 *	With LIST_AS_READ, each name and a blank are appended to the result
 *	in library order.
 *
 *----------------------------------------------------------------------
 */

int
CConstantGroups::LoadConstantGroups(
    Listing listing)		/* LIST_AS_READ: list the names as read */
{
    if (m_pLibrary == nullptr) {
	HRESULT hr = S_OK;
	if (m_pMembers != nullptr) {
	    m_pLibrary = CConstantLibrary::Acquire(m_pMembers->GetTypeInfo(),
		    m_pMembers, &hr);
	}
	if (m_pLibrary == nullptr) {
	    SetMessage(m_pInterp, "Error accessing type library.");
	    SetErrorCode(m_pInterp, CFailure("NOTYPELIB", hr));
	    return TCL_ERROR;
	}
    }
    if (!m_pLibrary->m_GroupsRead) {
	m_pLibrary->ReadGroups();
    }
    m_GroupsRead = true;
    m_GroupRead.assign(m_pLibrary->m_AllGroups.size(), false);
    if (listing == LIST_AS_READ) {
	for (const std::string &name : m_pLibrary->m_NamesAsRead) {
	    Tcl_AppendResult(m_pInterp, name.c_str(), " ", (char *) nullptr);
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::FindGroup, HasRead, MarkRead --
 *
 *	The group of a name in the view (null before the view read the
 *	groups, or for a name no group has); whether the view read a
 *	group's constants, and the note that it did.
 *
 *----------------------------------------------------------------------
 */

CConstantGroup *
CConstantGroups::FindGroup(const char *name) const
{
    if (!m_GroupsRead) {
	return nullptr;
    }
    Tcl_HashEntry *entry = Tcl_FindHashEntry(&m_pLibrary->m_Groups, name);
    return entry != nullptr
	    ? static_cast<CConstantGroup *>(Tcl_GetHashValue(entry)) : nullptr;
}

bool
CConstantGroups::HasRead(const CConstantGroup *group) const
{
    return m_GroupRead[(size_t) group->m_Ordinal];
}

void
CConstantGroups::MarkRead(const CConstantGroup *group)
{
    m_GroupRead[(size_t) group->m_Ordinal] = true;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::ListConstants --
 *
 *	Lists one group's constants as "{NAME VALUE} " items: in declaration
 *	order on the view's first read of the group, in the constant table's
 *	walk order afterwards. A value without a text form is left out.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with "Enumerator does not exist." when there is
 *	no type information or no such group, or with the message of a read
 *	that failed.
 *
 * Side effects:
 *	Resets the result; may read the groups and the group's constants.
 *
 *----------------------------------------------------------------------
 */

int
CConstantGroups::ListConstants(
    const char *groupName)	/* enumeration name, matched exactly */
{
    Tcl_ResetResult(m_pInterp);

    if (m_pMembers == nullptr) {
	SetMessage(m_pInterp, "Enumerator does not exist.");
	SetErrorCode(m_pInterp, CFailure("NOGROUP").Add("group", groupName));
	return TCL_ERROR;
    }
    if (!m_GroupsRead) {
	LoadConstantGroups(READ_ONLY);
    }

    CConstantGroup *group = FindGroup(groupName);
    if (group == nullptr) {
	SetMessage(m_pInterp, "Enumerator does not exist.");
	SetErrorCode(m_pInterp, CFailure("NOGROUP").Add("group", groupName));
	return TCL_ERROR;
    }
    if (!HasRead(group)) {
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
 *	The view's first read of a group's constants: reads the enumeration's
 *	variables, in declaration order, when no view did before. A variable
 *	whose description or name cannot be read is left out; one that is not
 *	a constant is reported on standard output with its index and left
 *	out.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the message set when the enumeration cannot
 *	be opened (the view then has read nothing of the group).
 *
 * Side effects:
 *	With LIST_AS_READ, each constant read is appended to the result as
 *	AppendConstant writes it.
 *
 *----------------------------------------------------------------------
 */

int
CConstantGroups::LoadConstants(
    CConstantGroup *group,	/* the group to fill */
    Listing listing)		/* LIST_AS_READ: list them as read */
{
    if (!group->m_Read) {
	CInterfaceRef<ITypeInfo> enumInfo;
	if (OpenEnumeration(m_pLibrary->m_Library.Get(),
		group->m_TypeInfoIndex, m_pInterp, &enumInfo) != TCL_OK) {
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
	    VARIANT *value;
	    if (isNew) {
		value = MakeStoredValue(desc.Get());
		Tcl_SetHashValue(entry, value);
	    } else {
		value = static_cast<VARIANT *>(Tcl_GetHashValue(entry));
	    }
	    group->m_AsRead.emplace_back(name.get(), value);
	}
	group->m_Read = true;
    }

    /* Each view's read reports what a read of its own would report. */
    for (USHORT index : group->m_NotConstants) {
	printf("Couldn't get constant index:%hu.", index);
    }
    if (!group->m_NotConstants.empty()) {
	fflush(stdout);
    }
    MarkRead(group);
    if (listing == LIST_AS_READ) {
	for (const auto &constant : group->m_AsRead) {
	    AppendConstant(constant.first.c_str(), constant.second);
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CConstantGroups::FindConstant --
 *
 *	Finds a constant of a group, reading what it needs. A name that the
 *	constant table lacks is looked up through the enumeration's own name
 *	lookup, which may accept another letter case; the constant found is
 *	entered under its declared name, and the spelling is remembered.
 *
 * Results:
 *	The constant's entry, or null with the message in the result (set or
 *	appended as each step's message is).
 *
 * Side effects:
 *	May read the groups and the group's constants, and may add one entry
 *	to the constant table and one spelling.
 *
 *----------------------------------------------------------------------
 */

Tcl_HashEntry *
CConstantGroups::FindConstant(
    const char *groupName,	/* enumeration name, matched exactly */
    const char *name)		/* constant name */
{
    if (m_pMembers == nullptr) {
	SetMessage(m_pInterp, "Type Library not available.");
	SetErrorCode(m_pInterp, CFailure("NOTYPELIB"));
	return nullptr;
    }
    if (!m_GroupsRead) {
	LoadConstantGroups(READ_ONLY);
    }

    CConstantGroup *group = FindGroup(groupName);
    if (group == nullptr) {
	/* Appended: a message of the group table's read stays in front. */
	Tcl_AppendResult(m_pInterp, "Enumerator not found: ", groupName,
		(char *) nullptr);
	SetErrorCode(m_pInterp, CFailure("NOGROUP").Add("group", groupName));
	return nullptr;
    }

    if (!HasRead(group)) {
	LoadConstants(group, READ_ONLY);
    }
    /* An enumeration that cannot be read left no constant table. */
    if (group->m_pConstants != nullptr) {
	Tcl_HashEntry *entry = Tcl_FindHashEntry(group->m_pConstants, name);
	if (entry == nullptr && group->m_pAliases != nullptr) {
	    Tcl_HashEntry *alias = Tcl_FindHashEntry(group->m_pAliases, name);
	    if (alias != nullptr) {
		entry = static_cast<Tcl_HashEntry *>(Tcl_GetHashValue(alias));
	    }
	}
	if (entry != nullptr) {
	    return entry;
	}
    }

    /* Not under this spelling: ask the enumeration itself. */
    CInterfaceRef<ITypeInfo> enumInfo;
    if (OpenEnumeration(m_pLibrary->m_Library.Get(), group->m_TypeInfoIndex,
	    m_pInterp, &enumInfo) != TCL_OK) {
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
    MarkRead(group);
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
