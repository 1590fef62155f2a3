/*
 * Init.cpp --
 *
 *	The package's entry point, the one symbol the library exports.
 */

#include "package/Package.h"

/*
 *----------------------------------------------------------------------
 *
 * Zemba1_Init --
 *
 *	Called by Tcl's load command: sets up the stubs table, then the
 *	interpreter's start-up (and the thread's, at its first load).
 *
 * Results:
 *	TCL_OK; TCL_ERROR with a message when the interpreter offers no Tcl
 *	8.6 stubs table, or the thread's automation layer cannot be
 *	initialised (see StartInterp).
 *
 * Side effects:
 *	See StartInterp.
 *
 *----------------------------------------------------------------------
 */

extern "C" DLLEXPORT int
Zemba1_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6-", 0) == NULL) {
	return TCL_ERROR;
    }
    return StartInterp(interp);
}
