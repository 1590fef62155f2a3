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
 *	process-wide start-up and (once per process) the global commands.
 *
 * Results:
 *	TCL_OK. TCL_ERROR only when the interpreter offers no Tcl 8.6 stubs
 *	table, in which case nothing else can be called.
 *
 * Side effects:
 *	See InitAutomation and RegisterCommands: the process ends with status
 *	-23 when the automation layer or the table cannot be set up.
 *
 *----------------------------------------------------------------------
 */

extern "C" DLLEXPORT int
Zemba1_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6-", 0) == NULL) {
	return TCL_ERROR;
    }
    InitAutomation();
    RegisterCommands(interp);
    return TCL_OK;
}
