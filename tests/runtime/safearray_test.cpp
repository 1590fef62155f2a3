/*
 * safearray_test.cpp --
 *
 *	The runtime's arrays: creation and the types it refuses, bounds and
 *	the order of elements in memory, what elements own, locks, copies,
 *	descriptors made in steps; and arrays inside variants (clear, copy,
 *	copy through a reference, the conversions the platform allows); the
 *	holders of an array and of access to its elements.
 */

#include <gtest/gtest.h>

#include "Holders.h"
#include "fixture.h"
#include "zrt.h"

#include <string.h>

namespace {

using rttest::CCounted;

// Checks the runtime's SAFEARRAY functions, and the VARIANT functions that carry arrays, against
// fixed results and error codes. Ownership is proved by counting: a test reads zrt::GetCounts()
// before a step and compares after it, or watches the reference count of a CCounted on its stack.
// The class adds nothing to RuntimeTest, whose TearDown compares the accounts once more, so a raw
// array or string a test takes must be given back before the test ends. IntVector builds the small
// I4 vectors for the lock, variant and holder tests, and its caller owns the result.
class SafeArrayTest : public rttest::RuntimeTest {
};

/* A vector of I4 holding the values, from index lbound. */
SAFEARRAY *
IntVector(LONG lbound, std::initializer_list<LONG> values)
{
    SAFEARRAY *psa = SafeArrayCreateVector(VT_I4, lbound,
	    (ULONG) values.size());
    // Indexes are absolute, so they start at the lower bound: IntVector(1, {7, 8, 9}) fills 1, 2
    // and 3. An I4 is put through its address.
    LONG i = lbound;
    for (LONG v : values) {
	SafeArrayPutElement(psa, &i, &v);
	i++;
    }
    return psa;
}

// Each type gets a 2 by 3 array that is destroyed before the next one, so the count inside the
// loop is one above the start and is back at the start after it.
TEST_F(SafeArrayTest, CreateGivesTheDescribedShapeAndElementType)
{
    const struct {
	VARTYPE vt;
	UINT size;
    } types[] = {
	{VT_I1, 1}, {VT_UI1, 1}, {VT_I2, 2}, {VT_UI2, 2}, {VT_BOOL, 2},
	{VT_I4, 4}, {VT_UI4, 4}, {VT_R4, 4}, {VT_INT, 4}, {VT_UINT, 4},
	{VT_ERROR, 4}, {VT_I8, 8}, {VT_UI8, 8}, {VT_R8, 8}, {VT_CY, 8},
	{VT_DATE, 8}, {VT_BSTR, sizeof(BSTR)},
	{VT_DISPATCH, sizeof(void *)}, {VT_UNKNOWN, sizeof(void *)},
	{VT_DECIMAL, 16}, {VT_VARIANT, sizeof(VARIANT)},
    };
    // A difference from this value is compared, not an absolute count, so arrays alive elsewhere
    // in the process do not matter.
    long arrays = zrt::GetCounts().arrays;
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, -1}};	/* (1 To 2, -1 To 1) */
    for (const auto &t : types) {
	SAFEARRAY *psa = SafeArrayCreate(t.vt, 2, bounds);
	ASSERT_NE(psa, nullptr) << "vt " << t.vt;
	EXPECT_EQ(zrt::GetCounts().arrays, arrays + 1);
	EXPECT_EQ(SafeArrayGetDim(psa), 2u);
	// Sizes of pointer-like elements are written as sizeof in the table, so the check holds on
	// 32-bit and 64-bit builds.
	EXPECT_EQ(SafeArrayGetElemsize(psa), t.size) << "vt " << t.vt;
	VARTYPE vt = 0;
	EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
	EXPECT_EQ(vt, t.vt);
	EXPECT_EQ(psa->cLocks, 0u);
	EXPECT_NE(psa->pvData, nullptr);
	EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    }
    EXPECT_EQ(zrt::GetCounts().arrays, arrays);

    // SafeArrayGetLBound and SafeArrayGetUBound number dimensions from 1 in the order given to
    // SafeArrayCreate. The upper bound is lower + count - 1: dimension 1 gives 1 + 2 - 1 = 1 To 2,
    // dimension 2 gives -1 + 3 - 1 = 1.
    SAFEARRAY *psa = SafeArrayCreate(VT_I4, 2, bounds);
    LONG lo = 0, hi = 0;
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 2);
    EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 2, &hi), S_OK);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 1);
    /* The descriptor keeps the bounds last dimension first. */
    EXPECT_EQ(psa->rgsabound[0].cElements, 3u);
    // With two dimensions, dimension 1 therefore sits in entry 1, although it was entry 0 of the
    // bounds passed in. Code that touches rgsabound directly must reverse the index.
    EXPECT_EQ(psa->rgsabound[1].lLbound, 1);
    // Valid dimensions here are 1 and 2, so 0 and 3 are the nearest wrong ones on either side. A
    // bad dimension is DISP_E_BADINDEX, while a null array or output is E_INVALIDARG.
    EXPECT_EQ(SafeArrayGetLBound(psa, 0, &lo), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(psa, 3, &hi), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(nullptr, 1, &hi), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, nullptr), E_INVALIDARG);
    SafeArrayDestroy(psa);

    /* An empty vector: upper bound one below the lower. */
    psa = SafeArrayCreateVector(VT_BSTR, 0, 0);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
    EXPECT_EQ(hi, -1);
    // Even the lower bound itself is no valid index here, since 0 is already above the upper bound
    // of -1.
    LONG at = 0;
    BSTR b = nullptr;
    EXPECT_EQ(SafeArrayGetElement(psa, &at, &b), DISP_E_BADINDEX);
    SafeArrayDestroy(psa);
}

