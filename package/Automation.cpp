/*
 * Automation.cpp --
 *
 *	Start-up and teardown, per interpreter and per thread, and the table
 *	of the global commands.
 *
 *	Each interpreter that loads the package gets the commands and a
 *	script-object table of its own. Each thread that does initialises
 *	its automation layer once, at its first load, as a single-threaded
 *	apartment, and keeps the list of its interpreters' tables.
 *
 *	The teardown is one path with two levels, which every route reaches:
 *	EndInterp takes one interpreter's objects and bindings down (its
 *	table's Close) and its commands away; EndThread, run once per start
 *	of the thread, ends every interpreter of the thread that is left,
 *	then the thread's unclaimed tokens and caches, and uninitialises the
 *	thread's layer last. The routes: an interpreter's deletion
 *	(InterpDeleted: EndInterp, then EndThread after the thread's last
 *	interpreter), Tcl's exit in the thread that calls exit (ProcessExit,
 *	among the process's exit handlers) and the thread's end (ThreadExit,
 *	a thread exit handler). An exit from a script that the teardown runs
 *	resumes the teardown from where it is (ResumeEnd), since the exit
 *	never returns into it.
 */

#include "package/Package.h"

#include <stdio.h>
#include <string.h>

#include <new>
#include <mutex>
#include <vector>

#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "members/ConstantLibrary.h"
#include "members/InterfaceMembers.h"
#include "object/CallWait.h"
#include "object/Collection.h"
#include "object/EventSink.h"
#include "object/ScriptObjectTable.h"

namespace {

/*
 * CThreadState --
 *	The calling thread's part of the package.
 */

struct CThreadState {
    bool m_Started = false;		/* its layer initialised by a load,
					 * one initialisation owed */
    bool m_Ending = false;		/* EndThread is running */
    CScriptObjectTable *m_pClosing = nullptr;
					/* the table EndInterp is closing */
    std::vector<CScriptObjectTable *> m_Tables;
					/* its interpreters' tables, oldest
					 * first */
};

thread_local CThreadState t_Thread;

void ThreadExit(ClientData clientData);
void ProcessExit(ClientData clientData);
void ResumeEnd(ClientData clientData);

}  // namespace

/*
 * The global commands, in the order they are made. The first four take
 * their words as strings, as they always did; soforeach runs its body
 * through NRE, so that a coroutine may yield inside it.
 */

struct CCommandRow {
    const char *m_pName;
    Tcl_CmdProc *m_pStringProc;		/* a command of strings, or null */
    Tcl_ObjCmdProc *m_pObjProc;		/* else a command of objects */
    Tcl_ObjCmdProc *m_pNreProc;		/* its NRE form, or null */
};

static const CCommandRow g_Commands[] = {
    {"sodestroy", SoDestroyCmd, nullptr, nullptr},
    {"socreate", SoCreateCmd, nullptr, nullptr},
    {"sodestroyall", SoDestroyAllCmd, nullptr, nullptr},
    {"solist", SoListCmd, nullptr, nullptr},
    {"socall", nullptr, SoCallCmd, nullptr},
    {"soget", nullptr, SoGetCmd, nullptr},
    {"soput", nullptr, SoPutCmd, nullptr},
    {"soputref", nullptr, SoPutRefCmd, nullptr},
    {"sonew", nullptr, SoNewCmd, nullptr},
    {"soattach", nullptr, SoAttachCmd, nullptr},
    {"sogetobject", nullptr, SoGetObjectCmd, nullptr},
    {"sotypelib", nullptr, SoTypeLibCmd, nullptr},
    {"soforeach", nullptr, SoForeachCmd, SoForeachNRCmd},
    {"soitems", nullptr, SoItemsCmd, nullptr},
    {"sobind", nullptr, SoBindCmd, nullptr},
    {"sounbind", nullptr, SoUnbindCmd, nullptr},
    {"sobindings", nullptr, SoBindingsCmd, nullptr},
    {"socallback", nullptr, SoCallbackCmd, nullptr},
    {"somarshal", nullptr, SoMarshalCmd, nullptr},
    {"sounmarshal", nullptr, SoUnmarshalCmd, nullptr},
    {"socache", nullptr, SoCacheCmd, nullptr},
    {"soconfig", nullptr, SoConfigCmd, nullptr},
};

