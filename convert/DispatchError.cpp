/*
 * DispatchError.cpp --
 *
 *	The message that a script receives when an Invoke on an object's
 *	IDispatch fails: the fixed text of the failure code (Hresults.cpp),
 *	and for an exception raised inside the object its number, source and
 *	description, or what its code means when it has no description
 *	(FailureWords.cpp).
 */

#include <stdio.h>

#include "convert/Convert.h"

/*
 *----------------------------------------------------------------------
 *
 * ReportException --
 *
 *	Sets the message for DISP_E_EXCEPTION from the EXCEPINFO that the
 *	object filled: "Exception [wCode] raised by source: description",
 *	with wCode in decimal, or, when wCode is zero, scode in lower-case
 *	hexadecimal. Where the object gave no description, the message ends
 *	with what the code means instead (AppendFailureWords): scode's
 *	words, else those of DISP_E_EXCEPTION, the code Invoke answered.
 *	A deferred fill-in is run before any field is read.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Sets the interpreter result; releases the three strings of the
 *	EXCEPINFO and clears their fields.
 *
 *----------------------------------------------------------------------
 */

static void
ReportException(
    Tcl_Interp *interp,		/* interpreter for the message */
    EXCEPINFO *excepInfo)	/* record the object filled */
{
    if (excepInfo->pfnDeferredFillIn != nullptr) {
	(void) excepInfo->pfnDeferredFillIn(excepInfo);
    }

    /* The whole texts, NULs kept; a null string gives an empty text. */
    Tcl_Obj *sourceObj = BstrToObj(excepInfo->bstrSource);
    Tcl_Obj *descriptionObj = BstrToObj(excepInfo->bstrDescription);
    Tcl_IncrRefCount(sourceObj);
    Tcl_IncrRefCount(descriptionObj);
    const char *source = Tcl_GetString(sourceObj);
    const char *description = Tcl_GetString(descriptionObj);

    char number[16];		/* a 16-bit number, or 32 bits in hex */
    if (excepInfo->wCode != 0) {
	snprintf(number, sizeof(number), "%u", (unsigned) excepInfo->wCode);
    } else {
	snprintf(number, sizeof(number), "%lx",
		(unsigned long) (ULONG) excepInfo->scode);
    }

    Tcl_DString message;
    Tcl_DStringInit(&message);
    Tcl_DStringAppend(&message, "Exception [", -1);
    Tcl_DStringAppend(&message, number, -1);
    Tcl_DStringAppend(&message, "] raised by ", -1);
    Tcl_DStringAppend(&message, source, -1);
    Tcl_DStringAppend(&message, ": ", -1);
    if (description[0] != '\0') {
	Tcl_DStringAppend(&message, description, -1);
    } else if (excepInfo->wCode != 0 || excepInfo->scode == S_OK
	    || !AppendFailureWords(excepInfo->scode, &message)) {
	(void) AppendFailureWords(DISP_E_EXCEPTION, &message);
    }
    Tcl_DecrRefCount(sourceObj);
    Tcl_DecrRefCount(descriptionObj);

    SysFreeString(excepInfo->bstrSource);
    SysFreeString(excepInfo->bstrDescription);
    SysFreeString(excepInfo->bstrHelpFile);
    excepInfo->bstrSource = nullptr;
    excepInfo->bstrDescription = nullptr;
    excepInfo->bstrHelpFile = nullptr;

    Tcl_DStringResult(interp, &message);
}

/*
 *----------------------------------------------------------------------
 *
 * ReportDispatchError --
 *
 *	Turns the failure of an Invoke into the script's error message and
 *	errorCode (ZEMBA REASON HRESULT DICT).
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Resets the interpreter result and sets the message for hr and the
 *	errorCode. For DISP_E_EXCEPTION the deferred fill-in runs once and
 *	the strings of the EXCEPINFO are released; for every other code the
 *	record is not touched.
 *
 *----------------------------------------------------------------------
 */

void
ReportDispatchError(
    HRESULT hr,			/* what Invoke returned */
    Tcl_Interp *interp,		/* interpreter for the message */
    EXCEPINFO *excepInfo,	/* caller's zero-filled record */
    const char *member,		/* member name for errorCode, or null */
    const UINT *argError,	/* Invoke's puArgErr, or null */
    UINT argCount)		/* the call's number of arguments */
{
    Tcl_ResetResult(interp);

    CFailure failure(hr);
    if (hr == DISP_E_EXCEPTION && excepInfo != nullptr) {
	if (excepInfo->pfnDeferredFillIn != nullptr) {
	    (void) excepInfo->pfnDeferredFillIn(excepInfo);
	    excepInfo->pfnDeferredFillIn = nullptr;
	}
	failure.Exception(excepInfo);
    }
    if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND)
	    && argError != nullptr && *argError < argCount) {
	/* rgvarg holds the arguments last first. */
	failure.Add("argument", (long) (argCount - *argError));
    }
    if (member != nullptr) {
	failure.Add("member", member);
    }

    if (hr == DISP_E_EXCEPTION && excepInfo != nullptr) {
	ReportException(interp, excepInfo);
    } else {
	Tcl_SetResult(interp, const_cast<char *>(HresultMessage(hr)),
		TCL_STATIC);
    }
    SetErrorCode(interp, failure);
}
