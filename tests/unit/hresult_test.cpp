/*
 * hresult_test.cpp --
 *
 *	The one table of HRESULTs: the texts a script may write for one (a
 *	name of the table, or a number in any of its written forms), and the
 *	name, reason and message of the same entry agreeing.
 */

#include <gtest/gtest.h>

#include "convert/Convert.h"

TEST(Hresults, ScriptsWriteACodeByNameOrNumber)
{
    struct Case {
	const char *text;
	bool read;
	HRESULT hr;
    } cases[] = {
	{"E_FAIL", true, E_FAIL},
	{"DISP_E_PARAMNOTFOUND", true, DISP_E_PARAMNOTFOUND},
	{"RPC_E_CALL_REJECTED", true, RPC_E_CALL_REJECTED},
	{"S_OK", true, S_OK},
	{"0x80004005", true, E_FAIL},
	{"2147500037", true, E_FAIL},		/* the unsigned pattern */
	{"-2147467259", true, E_FAIL},
	{"1", true, (HRESULT) 1},
	{"4294967295", true, (HRESULT) 0xFFFFFFFF},
	{"4294967296", false, 0},
	{"-2147483649", false, 0},
	{"e_fail", false, 0},			/* names as written */
	{"E_FAIL ", false, 0},
	{" 0x80004005 ", true, E_FAIL},		/* as Tcl reads an integer */
	{"", false, 0},
	{"nonsense", false, 0},
    };
    for (const Case &c : cases) {
	Tcl_Obj *word = Tcl_NewStringObj(c.text, -1);
	Tcl_IncrRefCount(word);
	HRESULT hr = 12345;
	EXPECT_EQ(ReadHresult(word, &hr), c.read) << "'" << c.text << "'";
	if (c.read) {
	    EXPECT_EQ(hr, c.hr) << "'" << c.text << "'";
	}
	Tcl_DecrRefCount(word);
    }
}

TEST(Hresults, ReasonAndMessageComeFromTheSameEntry)
{
    struct Case {
	HRESULT hr;
	const char *reason;
	const char *message;
    } cases[] = {
	{DISP_E_TYPEMISMATCH, "TYPEMISMATCH",
		"argument could not be coerced to correct type"},
	{DISP_E_UNKNOWNNAME, "NOMEMBER", "Unknown Error"},
	{RPC_E_SERVERCALL_RETRYLATER, "BUSY", "Unknown Error"},
	{HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), "NOHOST",
		"Unknown Error"},
	{E_FAIL, "FAILED", "Unknown Error"},
	{(HRESULT) 0x80041234, "FAILED", "Unknown Error"},
    };
    for (const Case &c : cases) {
	EXPECT_STREQ(HresultReason(c.hr), c.reason) << std::hex << c.hr;
	EXPECT_STREQ(HresultMessage(c.hr), c.message) << std::hex << c.hr;
    }
}
