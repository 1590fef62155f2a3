/*
 * ErrorCode.cpp --
 *
 *	The errorCode of every failure of every command of the extension, so
 *	that a script can tell failures apart without reading their messages:
 *
 *	    ZEMBA REASON DICT		the extension found a failure
 *	    ZEMBA REASON HRESULT DICT	a platform call failed
 *	    TCL WRONGARGS		a command had the wrong words
 *
 *	REASON is a symbolic word; for a failed platform call it comes from
 *	the HRESULT unless the caller names the step. HRESULT is written as
 *	0x followed by eight upper-case hexadecimal digits. DICT is always
 *	the last element and holds what is known of the failure: the member
 *	name, the argument position, the exception record, the word that
 *	named a missing object or class.
 */

#include <stdio.h>

#include "convert/Convert.h"

/*
 *----------------------------------------------------------------------
 *
 * CHresultText, HresultObj --
 *
 *	An HRESULT as errorCode writes it: 0x and eight upper-case digits,
 *	as a text to put into a message or as a Tcl object.
 *
 * Results:
 *	A new object with a reference count of zero.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

CHresultText::CHresultText(
    HRESULT hr)			/* the code */
{
    snprintf(m_Text, sizeof(m_Text), "0x%08X", (unsigned) (ULONG) hr);
}

Tcl_Obj *
HresultObj(
    HRESULT hr)			/* the code */
{
    return Tcl_NewStringObj(CHresultText(hr).Get(), -1);
}

/*
 *----------------------------------------------------------------------
 *
 * CFailure::CFailure --
 *
 *	A failure the extension found (reason alone), or a failed platform
 *	call (reason and hr, or hr alone: the reason then comes from hr). A
 *	call that answered S_OK but handed out nothing is a failure without
 *	an HRESULT.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Makes an empty details dict, held until the failure goes.
 *
 *----------------------------------------------------------------------
 */

CFailure::CFailure(
    const char *reason,		/* symbolic reason */
    HRESULT hr)			/* the platform's answer, or S_OK */
    : m_pReason(reason), m_Hr(hr), m_pDetails(Tcl_NewDictObj())
{
    Tcl_IncrRefCount(m_pDetails);
}

CFailure::CFailure(
    HRESULT hr)			/* the platform's answer */
    : CFailure(HresultReason(hr), hr)
{
}

CFailure::~CFailure()
{
    Tcl_DecrRefCount(m_pDetails);
}

/*
 *----------------------------------------------------------------------
 *
 * CFailure::Add --
 *
 *	Adds one key of the details dict: a text, a number, or an object.
 *
 * Results:
 *	The failure itself, so that additions chain.
 *
 * Side effects:
 *	Replaces an earlier value of the key.
 *
 *----------------------------------------------------------------------
 */

CFailure &
CFailure::Add(
    const char *key,		/* dict key */
    const char *value)		/* text; null is an empty text */
{
    return Add(key, Tcl_NewStringObj(value != nullptr ? value : "", -1));
}

CFailure &
CFailure::Add(
    const char *key,		/* dict key */
    long value)			/* decimal number */
{
    return Add(key, Tcl_NewLongObj(value));
}

CFailure &
CFailure::Add(
    const char *key,		/* dict key */
    Tcl_Obj *value)		/* a new object; taken over */
{
    Tcl_DictObjPut(nullptr, m_pDetails, Tcl_NewStringObj(key, -1), value);
    return *this;
}

/*
 *----------------------------------------------------------------------
 *
 * CFailure::Exception --
 *
 *	Adds what an exception record says: wcode when the object gave one,
 *	else scode (as an HRESULT is written), then source, description,
 *	helpfile (empty for a null string) and helpcontext. The caller has
 *	run any deferred fill-in.
 *
 * Results:
 *	The failure itself.
 *
 * Side effects:
 *	None on the record.
 *
 *----------------------------------------------------------------------
 */

CFailure &
CFailure::Exception(
    const EXCEPINFO *excepInfo)	/* the record the object filled */
{
    if (excepInfo->wCode != 0) {
	Add("wcode", (long) excepInfo->wCode);
    } else {
	Add("scode", HresultObj(excepInfo->scode));
    }
    const struct {
	const char *m_pKey;
	BSTR m_Text;
    } texts[] = {
	{"source", excepInfo->bstrSource},
	{"description", excepInfo->bstrDescription},
	{"helpfile", excepInfo->bstrHelpFile},
    };
    for (const auto &text : texts) {
	/* A null string gives an empty text. */
	Add(text.m_pKey, BstrToObj(text.m_Text));
    }
    return Add("helpcontext", (long) excepInfo->dwHelpContext);
}

/*
 *----------------------------------------------------------------------
 *
 * SetErrorCode --
 *
 *	Sets the interpreter's errorCode for a failure. Call it after the
 *	last Tcl_ResetResult of the failing command, which would clear it.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Replaces errorCode; the result text is not touched.
 *
 *----------------------------------------------------------------------
 */

void
SetErrorCode(
    Tcl_Interp *interp,		/* interpreter of the failing command */
    const CFailure &failure)	/* what went wrong */
{
    Tcl_Obj *code = Tcl_NewListObj(0, nullptr);

    Tcl_ListObjAppendElement(nullptr, code, Tcl_NewStringObj("ZEMBA", -1));
    Tcl_ListObjAppendElement(nullptr, code,
	    Tcl_NewStringObj(failure.m_pReason, -1));
    if (failure.m_Hr != S_OK) {
	Tcl_ListObjAppendElement(nullptr, code, HresultObj(failure.m_Hr));
    }
    Tcl_ListObjAppendElement(nullptr, code,
	    Tcl_DuplicateObj(failure.m_pDetails));
    Tcl_SetObjErrorCode(interp, code);
}

/*
 *----------------------------------------------------------------------
 *
 * SetUsageErrorCode --
 *
 *	Sets errorCode for a command used with the wrong words: the code
 *	that Tcl's own commands give, TCL WRONGARGS.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Replaces errorCode.
 *
 *----------------------------------------------------------------------
 */

void
SetUsageErrorCode(
    Tcl_Interp *interp)		/* interpreter of the command */
{
    Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", (char *) nullptr);
}
