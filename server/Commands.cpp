/*
 * Commands.cpp --
 *
 *	The package's entry point and its commands in the ::zsrv namespace:
 *	classes and ProgID results, the runtime's accounting and call logs,
 *	reset, and a small client (create, addref, release, invoke) that lets
 *	tests drive objects without the extension.
 */

#include "Server.h"
#include "RuntimeHooks.h"
#include "ServerObject.h"

#include "convert/Utf16Text.h"
#include "TypeNames.h"

#include "Holders.h"

#include <algorithm>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

thread_local CServerState g_Server;

/*
 * GetObject --
 *	Reads an object id argument into the object's IUnknown (its
 *	IDispatch, which is one). Returns TCL_OK or TCL_ERROR with
 *	"ID: not a runtime object".
 */

static int
GetObject(Tcl_Interp *interp, Tcl_Obj *obj, IDispatch **object)
{
    void *p;
    if (FindRuntimeObject(interp, obj, false, &p) != TCL_OK) {
	return TCL_ERROR;
    }
    *object = static_cast<IDispatch *>(p);
    return TCL_OK;
}

/*
 * GetObjectArgument --
 *	Reads the one argument, an object id, of the commands that take just
 *	that (zsrv::log ID and the like). Returns TCL_OK, or TCL_ERROR with
 *	the usage message or GetObject's.
 */

static int
GetObjectArgument(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	IDispatch **object)
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "ID");
	return TCL_ERROR;
    }
    return GetObject(interp, objv[1], object);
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
    if (GetObject(interp, id, &object) != TCL_OK) {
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
    if (GetObject(interp, objv[1], &object) != TCL_OK) {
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
    if (GetObjectArgument(interp, objc, objv, &object) != TCL_OK) {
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
    if (GetObjectArgument(interp, objc, objv, &object) != TCL_OK) {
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
 * ClientCreateCmd --
 *	zsrv::create PROGID ?-context CONTEXTS?: creates an object as a
 *	client does (CLSIDFromProgID, CoCreateInstance for IDispatch, in the
 *	local server context unless told). Result: its id. The package holds
 *	the reference for the script until zsrv::release or zsrv::reset.
 */

static int
ClientCreateCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc != 2 && objc != 4) {
	Tcl_WrongNumArgs(interp, 1, objv, "PROGID ?-context CONTEXTS?");
	return TCL_ERROR;
    }
    DWORD context = CLSCTX_LOCAL_SERVER;
    if (objc == 4) {
	if (strcmp(Tcl_GetString(objv[2]), "-context") != 0) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "bad option \"%s\": must be -context",
		    Tcl_GetString(objv[2])));
	    return TCL_ERROR;
	}
	if (ParseContexts(interp, objv[3], &context) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    IDispatch *object;
    if (CreateByProgId(interp, objv[1], context, &object) != TCL_OK) {
	return TCL_ERROR;
    }
    g_Server.m_Held.push_back(object);
    Tcl_SetObjResult(interp, ObjectIdObj(object));
    return TCL_OK;
}

/*
 * AddRefCmd, ReleaseCmd --
 *	zsrv::addref ID / zsrv::release ID: one AddRef or Release on the
 *	object for the script; release gives back a reference that
 *	zsrv::create or zsrv::addref took, never one the script does not
 *	hold. Result: the count that AddRef or Release answered.
 */

static int
AddRefCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *object;
    if (GetObjectArgument(interp, objc, objv, &object) != TCL_OK) {
	return TCL_ERROR;
    }
    ULONG count = object->AddRef();
    g_Server.m_Held.push_back(object);
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj((Tcl_WideInt) count));
    return TCL_OK;
}

