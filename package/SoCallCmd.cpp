/*
 * SoCallCmd.cpp --
 *
 *	The call commands: socall, which makes one Invoke of any kind on a
 *	script object's member with positional, named, typed and
 *	by-reference arguments, and its short forms soget, soput and
 *	soputref. They read their options into a call for the engine
 *	(object/Call.h) under the call commands' policies: names from the
 *	cache or the object, words that never change their text on the way,
 *	results as values (or typed).
 */

#include "package/Package.h"

#include "convert/Convert.h"
#include "convert/HotPath.h"
#include "convert/Utf16Text.h"
#include "object/AutoInterface.h"
#include "object/Call.h"
#include "object/ScriptObjectTable.h"

/*
 * The options of the call commands, and which of them the short forms,
 * whose kind of call is fixed, accept.
 */

static const char *const g_CallOptions[] = {
    "-method", "-get", "-put", "-putref", "-named", "-typedargs",
    "-typedresult", "--", nullptr
};
enum { OPT_METHOD, OPT_GET, OPT_PUT, OPT_PUTREF, OPT_NAMED, OPT_TYPEDARGS,
    OPT_TYPEDRESULT, OPT_END };

/*
 *----------------------------------------------------------------------
 *
 * CallCommand --
 *
 *	The common body of the four commands: reads the options, the object
 *	and the member, and makes the call. fixedFlags is the kind of call
 *	of a short form (0 for socall, which takes it from its options);
 *	minWords is the least number of words after the member.
 *
 * Results:
 *	What the call answers, or TCL_ERROR with Tcl's message of wrong
 *	usage or "ID: not a script object.".
 *
 * Side effects:
 *	Those of the call.
 *
 *----------------------------------------------------------------------
 */

static HOT_PATH int
CallCommand(
    Tcl_Interp *interp,		/* the caller */
    int objc,			/* words */
    Tcl_Obj *const objv[],
    WORD fixedFlags,		/* kind of call of a short form, or 0 */
    int minWords,		/* fewest words after the member */
    const char *usage)		/* the words after the command's name */
{
    if (CheckWordsText(interp, objc, objv) != TCL_OK) {
	return TCL_ERROR;
    }
    CCall call;
    call.m_Flags = fixedFlags;
    call.m_Names = NAMES_ANY;
    call.m_Words = WORDS_EXACT;
    call.m_Result = RESULT_VALUE;
    int i = 1;
    for (; i < objc; i++) {
	const char *word = Tcl_GetString(objv[i]);
	if (word[0] != '-') {
	    break;
	}
	int option;
	if (Tcl_GetIndexFromObj(interp, objv[i], g_CallOptions, "option", 0,
		&option) != TCL_OK) {
	    SetUsageErrorCode(interp);
	    return TCL_ERROR;
	}
	if (option == OPT_END) {
	    i++;
	    break;
	}
	if (option <= OPT_PUTREF && fixedFlags != 0) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "%s: the kind of call is fixed", word));
	    SetUsageErrorCode(interp);
	    return TCL_ERROR;
	}
	if (option == OPT_NAMED && ++i >= objc) {
	    Tcl_WrongNumArgs(interp, 1, objv, usage);
	    return TCL_ERROR;
	}
	switch (option) {
	case OPT_METHOD: call.m_Flags |= DISPATCH_METHOD; break;
	case OPT_GET: call.m_Flags |= DISPATCH_PROPERTYGET; break;
	case OPT_PUT: call.m_Flags |= DISPATCH_PROPERTYPUT; break;
	case OPT_PUTREF: call.m_Flags |= DISPATCH_PROPERTYPUTREF; break;
	case OPT_NAMED: call.m_pNamed = objv[i]; break;
	case OPT_TYPEDARGS: call.m_Words = WORDS_TYPED; break;
	case OPT_TYPEDRESULT: call.m_Result = RESULT_TYPED; break;
	}
    }
    if (objc - i < 2 + minWords) {
	Tcl_WrongNumArgs(interp, 1, objv, usage);
	return TCL_ERROR;
    }
    call.m_pObject = CScriptObjectTable::Find(interp, objv[i], ID_LENIENT);
    if (call.m_pObject == nullptr) {
	return TCL_ERROR;
    }
    if (call.m_Flags == 0) {
	call.m_Flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    }
    call.m_pMember = objv[i + 1];
    call.m_Argc = objc - i - 2;
    call.m_Argv = objv + i + 2;

    /* A destruction during the call takes effect when the call ends. */
    CObjectPin pin(call.m_pObject);
    return CallMember(interp, call);
}

/*
 *----------------------------------------------------------------------
 *
 * SoCallCmd --
 *
 *	socall ?-method? ?-get? ?-put? ?-putref? ?-named {NAME VALUE ...}?
 *	       ?-typedargs? ?-typedresult? ?--? ID MEMBER ?ARG ...?
 *	Calls MEMBER ({} for the default member) of the script object ID
 *	with the kinds of call given (by default method or property get
 *	together); a put's value is the last ARG.
 *
 * Results:
 *	The value the member answers (empty for a put), typed with
 *	-typedresult; TCL_ERROR with a message.
 *
 * Side effects:
 *	One Invoke; by-reference variables receive what the object left.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
SoCallCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return CallCommand(interp, objc, objv, 0, 0,
	    "?-option ...? ID MEMBER ?ARG ...?");
}

/*
 *----------------------------------------------------------------------
 *
 * SoGetCmd, SoPutCmd, SoPutRefCmd --
 *
 *	soget ?-option ...? ID PROPERTY ?INDEX ...?
 *	soput ?-option ...? ID PROPERTY ?INDEX ...? VALUE
 *	soputref ?-option ...? ID PROPERTY ?INDEX ...? OBJECT
 *	socall with the kind of call fixed to a property get, a put, or a
 *	put by reference (OBJECT an id, or {} for no object); the other
 *	options are socall's.
 *
 * Results:
 *	As socall.
 *
 * Side effects:
 *	As socall.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
SoGetCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return CallCommand(interp, objc, objv, DISPATCH_PROPERTYGET, 0,
	    "?-option ...? ID PROPERTY ?INDEX ...?");
}

HOT_PATH int
SoPutCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return CallCommand(interp, objc, objv, DISPATCH_PROPERTYPUT, 1,
	    "?-option ...? ID PROPERTY ?INDEX ...? VALUE");
}

int
SoPutRefCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return CallCommand(interp, objc, objv, DISPATCH_PROPERTYPUTREF, 1,
	    "?-option ...? ID PROPERTY ?INDEX ...? OBJECT");
}