TEST_F(SafeArrayTest, CreateRefusesWhatNoArrayHolds)
{
    // Refused calls must leave nothing allocated; the count is compared again at the end.
    long arrays = zrt::GetCounts().arrays;
    SAFEARRAYBOUND bound = {2, 0};
    // Besides types without an element form, the list has combined ones: VT_BYREF and VT_ARRAY are
    // flags on a variant's type and cannot be part of an element type.
    const VARTYPE bad[] = {VT_EMPTY, VT_NULL, VT_VOID, VT_RECORD,
	VT_BYREF | VT_I4, VT_ARRAY | VT_I4, VT_HRESULT, 15};
    for (VARTYPE vt : bad) {
	EXPECT_EQ(SafeArrayCreate(vt, 1, &bound), nullptr) << "vt " << vt;
	EXPECT_EQ(SafeArrayCreateVector(vt, 0, 2), nullptr) << "vt " << vt;
    }
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    // Starting from null lets the check below show that a failed allocation hands out no
    // descriptor that would have to be freed.
    SAFEARRAY *psa = nullptr;
    EXPECT_EQ(SafeArrayAllocDescriptor(0, &psa), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAllocDescriptorEx(VT_RECORD, 1, &psa), E_INVALIDARG);
    EXPECT_EQ(psa, nullptr);
    EXPECT_EQ(zrt::GetCounts().arrays, arrays);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST_F(SafeArrayTest, TheFirstDimensionVariesFastest)
{
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, -1}};
    SAFEARRAY *psa = SafeArrayCreate(VT_I4, 2, bounds);
    for (LONG j = -1; j <= 1; j++) {
	for (LONG i = 1; i <= 2; i++) {
	    LONG index[2] = {i, j};
	    // The value encodes both indexes, so a misplaced cell shows which one it came from: i = 2,
	    // j = -1 gives 19, and i = 1, j = 1 gives 11.
	    LONG value = 10 * i + j;
	    ASSERT_EQ(SafeArrayPutElement(psa, index, &value), S_OK);
	}
    }
    LONG *data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, (void **) &data), S_OK);
    // Dimension 1 runs through 1 and 2 before dimension 2 moves on, so a cell's position is (i -
    // 1) + 2 * (j + 1).
    const LONG expected[] = {9, 19, 10, 20, 11, 21};
    for (int k = 0; k < 6; k++) {
	EXPECT_EQ(data[k], expected[k]) << "cell " << k;
    }
    SafeArrayUnaccessData(psa);

    LONG index[2] = {2, 0};
    LONG value = 0;
    EXPECT_EQ(SafeArrayGetElement(psa, index, &value), S_OK);
    EXPECT_EQ(value, 20);
    void *cell = nullptr;
    EXPECT_EQ(SafeArrayPtrOfIndex(psa, index, &cell), S_OK);
    // Index (2, 0) is position 1 + 2 * 1 = 3, which holds 20. Only the address is compared, as the
    // access to the data has already ended; the storage stays where it is while the array lives.
    EXPECT_EQ(cell, (void *) &data[3]);

    // Each pair is one step outside a single dimension: 0 and 3 miss 1 To 2, -2 and 2 miss -1 To
    // 1. The other index is valid, so a check that covers just one dimension would fail here.
    const LONG outside[][2] = {{0, 0}, {3, 0}, {1, -2}, {1, 2}};
    for (const auto &o : outside) {
	LONG at[2] = {o[0], o[1]};
	value = 99;
	EXPECT_EQ(SafeArrayGetElement(psa, at, &value), DISP_E_BADINDEX);
	EXPECT_EQ(SafeArrayPutElement(psa, at, &value), DISP_E_BADINDEX);
	EXPECT_EQ(SafeArrayPtrOfIndex(psa, at, &cell), DISP_E_BADINDEX);
    }
    EXPECT_EQ(SafeArrayGetElement(psa, index, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPutElement(psa, index, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(nullptr, index, &value), E_INVALIDARG);
    SafeArrayDestroy(psa);
}

TEST_F(SafeArrayTest, ElementsOwnCopiesOfTheirValues)
{
    long strings = zrt::GetCounts().strings;
    SAFEARRAY *strs = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG i = 0;
    CBstr first(zrt::BstrFromUtf8("first"));
    // A BSTR is passed as the pointer itself, not as its address, unlike the I4 values above. The
    // array stores its own copy, and the CBstr still frees the original.
    ASSERT_EQ(SafeArrayPutElement(strs, &i, first.Get()), S_OK);
    CBstr second(zrt::BstrFromUtf8("second"));
    ASSERT_EQ(SafeArrayPutElement(strs, &i, second.Get()), S_OK);
    // The three are the two strings in the holders and the array's copy of "second"; the copy of
    // "first" was freed when index 0 was overwritten.
    EXPECT_EQ(zrt::GetCounts().strings, strings + 3);	/* the old one went */
    BSTR got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(strs, &i, &got), S_OK);
    // The caller gets a further copy, neither the string that was put nor the one in the array,
    // and must free it.
    EXPECT_NE(got, second.Get());
    EXPECT_EQ(zrt::Utf8FromBstr(got), "second");
    SysFreeString(got);
    i = 1;
    ASSERT_EQ(SafeArrayGetElement(strs, &i, &got), S_OK);
    EXPECT_EQ(got, nullptr);			/* never put: a null BSTR */
    EXPECT_EQ(SafeArrayDestroy(strs), S_OK);
    // Destroying the array freed its element; what remains are the strings of the two CBstr
    // holders.
    EXPECT_EQ(zrt::GetCounts().strings, strings + 2);

    CCounted obj;
    SAFEARRAY *objs = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    i = 0;
    // Interface pointers are also passed directly. The array takes a reference of its own, so the
    // count goes from 1 to 2.
    ASSERT_EQ(SafeArrayPutElement(objs, &i, &obj), S_OK);
    EXPECT_EQ(obj.m_Refs, 2u);
    IUnknown *unk = nullptr;
    ASSERT_EQ(SafeArrayGetElement(objs, &i, &unk), S_OK);
    EXPECT_EQ(unk, &obj);
    // One reference is the object's own, one is the array's and one belongs to unk, which is why
    // unk is released next.
    EXPECT_EQ(obj.m_Refs, 3u);
    unk->Release();
    // Putting null over an object releases the array's reference. The object is then put again so
    // that the destroy has a reference to give back.
    ASSERT_EQ(SafeArrayPutElement(objs, &i, nullptr), S_OK);
    EXPECT_EQ(obj.m_Refs, 1u);
    ASSERT_EQ(SafeArrayPutElement(objs, &i, &obj), S_OK);
    SafeArrayDestroy(objs);
    EXPECT_EQ(obj.m_Refs, 1u);

    SAFEARRAY *vars = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    zrt::Variant text = zrt::Variant::Str("in a variant");
    ASSERT_EQ(SafeArrayPutElement(vars, &i, text.get()), S_OK);
    VARIANT v;
    v.vt = VT_I4;			/* what it held is not cleared */
    ASSERT_EQ(SafeArrayGetElement(vars, &i, &v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_NE(v.bstrVal, text.get()->bstrVal);
    EXPECT_EQ(zrt::Utf8FromBstr(v.bstrVal), "in a variant");
    VariantClear(&v);
    // The start value is read anew after v is cleared, so the difference of one is the array's own
    // string alone; the string in text stays.
    strings = zrt::GetCounts().strings;
    SafeArrayDestroy(vars);
    EXPECT_EQ(zrt::GetCounts().strings, strings - 1);
}

/* What SafeArrayRedim drops is given back, what it adds is empty, and an
 * array whose data is not its own gets data of its own. (Its bounds and
 * elements as the platform answers are the conformance table's.) */
TEST_F(SafeArrayTest, RedimGivesBackWhatItDrops)
{
    long strings = zrt::GetCounts().strings;
    SAFEARRAY *strs = SafeArrayCreateVector(VT_BSTR, 0, 3);
    for (LONG i = 0; i < 3; i++) {
	// The holder frees its string at the end of each pass, so after the loop just the array's
	// three copies are counted.
	CBstr text(zrt::BstrFromUtf8("s" + std::to_string(i)));
	ASSERT_EQ(SafeArrayPutElement(strs, &i, text.Get()), S_OK);
    }
    EXPECT_EQ(zrt::GetCounts().strings, strings + 3);
    SAFEARRAYBOUND one = {1, 0}, four = {4, 0};
    // Shrinking from three elements to one frees the strings at indexes 1 and 2 and keeps the one
    // at 0.
    ASSERT_EQ(SafeArrayRedim(strs, &one), S_OK);
    EXPECT_EQ(zrt::GetCounts().strings, strings + 1);
    ASSERT_EQ(SafeArrayRedim(strs, &four), S_OK);
    LONG last = 3;
    BSTR got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(strs, &last, &got), S_OK);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(SafeArrayDestroy(strs), S_OK);
    EXPECT_EQ(zrt::GetCounts().strings, strings);

    CCounted obj;
    SAFEARRAY *vars = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    VARIANT v;
    v.vt = VT_UNKNOWN;
    // v borrows the pointer without a reference of its own, so it is never cleared. The second
    // reference counted below is the array's copy.
    v.punkVal = &obj;
    LONG second = 1;
    ASSERT_EQ(SafeArrayPutElement(vars, &second, &v), S_OK);
    EXPECT_EQ(obj.m_Refs, 2u);
    // The bounds {1, 0} keep index 0 alone, so the element at index 1 is dropped and its reference
    // released.
    ASSERT_EQ(SafeArrayRedim(vars, &one), S_OK);
    EXPECT_EQ(obj.m_Refs, 1u);
    SafeArrayDestroy(vars);

    // These values live on the stack. FADF_STATIC tells the runtime that the data is not its to
    // free.
    LONG fixed[2] = {7, 8};
    SAFEARRAY *outside = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_I4, 1, &outside), S_OK);
    outside->rgsabound[0].cElements = 2;
    outside->pvData = fixed;
    outside->fFeatures |= FADF_STATIC;
    // Growing from 2 to 4 elements cannot happen in the caller's memory, so the values move to new
    // storage. The flag has to go as well, or the final destroy would treat the new storage as the
    // caller's.
    ASSERT_EQ(SafeArrayRedim(outside, &four), S_OK);
    EXPECT_NE(outside->pvData, (void *) fixed);
    EXPECT_EQ(outside->fFeatures & FADF_STATIC, 0);
    EXPECT_EQ(static_cast<LONG *>(outside->pvData)[1], 8);
    EXPECT_EQ(fixed[1], 8);			/* the caller's data untouched */
    EXPECT_EQ(SafeArrayDestroy(outside), S_OK);
}