static int
ReleaseCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *object;
    if (GetObjectArgument(interp, objc, objv, &object) != TCL_OK) {
	return TCL_ERROR;
    }
    auto &held = g_Server.m_Held;
    for (auto it = held.end(); it != held.begin();) {
	--it;
	if (*it == static_cast<IUnknown *>(object)) {
	    held.erase(it);
	    ULONG count = object->Release();
	    Tcl_SetObjResult(interp, Tcl_NewWideIntObj((Tcl_WideInt) count));
	    return TCL_OK;
	}
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
	    "%s: the script holds no reference on it", Tcl_GetString(objv[1])));
    Tcl_SetErrorCode(interp, "ZSRV", "NOREF", (char *) NULL);
    return TCL_ERROR;
}

/*
 * InvokeError --
 *	Leaves the error of a failed Invoke: the message is the HRESULT (and
 *	for an exception its source and description), the error code
 *	{ZSRV INVOKE HRESULT DICT} with the exception's fields and argerr.
 *	The caller's record keeps the exception's strings (CExcepInfo frees
 *	them).
 */

static int
InvokeError(Tcl_Interp *interp, HRESULT hr, EXCEPINFO *excep, bool haveArgErr,
	UINT argErr)
{
    CHresultText hrText(hr);
    Tcl_Obj *message = Tcl_NewStringObj(hrText.Get(), -1);
    Tcl_Obj *info = Tcl_NewDictObj();
    auto put = [info](const char *key, Tcl_Obj *value) {
	Tcl_DictObjPut(nullptr, info, Tcl_NewStringObj(key, -1), value);
    };
    if (hr == DISP_E_EXCEPTION && excep != nullptr) {
	if (excep->pfnDeferredFillIn != nullptr) {
	    excep->pfnDeferredFillIn(excep);
	}
	put("code", Tcl_NewIntObj(excep->wCode));
	put("scode", HresultObj(excep->scode));
	Tcl_Obj *source = BstrToObj(excep->bstrSource);
	Tcl_Obj *description = BstrToObj(excep->bstrDescription);
	put("source", source);
	put("description", description);
	put("helpfile", BstrToObj(excep->bstrHelpFile));
	Tcl_AppendToObj(message, " ", 1);
	Tcl_AppendObjToObj(message, source);
	Tcl_AppendToObj(message, ": ", 2);
	Tcl_AppendObjToObj(message, description);
    }
    if (haveArgErr && (hr == DISP_E_TYPEMISMATCH
	    || hr == DISP_E_PARAMNOTFOUND || hr == DISP_E_OVERFLOW)) {
	put("argerr", Tcl_NewWideIntObj((Tcl_WideInt) argErr));
    }
    Tcl_Obj *code[4] = {Tcl_NewStringObj("ZSRV", -1),
	    Tcl_NewStringObj("INVOKE", -1),
	    Tcl_NewStringObj(hrText.Get(), -1), info};
    Tcl_SetObjResult(interp, message);
    Tcl_SetObjErrorCode(interp, Tcl_NewListObj(4, code));
    return TCL_ERROR;
}

/*
 * NamedDispids --
 *	The DISPIDs of -named: each element a DISPID, or a parameter name
 *	that GetIDsOfNames resolves together with the member's name (one call
 *	for all of them). Returns TCL_OK with the DISPIDs appended, or
 *	TCL_ERROR.
 */

