/*
 * Client.cpp --
 *
 *	A small client in the ::zsrv namespace (create, addref, release,
 *	invoke) that lets tests drive objects without the extension, and
 *	invoke for member scripts. The references it takes for scripts are
 *	the package's (g_Server.m_Held) until zsrv::release or zsrv::reset.
 */

#include "Server.h"

#include "convert/Utf16Text.h"

/*
 * ClientCreateCmd --
 *	zsrv::create PROGID ?-context CONTEXTS?: creates an object as a
 *	client does (CLSIDFromProgID, CoCreateInstance for IDispatch, in the
 *	local server context unless told). Result: its id. The package holds
 *	the reference for the script until zsrv::release or zsrv::reset.
 */

int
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

int
AddRefCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *object;
    if (GetRuntimeObjectArgument(interp, objc, objv, &object) != TCL_OK) {
	return TCL_ERROR;
    }
    ULONG count = object->AddRef();
    g_Server.m_Held.push_back(object);
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj((Tcl_WideInt) count));
    return TCL_OK;
}

int
ReleaseCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    IDispatch *object;
    if (GetRuntimeObjectArgument(interp, objc, objv, &object) != TCL_OK) {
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

int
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
    if (GetRuntimeObject(interp, objv[1], &object) != TCL_OK) {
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
