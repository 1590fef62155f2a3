/*
 * Arrays.cpp --
 *
 *	Typed values of array types ({ARRAY|TYPE TEXT ?-dims N? ?-lbounds
 *	LIST?}) in both directions. The text of a one-dimensional array is a
 *	list of its elements' texts; of two dimensions a list of rows (the
 *	first dimension's indexes), each a list over the second; deeper
 *	arrays nest further. The elements of an array of VARIANT are typed
 *	values; the innermost level of an array of UI1 is a byte array (a
 *	binary string) rather than a list.
 */

#include "Server.h"

#include <stdint.h>
#include <string.h>

/*
 * CArrayShape --
 *	The dimensions of an array being read: each one's lower bound and
 *	element count, the first dimension first.
 */

struct CArrayShape {
    std::vector<LONG> lbounds;		/* per dimension */
    std::vector<ULONG> counts;		/* per dimension */
};

/*
 * ArrayError --
 *	Leaves a message about the array text in interp. Returns TCL_ERROR.
 */

static int
ArrayError(Tcl_Interp *interp, const std::string &message)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), -1));
    Tcl_SetErrorCode(interp, "ZSRV", "VALUE", (char *) NULL);
    return TCL_ERROR;
}

/*
 * IndexText --
 *	An index vector as text: "1 0".
 */

static std::string
IndexText(const std::vector<LONG> &index, size_t levels)
{
    std::string text;
    for (size_t i = 0; i < levels; i++) {
	text += (i ? " " : "") + std::to_string(index[i]);
    }
    return text;
}

/*
 * LevelCount --
 *	The number of entries of one level of the text: list elements, or
 *	bytes at the innermost level of a byte array. Returns TCL_OK or
 *	TCL_ERROR (not a list).
 */

static int
LevelCount(Tcl_Interp *interp, Tcl_Obj *obj, bool bytes, ULONG *count)
{
    Tcl_Size n;
    if (bytes) {
	Tcl_GetByteArrayFromObj(obj, &n);
    } else if (Tcl_ListObjLength(interp, obj, &n) != TCL_OK) {
	return TCL_ERROR;
    }
    *count = (ULONG) n;
    return TCL_OK;
}

/*
 * MeasureShape --
 *	Takes each dimension's count from the first entry of each level of
 *	the text (a level without entries makes the deeper ones empty).
 *	Returns TCL_OK or TCL_ERROR.
 */

static int
MeasureShape(Tcl_Interp *interp, Tcl_Obj *text, VARTYPE base,
	CArrayShape &shape)
{
    size_t dims = shape.lbounds.size();
    shape.counts.assign(dims, 0);
    Tcl_Obj *level = text;
    for (size_t d = 0; d < dims && level != nullptr; d++) {
	bool bytes = base == VT_UI1 && d == dims - 1;
	if (LevelCount(interp, level, bytes, &shape.counts[d]) != TCL_OK) {
	    return TCL_ERROR;
	}
	Tcl_Obj *first = nullptr;
	if (!bytes && shape.counts[d] > 0) {
	    Tcl_ListObjIndex(nullptr, level, 0, &first);
	}
	level = first;
    }
    return TCL_OK;
}

/*
 * PutText --
 *	Converts one element's text to the element type and stores it at the
 *	index. Returns TCL_OK, or TCL_ERROR with the conversion's message and
 *	the element's index.
 */

static int
PutText(Tcl_Interp *interp, SAFEARRAY *psa, VARTYPE base, Tcl_Obj *text,
	std::vector<LONG> &index)
{
    VARIANT value;
    int code = base == VT_VARIANT ? ParseTypedValue(interp, text, &value)
	    : ValueFromText(interp, base, text, &value);
    if (code != TCL_OK) {
	Tcl_AppendResult(interp, " (element ",
		IndexText(index, index.size()).c_str(), ")", (char *) NULL);
	return TCL_ERROR;
    }
    void *element;
    switch (base) {
    case VT_VARIANT:
	element = &value;
	break;
    case VT_BSTR:
	element = value.bstrVal;
	break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
	element = value.punkVal;
	break;
    case VT_DECIMAL:
	element = &value.decVal;
	break;
    default:
	element = &value.llVal;		/* where every scalar starts */
	break;
    }
    HRESULT hr = SafeArrayPutElement(psa, index.data(), element);
    VariantClear(&value);
    if (FAILED(hr)) {
	return ArrayError(interp, "cannot store element " +
		IndexText(index, index.size()) + ": " + FormatHresult(hr));
    }
    return TCL_OK;
}

