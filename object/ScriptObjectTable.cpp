/*
 * ScriptObjectTable.cpp --
 *
 *	The table of script objects: a hash table keyed by dispatch pointer
 *	with the newest-first order of its wrappers, the list of destroyed
 *	wrappers that calls still pin, the one lookup of an id word, the
 *	making of script objects, and the one teardown.
 *
 *	The teardown (Destroy) is what every way into destruction runs: the
 *	last Release (releaseref, sodestroy, sodestroyall, a walk giving back
 *	an element), the command's deletion from outside (rename to the empty
 *	name, another command taking its name, the interpreter's deletion),
 *	and the exit (Close). It marks the wrapper dying, so that no lookup
 *	and no call answers it again, and then, in this order: takes it out of
 *	the table, ends its event bindings, deletes its command, gives the
 *	pointer back the script's references, and frees the wrapper, or parks
 *	it until its last pin goes with one reference kept for the calls
 *	that still use it. Every step after the first may run scripts (delete
 *	traces, events, a server's code inside the pointer's last Release);
 *	whatever they do, they find the object nowhere.
 */

#include "object/ScriptObjectTable.h"

#include <new>

#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "convert/HotPath.h"
#include "convert/ObjectId.h"
#include "convert/Values.h"
#include "object/AutoInterface.h"
#include "object/EventSink.h"

/* The key of an interpreter's table among its associated data, and the
 * calling thread's last lookup of it, which most commands repeat. */
static const char TABLE_KEY[] = "zemba1::objects";
static thread_local Tcl_Interp *t_LastInterp = nullptr;
static thread_local CScriptObjectTable *t_LastTable = nullptr;

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::CScriptObjectTable, ~CScriptObjectTable --
 *
 *	An empty table with one-word keys; its end, which finds it empty
 *	(Close emptied it at exit).
 *
 *----------------------------------------------------------------------
 */

CScriptObjectTable::CScriptObjectTable()
    : m_pNewest(nullptr), m_pPending(nullptr), m_pInterp(nullptr)
{
    Tcl_InitHashTable(&m_Table, TCL_ONE_WORD_KEYS);
}

