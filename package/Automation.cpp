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
    Tcl_CreateExitHandler(ShutdownAutomation, NULL);
}

/*
 *----------------------------------------------------------------------
 *
 * RegisterCommands --
 *
 *	Creates the global commands in interp and registers
 *	ReleaseAllObjects, once per process.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	On the first call: creates sodestroy, socreate, sodestroyall, solist,
 *	sonew, soattach, sogetobject, the call commands and the commands of
 *	collections and events (soforeach, soitems, sobind, sounbind,
 *	sobindings), registers the exit handler and sets
 *	g_CommandsRegistered.
 *
 *----------------------------------------------------------------------
 */

void
RegisterCommands(Tcl_Interp *interp)
{
    if (g_CommandsRegistered) {
	return;
    }
    Tcl_CreateCommand(interp, "sodestroy", SoDestroyCmd, NULL, NULL);
    Tcl_CreateCommand(interp, "socreate", SoCreateCmd, NULL, NULL);
    Tcl_CreateCommand(interp, "sodestroyall", SoDestroyAllCmd, NULL, NULL);
    Tcl_CreateCommand(interp, "solist", SoListCmd, NULL, NULL);
    RegisterCallCommands(interp);
    Tcl_CreateObjCommand(interp, "sonew", SoNewCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "soattach", SoAttachCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "sogetobject", SoGetObjectCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "sotypelib", SoTypeLibCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "soforeach", SoForeachCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "soitems", SoItemsCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "sobind", SoBindCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "sounbind", SoUnbindCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "sobindings", SoBindingsCmd, NULL, NULL);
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
    OleUninitialize();
}
