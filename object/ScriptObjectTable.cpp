/*
 * ScriptObjectTable.cpp --
 *
 *	The process-wide table of live script objects: a hash table keyed by
 *	dispatch pointer, and the newest-first order of the wrappers, chained
 *	through links that each wrapper carries for the table.
 */

#include "object/ScriptObjectTable.h"

#include "convert/ObjectId.h"
#include "object/AutoInterface.h"

CScriptObjectTable *g_ObjectTable = NULL;

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::CScriptObjectTable --
 *
 *	Makes an empty table with one-word keys.
 *
 *----------------------------------------------------------------------
 */

CScriptObjectTable::CScriptObjectTable()
    : m_pNewest(NULL)
{
    Tcl_InitHashTable(&m_Table, TCL_ONE_WORD_KEYS);
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::~CScriptObjectTable --
 *
 *	Frees every wrapper still in the table without running its
 *	destruction (at shutdown every live wrapper has already been
 *	released), then the hash table itself.
 *
 * Side effects:
 *	A wrapper still in the table is deleted: what it owns goes, the
 *	references it holds on its object stay. Its command, when it still
 *	has one in a live interpreter, is disconnected from it first so that
 *	no later call or deletion of that command reaches freed memory.
 *
 *----------------------------------------------------------------------
 */

CScriptObjectTable::~CScriptObjectTable()
{
    Tcl_HashSearch search;

    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(&m_Table, &search);
	    entry != NULL; entry = Tcl_NextHashEntry(&search)) {
	CAutoInterface *object = (CAutoInterface *) Tcl_GetHashValue(entry);

	/* Add enters no null wrapper. */
	if (!Tcl_InterpDeleted(object->m_pInterp)) {
	    object->DisconnectCommand();
	}
	delete object;
    }
    Tcl_DeleteHashTable(&m_Table);
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Add --
 *
 *	Enters a wrapper under its dispatch pointer and makes it the newest.
 *
 * Results:
 *	true when entered; false for a null wrapper or a pointer already in
 *	the table, whose entry and order are then left as they were.
 *
 *----------------------------------------------------------------------
 */

bool
CScriptObjectTable::Add(CAutoInterface *object)
{
    int isNew = 0;

    if (object == NULL) {
	return false;
    }
    Tcl_HashEntry *entry = Tcl_CreateHashEntry(&m_Table,
	    (const char *) object->GetDispatch(), &isNew);
    if (!isNew) {
	return false;
    }
    Tcl_SetHashValue(entry, (ClientData) object);
    object->m_pNewer = NULL;
    object->m_pOlder = m_pNewest;
    if (m_pNewest != NULL) {
	m_pNewest->m_pNewer = object;
    }
    m_pNewest = object;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Find --
 *
 * Results:
 *	The wrapper of a dispatch pointer, or null when it has none.
 *
 *----------------------------------------------------------------------
 */

CAutoInterface *
CScriptObjectTable::Find(IDispatch *dispatch) const
{
    Tcl_HashEntry *entry = Tcl_FindHashEntry(&m_Table,
	    (const char *) dispatch);

    return entry ? (CAutoInterface *) Tcl_GetHashValue(entry) : NULL;
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::FindById --
 *
 * Results:
 *	The wrapper whose dispatch pointer the id text reads as, or null when
 *	the text holds no number or no wrapper has that pointer.
 *
 *----------------------------------------------------------------------
 */

CAutoInterface *
CScriptObjectTable::FindById(const char *id) const
{
    void *pointer = NULL;

    if (!ParseObjectId(id, ID_LENIENT, &pointer)) {
	return NULL;
    }
    return Find((IDispatch *) pointer);
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Remove --
 *
 *	Takes the wrapper of a dispatch pointer out of the map and the order.
 *
 * Results:
 *	true when there was one, else false.
 *
 *----------------------------------------------------------------------
 */

bool
CScriptObjectTable::Remove(IDispatch *dispatch)
{
    Tcl_HashEntry *entry = Tcl_FindHashEntry(&m_Table,
	    (const char *) dispatch);

    if (entry == NULL) {
	return false;
    }
    Unlink(entry);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::RemoveObject --
 *
 *	Takes a wrapper out of the map and the order when it is the one
 *	entered under its dispatch pointer, with one lookup.
 *
 * Results:
 *	false for a null wrapper or one that is not in the table, else true.
 *
 *----------------------------------------------------------------------
 */

bool
CScriptObjectTable::RemoveObject(CAutoInterface *object)
{
    if (object == NULL) {
	return false;
    }
    Tcl_HashEntry *entry = Tcl_FindHashEntry(&m_Table,
	    (const char *) object->GetDispatch());

    if (entry == NULL || (CAutoInterface *) Tcl_GetHashValue(entry) != object) {
	return false;
    }
    Unlink(entry);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Unlink --
 *
 *	Deletes a map entry and takes its wrapper out of the order.
 *
 *----------------------------------------------------------------------
 */

void
CScriptObjectTable::Unlink(Tcl_HashEntry *entry)
{
    CAutoInterface *object = (CAutoInterface *) Tcl_GetHashValue(entry);
    Tcl_DeleteHashEntry(entry);

    if (m_pNewest == object) {
	m_pNewest = object->m_pOlder;
    }
    if (object->m_pNewer != NULL) {
	object->m_pNewer->m_pOlder = object->m_pOlder;
    }
    if (object->m_pOlder != NULL) {
	object->m_pOlder->m_pNewer = object->m_pNewer;
    }
    object->m_pNewer = object->m_pOlder = NULL;
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Older --
 *
 * Results:
 *	The wrapper entered before object and still in the table, or null.
 *
 *----------------------------------------------------------------------
 */

CAutoInterface *
CScriptObjectTable::Older(const CAutoInterface *object)
{
    return object->m_pOlder;
}