CScriptObjectTable::~CScriptObjectTable()
{
    Tcl_DeleteHashTable(&m_Table);
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Of, Attach, Detach --
 *
 *	The table of interp's script objects (null for no interpreter, and
 *	for one without a table); making table interp's own; taking it
 *	away (the table keeps its interpreter for its teardown's bindings).
 *
 *----------------------------------------------------------------------
 */

HOT_PATH CScriptObjectTable *
CScriptObjectTable::Of(Tcl_Interp *interp)
{
    if (interp == nullptr) {
	return nullptr;
    }
    if (interp != t_LastInterp) {
	t_LastTable = (CScriptObjectTable *) Tcl_GetAssocData(interp,
		TABLE_KEY, nullptr);
	t_LastInterp = interp;
    }
    return t_LastTable;
}

void
CScriptObjectTable::Attach(
    Tcl_Interp *interp,		/* the interpreter */
    CScriptObjectTable *table,	/* its table */
    Tcl_InterpDeleteProc *onDeleted)	/* run with table when interp
					 * is deleted */
{
    table->m_pInterp = interp;
    Tcl_SetAssocData(interp, TABLE_KEY, onDeleted, table);
    t_LastInterp = nullptr;
}

void
CScriptObjectTable::Detach(
    Tcl_Interp *interp)		/* the interpreter */
{
    /* Without its procedure first: Tcl_DeleteAssocData would run it. */
    Tcl_SetAssocData(interp, TABLE_KEY, nullptr, nullptr);
    Tcl_DeleteAssocData(interp, TABLE_KEY);
    t_LastInterp = nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * NotAnObject --
 *
 *	The failure of every lookup of an id word.
 *
 * Side effects:
 *	The result becomes "WORD: not a script object.", errorCode
 *	ZEMBA NOTOBJECT {object WORD}.
 *
 *----------------------------------------------------------------------
 */

void
NotAnObject(
    Tcl_Interp *interp,		/* where the message goes */
    const char *word)		/* the word as the script wrote it */
{
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, word, ": not a script object.", (char *) NULL);
    SetErrorCode(interp, CFailure("NOTOBJECT").Add("object", word));
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Lookup --
 *
 * Results:
 *	The live wrapper of a dispatch pointer, or of the pointer that an id
 *	word reads as under rule (see IdRule); null when there is none.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH CAutoInterface *
CScriptObjectTable::Lookup(
    IDispatch *dispatch) const	/* the pointer */
{
    Tcl_HashEntry *entry = Tcl_FindHashEntry(&m_Table,
	    (const char *) dispatch);

    return entry ? (CAutoInterface *) Tcl_GetHashValue(entry) : nullptr;
}

HOT_PATH CAutoInterface *
CScriptObjectTable::Lookup(
    const char *word,		/* the id word */
    IdRule rule) const		/* how it is read */
{
    void *pointer = nullptr;

    if (!ParseObjectId(word, rule, &pointer)) {
	return nullptr;
    }
    return Lookup((IDispatch *) pointer);
}

HOT_PATH CAutoInterface *
CScriptObjectTable::Lookup(
    Tcl_Obj *word,		/* the id word */
    IdRule rule) const		/* how it is read */
{
    void *pointer = nullptr;

    if (!ParseObjectIdObj(word, rule, &pointer)) {
	return nullptr;
    }
    return Lookup((IDispatch *) pointer);
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Find --
 *
 *	The one lookup of the commands: see ScriptObjectTable.h.
 *
 * Results:
 *	The live wrapper, or null with the message of NotAnObject.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH CAutoInterface *
CScriptObjectTable::Find(
    Tcl_Interp *interp,		/* the interpreter and its table */
    const char *word,		/* the id word */
    IdRule rule)		/* how it is read */
{
    CScriptObjectTable *table = Of(interp);
    CAutoInterface *object = table != nullptr ? table->Lookup(word, rule)
	    : nullptr;

    if (object == nullptr) {
	NotAnObject(interp, word);
    }
    return object;
}

HOT_PATH CAutoInterface *
CScriptObjectTable::Find(Tcl_Interp *interp, Tcl_Obj *word, IdRule rule)
{
    CScriptObjectTable *table = Of(interp);
    CAutoInterface *object = table != nullptr ? table->Lookup(word, rule)
	    : nullptr;

    if (object == nullptr) {
	NotAnObject(interp, Tcl_GetString(word));
    }
    return object;
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Add --
 *
 *	Enters a wrapper under its dispatch pointer as the newest.
 *
 * Results:
 *	false, changing nothing, when the pointer has a wrapper already.
 *
 *----------------------------------------------------------------------
 */

bool
CScriptObjectTable::Add(
    CAutoInterface *object)	/* a new wrapper, in no table */
{
    int isNew = 0;
    Tcl_HashEntry *entry = Tcl_CreateHashEntry(&m_Table,
	    (const char *) object->GetDispatch(), &isNew);

    if (!isNew) {
	return false;
    }
    Tcl_SetHashValue(entry, (ClientData) object);
    CAutoInterface::CEntry &links = object->m_Entry;
    links.m_pTable = this;
    links.m_pHash = entry;
    links.m_pNewer = nullptr;
    links.m_pOlder = m_pNewest;
    if (m_pNewest != nullptr) {
	m_pNewest->m_Entry.m_pNewer = object;
    }
    m_pNewest = object;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Remove, Older --
 *
 *	Takes a wrapper out of the map and the order (nothing for one that
 *	is out already); the wrapper entered before one and still in.
 *
 *----------------------------------------------------------------------
 */

void
CScriptObjectTable::Remove(
    CAutoInterface *object)	/* a wrapper of this table */
{
    CAutoInterface::CEntry &links = object->m_Entry;

    if (links.m_pHash == nullptr) {
	return;
    }
    Tcl_DeleteHashEntry(links.m_pHash);
    links.m_pHash = nullptr;
    if (m_pNewest == object) {
	m_pNewest = links.m_pOlder;
    }
    if (links.m_pNewer != nullptr) {
	links.m_pNewer->m_Entry.m_pOlder = links.m_pOlder;
    }
    if (links.m_pOlder != nullptr) {
	links.m_pOlder->m_Entry.m_pNewer = links.m_pNewer;
    }
    links.m_pNewer = links.m_pOlder = nullptr;
}

CAutoInterface *
CScriptObjectTable::Older(
    const CAutoInterface *object)	/* a wrapper in the order */
{
    return object->m_Entry.m_pOlder;
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Wrap --
 *
 *	See ScriptObjectTable.h. A new wrapper is in the table before its
 *	command is made, so that scripts which the command's making runs
 *	(delete traces of a command it replaces) find it and never wrap the
 *	pointer a second time; a script that the making of the wrapper ran
 *	and that wrapped the pointer first leaves its wrapper standing. A
 *	wrapper whose command a delete trace deleted again is not reused.
 *
 * Results:
 *	The id (a new object, reference count 0).
 *
 * Side effects:
 *	For a pointer already wrapped, the handed-over reference is released
 *	(the wrapper's AddRef took its own).
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
CScriptObjectTable::Wrap(
    Tcl_Interp *interp,		/* the interpreter of the command */
    IDispatch *dispatch,	/* not null; one reference handed over */
    CAutoInterface **wrapper)	/* receives the wrapper, or null */
{
    CScriptObjectTable *table = Of(interp);
    ASSERT_FATAL(table != nullptr && dispatch != nullptr);

    CAutoInterface *object = table->Lookup(dispatch);
    if (object != nullptr && object->NameTakenAway()) {
	/* A wrapper whose id names no command any more goes at the end
	 * of its command's deletion: it goes now, and the pointer gets a
	 * new wrapper and command. */
	Destroy(object);
	object = table->Lookup(dispatch);
    }
    if (object == nullptr) {
	object = new (std::nothrow) CAutoInterface(dispatch, interp);
	ASSERT_FATAL(object != nullptr);
	if (table->Add(object)) {
	    /* The id is read while the pin holds the wrapper: a script that
	     * the command's making runs may destroy it. */
	    CObjectPin pin(object);
	    object->CreateCommand();
	    if (wrapper != nullptr) {
		*wrapper = object->IsDestroyed() ? nullptr : object;
	    }
	    return Tcl_NewStringObj(object->GetId(), -1);
	}
	/* Wrapped meanwhile: the new wrapper gives the reference back,
	 * running no script (it has no command and no binding). */
	Destroy(object);
	object = table->Lookup(dispatch);
	ASSERT_FATAL(object != nullptr);
	object->AddRef();
    } else {
	object->AddRef();
	dispatch->Release();
    }
    if (wrapper != nullptr) {
	*wrapper = object;
    }
    return Tcl_NewStringObj(object->GetId(), -1);
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Destroy --
 *
 *	The teardown (see the head of this file).
 *
 * Side effects:
 *	Those of the steps' scripts. The wrapper is freed, or parked with
 *	one reference kept when a call still pins it.
 *
 *----------------------------------------------------------------------
 */

void
CScriptObjectTable::Destroy(
    CAutoInterface *object)	/* any wrapper */
{
    if (object->m_State != CAutoInterface::LIVE) {
	return;
    }
    object->m_State = CAutoInterface::DYING;
    CScriptObjectTable *table = object->m_Entry.m_pTable;
    if (table != nullptr) {
	table->Remove(object);
	/* In the pending list while the steps run scripts: an exit from
	 * one of them never returns here, and the exit's teardown finishes
	 * what it finds there. */
	table->Park(object);
    }
    EndBindings(object);
    object->DeleteCommand();
    object->GiveBackReferences(object->m_Pins > 0 ? 1 : 0);

    /* The scripts may have ended a pin (a coroutine deleted). */
    if (object->m_Pins > 0) {
	object->m_State = CAutoInterface::PARKED;
	return;
    }
    Finish(object);
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::Park, Finish, FinishPending --
 *
 *	A wrapper whose teardown is running, and a destroyed one that calls
 *	pin, are in the pending list; the end of a destruction takes it out,
 *	gives back the reference kept and frees it; at exit, every pending
 *	wrapper is finished (the calls that pin them, and the teardowns that
 *	ran the exit's script, are below the exit and never return to them).
 *
 *----------------------------------------------------------------------
 */

void
CScriptObjectTable::Park(
    CAutoInterface *object)	/* destroyed, out of the order */
{
    CAutoInterface::CEntry &links = object->m_Entry;

    links.m_pNewer = nullptr;
    links.m_pOlder = m_pPending;
    if (m_pPending != nullptr) {
	m_pPending->m_Entry.m_pNewer = object;
    }
    m_pPending = object;
    links.m_Pending = true;
}

void
CScriptObjectTable::Finish(
    CAutoInterface *object)	/* destroyed, pinned no more */
{
    CAutoInterface::CEntry &links = object->m_Entry;
    CScriptObjectTable *table = links.m_pTable;

    if (links.m_Pending && table != nullptr) {
	links.m_Pending = false;
	if (table->m_pPending == object) {
	    table->m_pPending = links.m_pOlder;
	}
	if (links.m_pNewer != nullptr) {
	    links.m_pNewer->m_Entry.m_pOlder = links.m_pOlder;
	}
	if (links.m_pOlder != nullptr) {
	    links.m_pOlder->m_Entry.m_pNewer = links.m_pNewer;
	}
    }
    object->m_State = CAutoInterface::DYING;
    object->GiveBackReferences(0);
    delete object;
}

void
CScriptObjectTable::FinishPending()
{
    while (m_pPending != nullptr) {
	Finish(m_pPending);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CScriptObjectTable::DestroyAll, Close --
 *
 *	Every live object through the teardown, newest first, until none is
 *	left; at exit, that together with every event binding and every
 *	pending wrapper, again until the scripts these run leave nothing.
 *
 *----------------------------------------------------------------------
 */

void
CScriptObjectTable::DestroyAll()
{
    while (m_pNewest != nullptr) {
	Destroy(m_pNewest);
    }
}

void
CScriptObjectTable::Close()
{
    do {
	DestroyAll();
	EndAllBindings(m_pInterp);
	FinishPending();
	ReleaseHeldThroughRenames(nullptr);
    } while (m_pNewest != nullptr || m_pPending != nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * FindHook, WrapHook --
 *
 *	How the value conversions find a typed value's word as a live script
 *	object (a borrowed pointer, the word read as the commands read an
 *	id, or the message of NotAnObject) and write an object a value holds
 *	as a script object's id (empty for no object and for one without
 *	IDispatch) (g_ObjectHooks). The conversions may give no interpreter
 *	to find with: nothing is found then.
 *
 *----------------------------------------------------------------------
 */

static bool
FindHook(Tcl_Interp *interp, Tcl_Obj *word, IUnknown **object)
{
    CScriptObjectTable *table = CScriptObjectTable::Of(interp);
    CAutoInterface *found = table != nullptr
	    ? table->Lookup(word, ID_LENIENT) : nullptr;

    if (found == nullptr) {
	if (interp != nullptr) {
	    NotAnObject(interp, Tcl_GetString(word));
	}
	return false;
    }
    *object = found->GetDispatch();
    return true;
}

static Tcl_Obj *
WrapHook(Tcl_Interp *interp, IUnknown *object, bool isDispatch)
{
    IDispatch *dispatch = nullptr;

    if (object == nullptr) {
	return Tcl_NewObj();
    }
    if (isDispatch) {
	dispatch = static_cast<IDispatch *>(object);
	dispatch->AddRef();
    } else if (object->QueryInterface(IID_IDispatch, (void **) &dispatch)
	    != S_OK || dispatch == nullptr) {
	return Tcl_NewObj();		/* no script object without it */
    }
    return CScriptObjectTable::Wrap(interp, dispatch);
}

const CObjectHooks g_ObjectHooks = {FindHook, WrapHook, WORDS_EXTENSION,
	false};
