/*
 * Values.h --
 *
 *	The one codec of values that the extension and the server package
 *	share: a word to the type a parameter declares, the guess of the call
 *	commands that never changes a word's text, typed values {TYPE TEXT}
 *	in both directions, arrays to and from lists, and values as the call
 *	commands give them.
 *
 *	What differs between the two packages is handed in as CObjectHooks:
 *	how their objects are found by a word and written as one, and the
 *	words in which a value that cannot be read is refused.
 */

#ifndef ZEMBA_VALUES_H
#define ZEMBA_VALUES_H

#include "convert/TclCompat.h"

#include <vector>

#include "automation/automation.h"
#include "convert/VarTypeNames.h"

/*
 * The words of a package's refusals (ValueFaults.cpp): the extension's
 * ('bad type "FOO"', 'cannot convert "abc" to I4'), or the server
 * package's, which name what is allowed and the platform's HRESULT and
 * set errorCode {ZSRV WHAT ...}.
 */

enum ValueWording {
    WORDS_EXTENSION,
    WORDS_SERVER
};

/*
 * CObjectHooks --
 *	What a package hands the codec.
 *	m_pFind: the live object a typed value's word names (DISPATCH and
 *	    UNKNOWN take one; "" and "0" are no object and never reach it).
 *	    True with *object borrowed (null for a word that names no
 *	    object); false with the package's message in interp when the
 *	    word names none.
 *	m_pWrap: the word of an object a value holds (borrowed; null for no
 *	    object, isDispatch when it is an IDispatch pointer); a new Tcl
 *	    object. The package takes what references it keeps.
 *	m_Wording: the words of the package's refusals.
 *	m_ShowReferences: a by-reference value is written with the type of
 *	    the reference itself (0x4003) rather than of what it points to.
 */

struct CObjectHooks {
    bool (*m_pFind)(Tcl_Interp *interp, Tcl_Obj *word, IUnknown **object);
    Tcl_Obj *(*m_pWrap)(Tcl_Interp *interp, IUnknown *object,
	    bool isDispatch);
    ValueWording m_Wording;
    bool m_ShowReferences;
};

/*
 * Untyped words (ArgumentWord.cpp).
 * IsTextConvertible: whether a declared type is one that a word's text
 *	converts to directly (the numeric, currency, date, string and boolean
 *	types); VARIANT, objects, pointers and user-defined types are not.
 * DeclaredTypeToVariant: the word's text as a string converted to that
 *	type, as the platform converts a string (a real in Tcl's decimal
 *	notation read as Tcl reads it, correctly rounded); 1 with *out
 *	filled, or 0 with *out empty when the type is not convertible or
 *	the text does not convert.
 * DeclaredTypeRefuses: whether the guess of a word that its declared type
 *	did not take must not reach the object: a text for a type that
 *	texts convert to (but a string), which the object would read in a
 *	locale of its own ("1,5", "1.2.2003"). The call then fails as the
 *	object fails a value of the wrong type (DISP_E_TYPEMISMATCH).
 * WordToArgument: DeclaredTypeToVariant when it succeeds, else
 *	StringToVariant's guess; false, with *out empty, for a guess that
 *	the declared type refuses. The caller clears *out.
 * ExactGuessToVariant: a word the guess of the call commands makes of it:
 *	VT_I4 for a decimal integer of 32 bits, VT_R8 for a larger one
 *	within 2^53 and for a real, VT_I8 for a larger integer,
 *	each only when writing the number back gives the very word; VT_BOOL
 *	for true and false in any letter case; else VT_BSTR.
 */

bool IsTextConvertible(VARTYPE vt);
int DeclaredTypeToVariant(VARIANT *out, const char *word, VARTYPE declared);
bool DeclaredTypeRefuses(const VARIANT *guess, VARTYPE declared);
bool WordToArgument(VARIANT *out, const char *word, VARTYPE declared);
void ExactGuessToVariant(VARIANT *out, const char *word);

/*
 * A typed value's type: a type name or VARTYPE number (ParseTypeName),
 * with the flags ARRAY and BYREF at most, or MISSING; for an array its
 * shape from the options -dims and -lbounds.
 */

struct CTypeForm {
    VARTYPE m_Type;		/* element or value type, no flags */
    std::vector<LONG> m_Lower;	/* an array's lower bounds, one per
				 * dimension; empty for a single value */
    bool m_ByRef;		/* BYREF */
    bool m_Missing;		/* the pseudo-type MISSING */
};

/*
 * Typed values in (TypedRead.cpp). Each answers TCL_OK, or TCL_ERROR with
 * the package's refusal in interp; *out, which need not be initialised,
 * is the caller's to clear, and holds nothing on a failure.
 * ReadTypeWord: a type word as ParseTypeName reads it, any VARTYPE.
 * ReadHresultWord: an HRESULT by name or number (ReadHresult).
 * ParseTypedValue: the words of {TYPE ?TEXT? ?-dims N? ?-lbounds LIST?}
 *	into *form, and *textPtr the text (null for none).
 * TypedToVariant: a typed value that is not by reference.
 * ValueOfType: the value of a parsed type (not by reference) from a text:
 *	MISSING the missing optional argument, an array type an array made
 *	by ListToArray, any other a TextToScalar value.
 * ValueOfVarType: the value of a VARTYPE from a text (an array of one
 *	dimension from 0 for an array type); a reference is refused.
 * TextToScalar: a single value of a plain type from its text: EMPTY and
 *	VOID nothing, NULL nothing either; DISPATCH and UNKNOWN an object's
 *	word, or "", or 0; ERROR an HRESULT by name or number; BSTR and
 *	VARIANT the text itself; R4 and R8 a number as Tcl reads it; DATE
 *	YYYY-MM-DD ?HH:MM?:SS?? or a number of days since 1899-12-30; each
 *	other text, and a real or date text in any other form, converted
 *	from a string by the platform. An object found takes one reference.
 */

