/*
 * Mock.cpp --
 *
 *	The package's procedures written in Tcl (mock.tcl: zsrv::mock), which
 *	the build compiles in as a string.
 */

#include "Server.h"
#include "MockScript.h"

/*
 * LoadMockScript --
 *	Evaluates mock.tcl in interp, defining zsrv::mock. Returns TCL_OK, or
 *	TCL_ERROR with the script's error.
 */

int
LoadMockScript(Tcl_Interp *interp)
{
    return Tcl_EvalEx(interp, g_MockScript, -1, TCL_EVAL_GLOBAL);
}
