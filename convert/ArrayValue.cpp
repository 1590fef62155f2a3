/*
 * ArrayValue.cpp --
 *
 *	Arrays (SAFEARRAY) to and from Tcl lists. The first dimension is the
 *	outer list: a two-dimensional array is a list of rows, each a list
 *	of the second dimension's elements, and so on for more. The innermost
 *	level of an array of unsigned bytes is a byte array instead of a
 *	list. Lower bounds are the typed value's going out and are ignored
 *	by the lists coming back.
 */

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "automation/Holders.h"
#include "automation/ValueSizes.h"
#include "convert/Convert.h"
#include "convert/ValueFaults.h"
#include "convert/Values.h"

namespace {

/*
 * CArrayWalk --
 *	What one conversion of an array carries from level to level.
 */

struct CArrayWalk {
    Tcl_Interp *m_pInterp;	/* for messages and script objects */
    const CObjectHooks &m_Hooks;	/* how objects cross */
    SAFEARRAY *m_pArray;	/* the array */
    VARTYPE m_Type;		/* its element type */
    bool m_Typed;		/* elements written as typed values */
    std::vector<LONG> m_Index;	/* index vector, dimension 1 at [0] */
    std::vector<LONG> m_Lower;	/* lower bound of each dimension */
    std::vector<LONG> m_Count;	/* elements of each dimension */
};

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * ElementAddress, IndexText --
 *
 *	Where SafeArrayGetElement and SafeArrayPutElement take or put an
 *	element held in a variant: the variant itself for VARIANT elements,
 *	the decimal that overlays it for DECIMAL, else its value field (for
 *	BSTR and interface elements that field holds the pointer itself).
 *	The indexes of the first levels of the walk, from the outer list in
 *	and counted from 0 as lindex takes them: "1 0".
 *
 *----------------------------------------------------------------------
 */

static void *
ElementAddress(VARIANT *value, VARTYPE type)
{
    if (type == VT_VARIANT) {
	return value;
    }
    if (type == VT_DECIMAL) {
	return &value->decVal;
    }
    return &value->llVal;
}

static std::string
IndexText(
    const CArrayWalk &walk,	/* the conversion */
    size_t levels)		/* how many */
{
    std::string text;
    for (size_t d = 0; d < levels; d++) {
	text += (d > 0 ? " " : "") + std::to_string(walk.m_Index[d]
		- walk.m_Lower[d]);
    }
    return text;
}

/*
 *----------------------------------------------------------------------
 *
 * PutElement --
 *
 *	Puts one element into the array at the walk's index: a typed value
 *	for VARIANT, else a text of the element type.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the refusal naming the element.
 *
 * Side effects:
 *	The array takes a copy of the value made.
 *
 *----------------------------------------------------------------------
 */

static int
PutElement(
    CArrayWalk &walk,		/* the conversion */
    size_t dim,			/* the last dimension */
    Tcl_Obj *element)		/* its text */
{
    CVariant value;
    int code = walk.m_Type == VT_VARIANT
	    ? TypedToVariant(walk.m_pInterp, element, walk.m_Hooks,
		value.Get())
	    : TextToScalar(walk.m_pInterp, walk.m_Type, element, walk.m_Hooks,
		value.Get());
    if (code != TCL_OK) {
	std::string refusal = walk.m_pInterp != nullptr
		? Tcl_GetStringResult(walk.m_pInterp) : "";
	return RefuseValue(walk.m_pInterp, walk.m_Hooks, FAULT_ELEMENT,
		{IndexText(walk, dim + 1), refusal});
    }
    void *address = ElementAddress(value.Get(), walk.m_Type);
    if (walk.m_Type == VT_BSTR || walk.m_Type == VT_DISPATCH
	    || walk.m_Type == VT_UNKNOWN) {
	address = value->byref;		/* the pointer itself */
    }
    HRESULT hr = SafeArrayPutElement(walk.m_pArray, walk.m_Index.data(),
	    address);
    if (FAILED(hr)) {
	return RefuseValue(walk.m_pInterp, walk.m_Hooks, FAULT_FILL,
		{IndexText(walk, dim + 1), CHresultText(hr).Get()});
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * FillLevel --
 *
 *	Puts the elements of one level of a list into the array: for the
 *	last dimension each element's value, for an outer one each row by a
 *	further level.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the refusal (of an element that does not
 *	convert, with its indexes as lindex takes them).
 *
 * Side effects:
 *	Puts elements (copies of the values made) into the array.
 *
 *----------------------------------------------------------------------
 */

static int
FillLevel(
    CArrayWalk &walk,		/* the conversion */
    size_t dim,			/* 0 for the first dimension */
    Tcl_Obj *level)		/* this level's list */
{
    bool last = dim + 1 == walk.m_Count.size();
    if (last && walk.m_Type == VT_UI1) {
	Tcl_Size length;
	unsigned char *bytes = Tcl_GetByteArrayFromObj(level, &length);
	for (int i = 0; i < length; i++) {
	    walk.m_Index[dim] = walk.m_Lower[dim] + i;
	    HRESULT hr = SafeArrayPutElement(walk.m_pArray,
		    walk.m_Index.data(), &bytes[i]);
	    if (FAILED(hr)) {
		return RefuseValue(walk.m_pInterp, walk.m_Hooks, FAULT_FILL,
			{IndexText(walk, dim + 1), CHresultText(hr).Get()});
	    }
	}
	return TCL_OK;
    }

    Tcl_Size count;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(walk.m_pInterp, level, &count, &elems)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    for (int i = 0; i < count; i++) {
	walk.m_Index[dim] = walk.m_Lower[dim] + i;
	int code = last ? PutElement(walk, dim, elems[i])
		: FillLevel(walk, dim + 1, elems[i]);
	if (code != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * MeasureLevel --
 *
 *	Finds the number of elements of each dimension from the first
 *	element of each level, and checks that every level has as many.
 *
 * Results:
 *	TCL_OK with walk.m_Count filled; TCL_ERROR with a message for a
 *	level that is no list or whose length differs from its neighbours'.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
MeasureLevel(
    CArrayWalk &walk,		/* the conversion */
    size_t dim,			/* 0 for the first dimension */
    Tcl_Obj *level,		/* this level */
    bool first)			/* the first of its dimension */
{
    bool last = dim + 1 == walk.m_Count.size();
    Tcl_Size count;
    Tcl_Obj **elems = nullptr;
    if (last && walk.m_Type == VT_UI1) {
	(void) Tcl_GetByteArrayFromObj(level, &count);
    } else if (Tcl_ListObjGetElements(walk.m_pInterp, level, &count, &elems)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    if (first) {
	walk.m_Count[dim] = count;
    } else if (walk.m_Count[dim] != count) {
	return RefuseValue(walk.m_pInterp, walk.m_Hooks, FAULT_ROWS,
		{std::to_string(dim + 1), std::to_string(count),
		std::to_string(walk.m_Count[dim]), IndexText(walk, dim)});
    }
    if (last) {
	return TCL_OK;
    }
    if (count == 0 && first) {
	for (size_t d = dim + 1; d < walk.m_Count.size(); d++) {
	    walk.m_Count[d] = 0;
	}
    }
    for (int i = 0; i < count; i++) {
	walk.m_Index[dim] = walk.m_Lower[dim] + i;
	if (MeasureLevel(walk, dim + 1, elems[i], first && i == 0) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ListToArray --
 *
 *	Makes an array of form's element type and number of dimensions from
 *	a list: one-dimensional from a list (a byte array for UI1), two-
 *	dimensional from a list of rows of equal length, and so on. Elements
 *	are texts of the element type, or typed values for VARIANT. The
 *	lower bounds are form's.
 *
 * Results:
 *	TCL_OK with the new array in *out; TCL_ERROR with a message naming
 *	the element that does not convert, or the dimension whose last
 *	index would not fit a LONG.
 *
 * Side effects:
 *	The array takes copies of the values; the caller destroys it.
 *
 *----------------------------------------------------------------------
 */

int
ListToArray(
    Tcl_Interp *interp,		/* for a message */
    const CTypeForm &form,	/* element type and dimensions */
    Tcl_Obj *list,		/* the elements */
    const CObjectHooks &hooks,	/* how ids are found */
    SAFEARRAY **out)		/* receives the array */
{
    *out = nullptr;
    size_t dims = form.m_Lower.size();
    CArrayWalk walk{interp, hooks, nullptr, form.m_Type, true,
	    std::vector<LONG>(dims, 0), form.m_Lower,
	    std::vector<LONG>(dims, 0)};
    if (MeasureLevel(walk, 0, list, true) != TCL_OK) {
	return TCL_ERROR;
    }
    for (size_t d = 0; d < dims; d++) {
	/* Every element's index must be a LONG: the last one too. */
	if (walk.m_Count[d] > 0 && (Tcl_WideInt) form.m_Lower[d]
		+ walk.m_Count[d] - 1 > (Tcl_WideInt) INT32_MAX) {
	    return RefuseValue(interp, hooks, FAULT_PASTINDEX,
		    {std::to_string(form.m_Lower[d]),
		    std::to_string(walk.m_Count[d]), std::to_string(d + 1),
		    std::to_string(INT32_MAX)});
	}
    }
    std::vector<SAFEARRAYBOUND> bounds(dims);
    for (size_t d = 0; d < dims; d++) {
	bounds[d].cElements = (ULONG) walk.m_Count[d];
	bounds[d].lLbound = form.m_Lower[d];
    }
    CSafeArray array(SafeArrayCreate(form.m_Type, (UINT) dims,
	    bounds.data()));
    if (!array) {
	char name[TYPE_NAME_SIZE];
	return RefuseValue(interp, hooks, FAULT_MAKEARRAY,
		{TypeName(form.m_Type, name, sizeof(name))});
    }
    walk.m_pArray = array.Get();
    if (FillLevel(walk, 0, list) != TCL_OK) {
	return TCL_ERROR;
    }
    *out = array.Detach();
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ReadLevel --
 *
 *	Reads one level of an array into a list: for the last dimension the
 *	elements (a byte array for UI1), for an outer one a list per index.
 *
 * Results:
 *	A new object, or null with a message.
 *
 * Side effects:
 *	Objects among the elements become script objects.
 *
 *----------------------------------------------------------------------
 */

static Tcl_Obj *
ReadLevel(
    CArrayWalk &walk,		/* the conversion */
    size_t dim)			/* 0 for the first dimension */
{
    bool last = dim + 1 == walk.m_Count.size();
    LONG count = walk.m_Count[dim];
    if (last && walk.m_Type == VT_UI1) {
	std::vector<unsigned char> bytes((size_t) count);
	for (LONG i = 0; i < count; i++) {
	    walk.m_Index[dim] = walk.m_Lower[dim] + i;
	    if (FAILED(SafeArrayGetElement(walk.m_pArray, walk.m_Index.data(),
		    &bytes[(size_t) i]))) {
		RefuseValue(walk.m_pInterp, walk.m_Hooks, FAULT_READARRAY, {});
		return nullptr;
	    }
	}
	return Tcl_NewByteArrayObj(bytes.data(), (int) count);
    }

    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (LONG i = 0; i < count; i++) {
	walk.m_Index[dim] = walk.m_Lower[dim] + i;
	Tcl_Obj *item;
	if (!last) {
	    item = ReadLevel(walk, dim + 1);
	} else {
	    CVariant value;
	    if (FAILED(SafeArrayGetElement(walk.m_pArray, walk.m_Index.data(),
		    ElementAddress(value.Get(), walk.m_Type)))) {
		Tcl_DecrRefCount(list);
		RefuseValue(walk.m_pInterp, walk.m_Hooks, FAULT_READARRAY, {});
		return nullptr;
	    }
	    if (walk.m_Type != VT_VARIANT) {
		/* The element went into the value field (a decimal over the
		 * whole variant): only the type is still to be set. */
		V_VT(value.Get()) = walk.m_Type;
	    }
	    if (walk.m_Type == VT_VARIANT && walk.m_Typed) {
		item = VariantToTyped(walk.m_pInterp, value.Get(),
			walk.m_Hooks);
	    } else if (walk.m_Typed) {
		item = ScalarText(walk.m_pInterp, value.Get(), walk.m_Hooks);
	    } else {
		item = VariantToObj(walk.m_pInterp, value.Get(),
			walk.m_Hooks);
	    }
	}
	if (item == nullptr) {
	    Tcl_DecrRefCount(list);
	    return nullptr;
	}
	Tcl_ListObjAppendElement(nullptr, list, item);
    }
    return list;
}

/*
 *----------------------------------------------------------------------
 *
 * ElementsAreOfType --
 *
 *	Whether the elements of an array have the layout of the element
 *	type that its variant names: the size of such an element, and the
 *	kind (strings, interfaces, variants, or plain values) that tells
 *	SafeArrayGetElement how to copy one out. Types that share a layout
 *	(I4, INT, ERROR) pass for each other; a type without a text here
 *	passes when its elements fit a variant's value field.
 *
 * Results:
 *	true when an element may be read into a value of type vt.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static bool
ElementsAreOfType(
    SAFEARRAY *array,		/* the array */
    VARTYPE vt)			/* the element type its variant names */
{
    USHORT kind = vt == VT_BSTR ? FADF_BSTR : vt == VT_DISPATCH ? FADF_DISPATCH
	    : vt == VT_UNKNOWN ? FADF_UNKNOWN : vt == VT_VARIANT ? FADF_VARIANT
	    : 0;
    USHORT kinds = (USHORT) (array->fFeatures & (FADF_BSTR | FADF_UNKNOWN
	    | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD));
    if (vt == VT_UNKNOWN && kinds == FADF_DISPATCH) {
	kinds = FADF_UNKNOWN;		/* an IDispatch is an IUnknown */
    }
    ULONG size = VarTypeSize(vt);
    if (size == 0) {
	/* A plain value the conversion names no text for: it must fit the
	 * variant's value field. */
	size = SafeArrayGetElemsize(array);
	if (size > sizeof(VARIANT) - offsetof(VARIANT, llVal)) {
	    return false;
	}
    }
    return kinds == kind && SafeArrayGetElemsize(array) == size;
}

/*
 *----------------------------------------------------------------------
 *
 * ArrayToObj --
 *
 *	An array as a list of its first dimension's elements, nested for
 *	more dimensions; elements as texts (typed values for VARIANT when
 *	typed) or, when not typed, as VariantToObj gives them. No array at
 *	all is an empty list.
 *
 * Results:
 *	A new object, or null with a message ("cannot read the array" also
 *	for elements that are not of the type vt, see ElementsAreOfType).
 *
 * Side effects:
 *	Objects among the elements become script objects.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
ArrayToObj(
    Tcl_Interp *interp,		/* for messages and script objects */
    SAFEARRAY *array,		/* the array, or null */
    VARTYPE vt,			/* its element type */
    bool typed,			/* texts for the typed form */
    const CObjectHooks &hooks)	/* how objects become script objects */
{
    if (array == nullptr) {
	return Tcl_NewObj();
    }
    if (!ElementsAreOfType(array, vt)) {
	RefuseValue(interp, hooks, FAULT_READARRAY, {});
	return nullptr;
    }
    UINT dims = SafeArrayGetDim(array);
    CArrayWalk walk{interp, hooks, array, vt, typed,
	    std::vector<LONG>(dims, 0), std::vector<LONG>(dims, 0),
	    std::vector<LONG>(dims, 0)};
    for (UINT d = 0; d < dims; d++) {
	LONG lower = 0;
	if (FAILED(SafeArrayGetLBound(array, d + 1, &lower))) {
	    RefuseValue(interp, hooks, FAULT_READARRAY, {});
	    return nullptr;
	}
	/* The count itself: an upper bound past a LONG wraps around. */
	ULONG count = array->rgsabound[dims - 1 - d].cElements;
	if (count > 0 && (Tcl_WideInt) lower + count - 1
		> (Tcl_WideInt) INT32_MAX) {
	    RefuseValue(interp, hooks, FAULT_PASTINDEX, {std::to_string(lower),
		    std::to_string(count), std::to_string(d + 1),
		    std::to_string(INT32_MAX)});
	    return nullptr;
	}
	walk.m_Lower[d] = lower;
	walk.m_Count[d] = (LONG) count;
    }
    if (dims == 0) {
	return Tcl_NewObj();
    }
    return ReadLevel(walk, 0);
}

/*
 *----------------------------------------------------------------------
 *
 * AppendArrayShape --
 *
 *	Appends the options that give an array's shape to its typed value:
 *	-dims N beyond one dimension, -lbounds LIST when a lower bound is
 *	not 0.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Appends to list (nothing for no array).
 *
 *----------------------------------------------------------------------
 */

void
AppendArrayShape(
    Tcl_Obj *list,		/* the typed value being written */
    SAFEARRAY *array)		/* the array, or null */
{
    if (array == nullptr) {
	return;
    }
    UINT dims = SafeArrayGetDim(array);
    if (dims != 1) {
	Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj("-dims", -1));
	Tcl_ListObjAppendElement(nullptr, list, Tcl_NewIntObj((int) dims));
    }
    Tcl_Obj *lbounds = Tcl_NewListObj(0, nullptr);
    bool nonZero = false;
    for (UINT d = 1; d <= dims; d++) {
	LONG lower = 0;
	SafeArrayGetLBound(array, d, &lower);
	nonZero = nonZero || lower != 0;
	Tcl_ListObjAppendElement(nullptr, lbounds, Tcl_NewIntObj((int) lower));
    }
    if (nonZero) {
	Tcl_ListObjAppendElement(nullptr, list,
		Tcl_NewStringObj("-lbounds", -1));
	Tcl_ListObjAppendElement(nullptr, list, lbounds);
    } else {
	Tcl_DecrRefCount(lbounds);
    }
}
