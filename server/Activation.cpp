/*
 * Activation.cpp --
 *
 *	The server package's ways to make objects reachable beyond creation:
 *	the running-object table (zsrv::register, zsrv::revoke), and where
 *	the project's runtime stands in for the platform, machines that
 *	remote activation reaches (zsrv::host, and zsrv::class -host),
 *	display names in that table and display-name prefixes answered by a
 *	class or a script (zsrv::moniker).
 */

#include "Server.h"
#include "RuntimeHooks.h"
#include "Text.h"

#include "convert/Utf16Text.h"

#include <string.h>

#include <algorithm>

/*
 * HresultError --
 *	Fails a command with "WHAT: HRESULT" and the error code
 *	ZSRV HRESULT HRESULT. Returns TCL_ERROR.
 */

static int
HresultError(Tcl_Interp *interp, const char *what, HRESULT hr)
{
    CHresultText text(hr);
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: %s", what, text.Get()));
    Tcl_SetErrorCode(interp, "ZSRV", "HRESULT", text.Get(), (char *) NULL);
    return TCL_ERROR;
}

/*
 * HostCmd --
 *	zsrv::host NAME: declares a machine that remote activation reaches
 *	(a class lives there only when zsrv::class -host says so). Result:
 *	empty.
 */

static int
HostCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "NAME");
	return TCL_ERROR;
    }
    if (!HaveRuntimeHooks()) {
	return NoRuntimeError(interp, "zsrv::host");
    }
    DeclareRuntimeHost(Tcl_GetString(objv[1]));
    return TCL_OK;
}

/*
 * RegisterCmd --
 *	zsrv::register ID PROGID, or zsrv::register ID -name DISPLAYNAME:
 *	enters the runtime object ID in the running-object table as the
 *	running instance of the class (RegisterActiveObject), or under a
 *	display name that CoGetObject then finds. Result: the cookie for
 *	zsrv::revoke. The table holds a reference until then (or zsrv::reset).
 */

static int
RegisterCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    bool byName = objc == 4 && strcmp(Tcl_GetString(objv[2]), "-name") == 0;
    if (objc != 3 && !byName) {
	Tcl_WrongNumArgs(interp, 1, objv, "ID PROGID|-name DISPLAYNAME");
	return TCL_ERROR;
    }
    void *p;
    if (FindRuntimeObject(interp, objv[1], false, &p) != TCL_OK) {
	return TCL_ERROR;
    }
    IUnknown *object = static_cast<IDispatch *>(p);
    DWORD cookie;
    if (byName && !HaveRuntimeHooks()) {
	return NoRuntimeError(interp, "zsrv::register -name");
    } else if (byName) {
	cookie = RegisterDisplayName(object, Tcl_GetString(objv[3]));
	g_Server.m_Running.push_back(cookie);
    } else {
	BSTR progId = ObjToBstr(objv[2]);
	CLSID clsid;
	HRESULT hr = CLSIDFromProgID(progId, &clsid);
	SysFreeString(progId);
	if (hr == S_OK) {
	    hr = RegisterActiveObject(object, clsid, ACTIVEOBJECT_STRONG,
		    &cookie);
	}
	if (FAILED(hr)) {
	    return HresultError(interp, "cannot register", hr);
	}
	g_Server.m_Running.push_back(cookie);
    }
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj((Tcl_WideInt) cookie));
    return TCL_OK;
}

/*
 * RevokeCmd --
 *	zsrv::revoke COOKIE: removes a registration of zsrv::register
 *	(RevokeActiveObject). Result: empty; an unknown cookie is the error
 *	of its HRESULT.
 */

static int
RevokeCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    Tcl_WideInt cookie;
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "COOKIE");
	return TCL_ERROR;
    }
    if (Tcl_GetWideIntFromObj(interp, objv[1], &cookie) != TCL_OK) {
	return TCL_ERROR;
    }
    HRESULT hr = RevokeActiveObject((DWORD) cookie, nullptr);
    if (FAILED(hr)) {
	return HresultError(interp, "cannot revoke", hr);
    }
    std::vector<DWORD> &running = g_Server.m_Running;
    running.erase(std::remove(running.begin(), running.end(),
	    (DWORD) cookie), running.end());
    return TCL_OK;
}

/*
 * ClassBinder --
 *	Binds a display name by creating an object of the class (in-process
 *	or local server), whatever follows the prefix.
 */

static CBinder
ClassBinder(const std::string &progIdText)
{
    return [progIdText](const std::string &, IUnknown **out) -> HRESULT {
	BSTR progId = NewBstr(progIdText);
	CLSID clsid;
	HRESULT hr = CLSIDFromProgID(progId, &clsid);
	SysFreeString(progId);
	if (hr != S_OK) {
	    return FAILED(hr) ? hr : MK_E_NOOBJECT;
	}
	return CoCreateInstance(clsid, nullptr,
		CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
		(LPVOID *) out);
    };
}

