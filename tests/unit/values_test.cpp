/*
 * values_test.cpp --
 *
 *	Unit tests of the conversions of the call commands that scripts see
 *	only through a server: the guess that never changes a word, the
 *	locale-free texts of typed values at the edges of their types, and
 *	the reading of type words and dates.
 */

#include <gtest/gtest.h>

#include <string>

#include "convert/Convert.h"
#include "convert/Values.h"
#include "tests/helpers/CountsCheck.h"
#include "zrt.h"

extern Tcl_Interp *g_TestInterp;

namespace {

IDispatch *
NoObject(const char *, bool)
{
    return nullptr;
}

Tcl_Obj *
NoWrap(Tcl_Interp *, IDispatch *)
{
    return Tcl_NewObj();
}

const CObjectHooks kNoObjects = {NoObject, NoWrap};

/* The typed text of a value, as a std::string ("<error: ...>" when none). */
std::string
Typed(const VARIANT &value)
{
    Tcl_Obj *obj = VariantToTyped(g_TestInterp, &value, kNoObjects);
    if (obj == nullptr) {
	return std::string("<error: ") + Tcl_GetStringResult(g_TestInterp)
		+ ">";
    }
    Tcl_IncrRefCount(obj);
    std::string text = Tcl_GetString(obj);
    Tcl_DecrRefCount(obj);
    return text;
}

/* A typed value {TYPE TEXT} read and written back. */
std::string
RoundTrip(const char *typed)
{
    Tcl_Obj *obj = Tcl_NewStringObj(typed, -1);
    Tcl_IncrRefCount(obj);
    VARIANT value;
    std::string text;
    if (TypedToVariant(g_TestInterp, obj, kNoObjects, &value) != TCL_OK) {
	text = std::string("<error: ") + Tcl_GetStringResult(g_TestInterp)
		+ ">";
    } else {
	text = Typed(value);
    }
    VariantClear(&value);
    Tcl_DecrRefCount(obj);
    return text;
}

} // namespace

TEST(ExactGuessToVariant, NumberOnlyWhenWritingItBackGivesTheWord)
{
    struct Case {
	const char *word;
	const char *typed;	/* what the guess makes of it */
    } cases[] = {
	{"42", "I4 42"},
	{"-5", "I4 -5"},
	{"0", "I4 0"},
	{"-2147483648", "I4 -2147483648"},
	{"2147483648", "I8 2147483648"},
	{"-2147483649", "I8 -2147483649"},
	{"4294967296", "I8 4294967296"},
	{"9223372036854775807", "I8 9223372036854775807"},
	{"2.5", "R8 2.5"},
	{"3.14159265358979", "R8 3.14159265358979"},
	{"2.0", "R8 2"},
	{"1e+20", "R8 1e+20"},
	{"007", "BSTR 007"},
	{"1.10", "BSTR 1.10"},
	{"+7", "BSTR +7"},
	{"-0", "BSTR -0"},
	{"1e5", "BSTR 1e5"},
	{" 42", "BSTR { 42}"},
	{"12,345", "BSTR 12,345"},
	{"(5)", "BSTR (5)"},
	{"&H10", "BSTR &H10"},
	{"0x10", "BSTR 0x10"},
	{".5", "BSTR .5"},
	{"Inf", "BSTR Inf"},
	{"9223372036854775808", "BSTR 9223372036854775808"},
	{"true", "BSTR true"},
	{"", "BSTR {}"},
    };
    zrt::Counts before = zrt::GetCounts();
    for (const Case &c : cases) {
	VARIANT v;
	ExactGuessToVariant(&v, c.word);
	EXPECT_EQ(Typed(v), c.typed) << "word: " << c.word;
	VariantClear(&v);
    }
    EXPECT_TRUE(ztest::CountsAreBack(before));
}

