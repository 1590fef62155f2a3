/*
 * Commands.cpp --
 *
 *	The package's entry point and its commands in the ::zsrv namespace:
 *	the runtime's accounting and call logs, and reset; the table of the
 *	commands, whose small client (create, addref, release, invoke) is in
 *	Client.cpp.
 */

#include "Server.h"
#include "RuntimeHooks.h"

#include "convert/Utf16Text.h"

thread_local CServerState g_Server;

/*
 * GetRuntimeObject --
 *	Reads an object id argument into the object's IUnknown (its
 *	IDispatch, which is one). Returns TCL_OK or TCL_ERROR with
 *	"ID: not a runtime object".
 */

int
GetRuntimeObject(Tcl_Interp *interp, Tcl_Obj *obj, IDispatch **object)
{
    void *p;
    if (FindRuntimeObject(interp, obj, false, &p) != TCL_OK) {
	return TCL_ERROR;
    }
    *object = static_cast<IDispatch *>(p);
    return TCL_OK;
}

/*
 * GetRuntimeObjectArgument --
 *	Reads the one argument, an object id, of the commands that take just
 *	that (zsrv::log ID and the like). Returns TCL_OK, or TCL_ERROR with
 *	the usage message or GetRuntimeObject's.
 */

int
GetRuntimeObjectArgument(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	IDispatch **object)
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "ID");
	return TCL_ERROR;
    }
    return GetRuntimeObject(interp, objv[1], object);
}

/*
 * CallsCmd --
 *	zsrv::calls ?-reset?: the calls objects received since the last
 *	reset, by method of IDispatch, ITypeInfo and ITypeLib, as a dict
 *	("ITypeInfo::GetNames" -> count) in the order of the method names;
 *	methods not called are left out (see Accounts.h for what is counted
 *	where). -reset sets the counts back to zero after reading them.
 */

static int
CallsCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc > 2 || (objc == 2 && strcmp(Tcl_GetString(objv[1]), "-reset"))) {
	Tcl_WrongNumArgs(interp, 1, objv, "?-reset?");
	return TCL_ERROR;
    }
    Tcl_Obj *dict = Tcl_NewDictObj();
    for (const auto &c : PackageCallCounts()) {
	Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj(c.first.c_str(), -1),
		Tcl_NewWideIntObj((Tcl_WideInt) c.second));
    }
    if (objc == 2) {
	ResetPackageCallCounts();
    }
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

/*
 * CountsCmd --
 *	zsrv::counts: the live counts as a dict (see Accounts.h).
 */

static int
CountsCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 1) {
	Tcl_WrongNumArgs(interp, 1, objv, nullptr);
	return TCL_ERROR;
    }
    Tcl_Obj *dict = Tcl_NewDictObj();
    for (const auto &entry : PackageCounts().entries) {
	Tcl_DictObjPut(nullptr, dict,
		Tcl_NewStringObj(entry.first.c_str(), -1),
		Tcl_NewWideIntObj((Tcl_WideInt) entry.second));
    }
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

/*
 * LoggedCallObj --
 *	One entry of a call log as a dict.
 */

static Tcl_Obj *
LoggedCallObj(const CLoggedCall &call)
{
    Tcl_Obj *dict = Tcl_NewDictObj();
    auto put = [dict](const char *key, Tcl_Obj *value) {
	Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj(key, -1), value);
    };
    put("method", Tcl_NewStringObj(call.method.c_str(), -1));
    if (call.method == "GetIDsOfNames") {
	Tcl_Obj *names = Tcl_NewListObj(0, nullptr);
	for (const COleText &name : call.names) {
	    Tcl_ListObjAppendElement(nullptr, names,
		    Utf16ToObj(name.data(), (Tcl_Size) name.size()));
	}
	put("names", names);
    } else if (call.method == "Invoke") {
	put("memid", Tcl_NewIntObj((int) call.memid));
	put("flags", Tcl_NewIntObj((int) call.flags));
	Tcl_Obj *args = Tcl_NewListObj(0, nullptr);
	for (const CValue &arg : call.args) {
	    Tcl_ListObjAppendElement(nullptr, args,
		    TypedValueObj(arg.get(), g_ServerHooks));
	}
	put("args", args);
	Tcl_Obj *named = Tcl_NewListObj(0, nullptr);
	for (DISPID id : call.named) {
	    Tcl_ListObjAppendElement(nullptr, named, Tcl_NewIntObj((int) id));
	}
	put("named", named);
	put("result", Tcl_NewIntObj(call.resultWanted ? 1 : 0));
	put("argerr", Tcl_NewIntObj(call.argErrGiven ? 1 : 0));
    }
    put("hr", HresultObj(call.hr));
    return dict;
}