TEST_F(SafeArrayTest, ALockedArrayStays)
{
    SAFEARRAY *psa = IntVector(0, {1, 2});
    void *data = nullptr;
    // Accessing the data takes a lock just as SafeArrayLock does, so the two calls together bring
    // cLocks to 2.
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_EQ(data, psa->pvData);
    ASSERT_EQ(SafeArrayLock(psa), S_OK);
    EXPECT_EQ(psa->cLocks, 2u);
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayDestroyData(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayDestroyDescriptor(psa), DISP_E_ARRAYISLOCKED);
    VARIANT v;
    v.vt = VT_ARRAY | VT_I4;
    v.parray = psa;
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_EMPTY);		/* emptied, the array not destroyed */
    // Since the variant was emptied without destroying the array, psa still belongs to the test,
    // which must destroy it once the locks are gone.
    LONG i = 1, value = 0;
    EXPECT_EQ(SafeArrayGetElement(psa, &i, &value), S_OK);	/* still there */
    EXPECT_EQ(value, 2);
    // Either call gives back one lock, 2 to 1 to 0. A further unlock has nothing to give back and
    // is E_UNEXPECTED.
    EXPECT_EQ(SafeArrayUnlock(psa), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAccessData(psa, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST_F(SafeArrayTest, CopiesStandOnTheirOwn)
{
    // Dimension 1 has the single index 5 and dimension 2 runs 0 To 1, so {5, 1} is the last of two
    // cells.
    SAFEARRAYBOUND bounds[2] = {{1, 5}, {2, 0}};
    SAFEARRAY *psa = SafeArrayCreate(VT_BSTR, 2, bounds);
    LONG index[2] = {5, 1};
    CBstr text(zrt::BstrFromUtf8("copied"));
    SafeArrayPutElement(psa, index, text.Get());
    SAFEARRAY *copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SafeArrayGetDim(copy), 2u);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    LONG lo = 0;
    EXPECT_EQ(SafeArrayGetLBound(copy, 1, &lo), S_OK);
    EXPECT_EQ(lo, 5);
    // The original goes before the copy is read, so a string shared between them would show up
    // here.
    SafeArrayDestroy(psa);
    BSTR got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(copy, index, &got), S_OK);
    EXPECT_EQ(zrt::Utf8FromBstr(got), "copied");
    SysFreeString(got);

    SAFEARRAY *other = SafeArrayCreate(VT_BSTR, 2, bounds);
    EXPECT_EQ(SafeArrayCopyData(copy, other), S_OK);
    ASSERT_EQ(SafeArrayGetElement(other, index, &got), S_OK);
    EXPECT_EQ(zrt::Utf8FromBstr(got), "copied");
    SysFreeString(got);
    // The vector also has two elements, 1 * 2 = 2 cells on the other side, but one dimension
    // instead of two. An equal total is not enough for SafeArrayCopyData.
    SAFEARRAY *vector = SafeArrayCreateVector(VT_BSTR, 0, 2);
    EXPECT_EQ(SafeArrayCopyData(copy, vector), E_INVALIDARG);
    SafeArrayDestroy(vector);
    SafeArrayDestroy(other);
    SafeArrayDestroy(copy);

    // psa was destroyed above; its old value serves as a non-null start and is not dereferenced.
    // Copying a null array succeeds and must overwrite it with null.
    copy = psa;
    EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(SafeArrayCopy(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(SafeArrayTest, ADescriptorMadeInSteps)
{
    SAFEARRAY *psa = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptor(1, &psa), S_OK);
    EXPECT_EQ(psa->fFeatures, 0);
    EXPECT_EQ(psa->pvData, nullptr);
    VARTYPE vt = 0;
    // SafeArrayAllocDescriptor is told the number of dimensions but no type, so there is none to
    // report yet.
    EXPECT_EQ(SafeArrayGetVartype(psa, &vt), E_INVALIDARG);
    // Element size, features and bounds must be filled in before SafeArrayAllocData, which sizes
    // the storage from them. FADF_BSTR is also what lets the type be found and the elements be
    // freed as strings.
    psa->cbElements = sizeof(BSTR);
    psa->fFeatures = FADF_BSTR;
    psa->rgsabound[0].cElements = 2;
    ASSERT_EQ(SafeArrayAllocData(psa), S_OK);
    EXPECT_EQ(SafeArrayAllocData(psa), E_INVALIDARG);	/* has data */
    EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    LONG i = 1;
    CBstr text(zrt::BstrFromUtf8("element"));
    ASSERT_EQ(SafeArrayPutElement(psa, &i, text.Get()), S_OK);
    long strings = zrt::GetCounts().strings;
    // Only the elements and their storage go here. The descriptor stays valid and needs its own
    // call afterwards.
    EXPECT_EQ(SafeArrayDestroyData(psa), S_OK);	/* frees the element */
    EXPECT_EQ(zrt::GetCounts().strings, strings - 1);
    EXPECT_EQ(psa->pvData, nullptr);
    EXPECT_EQ(SafeArrayDestroyDescriptor(psa), S_OK);

    // With the Ex form the type is given at once, so size and type can be read before there are
    // bounds or data.
    ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_R8, 3, &psa), S_OK);
    EXPECT_EQ(SafeArrayGetElemsize(psa), 8u);
    EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, VT_R8);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);		/* no data: fine */
}

