/*
 * Scripts.cpp --
 *
 *	The server interpreter, in which members' scripts run, and the
 *	handlers that the standard dispatch calls for members with a script
 *	or a fixed value. A server's scripts never run in the caller's
 *	interpreter: the caller's result, variables and error state stay as
 *	they were whatever a script does.
 *
 *	Inside a member script the commands result, raise, fail, stored,
 *	create, byref and fire act on the call being served.
 */

#include "Server.h"

#include <string.h>

/* The variables a member script sees, in the order they are set. */
static const char *const callVars[] = {"args", "self", "memid", "flags"};
#define NUM_CALL_VARS ((int) (sizeof(callVars) / sizeof(callVars[0])))

/*
 * CurrentCall --
 *	The member call being served, or null with an error in interp when
 *	the command is used outside one.
 */

static CCallContext *
CurrentCall(Tcl_Interp *interp, const char *command)
{
    if (g_Server.m_pCall == nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"%s: no member call is being served", command));
	Tcl_SetErrorCode(interp, "ZSRV", "NOCALL", (char *) NULL);
    }
    return g_Server.m_pCall;
}

/*
 * ResultCmd --
 *	result TYPEDVALUE: makes the typed value the member's value and ends
 *	the script as `return' would. Result: empty; TCL_RETURN.
 */

static int
ResultCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "TYPEDVALUE");
	return TCL_ERROR;
    }
    CCallContext *ctx = CurrentCall(interp, "result");
    if (ctx == nullptr) {
	return TCL_ERROR;
    }
    if (TakeTypedValue(interp, objv[1], ctx->m_Result) != TCL_OK) {
	return TCL_ERROR;
    }
    ctx->m_HaveResult = true;
    Tcl_ResetResult(interp);
    return Tcl_SetReturnOptions(interp, Tcl_NewStringObj("-code 0 -level 1",
	    -1));
}

/*
 * RaiseCmd --
 *	raise ?-code N? ?-scode HRESULT? ?-source TEXT? ?-description TEXT?
 *	?-helpfile TEXT? ?-helpcontext N? ?-deferred?: ends the call with
 *	DISP_E_EXCEPTION and
 *	that exception. Without -code and -scode the scode is E_FAIL.
 *	Result: TCL_ERROR, which ends the script.
 */

static int
RaiseCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    static const char *const options[] = {"-code", "-scode", "-source",
	    "-description", "-helpfile", "-helpcontext", "-deferred", nullptr};
    enum { O_CODE, O_SCODE, O_SOURCE, O_DESCRIPTION, O_HELPFILE,
	    O_HELPCONTEXT, O_DEFERRED };
    CCallContext *ctx = CurrentCall(interp, "raise");
    if (ctx == nullptr) {
	return TCL_ERROR;
    }
    WORD code = 0;
    SCODE scode = 0;
    bool haveCode = false, haveScode = false, deferred = false;
    std::string source, description, helpFile;
    Tcl_WideInt helpContext = 0;
    for (int i = 1; i < objc; i++) {
	int index;
	if (Tcl_GetIndexFromObj(interp, objv[i], options, "option", 0, &index)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	if (index == O_DEFERRED) {
	    deferred = true;
	    continue;
	}
	if (i + 1 >= objc) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "raise: option \"%s\" needs a value", options[index]));
	    Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", (char *) NULL);
	    return TCL_ERROR;
	}
	Tcl_Obj *value = objv[++i];
	int number;
	switch (index) {
	case O_CODE:
	    if (Tcl_GetIntFromObj(interp, value, &number) != TCL_OK) {
		return TCL_ERROR;
	    }
	    if (number < 0 || number > 0xFFFF) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"bad -code %d: must be 0 to 65535", number));
		return TCL_ERROR;
	    }
	    code = (WORD) number;
	    haveCode = true;
	    break;
	case O_SCODE:
	    if (ReadHresultWord(interp, value, g_ServerHooks, &scode)
		    != TCL_OK) {
		return TCL_ERROR;
	    }
	    haveScode = true;
	    break;
	case O_SOURCE:
	    source = Tcl_GetString(value);
	    break;
	case O_DESCRIPTION:
	    description = Tcl_GetString(value);
	    break;
	case O_HELPFILE:
	    helpFile = Tcl_GetString(value);
	    break;
	case O_HELPCONTEXT:
	    if (Tcl_GetWideIntFromObj(interp, value, &helpContext) != TCL_OK) {
		return TCL_ERROR;
	    }
	    if (helpContext < 0 || helpContext > 0xFFFFFFFFLL) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"bad -helpcontext %s: must be 0 to 4294967295",
			Tcl_GetString(value)));
		return TCL_ERROR;
	    }
	    break;
	}
    }
    if (!haveCode && !haveScode) {
	scode = E_FAIL;
    }
    ctx->m_Outcome = CCallContext::RAISE;
    ctx->m_Code = code;
    ctx->m_Scode = scode;
    ctx->m_Source = source;
    ctx->m_Description = description;
    ctx->m_HelpFile = helpFile;
    ctx->m_HelpContext = (DWORD) helpContext;
    ctx->m_Deferred = deferred;
    Tcl_SetObjResult(interp, Tcl_NewStringObj("member raised an exception",
	    -1));
    Tcl_SetErrorCode(interp, "ZSRV", "RAISE", (char *) NULL);
    return TCL_ERROR;
}

