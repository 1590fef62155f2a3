/*
 * TestMain.cpp --
 *
 *	Entry point of the logic's unit tests. The logic is compiled against
 *	Tcl's stubs table, so an interpreter is created and the table set up
 *	before any test runs; tests reach that interpreter through g_TestInterp.
 */

#include <gtest/gtest.h>

/* This file itself calls Tcl directly; only the logic goes through stubs. */
#undef USE_TCL_STUBS
#include <tcl.h>
#undef Tcl_InitStubs	/* the stub library's function, which fills the table */

Tcl_Interp *g_TestInterp = nullptr;

int
main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    Tcl_FindExecutable(argv[0]);
    g_TestInterp = Tcl_CreateInterp();
    if (Tcl_InitStubs(g_TestInterp, "8.6", 0) == nullptr) {
	return 2;
    }
    int rc = RUN_ALL_TESTS();
    Tcl_DeleteInterp(g_TestInterp);
    return rc;
}
