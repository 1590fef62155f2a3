/*
 * object_id_test.cpp --
 *
 *	The text form of a script object's id: how a pointer is written, and
 *	which texts read back to which pointer, at the width of this host's
 *	pointers.
 */

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>

#include "convert/ObjectId.h"

namespace {

std::string
Format(uintptr_t value)
{
    char buffer[OBJECT_ID_SIZE];
    FormatObjectId(reinterpret_cast<void *>(value), buffer, sizeof(buffer));
    return buffer;
}

}  // namespace

TEST(ObjectIdTest, WritesLowerCaseZeroFilledToAtLeastEightDigits)
{
    EXPECT_EQ(Format(0x41A2B0), "0041a2b0");
    EXPECT_EQ(Format(0), "00000000");
    EXPECT_EQ(Format(0xDEADBEEF), "deadbeef");
    if (sizeof(void *) == 8) {
	/* The whole pointer, not its low 32 bits. */
	EXPECT_EQ(Format(UINT64_C(0x7F12345678AB)), "7f12345678ab");
	EXPECT_EQ(Format(UINTPTR_MAX), "ffffffffffffffff");
    } else {
	EXPECT_EQ(Format(UINTPTR_MAX), "ffffffff");
    }
}

TEST(ObjectIdTest, ASmallerBufferReceivesTheLeadingDigits)
{
    void *pointer = reinterpret_cast<void *>(0x41A2B0);
    const struct {
	size_t size;
	const char *text;
    } cases[] = {
	{9, "0041a2b0"},
	{5, "0041"},
	{1, ""},
    };
    for (const auto &c : cases) {
	char buffer[OBJECT_ID_SIZE];
	memset(buffer, 'x', sizeof(buffer));
	FormatObjectId(pointer, buffer, c.size);
	EXPECT_STREQ(buffer, c.text) << c.size;
    }
    char untouched[2] = {'x', '\0'};
    FormatObjectId(pointer, untouched, 0);
    EXPECT_STREQ(untouched, "x");
}

TEST(ObjectIdTest, ReadsBackEveryAcceptedForm)
{
    const int digits = 2 * sizeof(void *);
    const bool wide = sizeof(void *) > 4;
    const std::string widest(digits, 'f');
    const std::string full = std::string(digits - 6, '0') + "41a2b0";
    struct Case {
	std::string text;
	bool found;
	uintptr_t value;
    } cases[] = {
	{"0041a2b0", true, 0x41a2b0},
	{"0041A2B0", true, 0x41a2b0},		/* either case */
	{"41a2b0", true, 0x41a2b0},		/* no leading zeros */
	{"  \t0041a2b0", true, 0x41a2b0},	/* leading white space */
	{"0041a2b0 trailing", true, 0x41a2b0},	/* rest ignored */
	{"0041a2b0xyz", true, 0x41a2b0},
	{widest, true, UINTPTR_MAX},		/* as many digits as a pointer */
	{widest + "ab", true, UINTPTR_MAX},	/* read no further than that */
	/*
	 * Ids of wide pointers have eight to sixteen digits: zeros before
	 * them do not count, so more zeros still name the same pointer. An
	 * id of 32-bit pointers is the first eight characters.
	 */
	{"0" + full, true, wide ? 0x41a2b0 : 0x41a2b0 >> 4},
	{"00000000" + widest, true, wide ? UINTPTR_MAX : 0},
	{full + "ab", true, wide ? 0x41a2b0ab : 0x41a2b0},
	{"xyz", false, 0},
	{"", false, 0},
	{"   ", false, 0},
	{"::0041a2b0", false, 0},
    };
    for (const Case &c : cases) {
	void *pointer = reinterpret_cast<void *>(1);
	EXPECT_EQ(ParseObjectId(c.text.c_str(), ID_LENIENT, &pointer),
		c.found) << "'" << c.text << "'";
	if (c.found) {
	    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), c.value)
		    << "'" << c.text << "'";
	}
    }
    void *pointer = nullptr;
    EXPECT_FALSE(ParseObjectId(nullptr, ID_LENIENT, &pointer));
}