/*
 * FillLevel --
 *	Stores the entries of one level of the text (dimension d) and the
 *	levels below it, checking that each level has its dimension's count.
 *	Returns TCL_OK or TCL_ERROR.
 */

static int
FillLevel(Tcl_Interp *interp, SAFEARRAY *psa, VARTYPE base,
	const CArrayShape &shape, size_t d, Tcl_Obj *level,
	std::vector<LONG> &index)
{
    size_t dims = shape.counts.size();
    bool bytes = base == VT_UI1 && d == dims - 1;
    ULONG count;
    if (LevelCount(interp, level, bytes, &count) != TCL_OK) {
	return TCL_ERROR;
    }
    if (count != shape.counts[d]) {
	return ArrayError(interp, "rows of unequal length: " +
		std::to_string(count) + " entries where " +
		std::to_string(shape.counts[d]) + " were expected (at " +
		(d == 0 ? std::string("the top") :
		"index " + IndexText(index, d)) + ")");
    }
    if (bytes) {
	Tcl_Size n;
	unsigned char *data = Tcl_GetByteArrayFromObj(level, &n);
	for (int k = 0; k < n; k++) {
	    index[d] = shape.lbounds[d] + k;
	    SafeArrayPutElement(psa, index.data(), &data[k]);
	}
	return TCL_OK;
    }
    for (ULONG k = 0; k < count; k++) {
	Tcl_Obj *entry;
	Tcl_ListObjIndex(nullptr, level, (int) k, &entry);
	index[d] = shape.lbounds[d] + (LONG) k;
	int code = d + 1 == dims ? PutText(interp, psa, base, entry, index)
		: FillLevel(interp, psa, base, shape, d + 1, entry, index);
	if (code != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/*
 * ArrayFromText --
 *	Makes an array of type vt (VT_ARRAY with an element type) of as many
 *	dimensions as lbounds has, from index lbounds[d] in each, out of the
 *	text (see the file's header). Returns TCL_OK with *out holding the
 *	array, or TCL_ERROR with a message and *out empty (also for a
 *	dimension whose last index would not fit a LONG).
 */

int
ArrayFromText(Tcl_Interp *interp, VARTYPE vt, Tcl_Obj *text,
	const std::vector<LONG> &lbounds, VARIANT *out)
{
    VariantInit(out);
    VARTYPE base = vt & VT_TYPEMASK;
    CArrayShape shape;
    shape.lbounds = lbounds;
    if (MeasureShape(interp, text, base, shape) != TCL_OK) {
	return TCL_ERROR;
    }
    for (size_t d = 0; d < lbounds.size(); d++) {
	/* Every element's index must be a LONG: the last one too. */
	if (shape.counts[d] > 0 && (int64_t) lbounds[d]
		+ (int64_t) shape.counts[d] - 1 > (int64_t) INT32_MAX) {
	    return ArrayError(interp, "-lbounds " + std::to_string(lbounds[d])
		    + ": " + std::to_string(shape.counts[d])
		    + " elements in dimension " + std::to_string(d + 1)
		    + " go past index " + std::to_string(INT32_MAX));
	}
    }
    std::vector<SAFEARRAYBOUND> bounds(lbounds.size());
    for (size_t d = 0; d < bounds.size(); d++) {
	bounds[d].cElements = shape.counts[d];
	bounds[d].lLbound = lbounds[d];
    }
    SAFEARRAY *psa = bounds.empty() ? nullptr
	    : SafeArrayCreate(base, (UINT) bounds.size(), bounds.data());
    if (psa == nullptr) {
	return ArrayError(interp, "cannot make a value of type " +
		VarTypeName(vt));
    }
    std::vector<LONG> index(lbounds);
    if (FillLevel(interp, psa, base, shape, 0, text, index) != TCL_OK) {
	SafeArrayDestroy(psa);
	return TCL_ERROR;
    }
    out->vt = vt;
    out->parray = psa;
    return TCL_OK;
}

/*
 * ParseArrayValue --
 *	Reads a typed value of an array type from its list elements: the
 *	type, the text and the options -dims N (default 1, or the length of
 *	-lbounds) and -lbounds LIST (a lower bound per dimension, default 0).
 *	Returns TCL_OK with *out holding the array, or TCL_ERROR.
 */

int
ParseArrayValue(Tcl_Interp *interp, Tcl_Obj *whole, VARTYPE vt, int count,
	Tcl_Obj *const elems[], VARIANT *out)
{
    VariantInit(out);
    int dims = -1;
    std::vector<LONG> lbounds;
    bool haveLbounds = false;
    for (int i = 2; i < count; i += 2) {
	const char *option = Tcl_GetString(elems[i]);
	bool known = strcmp(option, "-dims") == 0 ||
		strcmp(option, "-lbounds") == 0;
	if (!known || i + 1 >= count) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "bad typed value \"%s\": must be {TYPE TEXT ?-dims N? "
		    "?-lbounds LIST?}", Tcl_GetString(whole)));
	    Tcl_SetErrorCode(interp, "ZSRV", "VALUE", (char *) NULL);
	    return TCL_ERROR;
	}
	if (option[1] == 'd') {
	    if (Tcl_GetIntFromObj(interp, elems[i + 1], &dims) != TCL_OK) {
		return TCL_ERROR;
	    }
	    if (dims < 1 || dims > 64) {
		return ArrayError(interp, "bad -dims " + std::to_string(dims) +
			": must be 1 to 64");
	    }
	} else {
	    Tcl_Size n;
	    Tcl_Obj **bounds;
	    if (Tcl_ListObjGetElements(interp, elems[i + 1], &n, &bounds)
		    != TCL_OK) {
		return TCL_ERROR;
	    }
	    lbounds.clear();
	    for (int b = 0; b < n; b++) {
		int lb;
		if (Tcl_GetIntFromObj(interp, bounds[b], &lb) != TCL_OK) {
		    return TCL_ERROR;
		}
		lbounds.push_back((LONG) lb);
	    }
	    haveLbounds = true;
	}
    }
    if (dims == -1) {
	dims = haveLbounds && !lbounds.empty() ? (int) lbounds.size() : 1;
    }
    if (!haveLbounds) {
	lbounds.assign((size_t) dims, 0);
    } else if (lbounds.size() != (size_t) dims) {
	return ArrayError(interp, "-lbounds gives " +
		std::to_string(lbounds.size()) + " bounds for " +
		std::to_string(dims) + " dimensions");
    }
    Tcl_Obj *text = count >= 2 ? elems[1] : Tcl_NewObj();
    Tcl_IncrRefCount(text);
    int code = ArrayFromText(interp, vt, text, lbounds, out);
    Tcl_DecrRefCount(text);
    return code;
}

