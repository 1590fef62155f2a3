/*
 * conformance_arrays.cpp --
 *
 *	The array cases of the conformance table: what creation makes of
 *	each element type (flags, element size, element type), bounds,
 *	locks, elements, copies, SafeArrayRedim and the interface id of an
 *	array. Sizes that are a pointer's or a VARIANT's are shown as "P" and
 *	"V", so that both pointer widths give the same table.
 */

#include "conformance_table.h"

#include <stdio.h>

#include <string>

namespace conftable {

namespace {

const VARTYPE g_ElementTypes[] = {VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R4,
    VT_R8, VT_CY, VT_DATE, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL,
    VT_VARIANT, VT_UNKNOWN, VT_DECIMAL, 15, VT_I1, VT_UI1, VT_UI2, VT_UI4,
    VT_I8, VT_UI8, VT_INT, VT_UINT, VT_VOID, VT_HRESULT, VT_LPSTR,
    VT_BYREF | VT_I4, VT_ARRAY | VT_I4};

/* An element size: "P" for a pointer's, "V" for a VARIANT's. */
std::string
Size(UINT n, VARTYPE vt)
{
    // The letter needs both the type and the size to match: a BSTR's size gives "P" at either
    // width, an I8's stays "8" even where pointers have 8 bytes, and a wrong size shows as its
    // number.
    bool pointer = vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN;
    if (pointer && n == sizeof(void *)) {
	return "P";
    }
    if (vt == VT_VARIANT && n == sizeof(VARIANT)) {
	return "V";
    }
    return std::to_string(n);
}

/* The shape and kind of an array, or "null". */
std::string
Describe(SAFEARRAY *psa)
{
    // Null is accepted so that a refused creation can be shown as a result like the others.
    if (psa == nullptr) {
	return "null";
    }
    // The type starts at 0, so when the array has none Size gives the plain number and the text
    // ends in the HRESULT's name.
    VARTYPE vt = 0;
    HRESULT hr = SafeArrayGetVartype(psa, &vt);
    char buf[128];
    // The strings made by Size and std::to_string last until the whole call is done, so their
    // c_str pointers stay valid while snprintf reads them.
    snprintf(buf, sizeof buf, "features=0x%04x size=%s dims=%u locks=%u "
	    "vartype=%s", (unsigned) psa->fFeatures,
	    Size(psa->cbElements, vt).c_str(), (unsigned) psa->cDims,
	    (unsigned) psa->cLocks, SUCCEEDED(hr) ? std::to_string(vt).c_str()
	    : HrName(hr).c_str());
    return buf;
}

/* The I4 elements of a one-dimensional array, with its bounds. */
std::string
Elements(SAFEARRAY *psa)
{
    // Reads dimension 1 with a single index, so it suits vectors only. Numbers(1, 3) gives "1..3:
    // 0 10 20"; an empty vector from 0 gives "0..-1:" as the loop does not run.
    LONG lo = 0, hi = -1;
    if (FAILED(SafeArrayGetLBound(psa, 1, &lo)) ||
	    FAILED(SafeArrayGetUBound(psa, 1, &hi))) {
	return "no bounds";
    }
    std::string text = std::to_string((long) lo) + ".." +
	    std::to_string((long) hi) + ":";
    for (LONG i = lo; i <= hi; i++) {
	LONG v = -1;
	HRESULT hr = SafeArrayGetElement(psa, &i, &v);
	// A failed get puts its HRESULT's name in the element's place, and the rest are still read.
	text += " " + (SUCCEEDED(hr) ? std::to_string((long) v) : HrName(hr));
    }
    return text;
}

// Makes a vector whose values follow the position, not the index: Numbers(1, 3) holds 0, 10 and 20
// at 1, 2 and 3. The caller destroys it.
SAFEARRAY *
Numbers(LONG lbound, ULONG count)
{
    SAFEARRAY *psa = SafeArrayCreateVector(VT_I4, lbound, count);
    for (ULONG k = 0; k < count; k++) {
	LONG i = lbound + (LONG) k, v = 10 * (LONG) k;
	SafeArrayPutElement(psa, &i, &v);
    }
    return psa;
}

/* Creation of each element type, by each function. */
void
CreationCases()
{
    // The type's number ends the name of each row, so a type listed twice would give rows of the
    // same name.
    for (VARTYPE vt : g_ElementTypes) {
	std::string name = std::to_string(vt);
	SAFEARRAY *psa = nullptr;
	HRESULT hr = SafeArrayAllocDescriptorEx(vt, 1, &psa);
	Add("sa alloc-ex " + name, HrName(hr) + " " + Describe(psa));
	// There is no data behind this descriptor, so it is freed on its own, and only when it was
	// made.
	if (SUCCEEDED(hr)) {
	    SafeArrayDestroyDescriptor(psa);
	}
	// SAFEARRAYBOUND has the count first: two elements from 0.
	SAFEARRAYBOUND bound = {2, 0};
	psa = SafeArrayCreate(vt, 1, &bound);
	Add("sa create " + name, Describe(psa));
	// A refused type has no copy row; its null result is already recorded by the create row.
	if (psa != nullptr) {
	    SAFEARRAY *copy = nullptr;
	    hr = SafeArrayCopy(psa, &copy);
	    Add("sa copy " + name, HrName(hr) + " " + Describe(copy));
	    SafeArrayDestroy(copy);
	    SafeArrayDestroy(psa);
	}
	psa = SafeArrayCreateVector(vt, 0, 2);
	Add("sa vector " + name, Describe(psa));
	// For a refused type psa is null here, so SafeArrayDestroy has to accept null.
	SafeArrayDestroy(psa);
    }
    SAFEARRAY *psa = nullptr;
    Add("sa alloc 0 dims", HrName(SafeArrayAllocDescriptor(0, &psa)));
    HRESULT hr = SafeArrayAllocDescriptor(2, &psa);
    Add("sa alloc 2 dims", HrName(hr) + " " + Describe(psa));
    if (SUCCEEDED(hr)) {
	SafeArrayDestroyDescriptor(psa);
    }
    // The bound is valid, so in the next case the dimension count of 0 is the one thing wrong.
    SAFEARRAYBOUND bound = {2, 0};
    Add("sa create 0 dims", Describe(SafeArrayCreate(VT_I4, 0, &bound)));
    Add("sa create null bounds", Describe(SafeArrayCreate(VT_I4, 1,
	    nullptr)));
    psa = SafeArrayCreateVector(VT_I4, 0, 0);
    Add("sa vector of none", Describe(psa) + " " + Elements(psa));
    // The vector got its data when it was created, so this asks for a second allocation on the
    // same descriptor.
    Add("sa alloc data twice", HrName(SafeArrayAllocData(psa)));
    SafeArrayDestroy(psa);
}

/* Bounds, dimensions and locks. */
void
BoundCases()
{
    // Count first, then lower bound: dimension 1 is 1..2 and dimension 2 is -1..1.
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, -1}};
    SAFEARRAY *psa = SafeArrayCreate(VT_I4, 2, bounds);
    // Dimensions 0 and 3 lie just outside the valid 1 and 2. Both results start at 99, which no
    // bound here is, so the row shows whether a failed call wrote anything.
    for (UINT dim = 0; dim <= 3; dim++) {
	LONG lo = 99, hi = 99;
	HRESULT a = SafeArrayGetLBound(psa, dim, &lo);
	HRESULT b = SafeArrayGetUBound(psa, dim, &hi);
	Add("sa bounds of dimension " + std::to_string(dim), HrName(a) + " " +
		std::to_string((long) lo) + " " + HrName(b) + " " +
		std::to_string((long) hi));
    }
    LONG lo = 0;
    Add("sa bounds of null", HrName(SafeArrayGetLBound(nullptr, 1, &lo)));
    Add("sa dims and size of null", std::to_string(SafeArrayGetDim(
	    nullptr)) + " " + std::to_string(SafeArrayGetElemsize(nullptr)));
    // The descriptor keeps the dimensions in reverse, so [0] has the 3 elements of dimension 2 and
    // [1] the lower bound 1 of dimension 1.
    Add("sa stored bounds", std::to_string(psa->rgsabound[0].cElements) +
	    " " + std::to_string((long) psa->rgsabound[1].lLbound));
    void *data = nullptr;
    // The lock holds until SafeArrayUnaccessData below. Three ways to destroy and a VariantClear
    // are tried under it, and psa is used after them, so the refusals must leave the array intact.
    HRESULT hr = SafeArrayAccessData(psa, &data);
    Add("sa access", HrName(hr) + " " + Describe(psa));
    Add("sa destroy locked", HrName(SafeArrayDestroy(psa)));
    Add("sa destroy data locked", HrName(SafeArrayDestroyData(psa)));
    Add("sa destroy descriptor locked",
	    HrName(SafeArrayDestroyDescriptor(psa)));
    // The variant only borrows the array. Show records what the failed clear left in v, while psa
    // is still destroyed at the end.
    VARIANT v = Make(VT_ARRAY | VT_I4);
    v.parray = psa;
    hr = VariantClear(&v);
    Add("sa clear locked", HrName(hr) + " " + Show(v));
    Add("sa unaccess", HrName(SafeArrayUnaccessData(psa)));
    Add("sa unlock unlocked", HrName(SafeArrayUnlock(psa)));
    Add("sa lock null", HrName(SafeArrayLock(nullptr)));
    // If this call left a lock behind, the destroy that follows would record a refusal.
    Add("sa access null pointer", HrName(SafeArrayAccessData(psa,
	    nullptr)));
    Add("sa destroy", HrName(SafeArrayDestroy(psa)));
    Add("sa destroy null", HrName(SafeArrayDestroy(nullptr)));
}