/*
 * FailCmd --
 *	fail HRESULT: ends the call with that HRESULT. Result: TCL_ERROR,
 *	which ends the script.
 */

static int
FailCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "HRESULT");
	return TCL_ERROR;
    }
    CCallContext *ctx = CurrentCall(interp, "fail");
    if (ctx == nullptr) {
	return TCL_ERROR;
    }
    HRESULT hr;
    if (ReadHresultWord(interp, objv[1], g_ServerHooks, &hr) != TCL_OK) {
	return TCL_ERROR;
    }
    ctx->m_Outcome = CCallContext::FAIL;
    ctx->m_Hr = hr;
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("member failed with %s",
	    CHresultText(hr).Get()));
    Tcl_SetErrorCode(interp, "ZSRV", "FAIL", (char *) NULL);
    return TCL_ERROR;
}

/*
 * StoredCmd --
 *	stored ?-object ID? get NAME / stored ?-object ID? set NAME TYPEDVALUE:
 *	reads or writes an object's stored value of a member, named as
 *	declared (any letter case) or by DISPID. The object is the one being
 *	invoked, or the runtime object ID (for example one that `create' just
 *	made), whose own name lookup then resolves NAME; with -object also
 *	outside a member call (from zsrv::eval). Result: get gives the typed
 *	value, set nothing.
 */

static int
StoredCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    static const char *const subs[] = {"get", "set", nullptr};
    static const char *const usage =
	    "?-object ID? get NAME | ?-object ID? set NAME TYPEDVALUE";
    int sub;
    int first = 1;			/* index of the sub-command word */
    IDispatch *target = nullptr;	/* null: the object invoked */

    if (objc >= 3 && strcmp(Tcl_GetString(objv[1]), "-object") == 0) {
	void *p;
	if (FindRuntimeObject(interp, objv[2], false, &p) != TCL_OK) {
	    return TCL_ERROR;
	}
	target = static_cast<IDispatch *>(p);
	first = 3;
    }
    if (objc - first < 2 || objc - first > 3) {
	Tcl_WrongNumArgs(interp, 1, objv, usage);
	return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObj(interp, objv[first], subs, "subcommand", 0, &sub)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    if ((sub == 0) != (objc - first == 2)) {
	Tcl_WrongNumArgs(interp, first + 1, objv,
		sub == 0 ? "NAME" : "NAME TYPEDVALUE");
	return TCL_ERROR;
    }
    /* With -object it also serves outside a call (zsrv::eval). */
    CCallContext *ctx = target != nullptr ? g_Server.m_pCall
	    : CurrentCall(interp, "stored");
    if (ctx == nullptr && target == nullptr) {
	return TCL_ERROR;
    }
    IDispatch *self = ctx != nullptr ? ctx->m_pCall->self : nullptr;
    if (target == nullptr) {
	target = self;
    }

    MEMBERID memid;
    int number;
    Tcl_Obj *nameObj = objv[first + 1];
    const char *name = Tcl_GetString(nameObj);
    bool found;
    if (target == self) {
	found = ctx->m_Interface->FindMember(name, &memid);
    } else {
	found = LookupName(target, nameObj, &memid) == S_OK;
    }
    if (!found) {
	if (Tcl_GetIntFromObj(nullptr, nameObj, &number) != TCL_OK) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "stored: no member \"%s\" in %s", name,
		    target == self ? ctx->m_Interface->m_Name.c_str()
		    : CObjectIdText(target).Get()));
	    Tcl_SetErrorCode(interp, "ZSRV", "MEMBER", name, (char *) NULL);
	    return TCL_ERROR;
	}
	memid = (MEMBERID) number;
    }
    CServerObject *object = CServerObject::Find(target);
    HRESULT hr = object == nullptr ? E_INVALIDARG : S_OK;
    if (object != nullptr && sub == 0) {
	VARIANT value;
	VariantInit(&value);
	hr = object->GetStored(memid, &value);
	if (hr == S_OK) {
	    Tcl_SetObjResult(interp, TypedValueObj(&value, g_ServerHooks));
	}
	VariantClear(&value);
    } else if (object != nullptr) {
	VARIANT value;
	if (TypedToVariant(interp, objv[first + 2], g_ServerHooks, &value)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	object->SetStored(memid, value);
	VariantClear(&value);
	Tcl_ResetResult(interp);
    }
    if (hr != S_OK) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"stored: no stored value for \"%s\" (%s)", name,
		CHresultText(hr).Get()));
	Tcl_SetErrorCode(interp, "ZSRV", "HRESULT", CHresultText(hr).Get(),
		(char *) NULL);
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * ByrefCmd --
 *	byref N ?TYPEDVALUE?: reads, or writes as the object's answer, the
 *	value that the call's argument N (0 the first in declaration order)
 *	refers to; the argument must be by reference. A value written is
 *	converted to the type referred to (a VARIANT referred to takes it
 *	as it is). Result: the typed value referred to (after a write, the
 *	new one).
 */

