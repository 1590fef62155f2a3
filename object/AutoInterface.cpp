/*
 * AutoInterface.cpp --
 *
 *	The wrapper of one IDispatch pointer: construction with its command,
 *	reference counting, destruction, the delete callback of its command,
 *	and WrapDispatch, the one way a dispatch pointer reaches a script.
 */

#include "object/AutoInterface.h"

#include <new>

#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "members/ConstantGroups.h"
#include "members/InterfaceMembers.h"
#include "object/EventSink.h"
#include "object/ScriptObjectTable.h"

/*
 * Wrappers destroyed while a call still pinned them, linked through
 * m_pNextPending; each waits for its last pin to go.
 */

static CAutoInterface *g_PendingObjects = NULL;

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::CAutoInterface --
 *
 *	Makes the wrapper of dispatch in interp: takes over the caller's one
 *	reference, formats the id and takes a use of the member cache of the
 *	object's interface.
 *
 * Side effects:
 *	None beyond the wrapper. It is not in the table yet and has no
 *	command: WrapDispatch enters it and then makes its command
 *	(CreateCommand).
 *
 *----------------------------------------------------------------------
 */

CAutoInterface::CAutoInterface(IDispatch *dispatch, Tcl_Interp *interp)
    : m_RefCount(1), m_pDispatch(dispatch), m_pInterp(interp),
      m_pMembers(NULL), m_pMethods(NULL), m_pProperties(NULL),
      m_pConstants(NULL), m_pNewer(NULL), m_pOlder(NULL),
      m_Command(NULL), m_Pins(0), m_HoldsLastReference(false),
      m_Pending(false), m_pNextPending(NULL)
{
    FormatObjectId(dispatch, m_Id, sizeof(m_Id));
    m_pMembers = CInterfaceMembers::Acquire(dispatch);
    if (m_pMembers != NULL) {
	m_pMethods = m_pMembers->GetMethods();
	m_pProperties = m_pMembers->GetProperties();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::CreateCommand --
 *
 *	Creates the object's command, named with the id, once the wrapper is
 *	in the table. A command of that name that exists already is deleted
 *	first, and its delete traces run scripts: those find this wrapper in
 *	the table, so wrapping the same pointer again only adds a reference,
 *	and one pointer never has two wrappers. The caller pins the wrapper.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The command exists, unless a script destroyed the wrapper meanwhile:
 *	then the command made for it is deleted again at once.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::CreateCommand()
{
    m_Command = Tcl_CreateObjCommand(m_pInterp, m_Id, ObjectCmd,
	    (ClientData) this, ObjectCmdDeleted);
    if (IsDestroyed() && m_Command != NULL) {
	/* ObjectCmdDeleted runs within and clears m_Command. */
	Tcl_DeleteCommandFromToken(m_pInterp, m_Command);
	DisconnectCommand();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::~CAutoInterface --
 *
 *	Frees what the wrapper owns: its constant groups and its use of the
 *	member cache (the last use frees the members and their type
 *	information). The references on the dispatch pointer are the
 *	script's, given back by Release; Destroy does the rest of the
 *	wrapper's destruction, and the script-object table's own destruction
 *	frees leftover wrappers through here without it.
 *
 *----------------------------------------------------------------------
 */

CAutoInterface::~CAutoInterface()
{
    delete m_pConstants;
    if (m_pMembers != NULL) {
	m_pMembers->Release();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::GetTypeInfo --
 *
 * Results:
 *	The type information of the member cache; null for an object
 *	without type information.
 *
 *----------------------------------------------------------------------
 */

ITypeInfo *
CAutoInterface::GetTypeInfo() const
{
    return m_pMembers != NULL ? m_pMembers->GetTypeInfo() : NULL;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::AddRef --
 *
 *	Adds one reference: one on the dispatch pointer and one to the count.
 *
 * Results:
 *	The new count.
 *
 * Side effects:
 *	The wrapper's interpreter result becomes the id.
 *
 *----------------------------------------------------------------------
 */

int
CAutoInterface::AddRef()
{
    m_pDispatch->AddRef();
    Tcl_ResetResult(m_pInterp);
    Tcl_AppendResult(m_pInterp, m_Id, NULL);
    return ++m_RefCount;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::DropReference --
 *
 *	Takes one reference from the count and gives the dispatch pointer
 *	its matching one back, except for the last one while a call pins the
 *	wrapper: that one is kept for the call and given back by Finish.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	m_RefCount is one less (never below zero); m_HoldsLastReference is
 *	set when the reference was kept.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::DropReference()
{
    if (--m_RefCount <= 0) {
	m_RefCount = 0;
	if (m_Pins > 0) {
	    m_HoldsLastReference = true;
	    return;
	}
    }
    m_pDispatch->Release();
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::Release --
 *
 *	Drops one reference: one on the dispatch pointer and one from the
 *	count; the last one destroys the wrapper (see "Calls in progress" in
 *	AutoInterface.h for a wrapper that a call pins).
 *
 * Results:
 *	The new count; 0 when the wrapper was destroyed, after which the
 *	caller must not touch it unless it holds a pin. A wrapper already
 *	destroyed while pinned answers 0 and changes nothing.
 *
 *----------------------------------------------------------------------
 */

int
CAutoInterface::Release()
{
    if (m_RefCount <= 0) {
	return 0;
    }
    DropReference();
    if (m_RefCount > 0) {
	return m_RefCount;
    }
    Destroy();
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::Detach --
 *
 *	Takes the wrapper out of the script-object table. Safe to call
 *	again: a wrapper already out changes nothing.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The table's entry and its place in the table's order go when they
 *	are this wrapper's.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::Detach()
{
    if (g_ObjectTable != NULL) {
	g_ObjectTable->RemoveObject(this);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * DetachedObjectCmd --
 *
 *	Command procedure of an object command whose wrapper is gone while
 *	the command itself could not be deleted yet.
 *
 * Results:
 *	TCL_ERROR with "NAME: not a script object.".
 *
 *----------------------------------------------------------------------
 */

static int
DetachedObjectCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const objv[])
{
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, Tcl_GetString(objv[0]), ": not a script object.",
	    NULL);
    SetErrorCode(interp, CFailure("NOTOBJECT").Add("object",
	    Tcl_GetString(objv[0])));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::DisconnectCommand --
 *
 *	Cuts the object's command, if it still has one, loose from the
 *	wrapper: the command then answers that it names no script object and
 *	its deletion does nothing.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	m_Command becomes null. Only the command's own record is changed,
 *	which lives until the command is deleted.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::DisconnectCommand()
{
    Tcl_CmdInfo info;

    if (m_Command == NULL) {
	return;
    }
    if (Tcl_GetCommandInfoFromToken(m_Command, &info)) {
	info.isNativeObjectProc = 1;
	info.objProc = DetachedObjectCmd;
	info.objClientData = NULL;
	info.proc = NULL;
	info.clientData = NULL;
	info.deleteProc = NULL;
	info.deleteData = NULL;
	Tcl_SetCommandInfoFromToken(m_Command, &info);
    }
    m_Command = NULL;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::Destroy --
 *
 *	Destroys the wrapper once its count is zero: ends its event
 *	bindings, takes it out of the table and deletes its command; then, unless a call pins it, finishes
 *	the destruction at once (Finish). A pinned wrapper waits in the
 *	pending list for its last pin. The dispatch pointer's references were all given back by the
 *	Release calls that led here.
 *
 * Side effects:
 *	The wrapper leaves the table before its command is
 *	deleted, so a delete trace of the command that runs a script (solist,
 *	sodestroy, sodestroyall) no longer finds it. The command is deleted by
 *	its token: a command that now holds the id as its name is left alone,
 *	and a command renamed away still goes. An interpreter that was
 *	deleted is not touched; when the command is not gone afterwards (its
 *	interpreter deleted, or a deletion of it already in progress), it is
 *	disconnected from the wrapper so that nothing reaches freed memory.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::Destroy()
{
    EndBindings(this);
    Detach();
    if (m_Command != NULL && !Tcl_InterpDeleted(m_pInterp)) {
	/* ObjectCmdDeleted runs within and clears m_Command. */
	Tcl_DeleteCommandFromToken(m_pInterp, m_Command);
    }
    DisconnectCommand();

    if (m_Pins > 0) {
	m_Pending = true;
	m_pNextPending = g_PendingObjects;
	g_PendingObjects = this;
	return;
    }
    Finish();
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::Finish --
 *
 *	The end of a destruction: takes the wrapper out of the pending list
 *	when it waited there, gives back the dispatch pointer's reference
 *	that a call kept, and frees the wrapper with what it owns.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The wrapper is freed.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::Finish()
{
    if (m_Pending) {
	for (CAutoInterface **link = &g_PendingObjects; *link != NULL;
		link = &(*link)->m_pNextPending) {
	    if (*link == this) {
		*link = m_pNextPending;
		break;
	    }
	}
	m_Pending = false;
    }
    if (m_HoldsLastReference) {
	m_HoldsLastReference = false;
	m_pDispatch->Release();
    }
    delete this;
}

/*
 *----------------------------------------------------------------------
 *
 * ReleasePendingObjects --
 *
 *	At exit: finishes the destruction of every wrapper that a call still
 *	pins. The calls are below the exit and never return to use them.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Every pending wrapper gives back its kept reference and is freed.
 *
 *----------------------------------------------------------------------
 */

void
ReleasePendingObjects()
{
    while (g_PendingObjects != NULL) {
	g_PendingObjects->Finish();
    }
}


/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::CommandDeleted --
 *
 *	The object's command is going: takes the wrapper out of the table. When the command was deleted from outside (renamed to the
 *	empty name, or its interpreter deleted) while the script still holds
 *	references, releases all of them and destroys the wrapper, so that no
 *	table entry or list link outlives it.
 *
 * Side effects:
 *	m_Command becomes null. On a deletion from outside the wrapper is
 *	freed; the interpreter is not touched.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::CommandDeleted()
{
    m_Command = NULL;
    Detach();
    if (m_RefCount > 0) {
	while (m_RefCount > 0) {
	    DropReference();
	}
	Destroy();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ObjectCmdDeleted --
 *
 *	Delete callback of every object command; clientData is its wrapper.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	See CAutoInterface::CommandDeleted; nothing for a null wrapper.
 *
 *----------------------------------------------------------------------
 */

void
ObjectCmdDeleted(ClientData clientData)
{
    CAutoInterface *object = (CAutoInterface *) clientData;

    if (object == NULL) {
	return;
    }
    object->CommandDeleted();
}

/*
 *----------------------------------------------------------------------
 *
 * WrapDispatch --
 *
 *	Makes a dispatch pointer a script object: the existing wrapper gains
 *	a reference, or a new wrapper is made and entered in the table as
 *	the newest. The caller hands over one reference on
 *	dispatch, which must not be null.
 *
 * Results:
 *	None; the interpreter result is the object's id.
 *
 * Side effects:
 *	For a pointer already wrapped, the handed-over reference is released
 *	(the wrapper's AddRef took its own). A new wrapper keeps it; it is in
 *	the table before its command is made, so that scripts which the
 *	command's making runs (delete traces of a command it replaces) find
 *	it and never wrap the pointer a second time.
 *
 *----------------------------------------------------------------------
 */

void
WrapDispatch(Tcl_Interp *interp, IDispatch *dispatch)
{
    ASSERT_FATAL(g_ObjectTable != NULL && dispatch != NULL);
    CAutoInterface *object = g_ObjectTable->Find(dispatch);

    if (object != NULL) {
	object->AddRef();
	dispatch->Release();
	/* AddRef set the result in the wrapper's own interpreter. */
	if (interp != object->GetInterp()) {
	    Tcl_ResetResult(interp);
	    Tcl_AppendResult(interp, object->GetId(), NULL);
	}
	return;
    }

    object = new (std::nothrow) CAutoInterface(dispatch, interp);
    ASSERT_FATAL(object != NULL);
    /* In the table before its command: see CreateCommand. */
    g_ObjectTable->Add(object);

    /*
     * The id is read while the pin holds the wrapper: a script that the
     * command's making runs may destroy it, and the pin's end frees it.
     */

    CObjectPin pin(object);
    object->CreateCommand();
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, object->GetId(), NULL);
}
