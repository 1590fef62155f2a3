/*
 * Automation.cpp --
 *
 *	Process-wide start-up and shutdown: the automation layer, the table of
 *	script objects, the four global commands and the two exit handlers.
 */

#include "package/Package.h"

#include <new>

#include "convert/Convert.h"
#include "members/ConstantLibrary.h"
#include "members/InterfaceMembers.h"
#include "object/CallWait.h"
#include "object/ScriptObjectTable.h"

int g_CommandsRegistered = 0;

/*
 *----------------------------------------------------------------------
 *
 * InitAutomation --
 *
 *	Initialises the automation layer on the calling thread, creates the
 *	script-object table and registers ShutdownAutomation.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Ends the process with status -23 when the layer answers anything but
 *	S_OK (S_FALSE, "initialised before on this thread", included) or the
 *	table cannot be allocated. A successful start-up after the first one
 *	in the process (only possible from another thread) shares the
 *	existing table and handlers: it balances its own initialisation at
 *	once and creates nothing, so the table in use is destroyed exactly
 *	once, after ReleaseAllObjects.
 *
 *----------------------------------------------------------------------
 */

void
InitAutomation()
{
    HRESULT hr = OleInitialize(NULL);

    if (hr != S_OK) {
	if (SUCCEEDED(hr)) {
	    /* S_FALSE counted one more initialisation: give it back. */
	    OleUninitialize();
	}
	Tcl_Exit(-23);
    }
    if (g_ObjectTable != NULL) {
	OleUninitialize();
	return;
    }
    g_ObjectTable = new (std::nothrow) CScriptObjectTable();
    if (g_ObjectTable == NULL) {
	Tcl_Exit(-23);
    }
    StartCallWaits();
    Tcl_CreateExitHandler(ShutdownAutomation, NULL);
}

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
    {"soconfig", nullptr, SoConfigCmd, nullptr},
};

/*
 *----------------------------------------------------------------------
 *
 * RegisterCommands --
 *
 *	Creates the global commands of g_Commands in interp and registers
 *	ReleaseAllObjects, once per process.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	On the first call: the commands, the exit handler, and
 *	g_CommandsRegistered set.
 *
 *----------------------------------------------------------------------
 */

void
RegisterCommands(Tcl_Interp *interp)
{
    if (g_CommandsRegistered) {
	return;
    }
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
    Tcl_CreateExitHandler(ReleaseAllObjects, NULL);
    g_CommandsRegistered = 1;
}

/*
 *----------------------------------------------------------------------
 *
 * ReleaseAllObjects --
 *
 *	Exit handler: releases every live script object until it is
 *	destroyed. Registered after ShutdownAutomation, so Tcl runs it first.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Each wrapper, newest first, goes through the teardown with every
 *	reference it holds; the table ends empty.
 *
 *----------------------------------------------------------------------
 */

void
ReleaseAllObjects(ClientData)
{
    if (g_ObjectTable != NULL) {
	g_ObjectTable->DestroyAll();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ShutdownAutomation --
 *
 *	Exit handler: destroys the script-object table, frees the member
 *	cache, and uninitialises the automation layer.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The table's Close destroys what is left, ends the event bindings
 *	and finishes the wrappers that calls below the exit still pin, until
 *	nothing is left; g_ObjectTable becomes null; every interface
 *	reference of the caches goes before OleUninitialize, which is called
 *	last.
 *
 *----------------------------------------------------------------------
 */

void
ShutdownAutomation(ClientData)
{
    if (g_ObjectTable != NULL) {
	g_ObjectTable->Close();
	delete g_ObjectTable;
	g_ObjectTable = NULL;
    }
    CInterfaceMembers::FreeCache();
    CConstantLibrary::FreeCache();
    EndCallWaits();
    OleUninitialize();
}
