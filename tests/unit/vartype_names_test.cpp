/*
 * vartype_names_test.cpp --
 *
 *	The one table of type names in both directions: what a type word
 *	reads as (flags in any order and case, numbers, and what is no type),
 *	and how a type is written back, with the listings' words beside.
 */

#include <gtest/gtest.h>

#include "convert/VarTypeNames.h"

TEST(VarTypeNames, TypeWordsReadAsTheirVarType)
{
    struct Case {
	const char *word;
	bool read;		/* a type at all */
	VARTYPE vt;
    } cases[] = {
	{"I4", true, VT_I4},
	{"bstr", true, VT_BSTR},
	{"ARRAY|ui1", true, VT_ARRAY | VT_UI1},
	{"byref|Array|VARIANT", true, VT_BYREF | VT_ARRAY | VT_VARIANT},
	{"VARIANT|BYREF", true, VT_BYREF | VT_VARIANT},
	{"0x4003", true, VT_BYREF | VT_I4},
	{"14", true, VT_DECIMAL},
	{"65535", true, 0xFFFF},
	{"I4|R8", false, 0},
	{"ARRAY|ARRAY|I4", false, 0},
	{"ARRAY", false, 0},
	{"ARRAY|", false, 0},
	{"I4 ", false, 0},
	{"MISSING", false, 0},
	{"65536", false, 0},
	{"-1", false, 0},
	{"", false, 0},
    };
    for (const Case &c : cases) {
	Tcl_Obj *word = Tcl_NewStringObj(c.word, -1);
	Tcl_IncrRefCount(word);
	VARTYPE vt = 0xBEEF;
	EXPECT_EQ(ParseTypeName(word, &vt), c.read) << "word: " << c.word;
	if (c.read) {
	    EXPECT_EQ(vt, c.vt) << "word: " << c.word;
	}
	Tcl_DecrRefCount(word);
    }
}

TEST(VarTypeNames, TypesAreWrittenByNameOrNumber)
{
    struct Case {
	VARTYPE vt;
	const char *name;
	const char *listing;
    } cases[] = {
	{VT_EMPTY, "EMPTY", "Unspecified"},
	{VT_BSTR, "BSTR", "Binary_string"},
	{VT_DECIMAL, "DECIMAL", "Unsigned_char"},
	{VT_I1, "I1", "Variant"},
	{VT_RECORD, "RECORD", "Variant"},
	{VT_ARRAY | VT_I4, "ARRAY|I4", "Variant"},
	{VT_BYREF | VT_I4, "0x4003", "Variant"},
	{VT_BYREF | VT_ARRAY | VT_I4, "0x6003", "Variant"},
	{0x0fff, "0x0fff", "Variant"},
	{VT_ARRAY | 0x0fff, "0x2fff", "Variant"},
    };
    for (const Case &c : cases) {
	char buffer[TYPE_NAME_SIZE];
	EXPECT_STREQ(TypeName(c.vt, buffer, sizeof(buffer)), c.name)
		<< "vt " << c.vt;
	EXPECT_STREQ(ListingTypeName(c.vt), c.listing) << "vt " << c.vt;
	Tcl_Obj *word = TypeNameObj(c.vt);
	Tcl_IncrRefCount(word);
	VARTYPE back = 0;
	EXPECT_TRUE(ParseTypeName(word, &back) && back == c.vt)
		<< "vt " << c.vt << " does not read back";
	Tcl_DecrRefCount(word);
    }
}
