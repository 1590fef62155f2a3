/*
 * AutoInterface.cpp --
 *
 *	The wrapper of one IDispatch pointer: construction with its command,
 *	reference counting, destruction, the delete callback of its command,
 *	and WrapDispatch, the one way a dispatch pointer reaches a script.
 */

#include <new>

#include "AutoInterface.h"
#include "AutoMemberList.h"
#include "EventSink.h"
#include "Package.h"
#include "ScriptObjectTable.h"

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::CAutoInterface --
 *
 *	Makes the wrapper of dispatch in interp: takes over the caller's one
 *	reference, formats the id, loads the member cache from the type
 *	information and creates the object's command.
 *
 * Side effects:
 *	A command named with the id exists in interp; the interpreter result
 *	is the id. The wrapper is neither in the table nor in the list yet
 *	(WrapDispatch enters it).
 *
 *----------------------------------------------------------------------
 */

CAutoInterface::CAutoInterface(IDispatch *dispatch, Tcl_Interp *interp)
    : m_RefCount(1), m_pTypeInfo(NULL), m_pDispatch(dispatch),
      m_pInterp(interp), m_pConstantGroups(NULL), m_pMethods(NULL),
      m_pProperties(NULL), m_pPrev(NULL), m_pNext(NULL), m_Command(NULL)
{
    FormatObjectId(dispatch, m_Id, sizeof(m_Id));
    LoadTypeInfo();
    m_Command = Tcl_CreateCommand(interp, m_Id, ObjectCmd, (ClientData) this,
	    ObjectCmdDeleted);
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, m_Id, NULL);
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::~CAutoInterface --
 *
 *	Frees the storage alone. Destroy does the wrapper's real destruction;
 *	the script-object table's own destruction frees leftover wrappers
 *	through here without it.
 *
 *----------------------------------------------------------------------
 */

CAutoInterface::~CAutoInterface()
{
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::GetDispatch --
 *
 * Results:
 *	The wrapped dispatch pointer, also the wrapper's key in the table.
 *
 *----------------------------------------------------------------------
 */

IDispatch *
CAutoInterface::GetDispatch()
{
    return m_pDispatch;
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
 * CAutoInterface::Release --
 *
 *	Drops one reference: one on the dispatch pointer and one from the
 *	count; the last one destroys the wrapper.
 *
 * Results:
 *	The new count; 0 when the wrapper was destroyed, after which the
 *	caller must not touch it.
 *
 *----------------------------------------------------------------------
 */

int
CAutoInterface::Release()
{
    m_pDispatch->Release();
    if (--m_RefCount > 0) {
	return m_RefCount;
    }
    m_RefCount = 0;
    Destroy();
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::Detach --
 *
 *	Takes the wrapper out of the script-object table and the live-object
 *	list. Safe to call again: a wrapper already out changes nothing.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The table entry goes when it is this wrapper's; g_ObjectList moves
 *	past the wrapper when it is the head; the neighbours are linked to
 *	each other and the wrapper's own links become null.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::Detach()
{
    if (g_ObjectTable != NULL && g_ObjectTable->Find(m_pDispatch) == this) {
	g_ObjectTable->RemoveObject(this);
    }
    if (g_ObjectList == this) {
	g_ObjectList = m_pNext;
    }
    if (m_pPrev != NULL) {
	m_pPrev->m_pNext = m_pNext;
    }
    if (m_pNext != NULL) {
	m_pNext->m_pPrev = m_pPrev;
    }
    m_pPrev = m_pNext = NULL;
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
DetachedObjectCmd(ClientData, Tcl_Interp *interp, int, const char *argv[])
{
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, argv[0], ": not a script object.", NULL);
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
	info.proc = DetachedObjectCmd;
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
 *	bindings, takes it out of the table and the list, deletes its
 *	command, releases its type information, deletes its member lists and
 *	constant groups, and frees it. The dispatch pointer's references were all given back by the
 *	Release calls that led here.
 *
 * Side effects:
 *	The wrapper leaves the table and the list before its command is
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

    if (m_pTypeInfo != NULL) {
	m_pTypeInfo->Release();
	m_pTypeInfo = NULL;
    }
    delete m_pProperties;
    m_pProperties = NULL;
    delete m_pMethods;
    m_pMethods = NULL;
    FreeConstantGroups();
    delete this;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::CommandDeleted --
 *
 *	The object's command is going: takes the wrapper out of the table and
 *	the list. When the command was deleted from outside (renamed to the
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
	    m_pDispatch->Release();
	    m_RefCount--;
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
 *	a reference, or a new wrapper is made and entered in the table and at
 *	the head of the list. The caller hands over one reference on
 *	dispatch, which must not be null.
 *
 * Results:
 *	None; the interpreter result is the object's id.
 *
 * Side effects:
 *	For a pointer already wrapped, the handed-over reference is released
 *	(the wrapper's AddRef took its own). A new wrapper keeps it.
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
	if (interp != object->m_pInterp) {
	    Tcl_ResetResult(interp);
	    Tcl_AppendResult(interp, object->m_Id, NULL);
	}
	return;
    }

    object = new (std::nothrow) CAutoInterface(dispatch, interp);
    ASSERT_FATAL(object != NULL);
    g_ObjectTable->Add(object);

    /* Read the head only now: the construction may have changed it. */
    object->m_pPrev = NULL;
    object->m_pNext = g_ObjectList;
    if (g_ObjectList != NULL) {
	g_ObjectList->m_pPrev = object;
    }
    g_ObjectList = object;
}
