/*
 * assert_fatal_test.cpp --
 *
 *	ASSERT_FATAL ends the process with exit code 1 after showing the line
 *	and file in the message box, which writes caption and text to standard
 *	error on hosts without the platform. Each case runs in a child process.
 */

#include <gtest/gtest.h>

#include <string>

#include "convert/AssertFatal.h"
#include "object/AutoInterface.h"

extern Tcl_Interp *g_TestInterp;

TEST(AssertFatalDeathTest, ShowsLineAndFileThenExitsWithOne)
{
    EXPECT_EXIT(AssertFatal(42, "object/Some.cpp"),
	    ::testing::ExitedWithCode(1),
	    "Assertion failure: LINE: 42 FILE: object/Some\\.cpp\n\n\n$");
}

TEST(AssertFatalDeathTest, LongSourcePathIsCutAtTheMessageBuffer)
{
    /*
     * Far longer than the 200-character message: the text is cut to 199
     * characters ("LINE: 7 FILE: " and 185 of the path's).
     */
    std::string path(5000, 'p');
    path += "/tail.cpp";
    EXPECT_EXIT(AssertFatal(7, path.c_str()), ::testing::ExitedWithCode(1),
	    "Assertion failure: LINE: 7 FILE: p{185}\n$");
}

TEST(AssertFatalDeathTest, ObjectCommandWithoutItsObject)
{
    Tcl_Obj *objv[] = {Tcl_NewStringObj("00000000", -1),
	    Tcl_NewStringObj("addref", -1)};
    EXPECT_EXIT(ObjectCmd(nullptr, g_TestInterp, 2, objv),
	    ::testing::ExitedWithCode(1), "FILE: .*ObjectCmd\\.cpp");
}
