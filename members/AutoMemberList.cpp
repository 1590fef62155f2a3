/*
 * AutoMemberList.cpp --
 *
 *	The member list: records of one kind in insertion order, chained
 *	through their own links and indexed by upper-cased name, by
 *	type-information index and by DISPID. Function indexes and variable
 *	indexes are separate numberings, so each has a table of its own.
 */

#include <atomic>
#include <new>
#include <stdint.h>

#include "members/AutoMemberList.h"

#include "convert/AssertFatal.h"
#include "convert/Convert.h"

/*
 * A member name that a script passes again and again (a literal of a loop
 * body, a variable's value) is a Tcl object: FindByName(Tcl_Obj *) keeps
 * the record it found in the object, with the serial of the list, so that
 * the next call with the same object finds it without a lookup. A serial is
 * never given to two lists, so a record kept from a list that has gone is
 * never taken for one of another list; the object's text is never changed.
 */

static std::atomic<unsigned long> g_NextSerial{1};

static void
DupMemberRep(Tcl_Obj *src, Tcl_Obj *dup)
{
    dup->internalRep = src->internalRep;
    dup->typePtr = src->typePtr;
}

const Tcl_ObjType CAutoMemberList::g_MemberNameType = {
    "zemba1 member name",	/* name */
    nullptr,			/* freeIntRepProc: owns nothing */
    DupMemberRep,		/* dupIntRepProc */
    nullptr,			/* updateStringProc: the text is kept */
    nullptr,			/* setFromAnyProc */
    TCL_OBJTYPE_V0
};

/*
 * Integers are one-word keys: the value itself stands in the key's place.
 */

static inline const char *
IntKey(LONG value)
{
    return reinterpret_cast<const char *>(static_cast<intptr_t>(value));
}

/*
 *----------------------------------------------------------------------
 *
 * FindRecord --
 *
 *	Looks key up in table.
 *
 * Results:
 *	The record stored under key, or null.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static CAutoMember *
FindRecord(Tcl_HashTable *table, const char *key)
{
    Tcl_HashEntry *entry = Tcl_FindHashEntry(table, key);
    if (entry == nullptr) {
	return nullptr;
    }
    return static_cast<CAutoMember *>(Tcl_GetHashValue(entry));
}

/*
 *----------------------------------------------------------------------
 *
 * EnterRecord --
 *
 *	Stores record under key in table; the key must be new to it.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Adds an entry (a string key is copied by the table).
 *
 *----------------------------------------------------------------------
 */

