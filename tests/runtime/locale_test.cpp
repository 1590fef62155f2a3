/*
 * locale_test.cpp --
 *
 *	The runtime's user and system locale: what GetUserDefaultLCID and
 *	GetSystemDefaultLCID answer, that VariantChangeType follows the
 *	user's locale and LOCALE_SYSTEM_DEFAULT the system's, and that a
 *	conversion under a named locale answers the same whichever locale
 *	the user has. (What each locale reads and writes is the conformance
 *	table's, tests/platform.)
 */

#include <gtest/gtest.h>

#include "fixture.h"
#include "zrt.h"

#include <stdlib.h>

#include <string>

namespace {

/* The text of a conversion's result, or "error". */
std::string
Changed(const zrt::Variant &from, VARTYPE vt, LCID lcid, bool ex = true)
{
    VARIANT out;
    VariantInit(&out);
    HRESULT hr = ex ? VariantChangeTypeEx(&out, from.get(), lcid, 0, vt)
	    : VariantChangeType(&out, from.get(), 0, vt);
    std::string text = "error";
    if (SUCCEEDED(hr)) {
	VARIANT s;
	VariantInit(&s);
	VariantChangeTypeEx(&s, &out, 0x409, 0, VT_BSTR);
	text = zrt::Utf8FromBstr(s.bstrVal);
	VariantClear(&s);
    }
    VariantClear(&out);
    return text;
}

class LocaleTest : public rttest::RuntimeTest {
protected:
    void TearDown() override {
	zrt::SetDefaultLocales(0x409, 0x409);
	rttest::RuntimeTest::TearDown();
    }
};

/* Under each user locale: the default conversions follow it, the system
 * locale and a named locale do not. */
TEST_F(LocaleTest, DefaultConversionsFollowTheUserLocale)
{
    const struct {
	LCID user;
	const char *half;	/* 1.5 written in the user's locale */
	const char *read;	/* "1,5" read there */
    } rows[] = {
	{0x409, "1.5", "15"}, {0x407, "1,5", "1.5"}, {0x40c, "1,5", "1.5"},
    };
    const zrt::Variant half = zrt::Variant::R8(1.5);
    const zrt::Variant text = zrt::Variant::Str("1,5");
    for (const auto &row : rows) {
	zrt::SetDefaultLocales(row.user, 0x409);
	EXPECT_EQ(GetUserDefaultLCID(), row.user);
	EXPECT_EQ(GetSystemDefaultLCID(), 0x409u);
	EXPECT_EQ(Changed(half, VT_BSTR, 0, false), row.half) << row.user;
	EXPECT_EQ(Changed(half, VT_BSTR, LOCALE_USER_DEFAULT), row.half);
	EXPECT_EQ(Changed(text, VT_R8, 0, false), row.read) << row.user;
	EXPECT_EQ(Changed(text, VT_R8, LOCALE_SYSTEM_DEFAULT), "15");
	EXPECT_EQ(Changed(text, VT_R8, 0x409), "15") << row.user;
	EXPECT_EQ(Changed(text, VT_R8, 0x407), "1.5") << row.user;
	/* A locale the runtime has no rules for converts as the user's. */
	EXPECT_EQ(Changed(text, VT_R8, 0x411), row.read) << row.user;
    }
}

/* The environment gives the defaults to a process that sets none: the
 * suite runs this once more with ZRT_USER_LCID=407 and
 * ZRT_SYSTEM_LCID=40c (tests/CMakeLists.txt). */
TEST(LocaleEnvironment, GivesTheDefaults)
{
    const char *user = getenv("ZRT_USER_LCID");
    if (user == nullptr) {
	GTEST_SKIP() << "ZRT_USER_LCID is not set";
    }
    EXPECT_EQ(GetUserDefaultLCID(), (LCID) strtoul(user, nullptr, 16));
    const char *system = getenv("ZRT_SYSTEM_LCID");
    EXPECT_EQ(GetSystemDefaultLCID(), system == nullptr ? 0x409u
	    : (LCID) strtoul(system, nullptr, 16));
}

}  // namespace