int ReadTypeWord(Tcl_Interp *interp, Tcl_Obj *word,
	const CObjectHooks &hooks, VARTYPE *vt);
int ReadHresultWord(Tcl_Interp *interp, Tcl_Obj *word,
	const CObjectHooks &hooks, HRESULT *hr);
int ParseTypedValue(Tcl_Interp *interp, Tcl_Obj *typed,
	const CObjectHooks &hooks, CTypeForm *form, Tcl_Obj **textPtr);
int TypedToVariant(Tcl_Interp *interp, Tcl_Obj *typed,
	const CObjectHooks &hooks, VARIANT *out);
int ValueOfType(Tcl_Interp *interp, const CTypeForm &form, Tcl_Obj *text,
	const CObjectHooks &hooks, VARIANT *out);
int ValueOfVarType(Tcl_Interp *interp, VARTYPE vt, Tcl_Obj *text,
	const CObjectHooks &hooks, VARIANT *out);
int TextToScalar(Tcl_Interp *interp, VARTYPE vt, Tcl_Obj *text,
	const CObjectHooks &hooks, VARIANT *out);

/*
 * Values out (TypedWrite.cpp). Each answers a new object, or null with a
 * message in interp (when interp is not null) for a value without such a
 * form; none takes the variant over. interp may be null where the hooks
 * need none.
 * ScalarText: the text of a single value that no locale changes: {} for
 *	EMPTY and NULL, integers in decimal, booleans as -1 and 0, reals as
 *	the shortest text that reads back the same value, currency and
 *	decimals exactly, dates as YYYY-MM-DD HH:MM:SS, strings whole, errors
 *	as 0x%08X, objects by m_pWrap; read through a reference.
 * VariantToTyped: a value as {TYPE TEXT}; arrays as {ARRAY|TYPE LIST
 *	?-dims N? ?-lbounds LIST?} whose elements are ScalarTexts, typed
 *	values for VARIANT.
 * PlatformText: a value as the platform writes it as a string in the
 *	one locale, the whole string, but for a real whose text in the
 *	platform's digits (15 for R8, 7 for R4) would not read back the
 *	same value: the shortest text that does, in the same notation.
 *	S_OK with a new object in *text, or the conversion's failure.
 * VariantToObj: a value as the call commands give it: objects by
 *	m_pWrap, NULL as "NULL", EMPTY as {}, arrays as lists (of rows for
 *	two dimensions), UI1 arrays as byte arrays, anything else as its
 *	PlatformText.
 */

Tcl_Obj *ScalarText(Tcl_Interp *interp, const VARIANT *value,
	const CObjectHooks &hooks);

/*
 * PlainText: the text of an integer, boolean or string value (not by
 *	reference) as the platform's conversion to a string writes it in
 *	every locale, made without a string of the platform's: integers in
 *	decimal, a boolean as its stored number (-1 for true), a string up to
 *	its first NUL. A new object, or null for any other type.
 */

Tcl_Obj *PlainText(const VARIANT *value);
Tcl_Obj *VariantToTyped(Tcl_Interp *interp, const VARIANT *value,
	const CObjectHooks &hooks);
HRESULT PlatformText(const VARIANT *value, Tcl_Obj **text);
Tcl_Obj *VariantToObj(Tcl_Interp *interp, const VARIANT *value,
	const CObjectHooks &hooks);

/*
 * TypedValueObj: VariantToTyped where nothing may fail (interp null): a
 *	value without a text as {TYPE {}}.
 * g_NoObjectHooks: the hooks of values that hold no objects (a type
 *	library's constants): no word names one, an object's word is empty.
 */

Tcl_Obj *TypedValueObj(const VARIANT *value, const CObjectHooks &hooks);
extern const CObjectHooks g_NoObjectHooks;

/*
 * Arrays (ArrayValue.cpp). ListToArray: a SAFEARRAY of form's element
 * type, dimensions and lower bounds from a list (of rows for two
 * dimensions; bytes at the innermost level of UI1); TCL_ERROR with a
 * message. ArrayToObj: an array as a list (bytes for UI1), its elements as
 * ScalarText or VariantToTyped writes them when typed, else as
 * VariantToObj. AppendArrayShape: appends to an array's typed value the
 * options that rebuild its shape: -dims N beyond one dimension, -lbounds
 * LIST when a lower bound is not 0 (nothing for no array).
 */

int ListToArray(Tcl_Interp *interp, const CTypeForm &form, Tcl_Obj *list,
	const CObjectHooks &hooks, SAFEARRAY **out);
Tcl_Obj *ArrayToObj(Tcl_Interp *interp, SAFEARRAY *array, VARTYPE vt,
	bool typed, const CObjectHooks &hooks);
void AppendArrayShape(Tcl_Obj *list, SAFEARRAY *array);

/*
 * StoreThroughReference (References.cpp): writes a value where a
 * by-reference variant points, as the object that received the reference
 * would: converted to the type pointed to by CoerceValue (a VARIANT
 * pointed to takes the value as it is), giving back what was there (a
 * string freed, an object released, an array destroyed). S_OK,
 * E_INVALIDARG for no reference, DISP_E_BADVARTYPE for a type no value is
 * held as, or the failure of the conversion, which leaves the value
 * pointed to as it was.
 */

HRESULT StoreThroughReference(VARIANT *ref, const VARIANT *value);

#endif /* ZEMBA_VALUES_H */
