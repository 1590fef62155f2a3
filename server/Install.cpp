/*
 * Install.cpp --
 *
 *	Servers that other processes start: zsrv::install and
 *	zsrv::uninstall name a declared class in the registry for good, with
 *	a LocalServer32 that starts tclsh with a script (which declares the
 *	class again and serves it), and take the names back; zsrv::serve
 *	serves the calls of other processes until the last object has gone
 *	or a member script said stop.
 */

#include "Server.h"

#include "Accounts.h"
#include "Classes.h"

#include <string.h>

namespace {

thread_local bool t_Stop = false;	/* a member script said stop */

/*
 * FindClassArgument --
 *	The class the calling thread offers under the ProgID word, declared
 *	with -clsid (the class id that its server process registers again).
 *	Returns it, or null with the error.
 */

const CClassDecl *
FindClassArgument(Tcl_Interp *interp, const char *command, Tcl_Obj *word)
{
    const char *progId = Tcl_GetString(word);
    const CClassDecl *cls = FindServerClass(progId);
    if (cls == nullptr || !cls->clsidGiven) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(cls == nullptr
		? "%s: no class \"%s\" is offered" : "%s: \"%s\" was "
		"declared without -clsid, which its server process must "
		"register again", command, progId));
	Tcl_SetErrorCode(interp, "ZSRV", "CLASS", progId, (char *) NULL);
	return nullptr;
    }
    return cls;
}

/*
 * ScopeRoot --
 *	The root of a -scope word: HKEY_CURRENT_USER for user,
 *	HKEY_LOCAL_MACHINE for machine. Returns TCL_OK or TCL_ERROR.
 */

int
ScopeRoot(Tcl_Interp *interp, Tcl_Obj *word, HKEY *root)
{
    static const char *const scopes[] = {"user", "machine", nullptr};
    int index;
    if (Tcl_GetIndexFromObj(interp, word, scopes, "scope", 0, &index)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    *root = index == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    return TCL_OK;
}

/*
 * QuotedNative --
 *	Appends a file name, normalised and in the platform's native form,
 *	in double quotes and after a space unless first, to a command line.
 */

int
QuotedNative(Tcl_Interp *interp, Tcl_Obj *file, std::string &line)
{
    int code = TCL_OK;
    Tcl_Obj *path = file;
    Tcl_IncrRefCount(path);
    for (const char *step : {"normalize", "nativename"}) {
	Tcl_Obj *words[3] = {Tcl_NewStringObj("file", -1),
		Tcl_NewStringObj(step, -1), path};
	for (Tcl_Obj *word : words) {
	    Tcl_IncrRefCount(word);
	}
	code = Tcl_EvalObjv(interp, 3, words, 0);
	for (Tcl_Obj *word : words) {
	    Tcl_DecrRefCount(word);
	}
	if (code != TCL_OK) {
	    break;
	}
	path = Tcl_GetObjResult(interp);
	Tcl_IncrRefCount(path);
	Tcl_ResetResult(interp);
    }
    if (code == TCL_OK) {
	line += std::string(line.empty() ? "" : " ") + "\""
		+ Tcl_GetString(path) + "\"";
    }
    Tcl_DecrRefCount(path);
    return code;
}

/*
 * InstallWords --
 *	Reads zsrv::install's options after the ProgID into the command line
 *	and the root. Returns TCL_OK or TCL_ERROR.
 */

int
InstallWords(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	std::string &line, HKEY *root)
{
    static const char *const options[] = {"-script", "-tclsh",
	    "-arguments", "-scope", nullptr};
    enum { O_SCRIPT, O_TCLSH, O_ARGUMENTS, O_SCOPE };
    Tcl_Obj *words[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int i = 2; i < objc; i += 2) {
	int index;
	if (Tcl_GetIndexFromObj(interp, objv[i], options, "option", 0,
		&index) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (i + 1 >= objc) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "option \"%s\" needs a value", options[index]));
	    Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", (char *) NULL);
	    return TCL_ERROR;
	}
	words[index] = objv[i + 1];
    }
    if (words[O_SCRIPT] == nullptr) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"zsrv::install needs -script", -1));
	Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", (char *) NULL);
	return TCL_ERROR;
    }
    const char *self = Tcl_GetNameOfExecutable();
    Tcl_Obj *tclsh = words[O_TCLSH] != nullptr ? words[O_TCLSH]
	    : Tcl_NewStringObj(self != nullptr ? self : "tclsh", -1);
    Tcl_IncrRefCount(tclsh);
    int code = QuotedNative(interp, tclsh, line);
    Tcl_DecrRefCount(tclsh);
    Tcl_Size count = 0;
    Tcl_Obj **arguments = nullptr;
    if (code != TCL_OK
	    || QuotedNative(interp, words[O_SCRIPT], line) != TCL_OK
	    || (words[O_ARGUMENTS] != nullptr && Tcl_ListObjGetElements(
		interp, words[O_ARGUMENTS], &count, &arguments) != TCL_OK)) {
	return TCL_ERROR;
    }
    for (Tcl_Size i = 0; i < count; i++) {
	line += std::string(" \"") + Tcl_GetString(arguments[i]) + "\"";
    }
    *root = HKEY_CURRENT_USER;
    return words[O_SCOPE] != nullptr ? ScopeRoot(interp, words[O_SCOPE], root)
	    : TCL_OK;
}