TEST(TypedValue, TextsAtTheEdgesOfTheirTypesComeBackExactly)
{
    struct Case {
	const char *typed;
	const char *back;
    } cases[] = {
	{"R4 0.1", "R4 0.1"},
	{"R4 16777217", "R4 16777216"},
	{"R8 0.30000000000000004", "R8 0.30000000000000004"},
	{"R8 1e-320", "R8 1e-320"},
	{"R8 4.9406564584124654e-324", "R8 5e-324"},
	{"R8 -Inf", "R8 -Inf"},
	{"CY 922337203685477.5807", "CY 922337203685477.5807"},
	{"CY -922337203685477.5808", "CY -922337203685477.5808"},
	{"CY 0.00015", "CY 0.0002"},
	{"DECIMAL 79228162514264337593543950335",
		"DECIMAL 79228162514264337593543950335"},
	{"DECIMAL 0.0000000000000000000000000001",
		"DECIMAL 0.0000000000000000000000000001"},
	{"DECIMAL -0", "DECIMAL 0"},
	{"UI8 18446744073709551615", "UI8 18446744073709551615"},
	{"I1 -128", "I1 -128"},
	{"BOOL true", "BOOL -1"},
	{"ERROR -2147352572", "ERROR 0x80020004"},
	{"DATE {2026-12-22 09:30:15}", "DATE {2026-12-22 09:30:15}"},
	{"DATE 1899-12-30", "DATE {1899-12-30 00:00:00}"},
	{"DATE {1899-12-29 06:00}", "DATE {1899-12-29 06:00:00}"},
	{"DATE {0100-01-01 12:00:00}", "DATE {0100-01-01 12:00:00}"},
	{"DATE 2024-02-29", "DATE {2024-02-29 00:00:00}"},
	{"DATE -1.25", "DATE {1899-12-29 06:00:00}"},
	{"DATE 0.99999999", "DATE {1899-12-31 00:00:00}"},
	{"DATE 45000", "DATE {2023-03-15 00:00:00}"},
	{"MISSING", "ERROR 0x80020004"},
	{"0x2003 {1 2}", "ARRAY|I4 {1 2}"},
	{"array|ui1 {}", "ARRAY|UI1 {}"},
	{"ARRAY|CY {{1.5 2} {3 4}} -dims 2 -lbounds {1 -1}",
		"ARRAY|CY {{1.5 2} {3 4}} -dims 2 -lbounds {1 -1}"},
	{"ARRAY|I4 {1 2} -lbounds 2147483646",
		"ARRAY|I4 {1 2} -lbounds 2147483646"},
	{"VARIANT 1.10", "BSTR 1.10"},
	{"EMPTY", "EMPTY {}"},
    };
    for (const Case &c : cases) {
	EXPECT_EQ(RoundTrip(c.typed), c.back) << "typed: " << c.typed;
    }
}

TEST(TypedValue, BadTypesAndTextsAreRefusedWithTheirText)
{
    struct Case {
	const char *typed;
	const char *message;
    } cases[] = {
	{"FOO 1", "bad type \"FOO\""},
	{"ARRAY|BYREF|ARRAY|I4 {}", "bad type \"ARRAY|BYREF|ARRAY|I4\""},
	{"I4|R8 1", "bad type \"I4|R8\""},
	{"ARRAY|EMPTY {}", "bad type \"ARRAY|EMPTY\""},
	{"BYREF|MISSING x", "bad type \"BYREF|MISSING\""},
	{"0x1003 1", "bad type \"0x1003\""},
	{"BYREF|I4 x", "bad type \"BYREF|I4\": no reference here"},
	{"ARRAY|I4 {} -dims 0", "bad -dims \"0\": must be 1 to 64"},
	{"ARRAY|I4 {} -dims 2 -lbounds 1",
		"-lbounds gives 1 bounds for 2 dimensions"},
	{"I4 abc", "cannot convert \"abc\" to I4"},
	{"UI1 256", "cannot convert \"256\" to UI1"},
	{"R4 1e39", "cannot convert \"1e39\" to R4"},
	{"DATE 2023-02-29", "cannot convert \"2023-02-29\" to DATE"},
	{"ERROR E_FAIL", "cannot convert \"E_FAIL\" to ERROR"},
	{"I4 1 -dims 2", "bad typed value \"I4 1 -dims 2\": must be {TYPE "
		"TEXT}, for an array {TYPE TEXT ?-dims N? ?-lbounds LIST?}"},
	{"{", "bad typed value \"{\": must be {TYPE TEXT}, for an array "
		"{TYPE TEXT ?-dims N? ?-lbounds LIST?}"},
	{"DISPATCH 1234", "1234: not a script object."},
	{"ARRAY|I4 {1 2} -lbounds 2147483647", "-lbounds 2147483647: 2 "
		"elements in dimension 1 go past index 2147483647"},
	{"ARRAY|I4 {{1 2 3}} -dims 2 -lbounds {0 2147483646}", "-lbounds "
		"2147483646: 3 elements in dimension 2 go past index 2147483647"},
    };
    for (const Case &c : cases) {
	EXPECT_EQ(RoundTrip(c.typed), std::string("<error: ") + c.message
		+ ">") << "typed: " << c.typed;
    }
}

