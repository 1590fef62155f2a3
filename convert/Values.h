/*
 * Values.h --
 *
 *	The conversions of the call commands (socall and its short forms)
 *	and of the declared-type path of set and method calls: a word to the
 *	type a parameter declares, the guess that never changes a word's
 *	text, typed values {TYPE TEXT} in both directions, arrays to and from
 *	lists, and results as scripts see them.
 *
 *	Objects cross through CObjectHooks, so these conversions need no
 *	script-object table of their own: the package hands in how a word is
 *	found as a live script object and how a returned object becomes one.
 */

#ifndef ZEMBA_VALUES_H
#define ZEMBA_VALUES_H

#include "convert/TclCompat.h"

#include "automation/automation.h"
#include "convert/VarTypeNames.h"

/*
 * How objects cross. m_pFind answers the live script object that a word
 * names (a borrowed pointer, or null): with exact set, only a word that is
 * the object's id text itself; without, any spelling that the id commands
 * accept. m_pWrap makes a returned object a script object, taking over
 * one reference, and answers its id.
 */

struct CObjectHooks {
    IDispatch *(*m_pFind)(const char *word, bool exact);
    Tcl_Obj *(*m_pWrap)(Tcl_Interp *interp, IDispatch *dispatch);
};

/*
 * IsTextConvertible: whether a declared type is one that a word's text
 *	converts to directly (the numeric, currency, date, string and boolean
 *	types); VARIANT, objects, pointers and user-defined types are not.
 * DeclaredTypeToVariant: the word's text as a string converted to that
 *	type, as the platform converts a string; 1 with *out filled, or 0
 *	with *out empty when the type is not convertible or the text does
 *	not convert.
 * WordToArgument: DeclaredTypeToVariant when it succeeds, else
 *	StringToVariant's guess. The caller clears *out.
 * ExactGuessToVariant: a word the guess of the call commands makes of it:
 *	VT_I4 or VT_I8 for a decimal integer and VT_R8 for a real, each only
 *	when writing the number back gives the very word, else VT_BSTR.
 */

bool IsTextConvertible(VARTYPE vt);
int DeclaredTypeToVariant(VARIANT *out, const char *word, VARTYPE declared);
void WordToArgument(VARIANT *out, const char *word, VARTYPE declared);
void ExactGuessToVariant(VARIANT *out, const char *word);

/*
 * A typed value's type, in the notation of the server package: a type name
 * or VARTYPE number, with the flags ARRAY and BYREF written NAME|NAME
 * (ARRAY|I4, BYREF|VARIANT), and for an array its shape from the options
 * -dims and -lbounds. ParseTypeSpec reads the type word, ParseTypedValue
 * the whole {TYPE ?TEXT? ?-dims N? ?-lbounds LIST?}.
 */

#include <vector>

struct CTypeSpec {
    VARTYPE m_Type;		/* element or value type, no flags */
    std::vector<LONG> m_Lower;	/* an array's lower bounds, one per
				 * dimension; empty for a single value */
    bool m_ByRef;		/* BYREF */
    bool m_Missing;		/* the pseudo-type MISSING */
};

int ParseTypeSpec(Tcl_Interp *interp, Tcl_Obj *word, CTypeSpec *spec);
int ParseTypedValue(Tcl_Interp *interp, Tcl_Obj *typed, CTypeSpec *spec,
	Tcl_Obj **textPtr);

/*
 * TypedToVariant: a typed value {TYPE TEXT} (not by reference) into *out,
 *	which the caller clears; TCL_ERROR with a message when the type or
 *	the text is bad. ValueOfType: the same for a parsed type and a text.
 * TextToScalar: a single value of a plain type from its text.
 * VariantToTyped: a value as {TYPE TEXT} with text that no locale
 *	changes; arrays as {ARRAY|TYPE LIST ?-dims N? ?-lbounds LIST?}.
 *	Objects become script objects.
 * VariantToObj: a value as get gives it: objects as script objects,
 *	NULL as "NULL", EMPTY as {}, arrays as lists (of rows for two
 *	dimensions), UI1 arrays as byte arrays, anything else as the
 *	platform's text. Both answer null with an error in interp when a
 *	value has no such form. Neither takes the variant over.
 */

int TypedToVariant(Tcl_Interp *interp, Tcl_Obj *typed,
	const CObjectHooks &hooks, VARIANT *out);
int ValueOfType(Tcl_Interp *interp, const CTypeSpec &spec, Tcl_Obj *text,
	const CObjectHooks &hooks, VARIANT *out);
int TextToScalar(Tcl_Interp *interp, VARTYPE vt, Tcl_Obj *text,
	const CObjectHooks &hooks, VARIANT *out);
Tcl_Obj *VariantToTyped(Tcl_Interp *interp, const VARIANT *value,
	const CObjectHooks &hooks);
Tcl_Obj *VariantToObj(Tcl_Interp *interp, const VARIANT *value,
	const CObjectHooks &hooks);

/*
 * Locale-free texts of single values, shared by the typed form.
 */

Tcl_Obj *ScalarText(Tcl_Interp *interp, const VARIANT *value,
	const CObjectHooks &hooks);

/*
 * Arrays (ArrayValue.cpp). ListToArray: a SAFEARRAY of spec's element
 * type, dimensions and lower bounds from a list (of rows for two
 * dimensions; bytes at the innermost level of UI1); TCL_ERROR with a
 * message. ArrayToObj: an array as a list (bytes for UI1), its elements as
 * ScalarText or VariantToTyped writes them when typed, else as
 * VariantToObj.
 */

int ListToArray(Tcl_Interp *interp, const CTypeSpec &spec, Tcl_Obj *list,
	const CObjectHooks &hooks, SAFEARRAY **out);
Tcl_Obj *ArrayToObj(Tcl_Interp *interp, SAFEARRAY *array, VARTYPE vt,
	bool typed, const CObjectHooks &hooks);

/*
 * AppendArrayShape: appends to an array's typed value {ARRAY|TYPE TEXT}
 * the options that rebuild its shape: -dims N when it has more than one
 * dimension, -lbounds LIST when a lower bound is not 0. No array appends
 * nothing.
 */

void AppendArrayShape(Tcl_Obj *list, SAFEARRAY *array);

#endif /* ZEMBA_VALUES_H */