/*
 * FindLoggedMember --
 *	The function of a type that an Invoke of memid with flags reached
 *	(one of its kinds among the flags, else any of that DISPID), or
 *	null; *name gets the member's name, or the DISPID when the type
 *	declares none of it.
 */

static const CFuncDecl *
FindLoggedMember(const CTypeDecl &type, DISPID memid, WORD flags,
	std::string *name)
{
    const CFuncDecl *found = nullptr;
    for (const CFuncDecl &f : type.funcs) {
	if (f.memid != memid) {
	    continue;
	}
	if (((WORD) f.invkind & flags) != 0) {
	    found = &f;
	    break;
	}
	if (found == nullptr) {
	    found = &f;
	}
    }
    *name = found != nullptr ? found->name : std::to_string(memid);
    for (const CVarDecl &v : type.vars) {
	if (found == nullptr && v.memid == memid) {
	    *name = v.name;
	}
    }
    return found;
}

/*
 * MemberCallObj --
 *	An Invoke of a call log as the script wrote the call, a dict: member
 *	(FindLoggedMember's name), kind (the words of its flags: method get
 *	put putref), args (the positional arguments first to last, then a
 *	put's value), named (the other named arguments in the order given,
 *	each under its parameter's name, or its position when the member has
 *	no parameter there), hr. rgvarg holds the named arguments first, then
 *	the positional ones last first.
 */

static Tcl_Obj *
MemberCallObj(const CLoggedCall &call, const CTypeDecl &type)
{
    std::string name;
    const CFuncDecl *func = FindLoggedMember(type, call.memid, call.flags,
	    &name);
    Tcl_Obj *kind = Tcl_NewListObj(0, nullptr);
    static const char *const kinds[] = {"method", "get", "put", "putref"};
    for (int bit = 0; bit < 4; bit++) {
	if (call.flags & (1 << bit)) {
	    Tcl_ListObjAppendElement(nullptr, kind,
		    Tcl_NewStringObj(kinds[bit], -1));
	}
    }
    size_t namedCount = std::min(call.named.size(), call.args.size());
    Tcl_Obj *args = Tcl_NewListObj(0, nullptr);
    for (size_t i = call.args.size(); i > namedCount; i--) {
	Tcl_ListObjAppendElement(nullptr, args,
		TypedValueObj(call.args[i - 1].get(), g_ServerHooks));
    }
    Tcl_Obj *named = Tcl_NewDictObj();
    for (size_t i = 0; i < namedCount; i++) {
	Tcl_Obj *value = TypedValueObj(call.args[i].get(), g_ServerHooks);
	DISPID at = call.named[i];
	if (at == DISPID_PROPERTYPUT) {
	    Tcl_ListObjAppendElement(nullptr, args, value);
	    continue;
	}
	Tcl_Obj *key = func != nullptr && at >= 0
		&& (size_t) at < func->params.size()
		? Tcl_NewStringObj(func->params[at].name.c_str(), -1)
		: Tcl_NewIntObj((int) at);
	Tcl_DictObjPut(nullptr, named, key, value);
    }
    Tcl_Obj *dict = Tcl_NewDictObj();
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("member", -1),
	    Tcl_NewStringObj(name.c_str(), -1));
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("kind", -1), kind);
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("args", -1), args);
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("named", -1), named);
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("hr", -1),
	    HresultObj(call.hr));
    return dict;
}

/*
 * LogCmd --
 *	zsrv::log ?-members? ID: the calls the object received while it
 *	logged them, oldest first, each a dict; with -members only its
 *	member calls (the Invokes), as the script made them (MemberCallObj).
 *	An error for an object that does not log.
 */

