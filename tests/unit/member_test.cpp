/*
 * member_test.cpp --
 *
 *	Rules of the member record (parameter slots, optional count) and of
 *	the member list (refused keys, insertion order, ownership). Ownership
 *	faults (a name released twice or never) show under the sanitizers;
 *	the assertions here check what stays readable.
 */

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "members/AutoMember.h"
#include "members/AutoMemberList.h"

namespace {

/* A name the way the loader hands one over: new[], owned by the taker. */
char *
Name(const char *text)
{
    // The extra byte holds the terminating zero. A name that no record takes must be released with
    // delete[], to match this array new.
    char *copy = new char[strlen(text) + 1];
    strcpy(copy, text);
    return copy;
}

/* A method record with count parameters named p0, p1, ... of type VT_I4+i. */
CAutoMember *
MethodWith(SHORT count, SHORT optional)
{
    CAutoMember *m = new CAutoMember(7, 70, Name("Run"), MEMBER_METHOD, ACCESS_READ_ONLY);
    // The slots have to exist before the loop fills them. SetParam refuses a slot at or past the
    // count and leaves the name with its caller, so with the count still 0 each name made below
    // would leak.
    m->SetParamCount(count);
    m->SetOptionalCount(optional);
    for (SHORT i = 0; i < count; i++) {
	char text[8];
	snprintf(text, sizeof(text), "p%d", i);
	// Each slot gets a type of its own, so a slot that moved or was overwritten shows up in
	// ExpectSlot: VT_I4 is 3, so slots 0, 1 and 2 hold types 3, 4 and 5.
	m->SetParam(i, static_cast<VARTYPE>(VT_I4 + i), Name(text));
    }
    return m;
}

/* Expects slot i to hold type vt and name (null for no name). */
void
ExpectSlot(const CAutoMember &m, SHORT i, VARTYPE vt, const char *name)
{
    // Both outputs start with values that no caller expects, so a GetParam that returns 1 without
    // writing them fails the checks below.
    VARTYPE type = 0xffff;
    const char *got = "unset";
    // A fatal assertion in a helper leaves the helper alone; the calling test goes on with its
    // next statement.
    ASSERT_EQ(m.GetParam(i, &type, &got), 1) << "slot " << i;
    EXPECT_EQ(type, vt) << "slot " << i;
    if (name == nullptr) {
	EXPECT_EQ(got, nullptr) << "slot " << i;
    } else {
	ASSERT_NE(got, nullptr) << "slot " << i;
	EXPECT_STREQ(got, name) << "slot " << i;
    }
}

/* The records of a list from its head, by name. */
std::vector<std::string>
Names(const CAutoMemberList &list)
{
    std::vector<std::string> names;
    // Follows the forward links only, so a wrong m_pPrev goes unnoticed here;
    // WalksInInsertionOrderBothWays checks those links itself.
    for (CAutoMember *m = list.First(); m != nullptr; m = m->m_pNext) {
	// Building a std::string from a null pointer is undefined, so this relies on the list refusing
	// records without a name.
	names.push_back(m->GetName());
    }
    return names;
}

}  // namespace

TEST(MemberRecord, FreshRecordHasNoParametersAndTakesItsName)
{
    CAutoMember m(3, -4, Name("_NewEnum"), MEMBER_PROPERTY, ACCESS_READ_ONLY);
    EXPECT_EQ(m.GetIndex(), 3);
    EXPECT_EQ(m.GetDispId(), -4);
    EXPECT_STREQ(m.GetName(), "_NewEnum");
    EXPECT_EQ(m.IsMethod(), 0);
    EXPECT_EQ(m.IsReadOnly(), 1);
    EXPECT_EQ(m.GetVarType(), 0);
    EXPECT_EQ(m.GetParamCount(), 0);
    EXPECT_EQ(m.GetOptionalCount(), 0);
    EXPECT_EQ(m.IsVariableBased(), 0);
    EXPECT_EQ(m.m_pNext, nullptr);
    EXPECT_EQ(m.m_pPrev, nullptr);
}

