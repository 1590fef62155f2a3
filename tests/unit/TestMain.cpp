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
#include "convert/TclCompat.h"
#undef Tcl_InitStubs	/* the stub library's function, which fills the table */

/*
 * The stub library's function as its header's macro calls it when the
 * stubs are in use: Tcl 9's takes the version the caller was built
 * against and the table's magic number besides.
 */

#if TCL_MAJOR_VERSION >= 9
#define InitStubsTable(interp) \
    (Tcl_InitStubs)((interp), "8.6-", \
	    (TCL_MAJOR_VERSION << 8) | (TCL_MINOR_VERSION << 16), TCL_STUB_MAGIC)
#else
#define InitStubsTable(interp) Tcl_InitStubs((interp), "8.6-", 0)
#endif

Tcl_Interp *g_TestInterp = nullptr;

int
main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    Tcl_FindExecutable(argv[0]);
    g_TestInterp = Tcl_CreateInterp();
    if (InitStubsTable(g_TestInterp) == nullptr) {
	return 2;
    }
    int rc = RUN_ALL_TESTS();
    Tcl_DeleteInterp(g_TestInterp);
    return rc;
}