/*
 * ElementTextObj --
 *	The text of the element at the index: a typed value for an array of
 *	VARIANT, else the element's own text.
 */

static Tcl_Obj *
ElementTextObj(SAFEARRAY *psa, VARTYPE base, std::vector<LONG> &index)
{
    VARIANT value;
    VariantInit(&value);
    void *slot = base == VT_VARIANT ? (void *) &value
	    : base == VT_DECIMAL ? (void *) &value.decVal
	    : (void *) &value.llVal;
    if (FAILED(SafeArrayGetElement(psa, index.data(), slot))) {
	return Tcl_NewObj();
    }
    if (base != VT_VARIANT) {
	value.vt = base;		/* after decVal, which overlays vt */
    }
    Tcl_Obj *obj = base == VT_VARIANT ? TypedValueObj(&value)
	    : ValueTextObj(&value);
    VariantClear(&value);
    return obj;
}

/*
 * LevelTextObj --
 *	The text of dimension d and the levels below it at the index.
 */

static Tcl_Obj *
LevelTextObj(SAFEARRAY *psa, VARTYPE base, size_t d,
	std::vector<LONG> &index)
{
    size_t dims = psa->cDims;
    const SAFEARRAYBOUND &b = psa->rgsabound[dims - 1 - d];
    if (base == VT_UI1 && d + 1 == dims) {
	std::vector<unsigned char> bytes(b.cElements);
	for (ULONG k = 0; k < b.cElements; k++) {
	    index[d] = b.lLbound + (LONG) k;
	    SafeArrayGetElement(psa, index.data(), &bytes[k]);
	}
	return Tcl_NewByteArrayObj(bytes.data(), (int) bytes.size());
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (ULONG k = 0; k < b.cElements; k++) {
	index[d] = b.lLbound + (LONG) k;
	Tcl_ListObjAppendElement(nullptr, list, d + 1 == dims
		? ElementTextObj(psa, base, index)
		: LevelTextObj(psa, base, d + 1, index));
    }
    return list;
}

/*
 * ArrayTextObj --
 *	The text of an array (see the file's header); {} for a null one or
 *	one without data.
 */

Tcl_Obj *
ArrayTextObj(SAFEARRAY *psa)
{
    VARTYPE base;
    if (psa == nullptr || psa->pvData == nullptr ||
	    FAILED(SafeArrayGetVartype(psa, &base))) {
	return Tcl_NewObj();
    }
    std::vector<LONG> index(psa->cDims, 0);
    return LevelTextObj(psa, base, 0, index);
}