TEST_F(SafeArrayTest, VariantsClearAndCopyTheirArrays)
{
    long arrays = zrt::GetCounts().arrays;
    VARIANT v, copy;
    v.vt = VT_ARRAY | VT_I4;
    v.parray = IntVector(1, {7, 8, 9});
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    EXPECT_EQ(copy.vt, VT_ARRAY | VT_I4);
    EXPECT_NE(copy.parray, v.parray);
    // The original and the copy are two separate arrays, and each variant must be cleared.
    EXPECT_EQ(zrt::GetCounts().arrays, arrays + 2);
    LONG i = 3, value = 0;
    EXPECT_EQ(SafeArrayGetElement(copy.parray, &i, &value), S_OK);
    EXPECT_EQ(value, 9);

    /* A reference to an array owns nothing and copies shallowly ... */
    VARIANT ref, shallow;
    ref.vt = VT_BYREF | VT_ARRAY | VT_I4;
    // The reference holds the address of v.parray, so v must keep its array while ref is in use.
    ref.pparray = &v.parray;
    VariantInit(&shallow);
    ASSERT_EQ(VariantCopy(&shallow, &ref), S_OK);
    EXPECT_EQ(shallow.pparray, &v.parray);
    EXPECT_EQ(VariantClear(&shallow), S_OK);
    /* ... but VariantCopyInd reads it through into an array of its own. */
    VARIANT deep;
    VariantInit(&deep);
    ASSERT_EQ(VariantCopyInd(&deep, &ref), S_OK);
    EXPECT_EQ(deep.vt, VT_ARRAY | VT_I4);
    EXPECT_NE(deep.parray, v.parray);
    // The arrays of v, copy and deep make three. Clearing the reference below leaves that number
    // as it is.
    EXPECT_EQ(zrt::GetCounts().arrays, arrays + 3);
    EXPECT_EQ(VariantClear(&ref), S_OK);
    EXPECT_EQ(zrt::GetCounts().arrays, arrays + 3);

    VariantClear(&deep);
    VariantClear(&copy);
    VariantClear(&v);
    EXPECT_EQ(zrt::GetCounts().arrays, arrays);

    /* VariantCopyInd in place, and through a variant reference. */
    LONG number = 5;
    VARIANT inner;
    inner.vt = VT_BYREF | VT_I4;
    inner.plVal = &number;
    VARIANT outer;
    outer.vt = VT_BYREF | VT_VARIANT;
    outer.pvarVal = &inner;
    // Source and target are the same variant. The call follows outer to inner and inner to number,
    // then stores the plain I4 5 over the reference.
    ASSERT_EQ(VariantCopyInd(&outer, &outer), S_OK);
    EXPECT_EQ(outer.vt, VT_I4);
    EXPECT_EQ(outer.lVal, 5);
    // Now each variant refers to the other. A variant reference that leads to another variant
    // reference is refused, so the call ends with an error instead of going round, and out stays
    // empty.
    inner.vt = VT_BYREF | VT_VARIANT;
    inner.pvarVal = &outer;
    outer.vt = VT_BYREF | VT_VARIANT;
    outer.pvarVal = &inner;
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(VariantCopyInd(&out, &outer), E_INVALIDARG);
    EXPECT_EQ(out.vt, VT_EMPTY);
}