static void
EnterRecord(Tcl_HashTable *table, const char *key, CAutoMember *record)
{
    int isNew = 0;
    Tcl_HashEntry *entry = Tcl_CreateHashEntry(table, key, &isNew);
    Tcl_SetHashValue(entry, record);
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoMemberList::CAutoMemberList --
 *
 *	Makes an empty list.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Allocates and initialises the four tables; a failed allocation is
 *	fatal.
 *
 *----------------------------------------------------------------------
 */

CAutoMemberList::CAutoMemberList()
    : m_pHead(nullptr), m_pTail(nullptr), m_Serial(g_NextSerial++)
{
    m_pNameTable = new (std::nothrow) Tcl_HashTable;
    m_pIndexTable = new (std::nothrow) Tcl_HashTable;
    m_pVarIndexTable = new (std::nothrow) Tcl_HashTable;
    m_pDispIdTable = new (std::nothrow) Tcl_HashTable;
    m_pSpellingTable = new (std::nothrow) Tcl_HashTable;
    ASSERT_FATAL(m_pSpellingTable != nullptr);
    ASSERT_FATAL(m_pNameTable != nullptr);
    ASSERT_FATAL(m_pIndexTable != nullptr);
    ASSERT_FATAL(m_pVarIndexTable != nullptr);
    ASSERT_FATAL(m_pDispIdTable != nullptr);
    Tcl_InitHashTable(m_pNameTable, TCL_STRING_KEYS);
    Tcl_InitHashTable(m_pIndexTable, TCL_ONE_WORD_KEYS);
    Tcl_InitHashTable(m_pVarIndexTable, TCL_ONE_WORD_KEYS);
    Tcl_InitHashTable(m_pDispIdTable, TCL_ONE_WORD_KEYS);
    Tcl_InitHashTable(m_pSpellingTable, TCL_STRING_KEYS);
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoMemberList::~CAutoMemberList --
 *
 *	Destroys the list.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Destroys every record it accepted, head first, then deletes and
 *	releases the tables. Records it refused are not touched.
 *
 *----------------------------------------------------------------------
 */

CAutoMemberList::~CAutoMemberList()
{
    CAutoMember *record = m_pHead;
    while (record != nullptr) {
	CAutoMember *next = record->m_pNext;
	delete record;
	record = next;
    }
    m_pHead = m_pTail = nullptr;

    Tcl_DeleteHashTable(m_pNameTable);
    Tcl_DeleteHashTable(m_pIndexTable);
    Tcl_DeleteHashTable(m_pVarIndexTable);
    Tcl_DeleteHashTable(m_pDispIdTable);
    Tcl_DeleteHashTable(m_pSpellingTable);
    delete m_pNameTable;
    delete m_pIndexTable;
    delete m_pVarIndexTable;
    delete m_pDispIdTable;
    delete m_pSpellingTable;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoMemberList::Add --
 *
 *	Appends record unless it is null, has no name, or repeats an index
 *	(of its own numbering), an upper-cased name or a DISPID already held.
 *
 * Results:
 *	1 when the list took the record, 0 when it refused it.
 *
 * Side effects:
 *	A taken record belongs to the list: it is linked at the tail and
 *	entered in the tables. A refused record is left unchanged and stays
 *	the caller's.
 *
 *----------------------------------------------------------------------
 */

int
CAutoMemberList::Add(CAutoMember *record)
{
    if (record == nullptr || record->GetName() == nullptr) {
	return 0;
    }
    Tcl_HashTable *indexTable = record->IsVariableBased()
	    ? m_pVarIndexTable : m_pIndexTable;
    if (Tcl_FindHashEntry(indexTable, IntKey(record->GetIndex())) != nullptr) {
	return 0;
    }

    Tcl_DString key;
    Tcl_DStringInit(&key);
    UpperCaseKey(record->GetName(), &key);
    if (Tcl_FindHashEntry(m_pNameTable, Tcl_DStringValue(&key)) != nullptr
	    || Tcl_FindHashEntry(m_pDispIdTable, IntKey(record->GetDispId()))
	    != nullptr) {
	Tcl_DStringFree(&key);
	return 0;
    }

    record->m_pNext = nullptr;
    record->m_pPrev = m_pTail;
    if (m_pTail != nullptr) {
	m_pTail->m_pNext = record;
    } else {
	m_pHead = record;
    }
    m_pTail = record;

    EnterRecord(indexTable, IntKey(record->GetIndex()), record);
    EnterRecord(m_pNameTable, Tcl_DStringValue(&key), record);
    EnterRecord(m_pDispIdTable, IntKey(record->GetDispId()), record);
    Tcl_DStringFree(&key);
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoMemberList::FindByName --
 *
 *	Finds the record named name without regard to the case of a to z.
 *	A spelling found once is remembered as it was written, so the same
 *	spelling is found again without making its key.
 *
 * Results:
 *	The record, still the list's, or null.
 *
 * Side effects:
 *	A spelling found for the first time is entered in the spelling
 *	table. Only spellings that name a member are kept, so the table
 *	holds at most the case variants of the list's names.
 *
 *----------------------------------------------------------------------
 */

CAutoMember *
CAutoMemberList::FindByName(const char *name) const
{
    if (name == nullptr) {
	return nullptr;
    }
    CAutoMember *record = FindRecord(m_pSpellingTable, name);
    if (record != nullptr) {
	return record;
    }
    Tcl_DString key;
    Tcl_DStringInit(&key);
    UpperCaseKey(name, &key);
    record = FindRecord(m_pNameTable, Tcl_DStringValue(&key));
    Tcl_DStringFree(&key);
    if (record != nullptr) {
	EnterRecord(m_pSpellingTable, name, record);
    }
    return record;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoMemberList::FindAndRemember --
 *
 *	Finds the record named by a script's word that remembers none from
 *	this list, as FindByName of its text does.
 *
 * Results:
 *	The record, still the list's, or null.
 *
 * Side effects:
 *	A record found by text is remembered in the word (its text stays).
 *
 *----------------------------------------------------------------------
 */

CAutoMember *
CAutoMemberList::FindAndRemember(Tcl_Obj *name) const
{
    CAutoMember *record = FindByName(Tcl_GetString(name));
    if (record != nullptr) {
	if (name->typePtr != nullptr && name->typePtr->freeIntRepProc) {
	    name->typePtr->freeIntRepProc(name);
	}
	name->internalRep.ptrAndLongRep.ptr = record;
	name->internalRep.ptrAndLongRep.value = m_Serial;
	name->typePtr = &g_MemberNameType;
    }
    return record;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoMemberList::FindByIndex --
 *
 *	Finds the function-based record at FUNCDESC index.
 *
 * Results:
 *	The record, or null.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

CAutoMember *
CAutoMemberList::FindByIndex(LONG index) const
{
    return FindRecord(m_pIndexTable, IntKey(index));
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoMemberList::FindByVariableIndex --
 *
 *	Finds the variable-based record at VARDESC index.
 *
 * Results:
 *	The record, or null.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

CAutoMember *
CAutoMemberList::FindByVariableIndex(LONG index) const
{
    return FindRecord(m_pVarIndexTable, IntKey(index));
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoMemberList::FindByDispId --
 *
 *	Finds the record with DISPID dispId.
 *
 * Results:
 *	The record, or null.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

CAutoMember *
CAutoMemberList::FindByDispId(DISPID dispId) const
{
    return FindRecord(m_pDispIdTable, IntKey(dispId));
}