static int
ByrefCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2 && objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "N ?TYPEDVALUE?");
	return TCL_ERROR;
    }
    CCallContext *ctx = CurrentCall(interp, "byref");
    if (ctx == nullptr) {
	return TCL_ERROR;
    }
    int n;
    if (Tcl_GetIntFromObj(interp, objv[1], &n) != TCL_OK) {
	return TCL_ERROR;
    }
    std::vector<VARIANT> &args = ctx->m_pCall->args;
    if (n < 0 || (size_t) n >= args.size() || !(args[n].vt & VT_BYREF)
	    || args[n].byref == nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"byref: argument %d is not by reference", n));
	Tcl_SetErrorCode(interp, "ZSRV", "BYREF", (char *) NULL);
	return TCL_ERROR;
    }
    if (objc == 3) {
	VARIANT value;
	if (TypedToVariant(interp, objv[2], g_ServerHooks, &value) != TCL_OK) {
	    return TCL_ERROR;
	}
	HRESULT hr = StoreThroughReference(&args[n], &value);
	VariantClear(&value);
	if (FAILED(hr)) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "byref: cannot store %s through argument %d: %s",
		    Tcl_GetString(objv[2]), n, CHresultText(hr).Get()));
	    Tcl_SetErrorCode(interp, "ZSRV", "HRESULT",
		    CHresultText(hr).Get(), (char *) NULL);
	    return TCL_ERROR;
	}
    }
    VARIANT current;
    VariantInit(&current);
    HRESULT hr = VariantCopyInd(&current, &args[n]);
    Tcl_SetObjResult(interp, SUCCEEDED(hr)
	    ? TypedValueObj(&current, g_ServerHooks)
	    : Tcl_NewObj());
    VariantClear(&current);
    return TCL_OK;
}

/*
 * CreateCmd --
 *	create PROGID: a new object of a registered class, as {DISPATCH ID}.
 *	The reference it takes is given back when the call ends (outside a
 *	call, at zsrv::reset), so the object lives on only where the value is
 *	kept: a member's result, a stored value.
 */

static int
CreateCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "PROGID");
	return TCL_ERROR;
    }
    IDispatch *object;
    if (CreateByProgId(interp, objv[1], CLSCTX_SERVER, &object) != TCL_OK) {
	return TCL_ERROR;
    }
    if (g_Server.m_pCall != nullptr) {
	g_Server.m_pCall->m_Created.push_back(object);
    } else {
	g_Server.m_Held.push_back(object);
    }
    Tcl_Obj *elems[2];
    elems[0] = Tcl_NewStringObj("DISPATCH", -1);
    elems[1] = ObjectIdObj(object);
    Tcl_SetObjResult(interp, Tcl_NewListObj(2, elems));
    return TCL_OK;
}