/*
 * RegistryError --
 *	Fails a command with "WHAT \"PROGID\": HRESULT" for a Win32 status.
 */

int
RegistryError(Tcl_Interp *interp, const char *what, const char *progId,
	LONG status)
{
    CHresultText text(HRESULT_FROM_WIN32(status));
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s \"%s\": %s", what, progId,
	    text.Get()));
    Tcl_SetErrorCode(interp, "ZSRV", "HRESULT", text.Get(), (char *) NULL);
    return TCL_ERROR;
}

/*
 * InstallCmd --
 *	zsrv::install PROGID -script FILE ?-tclsh PATH? ?-arguments LIST?
 *	?-scope user|machine?: names the class (declared with -clsid) in the
 *	user's or the machine's classes for good, its LocalServer32 starting
 *	PATH (default: this tclsh) with FILE and the arguments. Result: that
 *	command line.
 */

int
InstallCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "PROGID -script FILE ?-tclsh PATH? "
		"?-arguments LIST? ?-scope user|machine?");
	return TCL_ERROR;
    }
    const CClassDecl *cls = FindClassArgument(interp, "zsrv::install",
	    objv[1]);
    std::string line;
    HKEY root;
    if (cls == nullptr || InstallWords(interp, objc, objv, line, &root)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    LONG status = InstallServerClass(*cls, root, line);
    if (status != ERROR_SUCCESS) {
	return RegistryError(interp, "cannot install", cls->progId.c_str(),
		status);
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(line.c_str(), -1));
    return TCL_OK;
}

/*
 * UninstallCmd --
 *	zsrv::uninstall PROGID ?-scope user|machine?: deletes what
 *	zsrv::install wrote for the class. Result: empty.
 */

int
UninstallCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    bool scoped = objc == 4 && strcmp(Tcl_GetString(objv[2]), "-scope") == 0;
    if (objc != 2 && !scoped) {
	Tcl_WrongNumArgs(interp, 1, objv, "PROGID ?-scope user|machine?");
	return TCL_ERROR;
    }
    const CClassDecl *cls = FindClassArgument(interp, "zsrv::uninstall",
	    objv[1]);
    HKEY root = HKEY_CURRENT_USER;
    if (cls == nullptr || (scoped && ScopeRoot(interp, objv[3], &root)
	    != TCL_OK)) {
	return TCL_ERROR;
    }
    LONG status = UninstallServerClass(*cls, root);
    if (status != ERROR_SUCCESS) {
	return RegistryError(interp, "cannot uninstall", cls->progId.c_str(),
		status);
    }
    return TCL_OK;
}

/*
 * Wake --
 *	A timer that makes the event loop of zsrv::serve look again.
 */

void
Wake(ClientData)
{
}

/*
 * ServeCmd --
 *	zsrv::serve: runs the event loop, which delivers the calls of other
 *	processes, until no object of a declared class lives any more after
 *	one has been made, or a member script said stop; then revokes the
 *	thread's classes, so that no new client reaches a server that ends.
 *	Result: empty.
 */

int
ServeCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 1) {
	Tcl_WrongNumArgs(interp, 1, objv, nullptr);
	return TCL_ERROR;
    }
    t_Stop = false;
    bool made = CCounted::LiveCount(KIND_OBJECT) > 0;
    while (!t_Stop) {
	Tcl_TimerToken timer = Tcl_CreateTimerHandler(100, Wake, nullptr);
	Tcl_DoOneEvent(TCL_ALL_EVENTS);
	Tcl_DeleteTimerHandler(timer);
	size_t live = CCounted::LiveCount(KIND_OBJECT);
	if (made && live == 0) {
	    break;
	}
	made = made || live > 0;
    }
    t_Stop = false;
    UnregisterAllServerClasses();
    return TCL_OK;
}

/*
 * StopCmd --
 *	stop, in a member script: zsrv::serve returns once the call has
 *	returned. Result: empty.
 */

int
StopCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 1) {
	Tcl_WrongNumArgs(interp, 1, objv, nullptr);
	return TCL_ERROR;
    }
    t_Stop = true;
    return TCL_OK;
}

}  // namespace

/*
 * RegisterInstallCommands --
 *	zsrv::install, zsrv::uninstall and zsrv::serve in interp; stop in
 *	the server interpreter.
 */

void
RegisterInstallCommands(Tcl_Interp *interp, Tcl_Interp *server)
{
    if (interp != nullptr) {
	Tcl_CreateObjCommand(interp, "::zsrv::install", InstallCmd, nullptr,
		nullptr);
	Tcl_CreateObjCommand(interp, "::zsrv::uninstall", UninstallCmd,
		nullptr, nullptr);
	Tcl_CreateObjCommand(interp, "::zsrv::serve", ServeCmd, nullptr,
		nullptr);
    }
    if (server != nullptr) {
	Tcl_CreateObjCommand(server, "stop", StopCmd, nullptr, nullptr);
    }
}