static int
NamedDispids(Tcl_Interp *interp, IDispatch *object, Tcl_Obj *member,
	int count, Tcl_Obj *const elems[], std::vector<DISPID> &named)
{
    std::vector<int> byName;		/* indexes of names among elems */
    for (int n = 0; n < count; n++) {
	int id;
	if (Tcl_GetIntFromObj(nullptr, elems[n], &id) == TCL_OK) {
	    named.push_back((DISPID) id);
	} else {
	    byName.push_back(n);
	    named.push_back(DISPID_UNKNOWN);
	}
    }
    if (byName.empty()) {
	return TCL_OK;
    }
    if (member == nullptr) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"named arguments by name need MEMBER by name, not -memid", -1));
	Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", (char *) NULL);
	return TCL_ERROR;
    }
    std::vector<CBstr> names;
    names.emplace_back(ObjToBstr(member));
    for (int n : byName) {
	names.emplace_back(ObjToBstr(elems[n]));
    }
    std::vector<LPOLESTR> pointers;
    for (CBstr &name : names) {
	pointers.push_back(name.Get());
    }
    std::vector<DISPID> ids(pointers.size(), DISPID_UNKNOWN);
    HRESULT hr = object->GetIDsOfNames(IID_NULL, pointers.data(),
	    (UINT) pointers.size(), LOCALE_SYSTEM_DEFAULT, ids.data());
    if (hr != S_OK) {
	CHresultText hrText(hr);
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"GetIDsOfNames of the named arguments: %s", hrText.Get()));
	Tcl_SetErrorCode(interp, "ZSRV", "GETIDSOFNAMES", hrText.Get(),
		(char *) NULL);
	return TCL_ERROR;
    }
    size_t first = named.size() - (size_t) count;
    for (size_t k = 0; k < byName.size(); k++) {
	named[first + (size_t) byName[k]] = ids[k + 1];
    }
    return TCL_OK;
}

/*
 * InvokeCmd --
 *	zsrv::invoke ID ?-flags FLAGS? ?-memid? ?-named NAMED? ?-noresult?
 *	?-noexcepinfo? ?-noargerr? ?-outvar VAR? ?--? MEMBER ?TYPEDVALUE
 *	...?: calls the object's IDispatch::Invoke as a client would, with the
 *	arguments given in declaration order (a BYREF typed value refers to
 *	storage of the command's own). MEMBER is a name looked up with
 *	GetIDsOfNames, or with -memid a DISPID. NAMED names the last
 *	arguments, in the order written, each by a DISPID or a parameter name
 *	resolved with the member's name; a put names its value
 *	DISPID_PROPERTYPUT unless -named says otherwise. -outvar VAR receives, whatever the
 *	outcome, every argument as a typed value after the call (a
 *	by-reference one as its storage holds it). Result: the value
 *	answered, typed; an object answered is held for the script as
 *	zsrv::create holds one. A failure is an error (see InvokeError).
 */