/*
 * CreateServerInterp --
 *	Creates the server interpreter with its commands, once per process.
 *	Returns TCL_OK, or TCL_ERROR with a message in interp.
 */

int
CreateServerInterp(Tcl_Interp *interp)
{
    if (g_Server.m_pInterp != nullptr) {
	return TCL_OK;
    }
    Tcl_Interp *server = Tcl_CreateInterp();
    if (server == nullptr) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"cannot create the server interpreter", -1));
	return TCL_ERROR;
    }
    /* Without the script library, member scripts still have every
     * built-in command; with it they have the whole of Tcl. */
    if (Tcl_Init(server) != TCL_OK) {
	Tcl_ResetResult(server);
    }
    /* A server script must not end the caller's process: without exit, a
     * script that tries fails its call like any other error. */
    Tcl_HideCommand(server, "exit", "exit");
    Tcl_CreateObjCommand(server, "result", ResultCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(server, "raise", RaiseCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(server, "fail", FailCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(server, "stored", StoredCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(server, "create", CreateCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(server, "byref", ByrefCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(server, "fire", ScriptFireCmd, nullptr, nullptr);
    RegisterBusyCommands(nullptr, server);
    RegisterScriptInvoke(server);
    RegisterInstallCommands(nullptr, server);
    g_Server.m_pInterp = server;
    return TCL_OK;
}

/*
 * CallsHoldObject --
 *	Whether a member call in progress on the thread holds the object at
 *	p: as an argument (an interface pointer, or one a reference points
 *	at), as an object that its `create' made, or as a stored value of
 *	the object it invokes.
 */

bool
CallsHoldObject(const void *p)
{
    for (CCallContext *ctx = g_Server.m_pCall; ctx != nullptr && p != nullptr;
	    ctx = ctx->m_pOuter) {
	for (const VARIANT &arg : ctx->m_pCall->args) {
	    VARTYPE vt = V_VT(&arg);
	    IUnknown *held = vt == VT_DISPATCH || vt == VT_UNKNOWN
		    ? V_UNKNOWN(&arg) : (vt == (VT_BYREF | VT_DISPATCH)
		    || vt == (VT_BYREF | VT_UNKNOWN)) && arg.ppunkVal != nullptr
		    ? *arg.ppunkVal : nullptr;
	    if (held == p) {
		return true;
	    }
	}
	for (IUnknown *made : ctx->m_Created) {
	    if (made == p) {
		return true;
	    }
	}
	CServerObject *self = CServerObject::Find(ctx->m_pCall->self);
	if (self != nullptr && self->StoresObject(p)) {
	    return true;
	}
    }
    return false;
}

/*
 * EvalCmd --
 *	zsrv::eval ARG ?ARG ...?: evaluates the words, joined as concat
 *	joins them, at global level in the server interpreter of the calling
 *	thread, where member scripts run: a test sets there the state that
 *	they read (globals, procs, stored values through stored -object).
 *	Result: the script's result, or its error with its errorCode and
 *	errorInfo.
 */

int
EvalCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "ARG ?ARG ...?");
	return TCL_ERROR;
    }
    Tcl_Interp *server = g_Server.m_pInterp;
    if (server == nullptr || Tcl_InterpDeleted(server)) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"this thread has no server interpreter", -1));
	Tcl_SetErrorCode(interp, "ZSRV", "NOINTERP", (char *) NULL);
	return TCL_ERROR;
    }
    Tcl_Obj *script = objc == 2 ? objv[1]
	    : Tcl_ConcatObj(objc - 1, objv + 1);
    Tcl_IncrRefCount(script);
    Tcl_Preserve(server);
    int code = Tcl_EvalObjEx(server, script, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(script);
    Tcl_TransferResult(server, code, interp);
    Tcl_Release(server);
    return code;
}

/*
 * DeleteServerInterp --
 *	Deletes the server interpreter; members with scripts answer
 *	E_UNEXPECTED from then on.
 */

void
DeleteServerInterp()
{
    if (g_Server.m_pInterp != nullptr) {
	Tcl_Interp *server = g_Server.m_pInterp;
	g_Server.m_pInterp = nullptr;
	Tcl_DeleteInterp(server);
    }
}

