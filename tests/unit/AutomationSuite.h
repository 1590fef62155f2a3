/*
 * AutomationSuite.h --
 *
 *	The suite fixture of the unit tests that drive wrappers: the
 *	automation layer is initialised for the whole suite, and a
 *	script-object table for the wrappers to enter themselves in is made
 *	for it when the process has none yet (and destroyed after it).
 */

#ifndef ZEMBA_TESTS_UNIT_AUTOMATIONSUITE_H
#define ZEMBA_TESTS_UNIT_AUTOMATIONSUITE_H

#include <gtest/gtest.h>

#include "package/Package.h"
#include "object/ScriptObjectTable.h"
#include "zrt.h"

class AutomationSuite : public ::testing::Test {
protected:
    static void
    SetUpTestSuite()
    {
	ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
	if (g_ObjectTable == nullptr) {
	    g_ObjectTable = new CScriptObjectTable;
	    s_OwnTable = true;
	}
    }

    static void
    TearDownTestSuite()
    {
	if (s_OwnTable) {
	    delete g_ObjectTable;
	    g_ObjectTable = nullptr;
	    s_OwnTable = false;
	}
	OleUninitialize();
    }

private:
    static inline bool s_OwnTable = false;	/* the suite made the table */
};

#endif /* ZEMBA_TESTS_UNIT_AUTOMATIONSUITE_H */