TEST(MemberRecord, GrowingKeepsSlotsAndAddsEmptyOnes)
{
    CAutoMember *m = MethodWith(1, 1);
    const char *before = nullptr;
    // A null output pointer means that value is not wanted; here only the name's address is kept
    // for the comparison after the resize.
    m->GetParam(0, nullptr, &before);

    m->SetParamCount(3);
    EXPECT_EQ(m->GetParamCount(), 3);
    ExpectSlot(*m, 0, VT_I4, "p0");
    ExpectSlot(*m, 1, VT_EMPTY, nullptr);
    ExpectSlot(*m, 2, VT_EMPTY, nullptr);
    const char *after = nullptr;
    m->GetParam(0, nullptr, &after);
    EXPECT_EQ(after, before) << "names move, they are not copied";
    EXPECT_EQ(m->GetOptionalCount(), 1);

    /* A record whose new slots stay unnamed releases only the named one. */
    delete m;
}

// The optional count may not exceed the parameters that remain: with 2 optional of 3, a resize to
// 1 leaves min(2, 1) = 1.
TEST(MemberRecord, ShrinkingKeepsLowSlotsAndClampsOptionalCount)
{
    CAutoMember *m = MethodWith(3, 2);
    m->SetParamCount(1);
    EXPECT_EQ(m->GetParamCount(), 1);
    ExpectSlot(*m, 0, VT_I4, "p0");
    EXPECT_EQ(m->GetParam(1, nullptr, nullptr), 0);
    EXPECT_EQ(m->GetOptionalCount(), 1);
    delete m;
}

TEST(MemberRecord, ResizingToZeroDropsEverySlot)
{
    CAutoMember *m = MethodWith(3, 2);
    m->SetParamCount(0);
    EXPECT_EQ(m->GetParamCount(), 0);
    EXPECT_EQ(m->GetOptionalCount(), 0);
    EXPECT_EQ(m->GetParam(0, nullptr, nullptr), 0);

    /* The record can grow again from nothing. */
    m->SetParamCount(2);
    ExpectSlot(*m, 0, VT_EMPTY, nullptr);
    ExpectSlot(*m, 1, VT_EMPTY, nullptr);
    delete m;
}

TEST(MemberRecord, SameCountChangesNothing)
{
    CAutoMember *m = MethodWith(2, 0);
    const char *before = nullptr;
    m->GetParam(1, nullptr, &before);
    /* Above the count on purpose: only a real resize clamps it. */
    m->SetOptionalCount(5);

    // The count is already 2, so this must return before any clamping; a real resize to 2 would
    // bring the optional count from 5 down to 2.
    m->SetParamCount(2);
    EXPECT_EQ(m->GetOptionalCount(), 5);
    ExpectSlot(*m, 0, VT_I4, "p0");
    ExpectSlot(*m, 1, VT_I4 + 1, "p1");
    const char *after = nullptr;
    m->GetParam(1, nullptr, &after);
    EXPECT_EQ(after, before);
    delete m;
}

// An optional count of -1 marks a variable argument list and is no quantity, so growing, shrinking
// and emptying must all leave it alone. With 2 -> 0 an ordinary count would become 0, as in
// ResizingToZeroDropsEverySlot.
TEST(MemberRecord, VariableArgumentListKeepsMinusOne)
{
    struct {
	SHORT from, to;
    } cases[] = {{2, 4}, {4, 1}, {2, 0}};
    for (const auto &c : cases) {
	CAutoMember *m = MethodWith(c.from, -1);
	m->SetParamCount(c.to);
	EXPECT_EQ(m->GetOptionalCount(), -1) << c.from << " -> " << c.to;
	delete m;
    }
}

TEST(MemberRecord, NegativeCountIsTakenAsZero)
{
    CAutoMember *m = MethodWith(2, 1);
    m->SetParamCount(-3);
    EXPECT_EQ(m->GetParamCount(), 0);
    EXPECT_EQ(m->GetOptionalCount(), 0);
    EXPECT_EQ(m->GetParam(0, nullptr, nullptr), 0);
    delete m;
}

// The valid slots run from 0 to count - 1, so a record without parameters refuses even slot 0. The
// cases take the nearest slots outside the range and both ends of SHORT; a check of the upper
// bound alone would let the negative ones through.
TEST(MemberRecord, SlotsOutOfRangeAreRefusedWithoutWriting)
{
    CAutoMember none(0, 1, Name("Quit"), MEMBER_METHOD, ACCESS_READ_ONLY);
    CAutoMember *two = MethodWith(2, 0);
    struct {
	const CAutoMember *record;
	SHORT slot;
    } cases[] = {
	{&none, 0}, {&none, -1}, {two, 2}, {two, 3}, {two, -1}, {two, -32768},
	{two, 32767},
    };
    for (const auto &c : cases) {
	// Marker values show whether a refused call wrote to its outputs before it returned 0.
	VARTYPE type = 0x1234;
	const char *name = "untouched";
	EXPECT_EQ(c.record->GetParam(c.slot, &type, &name), 0)
		<< "slot " << c.slot;
	EXPECT_EQ(type, 0x1234);
	EXPECT_STREQ(name, "untouched");
    }
    delete two;
}