/*
 * ScriptException --
 *	Ends a call with DISP_E_EXCEPTION whose description is the text
 *	given and whose source is the package.
 */

static HRESULT
ScriptException(CMemberCall &call, const std::string &description)
{
    return RaiseException(call, 0, E_FAIL, "zembaserver", description);
}

/*
 * ErrorOutcome --
 *	How the error that ended a member script ends its call: the outcome
 *	that `raise' or `fail' recorded when the error is theirs (its error
 *	code {ZSRV RAISE} or {ZSRV FAIL}, also when a script caught and
 *	rethrew it), else NONE, so that a raise the script caught does not
 *	stand in for a later, different error.
 */

static CCallContext::Outcome
ErrorOutcome(Tcl_Interp *interp, const CCallContext &ctx)
{
    if (ctx.m_Outcome == CCallContext::NONE) {
	return CCallContext::NONE;
    }
    Tcl_Obj *options = Tcl_GetReturnOptions(interp, TCL_ERROR);
    Tcl_IncrRefCount(options);
    Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
    Tcl_IncrRefCount(key);
    Tcl_Obj *errorCode = nullptr;
    Tcl_Size count = 0;
    Tcl_Obj **words = nullptr;
    bool ours = Tcl_DictObjGet(nullptr, options, key, &errorCode) == TCL_OK
	    && errorCode != nullptr
	    && Tcl_ListObjGetElements(nullptr, errorCode, &count, &words)
		== TCL_OK
	    && count == 2 && strcmp(Tcl_GetString(words[0]), "ZSRV") == 0
	    && strcmp(Tcl_GetString(words[1]),
		ctx.m_Outcome == CCallContext::RAISE ? "RAISE" : "FAIL") == 0;
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(options);
    return ours ? ctx.m_Outcome : CCallContext::NONE;
}

/*
 * FinishCall --
 *	Turns how the member script ended into the call's outcome: the value
 *	`result' gave or the script's result converted to the declared type,
 *	the exception of `raise', the HRESULT of `fail', or, for any other
 *	error, DISP_E_EXCEPTION with the error message. Returns the HRESULT.
 */

static HRESULT
FinishCall(Tcl_Interp *interp, int code, CCallContext &ctx, INVOKEKIND kind,
	VARTYPE retType)
{
    CMemberCall &call = *ctx.m_pCall;
    if (code == TCL_ERROR) {
	switch (ErrorOutcome(interp, ctx)) {
	case CCallContext::RAISE:
	    return RaiseException(call, ctx.m_Code, ctx.m_Scode,
		    ctx.m_Source, ctx.m_Description, ctx.m_HelpFile,
		    ctx.m_Deferred, ctx.m_HelpContext);
	case CCallContext::FAIL:
	    return ctx.m_Hr;
	case CCallContext::NONE:
	    break;
	}
	return ScriptException(call, Tcl_GetStringResult(interp));
    }
    if (code != TCL_OK && code != TCL_RETURN) {
	return ScriptException(call, "member script ended with a break or "
		"continue outside a loop");
    }
    if (ctx.m_HaveResult) {
	return call.result != nullptr
		? VariantCopy(call.result, ctx.m_Result.get()) : S_OK;
    }
    if (kind == INVOKE_PROPERTYPUT || kind == INVOKE_PROPERTYPUTREF
	    || retType == VT_VOID || retType == VT_EMPTY
	    || retType == VT_HRESULT) {
	return S_OK;
    }
    Tcl_Obj *text = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(text);
    VARIANT value;
    int converted = ValueOfVarType(interp,
	    retType == VT_VARIANT ? (VARTYPE) VT_BSTR : retType, text,
	    g_ServerHooks, &value);
    Tcl_DecrRefCount(text);
    if (converted != TCL_OK) {
	return ScriptException(call, std::string("bad member result: ")
		+ Tcl_GetStringResult(interp));
    }
    if (call.result != nullptr) {
	VariantClear(call.result);
	*call.result = value;
    } else {
	VariantClear(&value);
    }
    return S_OK;
}

/*
 * RunMemberScript --
 *	Serves one call of a scripted member: sets args, self, memid and
 *	flags in the server interpreter (restoring any earlier values after,
 *	since calls may nest), evaluates the script at global level and hands
 *	back what it answered. The server interpreter's result is left empty.
 */

