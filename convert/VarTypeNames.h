/*
 * VarTypeNames.h --
 *
 *	The words of VARTYPEs, in one table each: the type names that typed
 *	values, type descriptions and the server package's declarations use
 *	(I4, ARRAY|BSTR, 0x4003), and the names that the member listings of
 *	the object commands show (Int4, Binary_string).
 */

#ifndef ZEMBA_VARTYPENAMES_H
#define ZEMBA_VARTYPENAMES_H

#include "convert/TclCompat.h"

#include "automation/automation.h"

/*
 * TypeName: the name of a type: its name for a plain type, ARRAY|NAME for
 *	an array of one, else the VARTYPE as 0x%04x (written into buffer,
 *	which TYPE_NAME_SIZE bytes hold).
 * TypeNameObj: the same as a new Tcl object.
 * ParseTypeName: reads a type name, names joined by "|" of which one is a
 *	type name and the others the flags ARRAY and BYREF (each once), all
 *	in any letter case; or a VARTYPE number 0 to 0xFFFF as Tcl reads an
 *	integer. True with *vt set; false for any other text.
 * SameLetters: whether length bytes of text are the word, a to z in any
 *	case.
 * ListingTypeName: the word of the member listings: Unspecified, Int4,
 *	Binary_string and the others of 0 to 14; Variant for every other
 *	value.
 */

#define TYPE_NAME_SIZE 16

const char *TypeName(VARTYPE vt, char *buffer, size_t size);
Tcl_Obj *TypeNameObj(VARTYPE vt);
bool ParseTypeName(Tcl_Obj *word, VARTYPE *vt);
bool SameLetters(const char *text, size_t length, const char *word);
const char *ListingTypeName(VARTYPE vt);

#endif /* ZEMBA_VARTYPENAMES_H */
