/*
 * Invoke.cpp --
 *
 *	The operations of CAutoInterface that reach the automation object
 *	itself: setting and getting a property, calling a method, and turning
 *	the value that the object returns into the interpreter result.
 *
 *	A member name is resolved through the wrapper's member cache when the
 *	object offered type information, and by asking the object
 *	(GetIDsOfNames) when it did not. An object with a member cache is
 *	never asked: a name missing from the cache is refused.
 */

#include <string.h>

#include <memory>
#include <new>

#include "automation/Holders.h"
#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "convert/Values.h"
#include "members/AutoMember.h"
#include "members/AutoMemberList.h"
#include "object/AutoInterface.h"
#include "object/ScriptObjectTable.h"

/*
 * The messages of name resolution, one set for each operation.
 */

struct ResolveMessages {
    const char *m_pNotInList;	/* the cache has no such member */
    const char *m_pUnknownName;	/* GetIDsOfNames: DISP_E_UNKNOWNNAME */
    const char *m_pQueryFailed;	/* GetIDsOfNames: any other failure */
};

static const ResolveMessages g_SetMessages = {
    "Cannot Find Property.",
    "Cannot Find Property.",
    "The call to identify the property name failed.",
};

static const ResolveMessages g_GetMessages = {
    "Property not found.",
    "Cannot Find Property.",
    "The call to identify the property name failed.",
};

static const ResolveMessages g_MethodMessages = {
    "Method not found.",
    "Cannot Find Method.",
    "The call to identify the method name failed.",
};

static const char g_ReadOnlyMessage[] = "Property is read-only.";

/* Arguments of a method call that fit the array on the stack. */
enum { STACK_ARGUMENTS = 16 };
static const char g_CoerceMessage[] = "Error coercing Get return to String.";

/*
 *----------------------------------------------------------------------
 *
 * SetStaticResult --
 *
 *	Resets the interpreter result, then sets a constant message as the
 *	result. The operations reset the result only when they fail: a
 *	success sets it whole.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Replaces the interpreter result.
 *
 *----------------------------------------------------------------------
 */

static void
SetStaticResult(
    Tcl_Interp *interp,		/* interpreter for the message */
    const char *message)	/* text that lives as long as the program */
{
    Tcl_ResetResult(interp);
    Tcl_SetResult(interp, const_cast<char *>(message), TCL_STATIC);
}

/*
 *----------------------------------------------------------------------
 *
 * ResolveName --
 *
 *	Finds the DISPID of a member: in the member list when there is one,
 *	else by asking the object with GetIDsOfNames.
 *
 * Results:
 *	TCL_OK with the DISPID in *dispIdPtr and, on the cache path, the
 *	member record in *memberPtr (null on the name-query path);
 *	TCL_ERROR with the message of the failure in the interpreter result.
 *
 * Side effects:
 *	On the cache path nothing is allocated for a spelling found before,
 *	and a name object found before is not looked up again.
 *	On the name-query path one call of GetIDsOfNames, whose name string
 *	is freed right after it. A name string that cannot be allocated
 *	ends the process through ASSERT_FATAL.
 *
 *----------------------------------------------------------------------
 */

static int
ResolveName(
    Tcl_Interp *interp,		/* interpreter for a message */
    IDispatch *dispatch,	/* the object */
    CAutoMemberList *list,	/* member list, or null without a cache */
    Tcl_Obj *nameObj,		/* member name as the script wrote it */
    const ResolveMessages &messages,	/* what to say on failure */
    DISPID *dispIdPtr,		/* receives the DISPID */
    CAutoMember **memberPtr)	/* receives the member record or null */
{
    *memberPtr = nullptr;

    if (list != nullptr) {
	CAutoMember *member = list->FindByName(nameObj);
	if (member == nullptr) {
	    const char *name = Tcl_GetString(nameObj);
	    SetStaticResult(interp, messages.m_pNotInList);
	    SetErrorCode(interp, CFailure("NOMEMBER").Add("member", name));
	    return TCL_ERROR;
	}
	*memberPtr = member;
	*dispIdPtr = member->GetDispId();
	return TCL_OK;
    }

    const char *name = Tcl_GetString(nameObj);
    CBstr wideName(AnsiToBstr(name));
    ASSERT_FATAL(wideName);
    DISPID dispId = DISPID_UNKNOWN;
    BSTR names[1] = {wideName.Get()};
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1,
	    LOCALE_SYSTEM_DEFAULT, &dispId);

    if (hr != S_OK) {
	SetStaticResult(interp, hr == DISP_E_UNKNOWNNAME
		? messages.m_pUnknownName : messages.m_pQueryFailed);
	SetErrorCode(interp, CFailure(hr).Add("member", name));
	return TCL_ERROR;
    }
    *dispIdPtr = dispId;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * MakeArgument --
 *
 *	Coerces a script word into an argument variant of a call: to the
 *	type that the member cache declares for it when that type takes a
 *	text, else by the guess of StringToVariant (see WordToArgument).
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Fills *variant, which the caller clears. A string that cannot be
 *	allocated ends the process through ASSERT_FATAL.
 *
 *----------------------------------------------------------------------
 */

