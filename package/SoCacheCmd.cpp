/*
 * SoCacheCmd.cpp --
 *
 *	socache: the member cache as a script sees it. The members of an
 *	interface (and the constant groups of its library) stay cached after
 *	the last object of it goes, up to a number of interfaces
 *	(members/InterfaceMembers.h); socache empties that part of the
 *	cache, sets its limit and counts what it holds.
 */

#include "package/Package.h"

#include "convert/Convert.h"
#include "members/ConstantLibrary.h"
#include "members/InterfaceMembers.h"

static const char *const g_CacheSubCommands[] = {
    "flush", "limit", "stats", nullptr
};
enum { CACHE_FLUSH, CACHE_LIMIT, CACHE_STATS };

/*
 *----------------------------------------------------------------------
 *
 * CacheStats --
 *
 * Results:
 *	A new dict: interfaces (cached, in use or kept), kept (those kept
 *	beyond their last object), limit, libraries (whose constant groups
 *	are cached).
 *
 *----------------------------------------------------------------------
 */

static Tcl_Obj *
CacheStats()
{
    const struct {
	const char *m_pKey;
	int m_Value;
    } rows[] = {
	{"interfaces", CInterfaceMembers::CachedCount()},
	{"kept", CInterfaceMembers::KeptCount()},
	{"limit", CInterfaceMembers::KeepLimit()},
	{"libraries", CConstantLibrary::CachedCount()},
    };
    Tcl_Obj *dict = Tcl_NewListObj(0, nullptr);
    for (const auto &row : rows) {
	Tcl_ListObjAppendElement(nullptr, dict,
		Tcl_NewStringObj(row.m_pKey, -1));
	Tcl_ListObjAppendElement(nullptr, dict, Tcl_NewIntObj(row.m_Value));
    }
    return dict;
}

/*
 *----------------------------------------------------------------------
 *
 * SoCacheCmd --
 *
 *	socache flush: frees every interface kept beyond its last object,
 *	with the constant groups only they held; the number freed.
 *	socache limit ?COUNT?: the most interfaces kept beyond their last
 *	object; with COUNT, sets it first (the least recently used beyond it
 *	are freed; 0 keeps none).
 *	socache stats: a dict of what the cache holds (see CacheStats).
 *
 * Results:
 *	TCL_OK with the answer; TCL_ERROR with Tcl's message of wrong usage,
 *	or 'bad limit "WORD": must be a count' (errorCode ZEMBA BADVALUE).
 *
 * Side effects:
 *	Interfaces freed release their type information.
 *
 *----------------------------------------------------------------------
 */

int
SoCacheCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int sub;
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "flush|limit ?COUNT?|stats");
	return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObj(interp, objv[1], g_CacheSubCommands,
	    "subcommand", 0, &sub) != TCL_OK) {
	SetUsageErrorCode(interp);
	return TCL_ERROR;
    }
    if (objc > (sub == CACHE_LIMIT ? 3 : 2)) {
	Tcl_WrongNumArgs(interp, 2, objv, sub == CACHE_LIMIT ? "?COUNT?"
		: nullptr);
	return TCL_ERROR;
    }
    switch (sub) {
    case CACHE_FLUSH:
	Tcl_SetObjResult(interp, Tcl_NewIntObj(CInterfaceMembers::FlushKept()));
	return TCL_OK;
    case CACHE_LIMIT:
	if (objc == 3) {
	    int limit;
	    if (Tcl_GetIntFromObj(nullptr, objv[2], &limit) != TCL_OK
		    || limit < 0) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"bad limit \"%s\": must be a count",
			Tcl_GetString(objv[2])));
		SetErrorCode(interp, CFailure("BADVALUE").Add("value",
			objv[2]));
		return TCL_ERROR;
	    }
	    CInterfaceMembers::SetKeepLimit(limit);
	}
	Tcl_SetObjResult(interp, Tcl_NewIntObj(CInterfaceMembers::KeepLimit()));
	return TCL_OK;
    default:
	Tcl_SetObjResult(interp, CacheStats());
	return TCL_OK;
    }
}