static int
LogCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    bool members = objc == 3
	    && strcmp(Tcl_GetString(objv[1]), "-members") == 0;
    if (objc != 2 && !members) {
	Tcl_WrongNumArgs(interp, 1, objv, "?-members? ID");
	return TCL_ERROR;
    }
    Tcl_Obj *id = objv[objc - 1];
    IDispatch *object;
    if (GetRuntimeObject(interp, id, &object) != TCL_OK) {
	return TCL_ERROR;
    }
    CServerObject *server = CServerObject::Find(object);
    if (server == nullptr || !server->Logging()) {
	/* An empty list would read as "no calls": say what to ask for. */
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("object %s logs no calls: "
		"declare its class with -log or call zsrv::logging %s on",
		Tcl_GetString(id), Tcl_GetString(id)));
	Tcl_SetErrorCode(interp, "ZSRV", "NOLOG", (char *) NULL);
	return TCL_ERROR;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const CLoggedCall &call : server->CallLog()) {
	if (!members) {
	    Tcl_ListObjAppendElement(nullptr, list, LoggedCallObj(call));
	} else if (call.method == "Invoke") {
	    Tcl_ListObjAppendElement(nullptr, list,
		    MemberCallObj(call, server->Type()));
	}
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

/*
 * LoggingCmd --
 *	zsrv::logging ID ?BOOLEAN?: turns the object's call log on or off
 *	(what it logged stays until zsrv::clearlog). Result: 1 when it logs,
 *	else 0.
 */

static int
LoggingCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2 && objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "ID ?BOOLEAN?");
	return TCL_ERROR;
    }
    IDispatch *object;
    if (GetRuntimeObject(interp, objv[1], &object) != TCL_OK) {
	return TCL_ERROR;
    }
    if (objc == 3) {
	int on;
	if (Tcl_GetBooleanFromObj(interp, objv[2], &on) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (CServerObject *server = CServerObject::Find(object)) {
	    server->SetLogging(on != 0);
	}
    }
    CServerObject *server = CServerObject::Find(object);
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(server != nullptr &&
	    server->Logging()));
    return TCL_OK;
}

/*
 * ClearLogCmd --
 *	zsrv::clearlog ID: empties the object's call log. Result: empty.
 */

static int
ClearLogCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *object;
    if (GetRuntimeObjectArgument(interp, objc, objv, &object) != TCL_OK) {
	return TCL_ERROR;
    }
    if (CServerObject *server = CServerObject::Find(object)) {
	server->ClearCallLog();
    }
    return TCL_OK;
}

/*
 * RefCountCmd --
 *	zsrv::refcount ID: the object's reference count, unchanged.
 */

static int
RefCountCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *object;
    if (GetRuntimeObjectArgument(interp, objc, objv, &object) != TCL_OK) {
	return TCL_ERROR;
    }
    CCounted *counted = CCounted::Find(object);
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj((Tcl_WideInt) (counted != nullptr
	    ? counted->Count() : RuntimeRefCount(object))));
    return TCL_OK;
}

/*
 * ReleaseHeld --
 *	Releases the references the thread holds for scripts.
 */

static void
ReleaseHeld()
{
    std::vector<IUnknown *> held;
    held.swap(g_Server.m_Held);
    for (IUnknown *object : held) {
	object->Release();
    }
}

/*
 * ForgetThreadServers --
 *	What the calling thread declared and registered goes: its firings,
 *	running objects and display-name prefixes, its classes (the ones
 *	offered and the runtime's of other hosts), its libraries, the ProgID
 *	results it forced and the references it holds; what other threads
 *	declared stays.
 */

static void
ForgetThreadServers()
{
    DropFirings();
    ForgetThreadActivation();
    UnregisterAllServerClasses();
    for (const std::string &progId : g_Server.m_Classes) {
	UnregisterRemoteClass(progId);
    }
    g_Server.m_Classes.clear();
    for (auto &entry : g_Server.m_Libraries) {
	UnregisterLibraryForLoad(entry.second.m_TypeLib.get());
    }
    g_Server.m_Libraries.clear();
    for (const std::string &progId : g_Server.m_ProgIdResults) {
	ForceProgIdResult(progId, S_OK);
    }
    g_Server.m_ProgIdResults.clear();
    ReleaseHeld();
}

/*
 * ResetServer --
 *	zsrv::reset's work: what the calling thread declared goes
 *	(ForgetThreadServers), every call is taken again, and where the
 *	project's runtime stands in for the platform its tables of classes,
 *	libraries, running objects, display-name prefixes and hosts are
 *	emptied, whichever thread filled them.
 */

static void
ResetServer()
{
    ForgetThreadServers();
    ResetBusy();
    ResetRuntimeHooks();
}

/*
 * ResetCmd --
 *	zsrv::reset: see ResetServer; then the server interpreter starts
 *	afresh, so that what scripts left in it (globals, procs) does not
 *	reach the next test. Result: empty.
 */

static int
ResetCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 1) {
	Tcl_WrongNumArgs(interp, 1, objv, nullptr);
	return TCL_ERROR;
    }
    ResetServer();
    if (g_Server.m_pCall == nullptr) {
	DeleteServerInterp();
	return CreateServerInterp(interp);
    }
    return TCL_OK;
}

