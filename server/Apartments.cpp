/*
 * Apartments.cpp --
 *
 *	The thread's automation layer as the package uses it: the package's
 *	own initialisation of the thread, which it holds from its first
 *	declaration on (a server needs the layer while it serves, whatever
 *	the thread's clients do), and zsrv::initialize and zsrv::uninitialize,
 *	a thread's initialisation for a threading model (CoInitializeEx,
 *	CoUninitialize), so that a script can prepare a thread as a host
 *	application would before the extension is loaded there. Both are
 *	balanced when the thread's server state goes (ServerExit), after
 *	everything else it holds.
 */

#include "Server.h"

#include <string.h>

#include "convert/Convert.h"

/*
 * InitializeCmd --
 *	zsrv::initialize ?apartment|multithreaded?: CoInitializeEx for the
 *	model (apartment, single-threaded, by default). Result: S_OK, or
 *	S_FALSE when the thread was initialised so before; another model's
 *	thread is the error "cannot initialise: 0x80010106" with errorCode
 *	ZSRV HRESULT 0x80010106.
 */

static int
InitializeCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    static const char *const models[] = {"apartment", "multithreaded",
	nullptr};
    int model = 0;
    if (objc > 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "?apartment|multithreaded?");
	return TCL_ERROR;
    }
    if (objc == 2 && Tcl_GetIndexFromObj(interp, objv[1], models, "model", 0,
	    &model) != TCL_OK) {
	return TCL_ERROR;
    }
    HRESULT hr = CoInitializeEx(nullptr, model == 0
	    ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
    if (FAILED(hr)) {
	CHresultText text(hr);
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("cannot initialise: %s",
		text.Get()));
	Tcl_SetErrorCode(interp, "ZSRV", "HRESULT", text.Get(),
		(char *) NULL);
	return TCL_ERROR;
    }
    g_Server.m_Initialised++;
    KeepExitHandlerNewest();
    Tcl_SetObjResult(interp, Tcl_NewStringObj(hr == S_OK ? "S_OK"
	    : "S_FALSE", -1));
    return TCL_OK;
}

/*
 * UninitializeCmd --
 *	zsrv::uninitialize: balances one zsrv::initialize of the thread
 *	(CoUninitialize); nothing when none is left. Result: empty.
 */

static int
UninitializeCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc != 1) {
	Tcl_WrongNumArgs(interp, 1, objv, nullptr);
	return TCL_ERROR;
    }
    if (g_Server.m_Initialised > 0) {
	g_Server.m_Initialised--;
	CoUninitialize();
    }
    return TCL_OK;
}

/*
 * HoldApartment --
 *	The package's own initialisation of the calling thread, once: in the
 *	thread's model (single-threaded unless it was initialised otherwise
 *	before). A thread that cannot be initialised is left as it is; its
 *	calls then fail as the layer answers them.
 */

void
HoldApartment()
{
    if (g_Server.m_HoldsApartment) {
	return;
    }
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (hr == RPC_E_CHANGED_MODE) {
	hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    g_Server.m_HoldsApartment = SUCCEEDED(hr);
}

/*
 * BalanceInitialisations --
 *	Balances every zsrv::initialize of the calling thread not balanced
 *	yet and the package's own, last of what the thread's server state
 *	gives back.
 */

void
BalanceInitialisations()
{
    while (g_Server.m_Initialised > 0) {
	g_Server.m_Initialised--;
	CoUninitialize();
    }
    if (g_Server.m_HoldsApartment) {
	g_Server.m_HoldsApartment = false;
	CoUninitialize();
    }
}

/*
 * RegisterApartmentCommands --
 *	Creates zsrv::initialize and zsrv::uninitialize.
 */

void
RegisterApartmentCommands(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "::zsrv::initialize", InitializeCmd,
	    nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::zsrv::uninitialize", UninitializeCmd,
	    nullptr, nullptr);
}
