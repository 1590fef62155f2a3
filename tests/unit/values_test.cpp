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

#include "automation/Holders.h"
#include "convert/Convert.h"
#include "convert/ObjectId.h"
#include "convert/Values.h"
#include "tests/helpers/CountsCheck.h"
#include "zrt.h"

extern Tcl_Interp *g_TestInterp;

namespace {

bool
NoObject(Tcl_Interp *interp, Tcl_Obj *word, IUnknown **)
{
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: not a script object.",
	    Tcl_GetString(word)));
    return false;
}

Tcl_Obj *
NoWrap(Tcl_Interp *, IUnknown *, bool)
{
    return Tcl_NewObj();
}

const CObjectHooks kNoObjects = {NoObject, NoWrap, WORDS_EXTENSION, false};

/* The server package's side, as its hooks are made: its words, objects by
 * their ids, references with their own types. */

bool
NoRuntimeObject(Tcl_Interp *interp, Tcl_Obj *word, IUnknown **)
{
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: not a runtime object",
	    Tcl_GetString(word)));
    return false;
}

Tcl_Obj *
IdWord(Tcl_Interp *, IUnknown *object, bool)
{
    return ObjectIdObj(object);
}

const CObjectHooks kServerSide = {NoRuntimeObject, IdWord, WORDS_SERVER,
	true};

/* The typed text of a value, as a std::string ("<error: ...>" when none). */
std::string
Typed(const VARIANT &value, const CObjectHooks &hooks = kNoObjects)
{
    Tcl_Obj *obj = VariantToTyped(g_TestInterp, &value, hooks);
    if (obj == nullptr) {
	return std::string("<error: ") + Tcl_GetStringResult(g_TestInterp)
		+ ">";
    }
    Tcl_IncrRefCount(obj);
    std::string text = Tcl_GetString(obj);
    Tcl_DecrRefCount(obj);
    return text;
}

/* The errorCode that the last failure left in the test interpreter. */
std::string
ErrorCode()
{
    Tcl_Obj *options = Tcl_GetReturnOptions(g_TestInterp, TCL_ERROR);
    Tcl_IncrRefCount(options);
    Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
    Tcl_IncrRefCount(key);
    Tcl_Obj *code = nullptr;
    Tcl_DictObjGet(nullptr, options, key, &code);
    std::string text = code != nullptr ? Tcl_GetString(code) : "";
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(options);
    return text;
}

/* A typed value {TYPE TEXT} read and written back. */
std::string
RoundTrip(const char *typed, const CObjectHooks &hooks = kNoObjects)
{
    Tcl_Obj *obj = Tcl_NewStringObj(typed, -1);
    Tcl_IncrRefCount(obj);
    VARIANT value;
    std::string text;
    if (TypedToVariant(g_TestInterp, obj, hooks, &value) != TCL_OK) {
	text = std::string("<error: ") + Tcl_GetStringResult(g_TestInterp)
		+ ">";
    } else {
	text = Typed(value, hooks);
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
	{"ERROR E_FAIL", "ERROR 0x80004005"},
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
	{"void", "EMPTY {}"},
    };
    for (const Case &c : cases) {
	EXPECT_EQ(RoundTrip(c.typed), c.back) << "typed: " << c.typed;
    }
}

/*
 * Both packages refuse the same values, each in the words its scripts
 * have always read: the extension's short ones, the server package's that
 * name what is allowed and the platform's HRESULT, with errorCode.
 */