/* Elements: indexes, null values, copies. */
void
ElementCases()
{
    SAFEARRAY *psa = Numbers(1, 3);
    LONG v = 0;
    // For bounds 1..3 these are one below, one above and a valid index. The put writes back the 0
    // that v holds, which is also the element at 1, so the array keeps its values for the cases
    // below.
    LONG bad[] = {0, 4, 1};
    for (LONG i : bad) {
	HRESULT g = SafeArrayGetElement(psa, &i, &v);
	HRESULT p = SafeArrayPutElement(psa, &i, &v);
	Add("sa element at " + std::to_string((long) i), HrName(g) + " " +
		HrName(p) + " " + std::to_string((long) v));
    }
    LONG one = 1;
    void *cell = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, &one, &cell);
    // The distance from the start of the data is recorded because an address would differ from run
    // to run; at the lower bound it is 0.
    Add("sa pointer of index", HrName(hr) + " " + std::to_string((long)
	    ((char *) cell - (char *) psa->pvData)));
    SAFEARRAY *copy = nullptr;
    Add("sa copy null", HrName(SafeArrayCopy(nullptr, &copy)) + " " +
	    Describe(copy));
    SAFEARRAY *other = Numbers(1, 3);
    LONG seven = 7;
    // The changed first element tells source from target: SafeArrayCopyData takes the source
    // first, so psa should then read 7 10 20.
    SafeArrayPutElement(other, &one, &seven);
    Add("sa copy data", HrName(SafeArrayCopyData(other, psa)) + " " +
	    Elements(psa));
    // Same type and lower bound but two elements against three, so the count is all that differs.
    SAFEARRAY *shorter = Numbers(1, 2);
    Add("sa copy data of another shape",
	    HrName(SafeArrayCopyData(shorter, psa)));
    BSTR b = nullptr;
    // The vector holds I4 elements, while BstrFromVector works on bytes.
    Add("sa bstr from I4 vector", HrName(BstrFromVector(psa, &b)));
    SafeArrayDestroy(shorter);
    SafeArrayDestroy(other);
    SafeArrayDestroy(psa);

    SAFEARRAY *texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG zero = 0;
    hr = SafeArrayPutElement(texts, &zero, nullptr);
    BSTR before = Bstr(u"x");		/* the caller's, not the array's */
    // With got holding a text, a get that writes nothing is recorded as "text", apart from one
    // that stores null.
    BSTR got = before;
    HRESULT g = SafeArrayGetElement(texts, &zero, &got);
    Add("sa bstr null element", HrName(hr) + " " + HrName(g) + " " +
	    (got == nullptr ? "null" : "text"));
    // Freed only when the get replaced it; otherwise got and before are the same string, and the
    // next call would free it twice.
    if (got != before) {
	SysFreeString(got);
    }
    SysFreeString(before);
    SafeArrayDestroy(texts);
    SAFEARRAY *vars = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT in = Text(u"abc");
    SafeArrayPutElement(vars, &zero, &in);
    // The 5 shows if the get leaves out alone, and it owns nothing that would be lost when
    // overwritten.
    VARIANT out = Int(VT_I4, 5);
    hr = SafeArrayGetElement(vars, &zero, &out);
    Add("sa variant element", HrName(hr) + " " + Show(out));
    // The put and the get both copy, so in, out and the array each free a string of their own.
    VariantClear(&in);
    VariantClear(&out);
    SafeArrayDestroy(vars);
}

