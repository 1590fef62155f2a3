/*
 * Convert.h --
 *
 *	Text and variant conversions shared by every subsystem, and the
 *	messages for failed automation calls.
 */

#ifndef ZEMBA_CONVERT_H
#define ZEMBA_CONVERT_H

#include <tcl.h>

#include <memory>

#include "automation/automation.h"

/*
 * Interpreter text is UTF-8 and crosses with AUTOMATION_TEXT_CP.
 *
 * AnsiToBstr: the whole text as a new BSTR (empty text: empty, non-null
 *	string), or null when the automation layer cannot allocate one.
 * BstrToAnsi: the string up to its first NUL as a new text owned by the
 *	pointer handed back; a null or empty BSTR gives an empty text.
 * BstrToObj: the same text as a new Tcl object (reference count 0).
 * StringToVariant: fills the caller's variant (no VariantInit needed)
 *	from a script word: VT_I4 for a decimal integer in range, VT_BOOL
 *	for true or false in any case, VT_R4 for what the automation layer
 *	reads as a float, else VT_BSTR. The caller clears it.
 * UpperCaseKey: fills the initialised key with the name, a to z made
 *	capitals and every other byte kept; the caller frees the key.
 */

BSTR AnsiToBstr(const char *text);
std::unique_ptr<char[]> BstrToAnsi(BSTR bstr);
Tcl_Obj *BstrToObj(BSTR bstr);
void StringToVariant(VARIANT *variant, const char *text);
void UpperCaseKey(const char *name, Tcl_DString *key);

/*
 * FreeConversions: gives back what the conversions keep for the life of
 * the process (Tcl's utf-8 encoding); called at shutdown.
 */

void FreeConversions();

/*
 * ReportDispatchError: resets the interpreter result and sets the message
 * for a failed Invoke; for DISP_E_EXCEPTION runs the deferred fill-in and
 * releases the record's strings.
 */

void ReportDispatchError(HRESULT hr, Tcl_Interp *interp,
	EXCEPINFO *excepInfo);

#endif /* ZEMBA_CONVERT_H */
