/*
 * AutoInterface.cpp --
 *
 *	The wrapper of one IDispatch pointer: its making, its references and
 *	pins, its command and that command's delete callback. The teardown
 *	that ends a wrapper is the table's (ScriptObjectTable.cpp); the
 *	wrapper's steps of it are here.
 */

#include "object/AutoInterface.h"

#include <stdio.h>
#include <string.h>

#include <new>
#include <vector>

#include "convert/AssertFatal.h"
#include "members/ConstantGroups.h"
#include "members/InterfaceMembers.h"
#include "object/ScriptObjectTable.h"

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::CAutoInterface --
 *
 *	Makes the wrapper of dispatch in interp: takes over the caller's one
 *	reference, formats the id and takes a use of the member cache of the
 *	object's interface. When the object's GetTypeInfo fails, standard
 *	output is flushed.
 *
 * Side effects:
 *	None beyond the wrapper. It is in no table and has no command yet:
 *	CScriptObjectTable::Wrap enters it and then makes its command.
 *
 *----------------------------------------------------------------------
 */

CAutoInterface::CAutoInterface(IDispatch *dispatch, Tcl_Interp *interp)
    : m_State(LIVE), m_Pins(0), m_RefCount(1), m_pDispatch(dispatch),
      m_pMethods(nullptr), m_pProperties(nullptr), m_pMembers(nullptr),
      m_pInterp(interp), m_Command(nullptr), m_pConstants(nullptr)
{
    FormatObjectId(dispatch, m_Id, sizeof(m_Id));
    bool failed = false;
    m_pMembers = CInterfaceMembers::Acquire(dispatch, &failed);
    if (failed) {
	/* What the constants wrote on standard output so far comes out. */
	fflush(stdout);
    }
    if (m_pMembers != nullptr) {
	m_pMethods = m_pMembers->GetMethods();
	m_pProperties = m_pMembers->GetProperties();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::~CAutoInterface --
 *
 *	Frees what the wrapper owns: its constant groups and its use of the
 *	member cache (the last use frees the members and their type
 *	information). The references on the pointer were given back by the
 *	teardown before.
 *
 *----------------------------------------------------------------------
 */

CAutoInterface::~CAutoInterface()
{
    delete m_pConstants;
    if (m_pMembers != nullptr) {
	m_pMembers->Release();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::GetTypeInfo, GetConstants --
 *
 * Results:
 *	The type information of the member cache (null for an object
 *	without type information); the wrapper's view of the constant
 *	groups, made on first use.
 *
 *----------------------------------------------------------------------
 */

ITypeInfo *
CAutoInterface::GetTypeInfo() const
{
    return m_pMembers != nullptr ? m_pMembers->GetTypeInfo() : nullptr;
}

CConstantGroups *
CAutoInterface::GetConstants()
{
    if (m_pConstants == nullptr) {
	m_pConstants = new (std::nothrow) CConstantGroups(m_pMembers);
	ASSERT_FATAL(m_pConstants != nullptr);
    }
    return m_pConstants;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::AddRef, Release --
 *
 *	One reference more, on the pointer and in the count; one less. The
 *	last one goes through the table's teardown, which gives the pointer
 *	its reference back only once the wrapper has left the table and its
 *	command is gone.
 *
 * Results:
 *	The new count; 0 for a wrapper being destroyed, and from the Release
 *	that destroyed it.
 *
 *----------------------------------------------------------------------
 */

int
CAutoInterface::AddRef()
{
    if (m_State != LIVE) {
	return 0;
    }
    m_pDispatch->AddRef();
    return ++m_RefCount;
}

int
CAutoInterface::Release()
{
    if (m_State != LIVE) {
	return 0;
    }
    if (m_RefCount > 1) {
	/* The wrapper keeps a reference: this one is never the last. */
	m_RefCount--;
	m_pDispatch->Release();
	return m_RefCount;
    }
    CScriptObjectTable::Destroy(this);
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::Finish --
 *
 *	The last pin of a wrapper destroyed meanwhile went: its destruction
 *	ends.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::Finish()
{
    CScriptObjectTable::Finish(this);
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::GiveBackReferences --
 *
 *	Gives the pointer back all the script's references but keep of them.
 *
 * Side effects:
 *	Each Release may be the object's last and run scripts (a server's,
 *	or ours through its event loop).
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::GiveBackReferences(
    LONG keep)			/* how many to keep: 0 or 1 */
{
    while (m_RefCount > keep) {
	m_RefCount--;
	m_pDispatch->Release();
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
    if (IsDestroyed()) {
	DeleteCommand();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::BeingRenamed, HoldThroughRename, ReleaseHeldThroughRenames --
 *
 *	Tcl renames a command by entering it under its new name, running its
 *	rename traces, and only then removing the old name's entry. A trace
 *	that destroys the object would let its pointer go; a new object made
 *	meanwhile at the same address would get the same id, whose command
 *	Tcl then takes for the old one and loses when it removes the old
 *	entry. So while its command is being renamed (the id still finds the
 *	command, which goes by another name), a destroyed object's pointer is
 *	held until Tcl is idle again, or the table closes.
 *
 *----------------------------------------------------------------------
 */

bool
CAutoInterface::BeingRenamed() const
{
    /* The command's own name first: it is the id unless the command was
     * renamed, and reading it looks nothing up. */
    if (strcmp(Tcl_GetCommandName(m_pInterp, m_Command), m_Id) == 0) {
	return false;
    }
    char name[OBJECT_ID_SIZE + 2] = "::";
    strcat(name, m_Id);
    return Tcl_FindCommand(m_pInterp, name, nullptr, TCL_GLOBAL_ONLY)
	    == m_Command;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::NameTakenAway --
 *
 *	Whether the command's deletion is under way and one of its delete
 *	traces deleted it again: Tcl then frees the command's name at once
 *	and finishes the first deletion after the traces, so the id names no
 *	command while the wrapper still lives.
 *
 *----------------------------------------------------------------------
 */

bool
CAutoInterface::NameTakenAway() const
{
    return m_Command != nullptr
	    && *Tcl_GetCommandName(m_pInterp, m_Command) == '\0';
}

static thread_local std::vector<IDispatch *> *t_pHeld = nullptr;

void
ReleaseHeldThroughRenames(ClientData)
{
    if (t_pHeld == nullptr) {
	return;
    }
    Tcl_CancelIdleCall(ReleaseHeldThroughRenames, nullptr);
    std::vector<IDispatch *> *held = t_pHeld;
    t_pHeld = nullptr;
    for (IDispatch *dispatch : *held) {
	dispatch->Release();
    }
    delete held;
}

static void
HoldThroughRename(
    IDispatch *dispatch)	/* the object's pointer */
{
    if (t_pHeld == nullptr) {
	t_pHeld = new std::vector<IDispatch *>;
	Tcl_DoWhenIdle(ReleaseHeldThroughRenames, nullptr);
    }
    dispatch->AddRef();
    t_pHeld->push_back(dispatch);
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::DeleteCommand --
 *
 *	The teardown's step: deletes the command by its token (a command
 *	that now holds the id as its name is left alone, one renamed away
 *	still goes). A deleted interpreter is not touched. A command that is
 *	not gone afterwards (its interpreter deleted, or its deletion already
 *	under way, from one of its delete traces) is cut loose from the
 *	wrapper, so that nothing reaches freed memory through it.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::DeleteCommand()
{
    if (m_Command != nullptr && !Tcl_InterpDeleted(m_pInterp)) {
	if (BeingRenamed()) {
	    HoldThroughRename(m_pDispatch);
	}
	/* ObjectCmdDeleted runs within and clears m_Command. */
	Tcl_DeleteCommandFromToken(m_pInterp, m_Command);
    }
    DisconnectCommand();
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
    NotAnObject(interp, Tcl_GetString(objv[0]));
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

    if (m_Command == nullptr) {
	return;
    }
    if (Tcl_GetCommandInfoFromToken(m_Command, &info)) {
	info.isNativeObjectProc = 1;
	info.objProc = DetachedObjectCmd;
	info.objClientData = nullptr;
	info.proc = nullptr;
	info.clientData = nullptr;
	info.deleteProc = nullptr;
	info.deleteData = nullptr;
	Tcl_SetCommandInfoFromToken(m_Command, &info);
    }
    m_Command = nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::CommandDeleted, ObjectCmdDeleted --
 *
 *	The object's command is going (ObjectCmdDeleted is its delete
 *	callback; clientData the wrapper). When the command was deleted from
 *	outside (renamed to the empty name, replaced, or its interpreter
 *	deleted), the wrapper is destroyed with every reference the script
 *	held; during the teardown, the command only forgets its token.
 *
 *----------------------------------------------------------------------
 */

void
CAutoInterface::CommandDeleted()
{
    m_Command = nullptr;
    CScriptObjectTable::Destroy(this);
}

void
ObjectCmdDeleted(ClientData clientData)
{
    CAutoInterface *object = (CAutoInterface *) clientData;

    if (object != nullptr) {
	object->CommandDeleted();
    }
}