TEST_F(SafeArrayTest, ChangeTypeConvertsArraysOnlyAsThePlatformDoes)
{
    // Cases with one dimension use just the first bound, two elements from 0.
    SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    const struct {
	VARTYPE source;		/* the array's type */
	UINT dims;
	VARTYPE target;
	HRESULT hr;
    } cases[] = {
	{VT_ARRAY | VT_I4, 1, VT_BSTR, DISP_E_TYPEMISMATCH},
	{VT_ARRAY | VT_I4, 1, VT_I4, DISP_E_TYPEMISMATCH},
	{VT_ARRAY | VT_I4, 1, VT_ARRAY | VT_R8, DISP_E_TYPEMISMATCH},
	{VT_ARRAY | VT_VARIANT, 1, VT_BSTR, DISP_E_TYPEMISMATCH},
	{VT_ARRAY | VT_I1, 1, VT_BSTR, DISP_E_TYPEMISMATCH},
	{VT_ARRAY | VT_UI1, 2, VT_BSTR, E_INVALIDARG},
	{VT_ARRAY | VT_I4, 2, VT_ARRAY | VT_I4, S_OK},
    };
    long arrays = zrt::GetCounts().arrays;
    for (const auto &c : cases) {
	VARIANT src, out;
	src.vt = c.source;
	// The mask takes VT_ARRAY off the variant's type and leaves the element type: VT_ARRAY | VT_I4
	// becomes VT_I4.
	src.parray = SafeArrayCreate(c.source & VT_TYPEMASK, c.dims, square);
	// The target starts with a recognisable value, so the failing cases can show that a refused
	// conversion leaves it untouched.
	out.vt = VT_I2;
	out.iVal = 77;
	EXPECT_EQ(VariantChangeType(&out, &src, 0, c.target), c.hr)
		<< "vt " << c.source << " to " << c.target;
	if (c.hr == S_OK) {
	    EXPECT_EQ(out.vt, c.target);
	    // Converting to the same array type makes a copy, so both variants own an array and both
	    // are cleared below.
	    EXPECT_NE(out.parray, src.parray);
	    EXPECT_EQ(SafeArrayGetDim(out.parray), c.dims);
	} else {
	    EXPECT_EQ(out.vt, VT_I2);
	    EXPECT_EQ(out.iVal, 77);
	}
	VariantClear(&out);
	VariantClear(&src);
    }
    EXPECT_EQ(zrt::GetCounts().arrays, arrays);

    /* Scalars other than a BSTR do not become arrays. */
    zrt::Variant number = zrt::Variant::I4(1);
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, number.get(), 0, VT_ARRAY | VT_I4),
	    DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, number.get(), 0, VT_ARRAY | VT_UI1),
	    DISP_E_TYPEMISMATCH);
    EXPECT_EQ(out.vt, VT_EMPTY);
}