/*
 *----------------------------------------------------------------------
 *
 * RegisterCommands, DeleteCommands --
 *
 *	Create the global commands of g_Commands in interp; delete those
 *	that are still there.
 *
 *----------------------------------------------------------------------
 */

static void
RegisterCommands(
    Tcl_Interp *interp)		/* gets the commands */
{
    for (const CCommandRow &row : g_Commands) {
	if (row.m_pStringProc != nullptr) {
	    Tcl_CreateCommand(interp, row.m_pName, row.m_pStringProc, nullptr,
		    nullptr);
	} else if (row.m_pNreProc != nullptr) {
	    Tcl_NRCreateCommand(interp, row.m_pName, row.m_pObjProc,
		    row.m_pNreProc, nullptr, nullptr);
	} else {
	    Tcl_CreateObjCommand(interp, row.m_pName, row.m_pObjProc, nullptr,
		    nullptr);
	}
    }
}

static void
DeleteCommands(
    Tcl_Interp *interp)		/* loses the commands */
{
    for (const CCommandRow &row : g_Commands) {
	Tcl_CmdInfo info;
	if (Tcl_GetCommandInfo(interp, row.m_pName, &info) &&
		(row.m_pStringProc != nullptr
		    ? info.proc == row.m_pStringProc
		    : info.objProc == row.m_pObjProc)) {
	    Tcl_DeleteCommand(interp, row.m_pName);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * StartThread --
 *
 *	The calling thread's start-up, at its first load: initialises its
 *	automation layer as a single-threaded apartment and registers
 *	ThreadExit.
 *
 * Results:
 *	TCL_OK (S_OK and S_FALSE, a layer the host initialised before, are
 *	both successes). TCL_ERROR when the layer refuses: "cannot
 *	initialise automation on this thread: TEXT (0x...)", the platform's
 *	text of the code, with errorCode ZEMBA INIT 0x... {}.
 *
 *----------------------------------------------------------------------
 */

static int
StartThread(
    Tcl_Interp *interp)		/* where a failure is told */
{
    CThreadState &t = t_Thread;
    if (t.m_Started) {
	return TCL_OK;
    }
    HRESULT hr = OleInitialize(NULL);
    if (FAILED(hr)) {
	char text[512];
	DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM |
		FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, (DWORD) hr, 0, text,
		(DWORD) sizeof(text), nullptr);
	while (length > 0 && strchr(" \r\n", text[length - 1]) != nullptr) {
	    length--;
	}
	if (length == 0) {
	    snprintf(text, sizeof(text), "%s", HresultMessage(hr));
	    length = (DWORD) strlen(text);
	}
	text[length] = '\0';
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("cannot initialise automation"
		" on this thread: %s (%s)", text, CHresultText(hr).Get()));
	SetErrorCode(interp, CFailure("INIT", hr));
	return TCL_ERROR;
    }
    t.m_Started = true;
    StartCallWaits();
    Tcl_CreateThreadExitHandler(ThreadExit, nullptr);
    static std::once_flag s_ProcessExit;
    std::call_once(s_ProcessExit, [] {
	Tcl_CreateExitHandler(ProcessExit, nullptr);
    });
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * EndInterp --
 *
 *	The interpreter level of the teardown: takes one table out of its
 *	thread's list, destroys its objects, ends their bindings and
 *	finishes its parked wrappers (Close), then takes it away from its
 *	interpreter and deletes the global commands of an interpreter that
 *	lives on. (A deleted interpreter's commands went before: Tcl deletes
 *	them, and with them its objects, before it runs the table's
 *	procedure.)
 *
 * Side effects:
 *	Those of the objects' teardowns; the table is freed.
 *
 *----------------------------------------------------------------------
 */

static void
EndInterp(
    CScriptObjectTable *table,	/* one of the thread's tables */
    bool deleted)		/* its interpreter is being deleted */
{
    CThreadState &t = t_Thread;
    for (size_t i = 0; i < t.m_Tables.size(); i++) {
	if (t.m_Tables[i] == table) {
	    t.m_Tables.erase(t.m_Tables.begin() + (long) i);
	    break;
	}
    }
    /* Scripts that the teardowns run still find the table, and nothing
     * in it. */
    t.m_pClosing = table;
    table->Close();
    t.m_pClosing = nullptr;
    Tcl_Interp *interp = table->Interp();
    CScriptObjectTable::Detach(interp);
    if (!deleted) {
	DeleteCommands(interp);
    }
    delete table;
}

/*
 *----------------------------------------------------------------------
 *
 * EndThread --
 *
 *	The thread level of the teardown, once per start of the thread:
 *	every interpreter left (EndInterp), the tokens nobody unmarshalled,
 *	the member and constant caches, and the automation layer last.
 *
 * Side effects:
 *	The thread is as before its first load: a later load starts it
 *	again.
 *
 *----------------------------------------------------------------------
 */

/*
 *----------------------------------------------------------------------
 *
 * FinishThread --
 *
 *	The steps of EndThread, each of which skips what is done already, so
 *	that an exit inside one of them can resume them: the table being
 *	closed, the other tables, the tokens, the bindings, the caches, the
 *	message filter and the layer.
 *
 *----------------------------------------------------------------------
 */

static void
FinishThread()
{
    CThreadState &t = t_Thread;
    if (t.m_pClosing != nullptr) {
	t.m_pClosing->Close();		/* resumed inside its Close */
    }
    while (!t.m_Tables.empty()) {
	EndInterp(t.m_Tables.back(), false);
    }
    AbandonWalks();
    ReleaseThreadTokens();
    EndAllBindings(nullptr);
    CInterfaceMembers::FreeCache();
    CConstantLibrary::FreeCache();
    EndCallWaits();
    Tcl_DeleteThreadExitHandler(ThreadExit, nullptr);
    if (t.m_Started) {
	t.m_Started = false;
	OleUninitialize();
    }
}

static void
EndThread()
{
    CThreadState &t = t_Thread;
    if (!t.m_Started || t.m_Ending) {
	return;
    }
    t.m_Ending = true;
    /* An exit from a script that the teardown runs (a delete trace, a
     * server's code in a last Release) never returns into it: the exit's
     * own thread exit handlers resume it from where it is. */
    Tcl_CreateThreadExitHandler(ResumeEnd, nullptr);
    FinishThread();
    Tcl_DeleteThreadExitHandler(ResumeEnd, nullptr);
    t.m_Ending = false;
}

namespace {

/*
 * InterpDeleted, ThreadExit --
 *	The routes into the teardown: an interpreter's deletion (its table's
 *	procedure), and the thread's end or exit.
 */

void
InterpDeleted(
    ClientData clientData,	/* the interpreter's table */
    Tcl_Interp *)
{
    CThreadState &t = t_Thread;
    EndInterp((CScriptObjectTable *) clientData, true);
    /* Its objects gone, the interfaces the member cache kept beyond them
     * give their type information back. */
    CInterfaceMembers::FlushKept();
    if (t.m_Tables.empty()) {
	EndThread();
    }
}

void
ThreadExit(ClientData)
{
    EndThread();
}

/*
 * ProcessExit --
 *	The process's exit handler: the exiting thread's teardown, among the
 *	process's exit handlers as before the thread's own (the other
 *	threads' objects end with the process).
 */

void
ProcessExit(ClientData)
{
    EndThread();
}

/*
 * ResumeEnd --
 *	An exit inside the teardown: the rest of it, now.
 */

void
ResumeEnd(ClientData)
{
    FinishThread();
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * StartInterp --
 *
 *	An interpreter's start-up: the thread's (StartThread) when it is the
 *	thread's first, then the interpreter's table and the global commands.
 *	An interpreter that has a table already keeps it.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR (see StartThread) with nothing registered.
 *
 *----------------------------------------------------------------------
 */

int
StartInterp(
    Tcl_Interp *interp)		/* the interpreter that loads the package */
{
    if (CScriptObjectTable::Of(interp) != nullptr) {
	return TCL_OK;
    }
    if (StartThread(interp) != TCL_OK) {
	return TCL_ERROR;
    }
    CScriptObjectTable *table = new (std::nothrow) CScriptObjectTable();
    ASSERT_FATAL(table != nullptr);
    t_Thread.m_Tables.push_back(table);
    CScriptObjectTable::Attach(interp, table, InterpDeleted);
    RegisterCommands(interp);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * DestroyAllObjects --
 *
 *	sodestroyall's work: every live script object of interp goes
 *	through the teardown with every reference it holds.
 *
 *----------------------------------------------------------------------
 */

void
DestroyAllObjects(
    Tcl_Interp *interp)		/* whose objects */
{
    CScriptObjectTable *table = CScriptObjectTable::Of(interp);
    if (table != nullptr) {
	table->DestroyAll();
    }
}
