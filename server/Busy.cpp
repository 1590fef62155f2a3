/*
 * Busy.cpp --
 *
 *	A server that is busy or slow, for classes declared -outofprocess,
 *	whose objects are called as objects in another process are: the
 *	servers' message filter turns away the next calls that zsrv::reject
 *	asks it to (as an application with a dialog open does), and the
 *	member-script command stall keeps the call it runs waiting, during
 *	which the caller is asked about the messages that arrive and may
 *	cancel it.
 */

#include "Server.h"
#include "RuntimeHooks.h"

#include "automation/StaticInterface.h"

#include <string.h>

namespace {

/*
 * CServerFilter --
 *	The message filter of the servers' process: it turns away m_Left
 *	more incoming calls with m_Kind, and handles the others.
 */

class CServerFilter : public CStaticInterface<IMessageFilter> {
public:
    CServerFilter() : CStaticInterface(IID_IMessageFilter) {}

    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD,
	    LPINTERFACEINFO) override {
	if (m_Left > 0) {
	    m_Left--;
	    return m_Kind;
	}
	return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override {
	return (DWORD) -1;
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
	return PENDINGMSG_WAITDEFPROCESS;
    }

    long m_Left = 0;			/* calls still to turn away */
    DWORD m_Kind = SERVERCALL_RETRYLATER;
};

CServerFilter g_Filter;

}  // namespace

/*
 * RejectCmd --
 *	zsrv::reject COUNT ?rejected|retrylater?: the next COUNT calls into
 *	objects of -outofprocess classes are turned away, as rejected or as
 *	to be retried later (the default); 0 takes every call again. Result:
 *	empty.
 */

static int
RejectCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    static const char *const kinds[] = {"rejected", "retrylater", nullptr};
    int count, kind = 1;
    if (objc < 2 || objc > 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "COUNT ?rejected|retrylater?");
	return TCL_ERROR;
    }
    if (!HaveRuntimeHooks()) {
	return NoRuntimeError(interp, "zsrv::reject");
    }
    if (Tcl_GetIntFromObj(interp, objv[1], &count) != TCL_OK
	    || (objc == 3 && Tcl_GetIndexFromObj(interp, objv[2], kinds,
		"kind", 0, &kind) != TCL_OK)) {
	return TCL_ERROR;
    }
    g_Filter.m_Left = count > 0 ? count : 0;
    g_Filter.m_Kind = kind == 0 ? SERVERCALL_REJECTED : SERVERCALL_RETRYLATER;
    return TCL_OK;
}

/*
 * StallCmd --
 *	stall MS, in a member script: keeps the call waiting for MS
 *	milliseconds (a negative MS: until the caller cancels it, where the
 *	project's runtime stands in for the platform). Result: 1 when the
 *	caller cancelled the call (its answer is then lost), else 0.
 */

static int
StallCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int ms;
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "MS");
	return TCL_ERROR;
    }
    if (Tcl_GetIntFromObj(interp, objv[1], &ms) != TCL_OK) {
	return TCL_ERROR;
    }
    bool canceled = StallCall(ms < 0 ? (DWORD) -1 : (DWORD) ms);
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(canceled));
    return TCL_OK;
}

/*
 * RegisterBusyCommands --
 *	zsrv::reject in interp, stall in the server interpreter, and the
 *	servers' message filter (once).
 */

void
RegisterBusyCommands(Tcl_Interp *interp, Tcl_Interp *server)
{
    if (interp != nullptr) {
	SetServersFilter(&g_Filter);
	Tcl_CreateObjCommand(interp, "::zsrv::reject", RejectCmd, nullptr,
		nullptr);
    }
    if (server != nullptr) {
	Tcl_CreateObjCommand(server, "stall", StallCmd, nullptr, nullptr);
    }
}

/*
 * ResetBusy --
 *	zsrv::reset's part: every call is taken again.
 */

void
ResetBusy()
{
    g_Filter.m_Left = 0;
}
