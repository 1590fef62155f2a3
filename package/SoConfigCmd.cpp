/*
 * SoConfigCmd.cpp --
 *
 *	soconfig: how the calls of the thread wait (object/CallWait.h): the
 *	retry policy for calls that a busy server turns away, the bound on a
 *	wait for another process, the most calls nested in each other.
 */

#include "package/Package.h"

#include <string.h>

#include "convert/Convert.h"
#include "object/CallWait.h"

static const char *const g_ConfigOptions[] = {
    "-nesting", "-retry", "-timeout", nullptr
};
enum { CONFIG_NESTING, CONFIG_RETRY, CONFIG_TIMEOUT };

/*
 *----------------------------------------------------------------------
 *
 * ConfigValue --
 *
 * Results:
 *	A new object with the value of an option: -retry {MS TOTAL} (empty
 *	without a policy), -timeout MS, -nesting N.
 *
 *----------------------------------------------------------------------
 */

static Tcl_Obj *
ConfigValue(
    int option)			/* CONFIG_... */
{
    const CCallSettings &settings = CallSettings();
    switch (option) {
    case CONFIG_NESTING:
	return Tcl_NewIntObj(settings.m_Nesting);
    case CONFIG_RETRY: {
	if (settings.m_RetryEvery == 0) {
	    return Tcl_NewObj();
	}
	Tcl_Obj *pair[2] = {
	    Tcl_NewWideIntObj((Tcl_WideInt) settings.m_RetryEvery),
	    Tcl_NewWideIntObj((Tcl_WideInt) settings.m_RetryFor)};
	return Tcl_NewListObj(2, pair);
    }
    default:
	return Tcl_NewWideIntObj((Tcl_WideInt) settings.m_Timeout);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ReadMilliseconds --
 *
 *	A count of milliseconds: an integer from 0 to 2^31-1.
 *
 * Results:
 *	TCL_OK with *ms set; TCL_ERROR with 'expected milliseconds but got
 *	"WORD"' (errorCode TCL VALUE MILLISECONDS).
 *
 *----------------------------------------------------------------------
 */

static int
ReadMilliseconds(
    Tcl_Interp *interp,		/* for the message */
    Tcl_Obj *word,		/* the word */
    unsigned long *ms)		/* receives the count */
{
    int value;
    if (Tcl_GetIntFromObj(nullptr, word, &value) != TCL_OK || value < 0) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"expected milliseconds but got \"%s\"", Tcl_GetString(word)));
	Tcl_SetErrorCode(interp, "TCL", "VALUE", "MILLISECONDS",
		(char *) nullptr);
	return TCL_ERROR;
    }
    *ms = (unsigned long) value;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SetConfigValue --
 *
 *	Sets one option from its word: -retry {MS TOTAL} (MS > 0; the empty
 *	list, or an MS of 0, turns retries off), -timeout MS (0: no bound),
 *	-nesting N (1 or more).
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with a message; nothing changes then.
 *
 *----------------------------------------------------------------------
 */

static int
SetConfigValue(
    Tcl_Interp *interp,		/* for a message */
    int option,			/* CONFIG_... */
    Tcl_Obj *value)		/* its word */
{
    CCallSettings &settings = CallSettings();
    if (option == CONFIG_NESTING) {
	int nesting;
	if (Tcl_GetIntFromObj(interp, value, &nesting) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (nesting < 1) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "bad nesting \"%d\": must be 1 or more", nesting));
	    Tcl_SetErrorCode(interp, "TCL", "VALUE", "NESTING",
		    (char *) nullptr);
	    return TCL_ERROR;
	}
	settings.m_Nesting = nesting;
	return TCL_OK;
    }
    if (option == CONFIG_TIMEOUT) {
	return ReadMilliseconds(interp, value, &settings.m_Timeout);
    }
    Tcl_Size count;
    Tcl_Obj **words;
    unsigned long every = 0, total = 0;
    if (Tcl_ListObjGetElements(nullptr, value, &count, &words) != TCL_OK
	    || (count != 0 && count != 2)) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"bad retry policy \"%s\": must be {MS TOTAL} or {}",
		Tcl_GetString(value)));
	Tcl_SetErrorCode(interp, "TCL", "VALUE", "RETRY", (char *) nullptr);
	return TCL_ERROR;
    }
    if (count == 2 && (ReadMilliseconds(interp, words[0], &every) != TCL_OK
	    || ReadMilliseconds(interp, words[1], &total) != TCL_OK)) {
	return TCL_ERROR;
    }
    settings.m_RetryEvery = every;
    settings.m_RetryFor = every != 0 ? total : 0;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SoConfigCmd --
 *
 *	soconfig ?-option ?value -option value ...??
 *	Without words, every option and its value; with one option, its
 *	value; with pairs, sets each (all or none).
 *
 * Results:
 *	The value or values; empty when setting. TCL_ERROR with Tcl's
 *	messages for a bad option or a missing value.
 *
 * Side effects:
 *	Sets the calling thread's settings.
 *
 *----------------------------------------------------------------------
 */

int
SoConfigCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int option;
    if (objc == 1) {
	Tcl_Obj *all = Tcl_NewListObj(0, nullptr);
	for (int i = 0; g_ConfigOptions[i] != nullptr; i++) {
	    Tcl_ListObjAppendElement(nullptr, all,
		    Tcl_NewStringObj(g_ConfigOptions[i], -1));
	    Tcl_ListObjAppendElement(nullptr, all, ConfigValue(i));
	}
	Tcl_SetObjResult(interp, all);
	return TCL_OK;
    }
    if (objc == 2) {
	if (Tcl_GetIndexFromObj(interp, objv[1], g_ConfigOptions, "option", 0,
		&option) != TCL_OK) {
	    return TCL_ERROR;
	}
	Tcl_SetObjResult(interp, ConfigValue(option));
	return TCL_OK;
    }
    if (objc % 2 == 0) {
	Tcl_WrongNumArgs(interp, 1, objv, "?-option value ...?");
	return TCL_ERROR;
    }
    CCallSettings before = CallSettings();
    for (int i = 1; i < objc; i += 2) {
	if (Tcl_GetIndexFromObj(interp, objv[i], g_ConfigOptions, "option", 0,
		&option) != TCL_OK
		|| SetConfigValue(interp, option, objv[i + 1]) != TCL_OK) {
	    CallSettings() = before;
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}