static int
InvokeCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    static const char *const options[] = {"-flags", "-memid", "-named",
	    "-noresult", "-noexcepinfo", "-noargerr", "-outvar", "--",
	    nullptr};
    enum { O_FLAGS, O_MEMID, O_NAMED, O_NORESULT, O_NOEXCEPINFO, O_NOARGERR,
	    O_OUTVAR, O_END };
    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 1, objv,
		"ID ?-flags FLAGS? ?-memid? ?-named NAMED? ?-noresult? "
		"?-noexcepinfo? ?-noargerr? ?-outvar VAR? ?--? MEMBER "
		"?TYPEDVALUE ...?");
	return TCL_ERROR;
    }
    IDispatch *object;
    if (GetObject(interp, objv[1], &object) != TCL_OK) {
	return TCL_ERROR;
    }
    WORD flags = DISPATCH_METHOD;
    bool byMemid = false, noResult = false, noExcep = false, noArgErr = false;
    Tcl_Obj *namedList = nullptr;
    Tcl_Obj *outVar = nullptr;
    int i = 2;
    for (; i < objc && Tcl_GetString(objv[i])[0] == '-'; i++) {
	int index;
	if (Tcl_GetIndexFromObj(interp, objv[i], options, "option", 0, &index)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	if (index == O_END) {
	    i++;
	    break;
	}
	if ((index == O_FLAGS || index == O_NAMED || index == O_OUTVAR)
		&& i + 1 >= objc) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "option \"%s\" needs a value", options[index]));
	    return TCL_ERROR;
	}
	switch (index) {
	case O_FLAGS:
	    if (ParseFlags(interp, objv[++i], &flags) != TCL_OK) {
		return TCL_ERROR;
	    }
	    break;
	case O_MEMID:
	    byMemid = true;
	    break;
	case O_NAMED:
	    namedList = objv[++i];
	    break;
	case O_NORESULT:
	    noResult = true;
	    break;
	case O_NOEXCEPINFO:
	    noExcep = true;
	    break;
	case O_NOARGERR:
	    noArgErr = true;
	    break;
	case O_OUTVAR:
	    outVar = objv[++i];
	    break;
	}
    }
    if (i >= objc) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"zsrv::invoke needs a MEMBER", -1));
	Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", (char *) NULL);
	return TCL_ERROR;
    }

    DISPID memid;
    if (byMemid) {
	int number;
	if (Tcl_GetIntFromObj(interp, objv[i], &number) != TCL_OK) {
	    return TCL_ERROR;
	}
	memid = (DISPID) number;
    } else {
	HRESULT hr = LookupName(object, objv[i], &memid);
	if (hr != S_OK) {
	    CHresultText hrText(hr);
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "GetIDsOfNames \"%s\": %s", Tcl_GetString(objv[i]),
		    hrText.Get()));
	    Tcl_SetErrorCode(interp, "ZSRV", "GETIDSOFNAMES", hrText.Get(),
		    (char *) NULL);
	    return TCL_ERROR;
	}
    }
    i++;

    std::vector<DISPID> named;
    if (namedList != nullptr) {
	Tcl_Size count;
	Tcl_Obj **elems;
	if (Tcl_ListObjGetElements(interp, namedList, &count, &elems)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	if (NamedDispids(interp, object, byMemid ? nullptr : objv[i - 1],
		count, elems, named) != TCL_OK) {
	    return TCL_ERROR;
	}
    } else if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
	named.push_back(DISPID_PROPERTYPUT);
    }

    /* NAMED is in the order written; rgdispidNamedArgs goes with rgvarg,
     * the last argument first. */
    std::reverse(named.begin(), named.end());
    int argCount = objc - i;
    if (named.size() > (size_t) argCount) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"more named DISPIDs than arguments", -1));
	return TCL_ERROR;
    }
    CInvokeArgs invokeArgs;
    if (invokeArgs.Parse(interp, argCount, objv + i) != TCL_OK) {
	return TCL_ERROR;
    }
    std::vector<VARIANT> &args = invokeArgs.m_Args;
    DISPPARAMS params;
    params.rgvarg = args.empty() ? nullptr : args.data();
    params.rgdispidNamedArgs = named.empty() ? nullptr : named.data();
    params.cArgs = (UINT) argCount;
    params.cNamedArgs = (UINT) named.size();

    CVariant result;
    CExcepInfo excep;
    UINT argErr = (UINT) -1;
    HRESULT hr = object->Invoke(memid, IID_NULL, LOCALE_SYSTEM_DEFAULT, flags,
	    &params, noResult ? nullptr : result.Get(),
	    noExcep ? nullptr : excep.Get(), noArgErr ? nullptr : &argErr);
    if (outVar != nullptr && Tcl_ObjSetVar2(interp, outVar, nullptr,
	    invokeArgs.Values(), TCL_LEAVE_ERR_MSG) == nullptr) {
	return TCL_ERROR;
    }
    if (hr != S_OK) {
	return InvokeError(interp, hr, noExcep ? nullptr : excep.Get(),
		!noArgErr, argErr);
    }
    Tcl_SetObjResult(interp, TypedValueObj(result.Get(), g_ServerHooks));
    if ((result->vt == VT_DISPATCH || result->vt == VT_UNKNOWN)
	    && result->punkVal != nullptr) {
	/* The script now holds the object the call answered. */
	g_Server.m_Held.push_back(result->punkVal);
	result->vt = VT_EMPTY;
    }
    return TCL_OK;
}

/*
 * RegisterScriptInvoke --
 *	Creates invoke in the server interpreter: zsrv::invoke for member
 *	scripts, which may also name the objects their calls hold (see
 *	CallsHoldObject).
 */

void
RegisterScriptInvoke(Tcl_Interp *server)
{
    Tcl_CreateObjCommand(server, "invoke", InvokeCmd, nullptr, nullptr);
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
