/*
 * AssertFatal.cpp --
 *
 *	ASSERT_FATAL's end of the process for what should never happen.
 */

#include <stdio.h>
#include <stdlib.h>

#include "automation/automation.h"
#include "convert/AssertFatal.h"

/* The message shown; bounded, whatever the length of the source path. */
static char g_AssertMessage[200];

/*
 *----------------------------------------------------------------------
 *
 * AssertFatal --
 *
 *	Shows "LINE: n FILE: path" in a message box captioned "Assertion
 *	failure" and ends the process.
 *
 * Results:
 *	Does not return.
 *
 * Side effects:
 *	Fills g_AssertMessage (a long path is cut off at the buffer's end),
 *	shows the box (on hosts without the platform its caption and text go
 *	to standard error) and calls exit(1).
 *
 *----------------------------------------------------------------------
 */

void
AssertFatal(int line, const char *file)
{
    snprintf(g_AssertMessage, sizeof(g_AssertMessage),
	    "LINE: %d FILE: %s\n\n", line, file ? file : "");
    MessageBoxA(NULL, g_AssertMessage, "Assertion failure", MB_ICONERROR);
    exit(1);
}