TEST(MemberRecord, SetParamReplacesTheNameOrLeavesItToTheCaller)
{
    CAutoMember *m = MethodWith(2, 0);
    // The record takes the new name and has to release the "p1" it replaces; a leak or double
    // release here is visible to the sanitizers alone.
    m->SetParam(1, VT_BSTR, Name("second"));
    ExpectSlot(*m, 1, VT_BSTR, "second");
    m->SetParam(1, VT_BOOL, nullptr);
    ExpectSlot(*m, 1, VT_BOOL, nullptr);

    // These are the slots just below and just above the valid range 0 to 1. After each refused
    // call both valid slots are read again to show that nothing spilled into them.
    for (SHORT slot : {SHORT(-1), SHORT(2)}) {
	char *kept = Name("kept");
	m->SetParam(slot, VT_R8, kept);
	ExpectSlot(*m, 0, VT_I4, "p0");
	ExpectSlot(*m, 1, VT_BOOL, nullptr);
	EXPECT_STREQ(kept, "kept");
	delete[] kept;			/* still the caller's */
    }
    delete m;
}

TEST(MemberList, EmptyListFindsNothing)
{
    CAutoMemberList list;
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.FindByName("Visible"), nullptr);
    EXPECT_EQ(list.FindByName(""), nullptr);
    EXPECT_EQ(list.FindByIndex(0), nullptr);
    EXPECT_EQ(list.FindByVariableIndex(0), nullptr);
    EXPECT_EQ(list.FindByDispId(0), nullptr);
    EXPECT_EQ(list.FindByDispId(-4), nullptr);
}

TEST(MemberList, NamesMatchWithoutRegardToCase)
{
    CAutoMemberList list;
    CAutoMember *first = new CAutoMember(0, 1, Name("Visible"), MEMBER_PROPERTY, ACCESS_READ_WRITE);
    // Once Add returns 1 the record belongs to the list, so the test keeps the pointer for
    // comparison and does not delete it.
    ASSERT_EQ(list.Add(first), 1);
    for (const char *spelling : {"visible", "VISIBLE", "Visible", "vIsIbLe"}) {
	EXPECT_EQ(list.FindByName(spelling), first) << spelling;
    }
    // The whole name has to match: a prefix and a name with a trailing space are different keys.
    EXPECT_EQ(list.FindByName("Visibl"), nullptr);
    EXPECT_EQ(list.FindByName("Visible "), nullptr);
}

// Every case breaks a single rule against the first record (index 0, DISPID 1, "Visible") and
// keeps its other keys free, so a refusal can be put down to that rule.
TEST(MemberList, RepeatedKeysAreRefusedAndLeftToTheCaller)
{
    struct {
	const char *what;
	LONG index;
	DISPID dispId;
	const char *name;		/* null: a record without a name */
    } cases[] = {
	{"name in other case", 1, 2, "VISIBLE"},
	{"DISPID", 1, 1, "Other"},
	{"index", 0, 2, "Other"},
	{"no name", 1, 2, nullptr},
    };
    for (const auto &c : cases) {
	CAutoMemberList list;
	CAutoMember *first = new CAutoMember(0, 1, Name("Visible"), MEMBER_PROPERTY, ACCESS_READ_WRITE);
	ASSERT_EQ(list.Add(first), 1);

	CAutoMember *refused = new CAutoMember(c.index, c.dispId,
		c.name ? Name(c.name) : nullptr, MEMBER_PROPERTY, ACCESS_READ_ONLY);
	EXPECT_EQ(list.Add(refused), 0) << c.what;
	// Null links show that the refused record was not left half joined to the list, which would
	// dangle once the caller deletes it.
	EXPECT_EQ(refused->m_pNext, nullptr) << c.what;
	EXPECT_EQ(refused->m_pPrev, nullptr) << c.what;
	EXPECT_EQ(first->m_pNext, nullptr) << c.what;
	EXPECT_EQ(Names(list), std::vector<std::string>{"Visible"}) << c.what;
	// Where the refused record's index was free, the lookup must find nothing. This catches an Add
	// that enters one key before it finds the clash in another.
	EXPECT_EQ(list.FindByIndex(c.index), c.index == 0 ? first : nullptr)
		<< c.what;
	EXPECT_EQ(list.FindByDispId(c.dispId), c.dispId == 1 ? first : nullptr)
		<< c.what;
	if (c.name != nullptr) {
	    EXPECT_EQ(list.FindByName("Other"), nullptr) << c.what;
	}
	/* The list must not have kept it: the caller destroys it. */
	delete refused;
    }

    CAutoMemberList list;
    EXPECT_EQ(list.Add(nullptr), 0);
    EXPECT_EQ(list.First(), nullptr);
}

