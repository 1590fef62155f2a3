/*
 * ValueSizes.h --
 *
 *	The bytes a value of each type takes where it is held by value: in a
 *	VARIANT's union, an array's element, or where a reference points.
 *	The runtime sizes array elements by it, and the extension and the
 *	server package write values through references by it.
 */

#ifndef ZEMBA_VALUESIZES_H
#define ZEMBA_VALUESIZES_H

#include "automation.h"

/*
 * VarTypeSize --
 *	The bytes of a value of type vt: 1, 2, 4 or 8 for the numbers,
 *	booleans, error codes, currency and dates, a pointer's size for
 *	strings and interfaces, and the size of a DECIMAL and of a VARIANT; 0
 *	for a type no value is held as (VT_EMPTY, VT_NULL, anything with
 *	flags, records).
 */

inline ULONG
VarTypeSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_UI1:
	return 1;
    case VT_I2: case VT_UI2: case VT_BOOL:
	return 2;
    case VT_I4: case VT_UI4: case VT_R4: case VT_INT: case VT_UINT:
    case VT_ERROR:
	return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE:
	return 8;
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN:
	return sizeof(void *);
    case VT_DECIMAL:
	return sizeof(DECIMAL);
    case VT_VARIANT:
	return sizeof(VARIANT);
    default:
	return 0;
    }
}

#endif /* ZEMBA_VALUESIZES_H */