TEST(TypedValue, BadTypesAndTextsAreRefusedInEachPackagesWords)
{
    struct Case {
	const char *typed;
	const char *extension;
	const char *server;
	const char *serverCode;	/* errorCode, or null for Tcl's own */
    } cases[] = {
	{"FOO 1", "bad type \"FOO\"", "bad type \"FOO\": must be a type name "
		"or a VARTYPE number", "ZSRV TYPE FOO"},
	{"ARRAY|BYREF|ARRAY|I4 {}", "bad type \"ARRAY|BYREF|ARRAY|I4\"",
		"bad type \"ARRAY|BYREF|ARRAY|I4\": must be a type name or a "
		"VARTYPE number", "ZSRV TYPE ARRAY|BYREF|ARRAY|I4"},
	{"I4|R8 1", "bad type \"I4|R8\"", "bad type \"I4|R8\": must be a "
		"type name or a VARTYPE number", "ZSRV TYPE I4|R8"},
	{"ARRAY|EMPTY {}", "bad type \"ARRAY|EMPTY\"",
		"cannot make a value of type ARRAY|EMPTY", "ZSRV VALUE"},
	{"BYREF|MISSING x", "bad type \"BYREF|MISSING\"", "bad type "
		"\"BYREF|MISSING\": must be a type name or a VARTYPE number",
		"ZSRV TYPE BYREF|MISSING"},
	{"0x1003 1", "bad type \"0x1003\"",
		"cannot make a value of type 0x1003", "ZSRV VALUE"},
	{"BYREF|I4 x", "bad type \"BYREF|I4\": no reference here",
		"cannot make a value of type 0x4003", "ZSRV VALUE"},
	{"ARRAY|I4 {} -dims 0", "bad -dims \"0\": must be 1 to 64",
		"bad -dims 0: must be 1 to 64", "ZSRV VALUE"},
	{"ARRAY|I4 {} -dims 2 -lbounds 1",
		"-lbounds gives 1 bounds for 2 dimensions",
		"-lbounds gives 1 bounds for 2 dimensions", "ZSRV VALUE"},
	{"ARRAY|I4 {1 2} -lbounds {1 2}",
		"-lbounds gives 2 bounds for 1 dimensions",
		"-lbounds gives 2 bounds for 1 dimensions", "ZSRV VALUE"},
	{"I4 abc", "cannot convert \"abc\" to I4",
		"cannot convert \"abc\" to I4: 0x80020005",
		"ZSRV VALUE 0x80020005"},
	{"UI1 256", "cannot convert \"256\" to UI1",
		"cannot convert \"256\" to UI1: 0x8002000A",
		"ZSRV VALUE 0x8002000A"},
	{"R4 1e39", "cannot convert \"1e39\" to R4",
		"cannot convert \"1e39\" to R4: 0x8002000A",
		"ZSRV VALUE 0x8002000A"},
	{"DATE 2023-02-29", "cannot convert \"2023-02-29\" to DATE",
		"cannot convert \"2023-02-29\" to DATE: 0x80020005",
		"ZSRV VALUE 0x80020005"},
	{"ERROR nonsense", "cannot convert \"nonsense\" to ERROR",
		"bad HRESULT \"nonsense\": must be a number or a name such as "
		"E_FAIL", "ZSRV HRESULT nonsense"},
	{"I4 1 -dims 2", "bad typed value \"I4 1 -dims 2\": must be {TYPE "
		"TEXT}, for an array {TYPE TEXT ?-dims N? ?-lbounds LIST?}",
		"bad typed value \"I4 1 -dims 2\": must be {TYPE TEXT}",
		"ZSRV VALUE"},
	{"ARRAY|I4 {1} -size 2", "bad typed value \"ARRAY|I4 {1} -size 2\": "
		"must be {TYPE TEXT}, for an array {TYPE TEXT ?-dims N? "
		"?-lbounds LIST?}", "bad typed value \"ARRAY|I4 {1} -size 2\": "
		"must be {TYPE TEXT ?-dims N? ?-lbounds LIST?}", "ZSRV VALUE"},
	{"{", "bad typed value \"{\": must be {TYPE TEXT}, for an array "
		"{TYPE TEXT ?-dims N? ?-lbounds LIST?}",
		"bad typed value \"{\": must be {TYPE TEXT}", "ZSRV VALUE"},
	{"DISPATCH 1234", "1234: not a script object.",
		"1234: not a runtime object", nullptr},
	{"ARRAY|I4 {{1 2} {3}} -dims 2",
		"rows of different lengths in dimension 2",
		"rows of unequal length: 1 entries where 2 were expected (at "
		"index 1)", "ZSRV VALUE"},
	{"ARRAY|I4 {{1 2} {3 x}} -dims 2 -lbounds {5 -5}",
		"element 1 1: cannot convert \"x\" to I4",
		"cannot convert \"x\" to I4: 0x80020005 (element 1 1)",
		"ZSRV VALUE 0x80020005"},
	{"ARRAY|I4 {1 2} -lbounds 2147483647", "-lbounds 2147483647: 2 "
		"elements in dimension 1 go past index 2147483647",
		"-lbounds 2147483647: 2 elements in dimension 1 go past index "
		"2147483647", "ZSRV VALUE"},
	{"ARRAY|I4 {{1 2 3}} -dims 2 -lbounds {0 2147483646}", "-lbounds "
		"2147483646: 3 elements in dimension 2 go past index 2147483647",
		"-lbounds 2147483646: 3 elements in dimension 2 go past index "
		"2147483647", "ZSRV VALUE"},
    };
    for (const Case &c : cases) {
	EXPECT_EQ(RoundTrip(c.typed), std::string("<error: ") + c.extension
		+ ">") << "typed: " << c.typed;
	Tcl_SetErrorCode(g_TestInterp, "NONE", (char *) nullptr);
	EXPECT_EQ(RoundTrip(c.typed, kServerSide), std::string("<error: ")
		+ c.server + ">") << "typed: " << c.typed;
	if (c.serverCode != nullptr) {
	    EXPECT_EQ(ErrorCode(), c.serverCode) << "typed: " << c.typed;
	}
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
 * A reference is read through by both packages; the server package, whose
 * member scripts must tell a reference from a value, writes the type of
 * the reference itself.
 */

TEST(ReferenceValues, EachPackageWritesAReferenceItsWay)
{
    VARIANT number, text, array, nothing;
    VariantInit(&number);
    V_VT(&number) = VT_I4;
    V_I4(&number) = 5;
    VariantInit(&text);
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(u"x");
    SAFEARRAYBOUND bound = {2, 1};
    SAFEARRAY *elements = SafeArrayCreate(VT_I4, 1, &bound);
    ASSERT_NE(elements, nullptr);
    VariantInit(&array);
    V_VT(&array) = VT_ARRAY | VT_I4;
    array.parray = elements;
    VariantInit(&nothing);
    V_VT(&nothing) = VT_DISPATCH;
    V_DISPATCH(&nothing) = nullptr;
    struct Case {
	VARTYPE vt;
	void *to;
	const char *extension;
	const char *server;
    } cases[] = {
	{VT_BYREF | VT_I4, &number.llVal, "I4 5", "0x4003 5"},
	{VT_BYREF | VT_VARIANT, &text, "BSTR x", "0x400c x"},
	{VT_BYREF | VT_ARRAY | VT_I4, &array.parray,
		"ARRAY|I4 {0 0} -lbounds 1", "0x6003 {0 0} -lbounds 1"},
	{VT_DISPATCH, nullptr, "DISPATCH {}", "DISPATCH 00000000"},
    };
    for (const Case &c : cases) {
	VARIANT ref;
	VariantInit(&ref);
	V_VT(&ref) = c.vt;
	ref.byref = c.to;
	const VARIANT &value = c.to != nullptr ? ref : nothing;
	EXPECT_EQ(Typed(value), c.extension) << "vt " << c.vt;
	EXPECT_EQ(Typed(value, kServerSide), c.server) << "vt " << c.vt;
    }
    VariantClear(&text);
    VariantClear(&array);
}

/*
 * A value stored through a reference is converted to the type pointed to,
 * and what was there is given back; a failure leaves it as it was.
 */

TEST(ReferenceValues, StoringThroughAReferenceConvertsAndGivesBackTheOld)
{
    struct Case {
	const char *held;	/* what the reference points to */
	bool toVariant;		/* a BYREF|VARIANT to it, else BYREF|type */
	const char *stored;	/* the value stored */
	HRESULT hr;
	const char *after;	/* what it points to then */
    } cases[] = {
	{"I4 1", false, "BSTR 42", S_OK, "I4 42"},
	{"I4 1", false, "BSTR x", DISP_E_TYPEMISMATCH, "I4 1"},
	{"BSTR old", false, "I4 7", S_OK, "BSTR 7"},
	{"BSTR old", true, "ARRAY|BSTR {a b}", S_OK, "ARRAY|BSTR {a b}"},
	{"DECIMAL 1", false, "R8 2.5", S_OK, "DECIMAL 2.5"},
	{"ARRAY|I4 {1 2}", false, "ARRAY|I4 {3}", S_OK, "ARRAY|I4 3"},
	{"CY 1", false, "BOOL -1", S_OK, "CY -1"},
    };
    zrt::Counts before = zrt::GetCounts();
    for (const Case &c : cases) {
	CVariant held, stored;
	Tcl_Obj *words[2] = {Tcl_NewStringObj(c.held, -1),
		Tcl_NewStringObj(c.stored, -1)};
	for (Tcl_Obj *word : words) {
	    Tcl_IncrRefCount(word);
	}
	ASSERT_EQ(TypedToVariant(g_TestInterp, words[0], kNoObjects,
		held.Get()), TCL_OK) << c.held;
	ASSERT_EQ(TypedToVariant(g_TestInterp, words[1], kNoObjects,
		stored.Get()), TCL_OK) << c.stored;
	VARIANT ref;
	VariantInit(&ref);
	VARTYPE vt = V_VT(held.Get());
	V_VT(&ref) = (VARTYPE) (VT_BYREF | (c.toVariant ? (VARTYPE) VT_VARIANT
		: vt));
	ref.byref = c.toVariant ? (void *) held.Get() : vt == VT_DECIMAL
		? (void *) &held->decVal : (void *) &held->llVal;
	EXPECT_EQ(StoreThroughReference(&ref, stored.Get()), c.hr) << c.held;
	/* A decimal pointed to keeps the type of the variant holding it. */
	EXPECT_EQ(Typed(*held.Get()), c.after) << c.held << " <- "
		<< c.stored;
	for (Tcl_Obj *word : words) {
	    Tcl_DecrRefCount(word);
	}
    }
    VARIANT none;
    VariantInit(&none);
    EXPECT_EQ(StoreThroughReference(&none, &none), E_INVALIDARG);
    EXPECT_TRUE(ztest::CountsAreBack(before));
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

/*
 * A value an object answers that no typed value can write is refused with
 * what is wrong, never written as another value: a date beyond the range
 * of dates (or no number at all), an array whose indexes run past the
 * largest LONG (its upper bound wraps around); at the edges they are
 * written.
 */

TEST(AnsweredValues, DatesBeyondTheRangeOfDatesAreRefused)
{
    double zero = 0.0;
    struct Case {
	DATE date;
	const char *typed;
    } cases[] = {
	{1e300, "<error: the date 1e+300 is out of range: dates run from "
		"0100-01-01 to 9999-12-31>"},
	{-1e300, "<error: the date -1e+300 is out of range: dates run from "
		"0100-01-01 to 9999-12-31>"},
	{zero / zero, "<error: the date NaN is out of range: dates run from "
		"0100-01-01 to 9999-12-31>"},
	{2958466.0, "<error: the date 2958466 is out of range: dates run "
		"from 0100-01-01 to 9999-12-31>"},
	{-657435.0, "<error: the date -657435 is out of range: dates run "
		"from 0100-01-01 to 9999-12-31>"},
	{2958465.0, "DATE {9999-12-31 00:00:00}"},
	{-657434.0, "DATE {0100-01-01 00:00:00}"},
    };
    for (const Case &c : cases) {
	VARIANT value;
	VariantInit(&value);
	V_VT(&value) = VT_DATE;
	V_DATE(&value) = c.date;
	EXPECT_EQ(Typed(value), c.typed) << "date " << c.date;
    }
}

TEST(AnsweredValues, ArraysWhoseIndexesRunPastALongAreRefused)
{
    struct Case {
	LONG lower;
	const char *typed;
    } cases[] = {
	{0x7ffffffe, "<error: -lbounds 2147483646: 4 elements in dimension 1 "
		"go past index 2147483647>"},
	{0x7ffffffc, "ARRAY|I4 {0 0 0 0} -lbounds 2147483644"},
    };
    for (const Case &c : cases) {
	SAFEARRAYBOUND bound = {4, c.lower};
	SAFEARRAY *array = SafeArrayCreate(VT_I4, 1, &bound);
	ASSERT_NE(array, nullptr);
	VARIANT value;
	VariantInit(&value);
	V_VT(&value) = VT_ARRAY | VT_I4;
	value.parray = array;
	EXPECT_EQ(Typed(value), c.typed) << "lower " << c.lower;
	Tcl_Obj *plain = VariantToObj(g_TestInterp, &value, kNoObjects);
	EXPECT_EQ(plain == nullptr, c.typed[0] == '<') << "lower " << c.lower;
	if (plain != nullptr) {
	    Tcl_IncrRefCount(plain);
	    Tcl_DecrRefCount(plain);
	}
	SafeArrayDestroy(array);
    }
}
