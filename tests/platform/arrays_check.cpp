/*
 * arrays_check.cpp --
 *
 *	One program, built twice: against the project's runtime on hosts
 *	without the platform, and against the platform itself in the Windows
 *	build, which runs it under Wine. It checks the answers of the array
 *	operations and of the variant operations on arrays and references
 *	that the runtime claims to give as the platform does: the layout and
 *	bounds of a two-dimensional array, element sizes and types, what
 *	creation refuses, locks, bad indexes, what elements own, and the
 *	conversions of arrays.
 *	Where the two disagree the runtime is wrong, and both builds fail.
 *
 *	Prints each failed check and the count of checks (check.h); exits
 *	with 1 when any failed.
 */

#include "automation.h"
#include "check.h"
#include "../helpers/Counted.h"

#include <stdio.h>
#include <string.h>

namespace {

using platformcheck::Check;

/* An array of I4 of two dimensions, (1 To 2, -1 To 1), element i, j
 * holding 10 * i + j. */
SAFEARRAY *
Grid()
{
    // SafeArrayCreate takes the bounds with the first dimension first, so bounds[0] is the (1 To
    // 2) one; the array has 2 * 3 = 6 cells.
    SAFEARRAYBOUND bounds[2];
    bounds[0].cElements = 2;
    bounds[0].lLbound = 1;
    bounds[1].cElements = 3;
    bounds[1].lLbound = -1;
    SAFEARRAY *psa = SafeArrayCreate(VT_I4, 2, bounds);
    // The six values are all different, from 9 at (1, -1) to 21 at (2, 1), so a value read from
    // memory tells which index it was put at.
    for (LONG j = -1; j <= 1; j++) {
	for (LONG i = 1; i <= 2; i++) {
	    LONG index[2] = {i, j};
	    LONG value = 10 * i + j;
	    SafeArrayPutElement(psa, index, &value);
	}
    }
    // The array passes to the caller, who destroys it or hands it to a variant that does.
    return psa;
}

// Checks one grid from its bounds to its destruction. The lock taken half way is held while
// destruction is tried, and must be given back before the last destroy.
void
CheckLayout()
{
    SAFEARRAY *psa = Grid();
    // A bound whose call fails is compared as -99, which is no bound of this grid, so a failure
    // cannot pass for a match.
    LONG bound = 0;
    Check("dimensions", SafeArrayGetDim(psa), 2);
    Check("lower bound of dimension 1",
	    SafeArrayGetLBound(psa, 1, &bound) == S_OK ? bound : -99, 1);
    Check("upper bound of dimension 1",
	    SafeArrayGetUBound(psa, 1, &bound) == S_OK ? bound : -99, 2);
    Check("lower bound of dimension 2",
	    SafeArrayGetLBound(psa, 2, &bound) == S_OK ? bound : -99, -1);
    Check("upper bound of dimension 2",
	    SafeArrayGetUBound(psa, 2, &bound) == S_OK ? bound : -99, 1);
    // Dimensions count from 1, so of a two-dimensional array both 3 and 0 are out of range.
    Check("bounds of dimension 3", SafeArrayGetUBound(psa, 3, &bound),
	    DISP_E_BADINDEX);
    Check("bounds of dimension 0", SafeArrayGetLBound(psa, 0, &bound),
	    DISP_E_BADINDEX);
    // The descriptor stores the bounds in the reverse of the order given to SafeArrayCreate: the
    // three columns come first, the (1 To 2) dimension second.
    Check("rgsabound[0] is the last dimension", psa->rgsabound[0].cElements,
	    3);
    Check("rgsabound[1] is the first dimension", psa->rgsabound[1].lLbound,
	    1);
    Check("element size", SafeArrayGetElemsize(psa), 4);
    // The mask leaves other feature bits out of the comparison; of these four an I4 array has just
    // the one for a stored element type.
    Check("features of an I4 array", psa->fFeatures & (FADF_HAVEVARTYPE |
	    FADF_HAVEIID | FADF_BSTR | FADF_VARIANT), FADF_HAVEVARTYPE);

    LONG *data = nullptr;
    // This lock stays until SafeArrayUnaccessData below; the refusals in between depend on it.
    Check("access", SafeArrayAccessData(psa, (void **) &data), S_OK);
    Check("access locks", psa->cLocks, 1);
    // Cell (i, j) lies at (i - 1) + 2 * (j + 1): (2, 0) is at 1 + 2 = 3, which holds 20.
    const LONG expected[] = {9, 19, 10, 20, 11, 21};
    for (int k = 0; k < 6; k++) {
	char what[40];
	snprintf(what, sizeof(what), "cell %d: the first index fastest", k);
	Check(what, data[k], expected[k]);
    }
    // The refusal has to leave the array whole, since psa is used to the end of the function.
    Check("destroy while locked", SafeArrayDestroy(psa),
	    DISP_E_ARRAYISLOCKED);
    // The variant borrows psa. The clear fails on the locked array but still sets the variant to
    // VT_EMPTY, so psa remains the one handle through which the array is destroyed.
    VARIANT v;
    v.vt = VT_ARRAY | VT_I4;
    v.parray = psa;
    Check("clear while locked", VariantClear(&v), DISP_E_ARRAYISLOCKED);
    Check("clear while locked empties the variant", v.vt, VT_EMPTY);
    Check("unaccess", SafeArrayUnaccessData(psa), S_OK);
    // The lock count is back at 0 here, and one more unlock must be refused instead of taking it
    // below that.
    Check("unlock when unlocked", SafeArrayUnlock(psa), E_UNEXPECTED);

    // One index is wrong at a time: 3 is past the upper bound 2 while 0 is valid, then -2 is below
    // the lower bound -1 while 1 is valid.
    LONG outside[2] = {3, 0};
    LONG value = 0;
    Check("index beyond the first dimension",
	    SafeArrayGetElement(psa, outside, &value), DISP_E_BADINDEX);
    outside[0] = 1;
    outside[1] = -2;
    Check("index below the second dimension",
	    SafeArrayPutElement(psa, outside, &value), DISP_E_BADINDEX);
    Check("destroy once unlocked", SafeArrayDestroy(psa), S_OK);
}

void
CheckTypes()
{
    // Pointer and VARIANT sizes are written with sizeof because they differ between 32-bit and
    // 64-bit builds; the others are fixed.
    const struct {
	VARTYPE vt;
	UINT size;
    } sizes[] = {
	{VT_UI1, 1}, {VT_I2, 2}, {VT_BOOL, 2}, {VT_R4, 4}, {VT_ERROR, 4},
	{VT_R8, 8}, {VT_CY, 8}, {VT_DATE, 8}, {VT_I8, 8},
	{VT_BSTR, sizeof(BSTR)}, {VT_DISPATCH, sizeof(void *)},
	{VT_DECIMAL, 16}, {VT_VARIANT, sizeof(VARIANT)},
    };
    for (const auto &s : sizes) {
	SAFEARRAY *psa = SafeArrayCreateVector(s.vt, 0, 2);
	char what[48];
	snprintf(what, sizeof(what), "vector of vt %u made", (unsigned) s.vt);
	Check(what, psa != nullptr, 1);
	// The failed creation is already counted, and the checks below need an array.
	if (psa == nullptr) {
	    continue;
	}
	snprintf(what, sizeof(what), "element size of vt %u", (unsigned) s.vt);
	Check(what, SafeArrayGetElemsize(psa), s.size);
	VARTYPE vt = 0;
	snprintf(what, sizeof(what), "element type of vt %u", (unsigned) s.vt);
	// A failed call is compared as 0, a type that no row has, so it shows as a failure.
	Check(what, SafeArrayGetVartype(psa, &vt) == S_OK ? vt : 0, s.vt);
	SafeArrayDestroy(psa);
    }
    SAFEARRAY *objects = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
    Check("an object array has an interface id",
	    (objects->fFeatures & (FADF_HAVEIID | FADF_DISPATCH)),
	    FADF_HAVEIID | FADF_DISPATCH);
    SafeArrayDestroy(objects);

    // A refused type is reported by a null result, there being no HRESULT; the comparison turns
    // that into 1.
    Check("no vector of EMPTY", SafeArrayCreateVector(VT_EMPTY, 0, 1) ==
	    nullptr, 1);
    Check("no vector of NULL", SafeArrayCreateVector(VT_NULL, 0, 1) ==
	    nullptr, 1);
    // The upper bound is the lower bound plus the count less one: 0 + 0 - 1 = -1.
    SAFEARRAY *empty = SafeArrayCreateVector(VT_I4, 0, 0);
    LONG bound = 0;
    Check("an empty vector's upper bound",
	    SafeArrayGetUBound(empty, 1, &bound) == S_OK ? bound : -99, -1);
    SafeArrayDestroy(empty);

    // This call makes a descriptor alone, with neither element type nor data, so it is freed by
    // SafeArrayDestroyDescriptor.
    SAFEARRAY *bare = nullptr;
    Check("descriptor", SafeArrayAllocDescriptor(1, &bare), S_OK);
    Check("a bare descriptor's features", bare->fFeatures, 0);
    VARTYPE vt = 0;
    Check("a bare descriptor has no type", SafeArrayGetVartype(bare, &vt),
	    E_INVALIDARG);
    Check("destroy the descriptor", SafeArrayDestroyDescriptor(bare), S_OK);
}

using ztest::CCounted;

// Follows who owns what is put and got: strings are copied, objects gain a reference, variants
// come back as values. What a get returns is the caller's to free.
void
CheckElements()
{
    SAFEARRAY *strs = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG i = 1;
    // Since got starts non-null, a get that failed to write it would fail the null check.
    OLECHAR stale[2] = {'x', 0};	/* what got held, not owned */
    BSTR got = stale;
    Check("a string never put", SafeArrayGetElement(strs, &i, &got), S_OK);
    Check("a string never put is null", got == nullptr, 1);
    // Three bytes is not a whole number of two-byte characters, so a copy measured in characters
    // would lose the last byte.
    BSTR text = SysAllocStringByteLen("abc", 3);
    Check("put a string", SafeArrayPutElement(strs, &i, text), S_OK);
    Check("the element is a copy", ((BSTR *) strs->pvData)[1] != text, 1);
    Check("get a string", SafeArrayGetElement(strs, &i, &got), S_OK);
    Check("the copy keeps the byte length", SysStringByteLen(got), 3);
    Check("and is a copy of its own", got != ((BSTR *) strs->pvData)[1], 1);
    // Three strings exist by now: got and text are freed here, the element's own with the array.
    SysFreeString(got);
    SysFreeString(text);
    SafeArrayDestroy(strs);

    // The expected counts start from the object's own 1: put 2, get 3, Release 2, array copy 3,
    // null put 2, last clear 1. The object is on the stack, so all references must be back before
    // the function returns.
    CCounted obj;
    SAFEARRAY *objs = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    i = 0;
    Check("put an object", SafeArrayPutElement(objs, &i, &obj), S_OK);
    Check("put adds a reference", obj.m_Refs, 2);
    IUnknown *unk = nullptr;
    Check("get an object", SafeArrayGetElement(objs, &i, &unk), S_OK);
    Check("get adds a reference", obj.m_Refs, 3);
    unk->Release();
    VARIANT v, copy;
    // From here v owns objs, which is why VariantClear destroys it and there is no
    // SafeArrayDestroy.
    v.vt = VT_ARRAY | VT_UNKNOWN;
    v.parray = objs;
    // VariantCopy clears its destination first, so that must be a valid variant.
    VariantInit(&copy);
    Check("copy an array of objects", VariantCopy(&copy, &v), S_OK);
    Check("the copy adds a reference", obj.m_Refs, 3);
    Check("put null", SafeArrayPutElement(copy.parray, &i, nullptr), S_OK);
    Check("put null releases the one replaced", obj.m_Refs, 2);
    // The copy's element is null by now, so this clear leaves the count at 2; the next one takes
    // it to 1.
    VariantClear(&copy);
    VariantClear(&v);
    Check("destroying releases", obj.m_Refs, 1);

    SAFEARRAY *vars = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT number;
    number.vt = VT_I4;
    number.lVal = 42;
    Check("put a variant", SafeArrayPutElement(vars, &i, &number), S_OK);
    VARIANT out;
    // R8 differs from the type expected, so an untouched out would be noticed; it owns nothing
    // that the get could lose.
    out.vt = VT_R8;
    Check("get a variant", SafeArrayGetElement(vars, &i, &out), S_OK);
    Check("the variant's type", out.vt, VT_I4);
    Check("the variant's value", out.lVal, 42);
    void *cell = nullptr;
    Check("address of an element", SafeArrayPtrOfIndex(vars, &i, &cell),
	    S_OK);
    Check("the address is the data's", cell == vars->pvData, 1);
    SafeArrayDestroy(vars);
}

/* A vector of the bytes given, as a variant. */
VARIANT
Bytes(const char *bytes, ULONG n)
{
    // The length is passed because the bytes may include a zero. The caller clears the variant,
    // which owns the vector.
    VARIANT v;
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreateVector(VT_UI1, 0, n);
    memcpy(v.parray->pvData, bytes, n);
    return v;
}

void
CheckConversions()
{
    // The zero in the middle and the odd count make the conversion go by byte length, not by a
    // terminator or whole characters.
    VARIANT bytes = Bytes("\x01\x00\xff", 3);
    VARIANT text;
    VariantInit(&text);
    Check("bytes to BSTR", VariantChangeType(&text, &bytes, 0, VT_BSTR), S_OK);
    Check("bytes to BSTR: the type", text.vt, VT_BSTR);
    Check("bytes to BSTR: byte length", SysStringByteLen(text.bstrVal), 3);
    Check("bytes to BSTR: the bytes",
	    memcmp(text.bstrVal, "\x01\x00\xff", 3), 0);
    VARIANT copy;
    VariantInit(&copy);
    Check("copy of an odd-length BSTR", VariantCopy(&copy, &text), S_OK);
    Check("copy keeps the byte length", SysStringByteLen(copy.bstrVal), 3);
    VariantClear(&copy);
    VARIANT back;
    VariantInit(&back);
    Check("BSTR to bytes",
	    VariantChangeType(&back, &text, 0, VT_ARRAY | VT_UI1), S_OK);
    Check("BSTR to bytes: the type", back.vt, VT_ARRAY | VT_UI1);
    LONG bound = 0;
    Check("BSTR to bytes: upper bound",
	    SafeArrayGetUBound(back.parray, 1, &bound) == S_OK ? bound : -99, 2);
    Check("BSTR to bytes: the bytes",
	    memcmp(back.parray->pvData, "\x01\x00\xff", 3), 0);
    VariantClear(&back);
    VariantClear(&text);

    // Were the array shared instead of copied, clearing back would destroy the one bytes still
    // holds.
    Check("bytes to their own type",
	    VariantChangeType(&back, &bytes, 0, VT_ARRAY | VT_UI1), S_OK);
    Check("bytes to their own type: a copy", back.parray != bytes.parray, 1);
    VariantClear(&back);
    // From here on back is empty, and the failing conversions must leave it so, as is checked
    // after them.
    Check("bytes to I4", VariantChangeType(&back, &bytes, 0, VT_I4),
	    DISP_E_TYPEMISMATCH);
    Check("bytes to I2 array",
	    VariantChangeType(&back, &bytes, 0, VT_ARRAY | VT_I2),
	    DISP_E_TYPEMISMATCH);

    VARIANT grid;
    grid.vt = VT_ARRAY | VT_I4;
    grid.parray = Grid();
    Check("I4 array to BSTR", VariantChangeType(&back, &grid, 0, VT_BSTR),
	    DISP_E_TYPEMISMATCH);
    Check("I4 array to I4", VariantChangeType(&back, &grid, 0, VT_I4),
	    DISP_E_TYPEMISMATCH);
    Check("after failures nothing was made", back.vt, VT_EMPTY);

    // The element type is right and the shape is wrong, hence E_INVALIDARG where the other
    // refusals give DISP_E_TYPEMISMATCH.
    SAFEARRAYBOUND square[2];
    square[0].cElements = square[1].cElements = 2;
    square[0].lLbound = square[1].lLbound = 0;
    VARIANT bytes2;
    bytes2.vt = VT_ARRAY | VT_UI1;
    bytes2.parray = SafeArrayCreate(VT_UI1, 2, square);
    Check("bytes of two dimensions to BSTR",
	    VariantChangeType(&back, &bytes2, 0, VT_BSTR), E_INVALIDARG);
    VariantClear(&bytes2);

    VARIANT ref;
    ref.vt = VT_BYREF | VT_ARRAY | VT_I4;
    // The reference points at the parray field inside grid, so grid must outlive its use.
    ref.pparray = &grid.parray;
    Check("copy through a reference", VariantCopyInd(&back, &ref), S_OK);
    Check("copy through a reference: the type", back.vt, VT_ARRAY | VT_I4);
    Check("copy through a reference: a copy", back.parray != grid.parray, 1);
    // The element at (2, 1) is 10 * 2 + 1 = 21.
    LONG index[2] = {2, 1};
    LONG value = 0;
    SafeArrayGetElement(back.parray, index, &value);
    Check("copy through a reference: an element", value, 21);
    VariantClear(&back);
    // Clearing ref leaves the array alone; the clear of grid after it is what destroys it.
    Check("a reference owns nothing", VariantClear(&ref), S_OK);
    VariantClear(&grid);
    VariantClear(&bytes);

    VARIANT number;
    number.vt = VT_I4;
    number.lVal = 7;
    // A single number is not made into an array of one element.
    Check("I4 to an I4 array",
	    VariantChangeType(&back, &number, 0, VT_ARRAY | VT_I4),
	    DISP_E_TYPEMISMATCH);
}

}  // namespace

int
main()
{
    CheckLayout();
    CheckTypes();
    CheckElements();
    CheckConversions();
    return platformcheck::Report();
}