/*
 * ServerExit --
 *	Exit handler, of the process and of each thread that loaded the
 *	package: drops what the calling thread's member calls in progress
 *	hold, what the thread declared (ForgetThreadServers) and its server
 *	interpreter, then balances its zsrv::initialize calls, once (a second
 *	run finds nothing). It is kept the newest
 *	exit handler (see KeepExitHandlerNewest), so it runs before the
 *	extension's shutdown uninitialises the automation layer.
 */

static void
ServerExit(ClientData)
{
    /*
     * An exit from inside a member call (a script that the call let run
     * ended the process): the calls in progress never return, so what they
     * hold goes now, and their objects go with their last reference.
     */

    for (CCallContext *ctx = g_Server.m_pCall; ctx != nullptr;
	    ctx = ctx->m_pOuter) {
	ctx->m_Result = CValue();
	std::vector<IUnknown *> created;
	created.swap(ctx->m_Created);
	for (IUnknown *object : created) {
	    object->Release();
	}
    }
    if (g_Server.m_pCall != nullptr) {
	CServerObject::AbandonCalls();
	AbandonRuntimeCalls();
    }
    AbandonDeliveries();
    ForgetThreadServers();
    DeleteServerInterp();
    BalanceInitialisations();
}

/*
 * NoRuntimeError --
 *	Fails a command that only the project's runtime can serve (the
 *	platform has nothing of the kind): "WHAT: not on this platform" with
 *	the error code ZSRV PLATFORM. Returns TCL_ERROR.
 */

int
NoRuntimeError(Tcl_Interp *interp, const char *what)
{
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: only where the project's "
	    "runtime stands in for the platform", what));
    Tcl_SetErrorCode(interp, "ZSRV", "PLATFORM", (char *) NULL);
    return TCL_ERROR;
}

/*
 * KeepExitHandlerNewest --
 *	Registers ServerExit again so that it is the newest exit handler of
 *	the process and of the calling thread: Tcl runs exit handlers newest
 *	first, and what the package holds must be released while the
 *	automation layer is still initialised. The thread's handler takes the
 *	thread's state down when the thread ends, on the thread that made it.
 */

void
KeepExitHandlerNewest()
{
    Tcl_DeleteExitHandler(ServerExit, nullptr);
    Tcl_CreateExitHandler(ServerExit, nullptr);
    Tcl_DeleteThreadExitHandler(ServerExit, nullptr);
    Tcl_CreateThreadExitHandler(ServerExit, nullptr);
}

/*
 * RegisterServerCommands --
 *	Creates the ::zsrv commands in interp.
 */

static void
RegisterServerCommands(Tcl_Interp *interp)
{
    static const struct {
	const char *name;
	Tcl_ObjCmdProc *proc;
    } commands[] = {
	{"::zsrv::library", LibraryCmd},
	{"::zsrv::counts", CountsCmd},
	{"::zsrv::calls", CallsCmd},
	{"::zsrv::log", LogCmd},
	{"::zsrv::logging", LoggingCmd},
	{"::zsrv::clearlog", ClearLogCmd},
	{"::zsrv::refcount", RefCountCmd},
	{"::zsrv::reset", ResetCmd},
	{"::zsrv::eval", EvalCmd},
	{"::zsrv::create", ClientCreateCmd},
	{"::zsrv::addref", AddRefCmd},
	{"::zsrv::release", ReleaseCmd},
	{"::zsrv::invoke", InvokeCmd},
	{"::zsrv::fire", ClientFireCmd},
	{"::zsrv::fired", FiredCmd},
    };
    for (const auto &command : commands) {
	Tcl_CreateObjCommand(interp, command.name, command.proc, nullptr,
		nullptr);
    }
}

/*
 * Zembaserver_Init --
 *	Entry point of the package: sets up Tcl's stubs, the server
 *	interpreter (once per thread) and the ::zsrv commands. Does not
 *	initialise the automation layer. Returns TCL_OK, or TCL_ERROR with a
 *	message.
 */

extern "C" DLLEXPORT int
Zembaserver_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6-", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (CreateServerInterp(interp) != TCL_OK) {
	return TCL_ERROR;
    }
    RegisterServerCommands(interp);
    RegisterClassCommands(interp);
    RegisterActivationCommands(interp);
    RegisterApartmentCommands(interp);
    RegisterBusyCommands(interp, nullptr);
    RegisterInstallCommands(interp, nullptr);
    return LoadMockScript(interp);
}