/* SafeArrayRedim of vectors and of a matrix. */
void
RedimCases()
{
    // The rows all start from five numbers at 0..4. The new upper bound is lbound + count - 1, so
    // the last row asks for -2..3.
    struct {
	const char *what;
	LONG lbound;
	ULONG count;
    } rows[] = {
	{"grow", 0, 8}, {"shrink", 0, 2}, {"same", 0, 5}, {"to none", 0, 0},
	{"new lower bound", 3, 5}, {"negative lower bound", -2, 6},
    };
    for (const auto &row : rows) {
	// A new array for each row keeps one resize from affecting the next.
	SAFEARRAY *psa = Numbers(0, 5);
	// The bound takes the count first, the reverse of the row's order.
	SAFEARRAYBOUND b = {row.count, row.lbound};
	HRESULT hr = SafeArrayRedim(psa, &b);
	Add(std::string("sa redim ") + row.what, HrName(hr) + " " +
		Elements(psa));
	SafeArrayDestroy(psa);
    }
    // The refusals share one array, and the elements are recorded with two of them, so a refused
    // resize that still changed something would show.
    SAFEARRAY *psa = Numbers(0, 5);
    SAFEARRAYBOUND b = {3, 0};
    Add("sa redim null array", HrName(SafeArrayRedim(nullptr, &b)));
    Add("sa redim null bound", HrName(SafeArrayRedim(psa, nullptr)));
    // The lock covers this one case and must be off before the next, or that would be testing the
    // lock again.
    SafeArrayLock(psa);
    Add("sa redim locked", HrName(SafeArrayRedim(psa, &b)) + " " +
	    Elements(psa));
    SafeArrayUnlock(psa);
    // The flag is set by hand for this case and taken off before the array is destroyed.
    psa->fFeatures |= FADF_FIXEDSIZE;
    Add("sa redim fixed size", HrName(SafeArrayRedim(psa, &b)) + " " +
	    Elements(psa));
    psa->fFeatures &= (USHORT) ~FADF_FIXEDSIZE;
    SafeArrayDestroy(psa);

    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 0}};
    psa = SafeArrayCreate(VT_I4, 2, bounds);
    // SafeArrayRedim changes the last dimension only, so 4 elements from 5 should turn 1..2 by
    // 0..2 into 1..2 by 5..8. Both dimensions are read back to show that the first stayed.
    SAFEARRAYBOUND wider = {4, 5};
    HRESULT hr = SafeArrayRedim(psa, &wider);
    LONG l1 = 0, u1 = 0, l2 = 0, u2 = 0;
    SafeArrayGetLBound(psa, 1, &l1);
    SafeArrayGetUBound(psa, 1, &u1);
    SafeArrayGetLBound(psa, 2, &l2);
    SafeArrayGetUBound(psa, 2, &u2);
    char text[96];
    snprintf(text, sizeof text, "%s %ld..%ld %ld..%ld", HrName(hr).c_str(),
	    (long) l1, (long) u1, (long) l2, (long) u2);
    Add("sa redim matrix", text);
    SafeArrayDestroy(psa);

    SAFEARRAY *vars = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    SAFEARRAYBOUND two = {2, 0};
    hr = SafeArrayRedim(vars, &two);
    LONG second = 1;
    // Reads the element that the resize added; the 5 in v would reveal a get that wrote nothing.
    VARIANT v = Int(VT_I4, 5);
    HRESULT g = SafeArrayGetElement(vars, &second, &v);
    Add("sa redim variants", HrName(hr) + " " + HrName(g) + " " + Show(v));
    VariantClear(&v);
    SafeArrayDestroy(vars);
    SAFEARRAY *bare = nullptr;
    // The descriptor has a type but no data, so there is nothing to resize or to carry over.
    SafeArrayAllocDescriptorEx(VT_I4, 1, &bare);
    Add("sa redim without data", HrName(SafeArrayRedim(bare, &two)) + " " +
	    Describe(bare));
    SafeArrayDestroy(bare);
}