static void
MakeArgument(
    VARIANT *variant,		/* variant to fill */
    const char *word,		/* the script's word */
    VARTYPE declared)		/* declared type, VT_EMPTY when unknown */
{
    WordToArgument(variant, word, declared);
}

/*
 *----------------------------------------------------------------------
 *
 * CallObject --
 *
 *	Makes the one Invoke of a set, get or call, with an EXCEPINFO of its
 *	own, zero-filled before the call. The argument variants are cleared
 *	right after Invoke returns, before its outcome is examined. Only
 *	S_OK counts as success; a value that the object delivered with any
 *	other code is given back unread.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the message and errorCode of
 *	ReportDispatchError.
 *
 * Side effects:
 *	The call itself; clears params->rgvarg[0 .. cArgs-1], and *result on
 *	failure.
 *
 *----------------------------------------------------------------------
 */

static int
CallObject(
    Tcl_Interp *interp,		/* where a failure is reported */
    IDispatch *dispatch,	/* the object */
    DISPID dispId,		/* member to invoke */
    WORD flags,			/* DISPATCH_* */
    DISPPARAMS *params,		/* arguments; cleared after the call */
    VARIANT *result,		/* initialised result, or null for a put */
    UINT *argError,		/* for calls with arguments, else null */
    Tcl_Obj *name)		/* member name as the script wrote it */
{
    CExcepInfo excepInfo;

    HRESULT hr = dispatch->Invoke(dispId, IID_NULL, LOCALE_SYSTEM_DEFAULT,
	    flags, params, result, excepInfo.Get(), argError);
    for (UINT i = 0; i < params->cArgs; i++) {
	/* StringToVariant's numbers and booleans own nothing. */
	VARTYPE vt = V_VT(&params->rgvarg[i]);
	if (vt != VT_I4 && vt != VT_BOOL && vt != VT_R4) {
	    VariantClear(&params->rgvarg[i]);
	}
    }
    if (hr != S_OK) {
	if (result != nullptr) {
	    VariantClear(result);
	}
	ReportDispatchError(hr, interp, excepInfo.Get(), Tcl_GetString(name),
		argError, params->cArgs);
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::SetProperty --
 *
 *	Assigns a property of the object: "OBJECT set PROPERTY VALUE".
 *
 * Results:
 *	TCL_OK with the value exactly as the script wrote it as the result;
 *	TCL_ERROR with a message.
 *
 * Side effects:
 *	One Invoke for a property put (and on the name-query path one
 *	GetIDsOfNames). The argument variant is cleared right after the
 *	call, whatever its outcome.
 *
 *----------------------------------------------------------------------
 */

int
CAutoInterface::SetProperty(
    Tcl_Obj *name,		/* property name */
    Tcl_Obj *value)		/* value word */
{
    Tcl_Interp *interp = m_pInterp;
    DISPID dispId;
    CAutoMember *member;

    if (ResolveName(interp, m_pDispatch, GetProperties(), name,
	    g_SetMessages, &dispId, &member) != TCL_OK) {
	return TCL_ERROR;
    }
    if (member != nullptr && member->IsReadOnly()) {
	SetStaticResult(interp, g_ReadOnlyMessage);
	SetErrorCode(interp, CFailure("READONLY").Add("member",
		Tcl_GetString(name)));
	return TCL_ERROR;
    }

    VARIANT argument;
    MakeArgument(&argument, Tcl_GetString(value),
	    member != nullptr ? member->GetVarType() : (VARTYPE) VT_EMPTY);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params = {&argument, &putId, 1, 1};
    if (CallObject(interp, m_pDispatch, dispId, DISPATCH_PROPERTYPUT, &params,
	    nullptr, nullptr, name) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, value);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::GetProperty --
 *
 *	Reads a property of the object: "OBJECT get PROPERTY".
 *
 * Results:
 *	What VariantToResult makes of the value, or TCL_ERROR with a
 *	message.
 *
 * Side effects:
 *	One Invoke for a property get (and on the name-query path one
 *	GetIDsOfNames); a returned object becomes a script object.
 *
 *----------------------------------------------------------------------
 */

int
CAutoInterface::GetProperty(
    Tcl_Obj *name)		/* property name */
{
    Tcl_Interp *interp = m_pInterp;
    DISPID dispId;
    CAutoMember *member;

    if (ResolveName(interp, m_pDispatch, GetProperties(), name,
	    g_GetMessages, &dispId, &member) != TCL_OK) {
	return TCL_ERROR;
    }

    DISPPARAMS params = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    if (CallObject(interp, m_pDispatch, dispId, DISPATCH_PROPERTYGET, &params,
	    &result, nullptr, name) != TCL_OK) {
	return TCL_ERROR;
    }
    return VariantToResult(&result);
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::InvokeMethod --
 *
 *	Calls a method of the object with the script's argument words:
 *	"OBJECT do METHOD ?ARG ...?" or "OBJECT METHOD ?ARG ...?". On the
 *	cache path more arguments than the method declares are refused
 *	before any call, except for a method with a variable argument list,
 *	which takes any number after its fixed ones.
 *
 * Results:
 *	What VariantToResult makes of the returned value, or TCL_ERROR with
 *	a message.
 *
 * Side effects:
 *	One Invoke for a method call (and on the name-query path one
 *	GetIDsOfNames). The argument variants stand in the array in reverse
 *	order, the last argument first, and are cleared right after the
 *	call, whatever its outcome. The array is on the stack for up to
 *	STACK_ARGUMENTS arguments.
 *
 *----------------------------------------------------------------------
 */

int
CAutoInterface::InvokeMethod(
    Tcl_Obj *nameObj,		/* method name */
    int argc,			/* number of argument words */
    Tcl_Obj *const argv[])	/* the argument words, first one first */
{
    Tcl_Interp *interp = m_pInterp;
    DISPID dispId;
    CAutoMember *member;

    if (ResolveName(interp, m_pDispatch, GetMethods(), nameObj,
	    g_MethodMessages, &dispId, &member) != TCL_OK) {
	return TCL_ERROR;
    }
    if (member != nullptr && member->GetOptionalCount() != -1
	    && argc > member->GetParamCount()) {
	/* The name is an argument of the message, never its format. */
	const char *name = Tcl_GetString(nameObj);
	Tcl_ResetResult(interp);
	Tcl_AppendResult(interp,
		"Parameter count exceeds number defined for '", name,
		"' method.", (char *) nullptr);
	SetErrorCode(interp, CFailure("BADPARAMCOUNT").Add("member", name));
	return TCL_ERROR;
    }

    VARIANT result;
    VariantInit(&result);
    int code;

    if (argc <= 0) {
	DISPPARAMS params = {nullptr, nullptr, 0, 0};
	code = CallObject(interp, m_pDispatch, dispId, DISPATCH_METHOD,
		&params, &result, nullptr, nameObj);
    } else {
	VARIANT onStack[STACK_ARGUMENTS];
	std::unique_ptr<VARIANT[]> onHeap;
	VARIANT *arguments = onStack;
	if (argc > STACK_ARGUMENTS) {
	    onHeap.reset(new (std::nothrow) VARIANT[argc]);
	    ASSERT_FATAL(onHeap != nullptr);
	    arguments = onHeap.get();
	}
	for (int i = 0; i < argc; i++) {
	    VARTYPE declared = VT_EMPTY;
	    const char *paramName;
	    if (member == nullptr || i >= member->GetParamCount()
		    || !member->GetParam((SHORT) i, &declared, &paramName)) {
		declared = VT_EMPTY;
	    }
	    MakeArgument(&arguments[argc - 1 - i], Tcl_GetString(argv[i]),
		    declared);
	}
	DISPPARAMS params = {arguments, nullptr, (UINT) argc, 0};
	UINT argError = 0;
	code = CallObject(interp, m_pDispatch, dispId, DISPATCH_METHOD,
		&params, &result, &argError, nameObj);
    }
    if (code != TCL_OK) {
	return TCL_ERROR;
    }
    return VariantToResult(&result);
}

/*
 *----------------------------------------------------------------------
 *
 * IntegerValue --
 *
 *	Reads the value of an integer or boolean variant (VT_I1, VT_UI1,
 *	VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8, VT_BOOL).
 *
 * Results:
 *	The value; a boolean as its stored number (-1 for true).
 *
 *----------------------------------------------------------------------
 */

static Tcl_WideInt
IntegerValue(
    const VARIANT *variant)	/* one of the types above */
{
    switch (V_VT(variant)) {
    case VT_I1: return variant->cVal;
    case VT_UI1: return V_UI1(variant);
    case VT_I2: return V_I2(variant);
    case VT_UI2: return variant->uiVal;
    case VT_I4: return V_I4(variant);
    case VT_UI4: return variant->ulVal;
    case VT_INT: return variant->intVal;
    case VT_UINT: return variant->uintVal;
    case VT_BOOL: return V_BOOL(variant);
    default: return (Tcl_WideInt) variant->llVal;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoInterface::VariantToResult --
 *
 *	Sets the interpreter result from a value that the object returned,
 *	and takes the variant over:
 *	- an object becomes a script object, and its id is the result (the
 *	  variant's reference goes with the pointer);
 *	- a VT_DISPATCH holding no object gives an empty result;
 *	- VT_NULL gives "NULL", VT_EMPTY an empty result;
 *	- any other value is converted to text. Integers and booleans are
 *	  written in decimal and strings converted straight into the result,
 *	  as the platform's conversion to a string writes them; every other
 *	  type goes through that conversion.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR when the value cannot be turned into text.
 *
 * Side effects:
 *	Clears the variant, except when its pointer went to WrapDispatch.
 *
 *----------------------------------------------------------------------
 */

int
CAutoInterface::VariantToResult(
    VARIANT *variant)		/* returned value; taken over */
{
    Tcl_Interp *interp = m_pInterp;

    switch (V_VT(variant)) {
    case VT_DISPATCH:
	Tcl_ResetResult(interp);
	if (V_DISPATCH(variant) != nullptr) {
	    /* Wrap takes the reference. */
	    Tcl_SetObjResult(interp, CScriptObjectTable::Wrap(interp,
		    V_DISPATCH(variant)));
	    V_VT(variant) = VT_EMPTY;
	    return TCL_OK;
	}
	VariantClear(variant);
	return TCL_OK;
    case VT_NULL:
	SetStaticResult(interp, "NULL");
	return TCL_OK;
    case VT_EMPTY:
	Tcl_ResetResult(interp);
	return TCL_OK;
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4:
    case VT_INT: case VT_BOOL:
	/* These fit an int on every platform. */
	Tcl_SetObjResult(interp, Tcl_NewIntObj((int) IntegerValue(variant)));
	return TCL_OK;
    case VT_UI4: case VT_UINT: case VT_I8:
	Tcl_SetObjResult(interp, Tcl_NewWideIntObj(IntegerValue(variant)));
	return TCL_OK;
    case VT_BSTR:
	Tcl_SetObjResult(interp, BstrToObj(V_BSTR(variant)));
	VariantClear(variant);
	return TCL_OK;
    default:
	break;
    }

    CVariant text;
    HRESULT hr = CoerceValue(text.Get(), variant, VT_BSTR);
    VariantClear(variant);
    if (hr != S_OK) {
	SetStaticResult(interp, g_CoerceMessage);
	SetErrorCode(interp, CFailure(hr));
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, BstrToObj(V_BSTR(text.Get())));
    return TCL_OK;
}