TEST_F(SafeArrayTest, BytesAndStringsConvertByteForByte)
{
    /* Three bytes: an odd count keeps its last byte. */
    VARIANT bytes;
    bytes.vt = VT_ARRAY | VT_UI1;
    bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
    // The zero in the middle shows that the length comes from the array's bounds and not from a
    // terminator.
    memcpy(bytes.parray->pvData, "\x01\x00\xff", 3);
    VARIANT text;
    VariantInit(&text);
    ASSERT_EQ(VariantChangeType(&text, &bytes, 0, VT_BSTR), S_OK);
    ASSERT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(SysStringByteLen(text.bstrVal), 3u);
    // The length in characters is the byte length divided by two and rounded down, 3 / 2 = 1. Code
    // that relies on SysStringLen would lose the third byte.
    EXPECT_EQ(SysStringLen(text.bstrVal), 1u);
    EXPECT_EQ(memcmp(text.bstrVal, "\x01\x00\xff", 3), 0);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(text.bstrVal)[3], 0);

    /* In place, back again. */
    ASSERT_EQ(VariantChangeType(&text, &text, 0, VT_ARRAY | VT_UI1), S_OK);
    ASSERT_EQ(text.vt, VT_ARRAY | VT_UI1);
    LONG hi = 0;
    EXPECT_EQ(SafeArrayGetUBound(text.parray, 1, &hi), S_OK);
    EXPECT_EQ(hi, 2);
    EXPECT_EQ(memcmp(text.parray->pvData, "\x01\x00\xff", 3), 0);
    VariantClear(&text);
    VariantClear(&bytes);

    // A null BSTR counts as an empty string: it gives a real array with no elements, which the
    // caller still has to destroy. A null array, in contrast, is an error.
    BSTR none = nullptr;
    SAFEARRAY *empty = nullptr;
    ASSERT_EQ(VectorFromBstr(none, &empty), S_OK);
    EXPECT_EQ(empty->rgsabound[0].cElements, 0u);
    BSTR back = nullptr;
    ASSERT_EQ(BstrFromVector(empty, &back), S_OK);
    EXPECT_EQ(SysStringByteLen(back), 0u);
    SysFreeString(back);
    SafeArrayDestroy(empty);
    EXPECT_EQ(BstrFromVector(nullptr, &back), E_INVALIDARG);
}