/*
 * A reference that an object hands back (a result, an event's argument)
 * may point nowhere. It reads as no value, in both forms, and a reference
 * to a variant that is itself a reference to a variant is refused rather
 * than followed.
 */

TEST(ReferenceValues, NullReferencesReadAsNoValue)
{
    struct Case {
	VARTYPE vt;
	const char *typed;	/* VariantToTyped's text */
    } cases[] = {
	{VT_BYREF | VT_VARIANT, "VARIANT {}"},
	{VT_BYREF | VT_UNKNOWN, "UNKNOWN {}"},
	{VT_BYREF | VT_DISPATCH, "DISPATCH {}"},
	{VT_BYREF | VT_I4, "I4 {}"},
	{VT_BYREF | VT_BSTR, "BSTR {}"},
    };
    for (const Case &c : cases) {
	VARIANT value;
	VariantInit(&value);
	V_VT(&value) = c.vt;
	value.byref = nullptr;
	EXPECT_EQ(Typed(value), c.typed) << "vt " << c.vt;
	Tcl_Obj *obj = VariantToObj(g_TestInterp, &value, kNoObjects);
	ASSERT_NE(obj, nullptr) << "vt " << c.vt;
	Tcl_IncrRefCount(obj);
	EXPECT_STREQ(Tcl_GetString(obj), "") << "vt " << c.vt;
	Tcl_DecrRefCount(obj);
    }
}

TEST(ReferenceValues, AReferenceToAVariantReferenceIsRefused)
{
    VARIANT inner;
    VariantInit(&inner);
    V_VT(&inner) = VT_BYREF | VT_VARIANT;
    inner.pvarVal = &inner;		/* would be followed for ever */
    VARIANT outer;
    VariantInit(&outer);
    V_VT(&outer) = VT_BYREF | VT_VARIANT;
    outer.pvarVal = &inner;
    EXPECT_EQ(Typed(outer), "<error: no text for a value of type 0x400c>");
    EXPECT_EQ(VariantToObj(g_TestInterp, &outer, kNoObjects), nullptr);
    EXPECT_STREQ(Tcl_GetStringResult(g_TestInterp),
	    "Error coercing Get return to String.");
}

/*
 * An array whose elements are not of the type its variant names (an
 * object's mistake) is refused: reading its elements into a value of the
 * named type would write past that value or read a number as a pointer.
 */

TEST(ArrayValues, ElementsOfAnotherKindThanTheVariantNamesAreRefused)
{
    struct Case {
	VARTYPE made;		/* the array's own element type */
	VARTYPE named;		/* the element type the variant names */
    } cases[] = {
	{VT_VARIANT, VT_I4},	/* a variant copied over an I4 */
	{VT_VARIANT, VT_DECIMAL},
	{VT_I8, VT_BSTR},	/* a number read as a string */
	{VT_BSTR, VT_VARIANT},
	{VT_I4, VT_I8},		/* four bytes read as eight */
    };
    for (const Case &c : cases) {
	SAFEARRAYBOUND bound = {2, 0};
	SAFEARRAY *array = SafeArrayCreate(c.made, 1, &bound);
	ASSERT_NE(array, nullptr);
	VARIANT value;
	VariantInit(&value);
	V_VT(&value) = (VARTYPE) (VT_ARRAY | c.named);
	value.parray = array;
	EXPECT_EQ(VariantToObj(g_TestInterp, &value, kNoObjects), nullptr)
		<< "made " << c.made << " named " << c.named;
	EXPECT_STREQ(Tcl_GetStringResult(g_TestInterp),
		"cannot read the array");
	EXPECT_EQ(Typed(value), "<error: cannot read the array>")
		<< "made " << c.made << " named " << c.named;
	SafeArrayDestroy(array);
    }

    /* The types that share a layout still read. */
    SAFEARRAYBOUND bound = {1, 0};
    SAFEARRAY *array = SafeArrayCreate(VT_INT, 1, &bound);
    ASSERT_NE(array, nullptr);
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_ARRAY | VT_I4;
    value.parray = array;
    EXPECT_EQ(Typed(value), "ARRAY|I4 0");
    SafeArrayDestroy(array);
}