static HRESULT
RunMemberScript(const std::string &script, INVOKEKIND kind, VARTYPE retType,
	const std::shared_ptr<CInterfaceInfo> &iface, CMemberCall &call)
{
    Tcl_Interp *interp = g_Server.m_pInterp;
    if (interp == nullptr || Tcl_InterpDeleted(interp)) {
	return E_UNEXPECTED;
    }
    Tcl_Preserve(interp);
    CCallContext ctx;
    ctx.m_pCall = &call;
    ctx.m_Interface = iface;
    ctx.m_pOuter = g_Server.m_pCall;
    g_Server.m_pCall = &ctx;

    Tcl_Obj *saved[NUM_CALL_VARS];
    for (int i = 0; i < NUM_CALL_VARS; i++) {
	saved[i] = Tcl_GetVar2Ex(interp, callVars[i], nullptr,
		TCL_GLOBAL_ONLY);
	if (saved[i] != nullptr) {
	    Tcl_IncrRefCount(saved[i]);
	}
    }
    Tcl_Obj *args = Tcl_NewListObj(0, nullptr);
    for (const VARIANT &arg : call.args) {
	Tcl_ListObjAppendElement(nullptr, args,
		TypedValueObj(&arg, g_ServerHooks));
    }
    Tcl_Obj *values[NUM_CALL_VARS] = {
	args,
	ObjectIdObj(call.self),
	Tcl_NewIntObj((int) call.memid),
	Tcl_NewIntObj((int) call.flags),
    };
    for (int i = 0; i < NUM_CALL_VARS; i++) {
	Tcl_SetVar2Ex(interp, callVars[i], nullptr, values[i],
		TCL_GLOBAL_ONLY);
    }

    Tcl_Obj *body = Tcl_NewStringObj(script.data(), (int) script.size());
    Tcl_IncrRefCount(body);
    int code = Tcl_EvalObjEx(interp, body, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(body);
    HRESULT hr = FinishCall(interp, code, ctx, kind, retType);

    for (int i = 0; i < NUM_CALL_VARS; i++) {
	if (saved[i] != nullptr) {
	    Tcl_SetVar2Ex(interp, callVars[i], nullptr, saved[i],
		    TCL_GLOBAL_ONLY);
	    Tcl_DecrRefCount(saved[i]);
	} else {
	    Tcl_UnsetVar2(interp, callVars[i], nullptr, TCL_GLOBAL_ONLY);
	}
    }
    Tcl_ResetResult(interp);
    g_Server.m_pCall = ctx.m_pOuter;
    for (IUnknown *object : ctx.m_Created) {
	object->Release();
    }
    Tcl_Release(interp);
    return hr;
}

/*
 * ScriptHandler --
 *	The implementation of a member whose behaviour is a script.
 */

CHandler
ScriptHandler(const std::string &script, INVOKEKIND kind, VARTYPE retType,
	std::shared_ptr<CInterfaceInfo> iface)
{
    return [script, kind, retType, iface](CMemberCall &call) -> HRESULT {
	return RunMemberScript(script, kind, retType, iface, call);
    };
}

/*
 * RunReleaseScript --
 *	The script of a class's objects that runs inside an object's last
 *	Release, at global level in the server interpreter. Its result and
 *	errors are dropped: a Release answers nothing.
 */

void
RunReleaseScript(const std::string &script)
{
    Tcl_Interp *interp = g_Server.m_pInterp;
    if (interp == nullptr || Tcl_InterpDeleted(interp)) {
	return;
    }
    Tcl_Preserve(interp);
    Tcl_Obj *body = Tcl_NewStringObj(script.data(), (int) script.size());
    Tcl_IncrRefCount(body);
    (void) Tcl_EvalObjEx(interp, body, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(body);
    Tcl_ResetResult(interp);
    Tcl_Release(interp);
}

/*
 * FixedValueHandler --
 *	The implementation of a member that always answers one typed value.
 */

CHandler
FixedValueHandler(const CValue &value)
{
    return [value](CMemberCall &call) -> HRESULT {
	if (call.result != nullptr) {
	    return VariantCopy(call.result, Source(value.get()));
	}
	return S_OK;
    };
}