TEST_F(SafeArrayTest, HoldersGiveBackArraysAndLocks)
{
    long arrays = zrt::GetCounts().arrays;
    SAFEARRAY *kept = nullptr;
    {
	CSafeArray held(IntVector(0, {4, 5}));
	// After the move a single holder owns the array, so it is destroyed once at the end of the
	// block.
	CSafeArray moved(std::move(held));
	EXPECT_FALSE(held);
	ASSERT_TRUE(moved);
	{
	    // The access lives in an inner block so that its lock is gone before moved destroys the
	    // array; a locked array would refuse.
	    CSafeArrayData data;
	    ASSERT_EQ(data.Access(moved.Get()), S_OK);
	    EXPECT_EQ(static_cast<LONG *>(data.Data())[1], 5);
	    EXPECT_EQ(moved.Get()->cLocks, 1u);
	    // A new access gives back the earlier one first, even when it then fails, so the holder
	    // ends up with no data and the array with no lock.
	    EXPECT_EQ(data.Access(nullptr), E_INVALIDARG);
	    EXPECT_EQ(data.Data(), nullptr);
	    EXPECT_EQ(moved.Get()->cLocks, 0u);	/* the first access went */
	    // Accessing again gives the end of this block a lock to release, which the check after it
	    // relies on.
	    ASSERT_EQ(data.Access(moved.Get()), S_OK);
	}
	EXPECT_EQ(moved.Get()->cLocks, 0u);
	CSafeArray other;
	ASSERT_EQ(SafeArrayCopy(moved.Get(), other.Out()), S_OK);
	EXPECT_EQ(zrt::GetCounts().arrays, arrays + 2);
	// Detach hands the copy to the test, so of the two arrays counted this one outlives the block
	// and has to be destroyed by hand.
	kept = other.Detach();
    }
    EXPECT_EQ(zrt::GetCounts().arrays, arrays + 1);
    EXPECT_EQ(SafeArrayDestroy(kept), S_OK);
    EXPECT_EQ(zrt::GetCounts().arrays, arrays);
}

}  // namespace