TEST(MemberList, WalksInInsertionOrderBothWays)
{
    CAutoMemberList list;
    // The names are out of alphabetical order, so a list that sorted them would give A, B, C and
    // fail.
    const char *order[] = {"C", "A", "B"};
    CAutoMember *records[3];
    for (int i = 0; i < 3; i++) {
	records[i] = new CAutoMember(i, 10 + i, Name(order[i]), MEMBER_METHOD, ACCESS_READ_ONLY);
	ASSERT_EQ(list.Add(records[i]), 1);
    }
    EXPECT_EQ(Names(list), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_EQ(records[0]->m_pPrev, nullptr);
    EXPECT_EQ(records[1]->m_pPrev, records[0]);
    EXPECT_EQ(records[2]->m_pPrev, records[1]);
    EXPECT_EQ(records[2]->m_pNext, nullptr);
    for (int i = 0; i < 3; i++) {
	EXPECT_EQ(list.FindByIndex(i), records[i]);
	EXPECT_EQ(list.FindByDispId(10 + i), records[i]);
	EXPECT_EQ(list.FindByName(order[i]), records[i]);
    }
}

TEST(MemberList, NegativeAndZeroDispIdsAreKeysLikeAnyOther)
{
    CAutoMemberList list;
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int,
    // and the minus sign would be applied only afterwards.
    DISPID ids[] = {-4, 0, -1, 2147483647, -2147483647 - 1};
    for (int i = 0; i < 5; i++) {
	char text[16];
	snprintf(text, sizeof(text), "M%d", i);
	ASSERT_EQ(list.Add(new CAutoMember(i, ids[i], Name(text), MEMBER_METHOD, ACCESS_READ_ONLY)), 1)
		<< ids[i];
    }
    for (int i = 0; i < 5; i++) {
	CAutoMember *found = list.FindByDispId(ids[i]);
	ASSERT_NE(found, nullptr) << ids[i];
	EXPECT_EQ(found->GetIndex(), i);
    }
    EXPECT_EQ(list.FindByDispId(1), nullptr);
    // Index 9 and the name are unused, so DISPID -4 alone causes the refusal. The record lives on
    // the stack, and a list that took it would later delete memory that did not come from new.
    CAutoMember again(9, -4, Name("Other"), MEMBER_METHOD, ACCESS_READ_ONLY);
    EXPECT_EQ(list.Add(&again), 0);
}

TEST(MemberList, VariableIndexesAreKeyedApartFromFunctionIndexes)
{
    CAutoMemberList list;
    CAutoMember *function = new CAutoMember(0, 1, Name("Caption"), MEMBER_PROPERTY, ACCESS_READ_ONLY);
    CAutoMember *variable = new CAutoMember(0, 2, Name("Width"), MEMBER_PROPERTY, ACCESS_READ_WRITE);
    // The mark has to be set before Add: both records have index 0, and an unmarked one would
    // clash with the function's, as functionTwin does below.
    variable->SetVariableBased(true);
    ASSERT_EQ(list.Add(function), 1);
    ASSERT_EQ(list.Add(variable), 1);
    EXPECT_EQ(list.FindByIndex(0), function);
    EXPECT_EQ(list.FindByVariableIndex(0), variable);

    /* Within one numbering an index is still held once. */
    CAutoMember twin(0, 3, Name("Height"), MEMBER_PROPERTY, ACCESS_READ_WRITE);
    twin.SetVariableBased(true);
    // Name and DISPID 3 are new, so the clash is with Width's variable index 0. The next record
    // repeats the check for function index 0, held by Caption.
    EXPECT_EQ(list.Add(&twin), 0);
    CAutoMember functionTwin(0, 4, Name("Left"), MEMBER_PROPERTY, ACCESS_READ_WRITE);
    EXPECT_EQ(list.Add(&functionTwin), 0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Caption", "Width"}));
}