TEST(ObjectIdTest, EveryWrittenIdReadsBackToItsPointer)
{
    const uintptr_t values[] = {
	0, 1, 0x41a2b0, 0x80000000u, 0xffffffffu,
	static_cast<uintptr_t>(UINT64_C(0x00007f12345678ab)), UINTPTR_MAX,
    };
    for (uintptr_t value : values) {
	void *pointer = nullptr;
	for (IdRule rule : {ID_EXACT, ID_AS_WRITTEN}) {
	    ASSERT_TRUE(ParseObjectId(Format(value).c_str(), rule, &pointer));
	    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), value);
	}
	ASSERT_TRUE(ParseObjectId(Format(value).c_str(), ID_LENIENT,
		&pointer));
	EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), value);
	if (sizeof(void *) > 4) {
	    /* Zeros before a wide pointer's id do not count. */
	    const std::string zeros(2 * sizeof(void *), '0');
	    pointer = nullptr;
	    ASSERT_TRUE(ParseObjectId((zeros + Format(value)).c_str(),
		    ID_LENIENT, &pointer));
	    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), value)
		    << Format(value);
	}
    }
}

TEST(ObjectIdTest, EachRuleTakesItsOwnTexts)
{
    const std::string wide = std::string(2 * sizeof(void *) + 1, '1');
    struct Case {
	std::string text;
	bool lenient, exact, asWritten;
    } cases[] = {
	{"0041a2b0", true, true, true},
	{"0041A2B0", true, true, false},	/* another case */
	{"41a2b0", true, true, false},		/* without its zeros */
	{"000041a2b0", true, true, false},
	{" 0041a2b0", true, false, false},	/* blanks around */
	{"0041a2b0 ", true, false, false},
	{"0x0041a2b0", true, false, false},	/* a C prefix */
	{"0041a2b0x", true, false, false},
	{wide, true, false, false},		/* more digits than a pointer */
	{"", false, false, false},
	{"g", false, false, false},
    };
    for (const Case &c : cases) {
	void *pointer;
	EXPECT_EQ(ParseObjectId(c.text.c_str(), ID_LENIENT, &pointer),
		c.lenient) << "'" << c.text << "'";
	EXPECT_EQ(ParseObjectId(c.text.c_str(), ID_EXACT, &pointer), c.exact)
		<< "'" << c.text << "'";
	EXPECT_EQ(ParseObjectId(c.text.c_str(), ID_AS_WRITTEN, &pointer),
		c.asWritten) << "'" << c.text << "'";
	if (c.exact) {
	    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), 0x41a2b0u);
	}
    }
}

TEST(ObjectIdTest, AWordOfTextAloneKeepsThePointerItReadsAs)
{
    const uintptr_t value = 0x41A2B0;
    Tcl_Obj *word = Tcl_NewStringObj(Format(value).c_str(), -1);
    Tcl_IncrRefCount(word);
    for (IdRule rule : {ID_AS_WRITTEN, ID_LENIENT, ID_EXACT}) {
	void *pointer = nullptr;
	ASSERT_TRUE(ParseObjectIdObj(word, rule, &pointer)) << rule;
	EXPECT_EQ(pointer, reinterpret_cast<void *>(value)) << rule;
	EXPECT_NE(word->typePtr, nullptr) << rule;
	EXPECT_STREQ(Tcl_GetString(word), "0041a2b0") << rule;
    }

    /* Another internal form stays: the word is read from its text. */
    Tcl_Obj *list = Tcl_NewListObj(1, &word);
    Tcl_IncrRefCount(list);
    const Tcl_ObjType *listType = list->typePtr;
    void *pointer = nullptr;
    ASSERT_TRUE(ParseObjectIdObj(list, ID_LENIENT, &pointer));
    EXPECT_EQ(pointer, reinterpret_cast<void *>(value));
    EXPECT_EQ(list->typePtr, listType);

    /* A text only the lenient rule reads keeps no pointer. */
    Tcl_Obj *lenient = Tcl_NewStringObj("  41a2b0", -1);
    Tcl_IncrRefCount(lenient);
    EXPECT_FALSE(ParseObjectIdObj(lenient, ID_AS_WRITTEN, &pointer));
    ASSERT_TRUE(ParseObjectIdObj(lenient, ID_LENIENT, &pointer));
    EXPECT_EQ(pointer, reinterpret_cast<void *>(value));
    EXPECT_EQ(lenient->typePtr, nullptr);
    Tcl_DecrRefCount(lenient);
    Tcl_DecrRefCount(list);
    Tcl_DecrRefCount(word);
}