/*
 * ScriptBinder --
 *	Binds a display name by running the script in the server
 *	interpreter, at global level with the global `name' set to the whole
 *	display name. Its result is a typed value: an object ({DISPATCH ID},
 *	as `create' gives) is the answer, {ERROR HRESULT} fails the binding
 *	with that code; anything else, and an error, fails it with
 *	MK_E_NOOBJECT.
 */

static CBinder
ScriptBinder(const std::string &script)
{
    CServerState *declaring = &g_Server;
    return [script, declaring](const std::string &name, IUnknown **out)
	    -> HRESULT {
	if (&g_Server != declaring) {
	    return RPC_E_WRONG_THREAD;	/* its interpreter is another's */
	}
	Tcl_Interp *interp = g_Server.m_pInterp;
	if (interp == nullptr) {
	    return MK_E_NOOBJECT;
	}
	Tcl_Preserve(interp);
	HRESULT hr = MK_E_NOOBJECT;
	Tcl_SetVar2Ex(interp, "name", nullptr,
		Tcl_NewStringObj(name.c_str(), (int) name.size()),
		TCL_GLOBAL_ONLY);
	VARIANT value;
	VariantInit(&value);
	int code = Tcl_EvalEx(interp, script.c_str(), (int) script.size(),
		TCL_EVAL_GLOBAL);
	/* A parse error's message replaces the result it is reading. */
	Tcl_Obj *answer = Tcl_GetObjResult(interp);
	Tcl_IncrRefCount(answer);
	if (code == TCL_OK && TypedToVariant(interp, answer, g_ServerHooks,
		&value) == TCL_OK) {
	    if ((value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN)
		    && value.punkVal != nullptr) {
		*out = value.punkVal;		/* the value's reference */
		value.vt = VT_EMPTY;
		hr = S_OK;
	    } else if (value.vt == VT_ERROR && FAILED(value.scode)) {
		hr = value.scode;
	    }
	}
	VariantClear(&value);
	Tcl_DecrRefCount(answer);
	Tcl_ResetResult(interp);
	Tcl_Release(interp);
	return hr;
    };
}

/*
 * MonikerCmd --
 *	zsrv::moniker PREFIX ?-class PROGID | -script SCRIPT?: declares that
 *	display names starting with PREFIX (in any letter case) are bound by
 *	creating an object of PROGID, or by SCRIPT (see ScriptBinder);
 *	without an option, forgets the prefix. Result: empty.
 */

static int
MonikerCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    static const char *const options[] = {"-class", "-script", nullptr};
    enum { O_CLASS, O_SCRIPT };
    if (objc != 2 && objc != 4) {
	Tcl_WrongNumArgs(interp, 1, objv,
		"PREFIX ?-class PROGID | -script SCRIPT?");
	return TCL_ERROR;
    }
    if (!HaveRuntimeHooks()) {
	return NoRuntimeError(interp, "zsrv::moniker");
    }
    std::string prefix = Tcl_GetString(objv[1]);
    if (objc == 2) {
	DeclareRuntimeMoniker(prefix, CBinder());
	return TCL_OK;
    }
    g_Server.m_Monikers.push_back(prefix);
    int index;
    if (Tcl_GetIndexFromObj(interp, objv[2], options, "option", 0, &index)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    std::string text = Tcl_GetString(objv[3]);
    DeclareRuntimeMoniker(prefix,
	    index == O_CLASS ? ClassBinder(text) : ScriptBinder(text));
    return TCL_OK;
}

/*
 * ForgetThreadActivation --
 *	Revokes the registrations and forgets the prefixes that
 *	zsrv::register and zsrv::moniker made on the calling thread.
 */

void
ForgetThreadActivation()
{
    std::vector<DWORD> running;
    running.swap(g_Server.m_Running);
    for (DWORD cookie : running) {
	RevokeActiveObject(cookie, nullptr);
    }
    std::vector<std::string> monikers;
    monikers.swap(g_Server.m_Monikers);
    for (const std::string &prefix : monikers) {
	DeclareRuntimeMoniker(prefix, CBinder());
    }
}

/*
 * RegisterActivationCommands --
 *	Creates zsrv::host, zsrv::register, zsrv::revoke and zsrv::moniker.
 */

void
RegisterActivationCommands(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "::zsrv::host", HostCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::zsrv::register", RegisterCmd, nullptr,
	    nullptr);
    Tcl_CreateObjCommand(interp, "::zsrv::revoke", RevokeCmd, nullptr,
	    nullptr);
    Tcl_CreateObjCommand(interp, "::zsrv::moniker", MonikerCmd, nullptr,
	    nullptr);
}
