/*
 * AutomationSuite.h --
 *
 *	The suite fixture of the unit tests that drive wrappers: the
 *	automation layer is initialised for the whole suite, and a
 *	script-object table for the wrappers to enter themselves in is
 *	attached to the tests' interpreter when it has none yet (and
 *	destroyed after it).
 */

#ifndef ZEMBA_TESTS_UNIT_AUTOMATIONSUITE_H
#define ZEMBA_TESTS_UNIT_AUTOMATIONSUITE_H

#include <gtest/gtest.h>

#include "package/Package.h"
#include "object/ScriptObjectTable.h"
#include "zrt.h"

extern Tcl_Interp *g_TestInterp;

class AutomationSuite : public ::testing::Test {
protected:
    static void
    SetUpTestSuite()
    {
	ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
	if (CScriptObjectTable::Of(g_TestInterp) == nullptr) {
	    CScriptObjectTable::Attach(g_TestInterp, new CScriptObjectTable,
		    nullptr);
	    s_OwnTable = true;
	}
    }

    static void
    TearDownTestSuite()
    {
	if (s_OwnTable) {
	    CScriptObjectTable *table = CScriptObjectTable::Of(g_TestInterp);
	    CScriptObjectTable::Detach(g_TestInterp);
	    delete table;
	    s_OwnTable = false;
	}
	OleUninitialize();
    }

private:
    static inline bool s_OwnTable = false;	/* the suite made the table */
};

#endif /* ZEMBA_TESTS_UNIT_AUTOMATIONSUITE_H */
