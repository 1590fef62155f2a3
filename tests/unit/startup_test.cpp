/*
 * startup_test.cpp --
 *
 *	The process-wide start-up run again, successfully, from another
 *	thread: it shares the table in use instead of replacing it, and leaves
 *	that thread's automation layer as it found it.
 */

#include <gtest/gtest.h>

#include <thread>

#include "package/Package.h"
#include "object/ScriptObjectTable.h"
#include "zrt.h"

TEST(StartUpTest, SecondStartUpOnAnotherThreadSharesTheTable)
{
    /* The first start-up's table; no exit handler is registered here. */
    ASSERT_EQ(g_ObjectTable, nullptr);
    CScriptObjectTable *table = new CScriptObjectTable;
    g_ObjectTable = table;

    long depth = -1;
    std::thread other([&] {
	InitAutomation();
	depth = zrt::GetCounts().initDepth;
    });
    other.join();

    EXPECT_EQ(g_ObjectTable, table);
    EXPECT_EQ(depth, 0);

    g_ObjectTable = nullptr;
    delete table;
}
