/*
 * ScriptObjectTable.cpp --
 *
 *	The process-wide table of live script objects, keyed by dispatch
 *	pointer, and the text form of a script object's id.
 */

#include <inttypes.h>
#include <stdio.h>

#include "ScriptObjectTable.h"
#include "AutoInterface.h"

/*
 * The read form takes at most as many hexadecimal digits as a pointer has,
 * so that an id of any live object reads back whole and nothing wider is
 * mistaken for one.
 */

#if UINTPTR_MAX > 0xFFFFFFFFu
#define OBJECT_ID_SCAN "%16" SCNxPTR
#else
#define OBJECT_ID_SCAN "%8" SCNxPTR
#endif

/*
 *----------------------------------------------------------------------
 *
 * FormatObjectId --
 *
 *	Writes the id text of a pointer: lower-case hexadecimal, zero-filled
 *	to at least eight digits.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Fills buffer (size bytes, OBJECT_ID_SIZE holds every id) with the
 *	NUL-terminated text; a smaller buffer receives a truncated text.
 *
 *----------------------------------------------------------------------
 */

void
FormatObjectId(const void *pointer, char *buffer, size_t size)
{
    snprintf(buffer, size, "%08" PRIxPTR, (uintptr_t) pointer);
}

/*
 *----------------------------------------------------------------------
 *
 * ParseObjectId --
 *
 *	Reads an id text back into a pointer as formatted input does: leading
 *	white space skipped, up to 2 * sizeof(void *) hexadecimal digits in
 *	either case, whatever follows ignored.
 *
 * Results:
 *	true and the pointer in *pointer when a number was read; false when
 *	the text holds none.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
ParseObjectId(const char *text, void **pointer)
{
    uintptr_t value = 0;

    if (text == NULL || sscanf(text, OBJECT_ID_SCAN, &value) != 1) {
	return false;
    }
    *pointer = (void *) value;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::CScriptObjectTable --
 *
 *	Allocates and initialises the hash table with one-word keys.
 *
 *----------------------------------------------------------------------
 */

CScriptObjectTable::CScriptObjectTable()
{
    m_pTable = (Tcl_HashTable *) Tcl_Alloc(sizeof(Tcl_HashTable));
    Tcl_InitHashTable(m_pTable, TCL_ONE_WORD_KEYS);
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::~CScriptObjectTable --
 *
 *	Frees the storage of every wrapper still in the table, without
 *	running its destruction (at shutdown every live wrapper has already
 *	been released), then the hash table itself.
 *
 * Side effects:
 *	A wrapper still in the table loses its storage; its command, when it
 *	still has one in a live interpreter, is disconnected from it first so
 *	that no later call or deletion of that command reaches freed memory.
 *
 *----------------------------------------------------------------------
 */

CScriptObjectTable::~CScriptObjectTable()
{
    Tcl_HashSearch search;

    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(m_pTable, &search);
	    entry != NULL; entry = Tcl_NextHashEntry(&search)) {
	CAutoInterface *object = (CAutoInterface *) Tcl_GetHashValue(entry);

	/* Add enters no null wrapper. */
	if (!Tcl_InterpDeleted(object->m_pInterp)) {
	    object->DisconnectCommand();
	}
	delete object;
    }
    Tcl_DeleteHashTable(m_pTable);
    Tcl_Free((char *) m_pTable);
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Add --
 *
 *	Enters a wrapper under its dispatch pointer.
 *
 * Results:
 *	true when entered; false for a null wrapper or a pointer already in
 *	the table, whose entry is then left as it was.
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
    Tcl_HashEntry *entry = Tcl_CreateHashEntry(m_pTable,
	    (const char *) object->GetDispatch(), &isNew);
    if (!isNew) {
	return false;
    }
    Tcl_SetHashValue(entry, (ClientData) object);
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
CScriptObjectTable::Find(IDispatch *dispatch)
{
    Tcl_HashEntry *entry = Tcl_FindHashEntry(m_pTable,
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
CScriptObjectTable::FindById(const char *id)
{
    void *pointer = NULL;

    if (!ParseObjectId(id, &pointer)) {
	return NULL;
    }
    return Find((IDispatch *) pointer);
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Remove --
 *
 *	Deletes the entry of a dispatch pointer.
 *
 * Results:
 *	true when there was one, else false.
 *
 *----------------------------------------------------------------------
 */

bool
CScriptObjectTable::Remove(IDispatch *dispatch)
{
    Tcl_HashEntry *entry = Tcl_FindHashEntry(m_pTable,
	    (const char *) dispatch);

    if (entry == NULL) {
	return false;
    }
    Tcl_DeleteHashEntry(entry);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::RemoveObject --
 *
 *	Deletes the entry of a wrapper's dispatch pointer.
 *
 * Results:
 *	false for a null wrapper or a pointer not in the table, else true.
 *
 *----------------------------------------------------------------------
 */

bool
CScriptObjectTable::RemoveObject(CAutoInterface *object)
{
    if (object == NULL) {
	return false;
    }
    return Remove(object->GetDispatch());
}