/* The interface id of an array of objects. */
void
InterfaceCases()
{
    SAFEARRAY *objects = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
    // Starting from IID_NULL makes a failed read come out as "other".
    GUID iid = IID_NULL;
    HRESULT hr = SafeArrayGetIID(objects, &iid);
    Add("sa iid of objects", HrName(hr) + " " +
	    (iid == IID_IDispatch ? "IDispatch" : "other"));
    hr = SafeArraySetIID(objects, IID_IUnknown);
    // The id set is read back through the array; if that read fails, iid still holds the earlier
    // one and the row says "other".
    SafeArrayGetIID(objects, &iid);
    Add("sa set iid of objects", HrName(hr) + " " +
	    (iid == IID_IUnknown ? "IUnknown" : "other"));
    SafeArrayDestroy(objects);
    SAFEARRAY *numbers = Numbers(0, 1);
    Add("sa iid of numbers", HrName(SafeArrayGetIID(numbers, &iid)));
    Add("sa set iid of numbers", HrName(SafeArraySetIID(numbers,
	    IID_IUnknown)));
    SafeArrayDestroy(numbers);
    // This id is not the one a VT_DISPATCH array has by default, so the row shows whether the
    // argument was used.
    GUID want = IID_IUnknown;
    SAFEARRAYBOUND bound = {1, 0};
    SAFEARRAY *ex = SafeArrayCreateEx(VT_DISPATCH, 1, &bound, &want);
    // Without this reset the IID_IUnknown read above could pass for the new array's id.
    iid = IID_NULL;
    // A creation that failed is recorded as E_FAIL, without asking a null array for its id.
    hr = ex == nullptr ? E_FAIL : SafeArrayGetIID(ex, &iid);
    Add("sa create-ex objects", Describe(ex) + " " + HrName(hr) + " " +
	    (iid == IID_IUnknown ? "IUnknown" : "other"));
    SafeArrayDestroy(ex);
    ex = SafeArrayCreateVectorEx(VT_UNKNOWN, 0, 1, nullptr);
    Add("sa vector-ex unknowns", Describe(ex));
    SafeArrayDestroy(ex);
    // An interface id is passed for a type that has none, and the features recorded show whether
    // it made a difference.
    ex = SafeArrayCreateVectorEx(VT_I4, 0, 1, &want);
    Add("sa vector-ex numbers", Describe(ex));
    SafeArrayDestroy(ex);
}

}  // namespace

/*
 * ArrayCases --
 *	Every array case, in order.
 */

void
ArrayCases()
{
    // The groups make and destroy their own arrays, so the order of these calls decides only the
    // order in which the rows are added.
    CreationCases();
    BoundCases();
    ElementCases();
    RedimCases();
    InterfaceCases();
}

}  // namespace conftable
