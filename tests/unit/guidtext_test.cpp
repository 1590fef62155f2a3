/*
 * guidtext_test.cpp --
 *
 *	The one GUID parser of automation/GuidText.h in both its uses: the
 *	scripts' 8-bit texts (braces optional) and the platform's 16-bit
 *	form (braces required, as CLSIDFromString reads it).
 */

#include <gtest/gtest.h>

#include <string>

#include "automation/GuidText.h"

namespace {

TEST(GuidText, ScriptTextsAndThePlatformFormReadAlike)
{
    struct Case {
	const char *text;
	bool script;		/* ParseGuidText reads it */
	bool braced;		/* ParseBracedGuid reads it */
    } cases[] = {
	{"{12345678-9ABC-DEF0-1234-56789ABCDEF0}", true, true},
	{"{12345678-9abc-def0-1234-56789abcdef0}", true, true},
	{"12345678-9ABC-DEF0-1234-56789ABCDEF0", true, false},
	{"{12345678-9ABC-DEF0-1234-56789ABCDEF}", false, false},
	{"{12345678-9ABC-DEF0-1234-56789ABCDEF0}x", false, false},
	{"{12345678-9ABC-DEF0-1234-56789ABCDEF0)", false, false},
	{"(12345678-9ABC-DEF0-1234-56789ABCDEF0}", false, false},
	{"{12345678+9ABC-DEF0-1234-56789ABCDEF0}", false, false},
	{"{1234567G-9ABC-DEF0-1234-56789ABCDEF0}", false, false},
	{"12345678-9ABC-DEF0-1234-56789ABCDEF0}", false, false},
	{"{12345678", false, false},
	{"", false, false},
    };
    const GUID parsed = {0x12345678, 0x9ABC, 0xDEF0,
	    {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}};
    const GUID untouched = {0x0F0F0F0F, 0x0F0F, 0x0F0F,
	    {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const Case &c : cases) {
	std::basic_string<OLECHAR> wide(c.text, c.text + strlen(c.text));
	GUID fromScript = untouched;
	GUID fromPlatform = untouched;
	EXPECT_EQ(ParseGuidText(c.text, &fromScript), c.script) << c.text;
	EXPECT_EQ(ParseBracedGuid(wide.c_str(), &fromPlatform), c.braced)
		<< c.text;
	EXPECT_EQ(memcmp(&fromScript, c.script ? &parsed : &untouched,
		sizeof(GUID)), 0) << c.text;
	EXPECT_EQ(memcmp(&fromPlatform, c.braced ? &parsed : &untouched,
		sizeof(GUID)), 0) << c.text;
    }
}

}  // namespace
