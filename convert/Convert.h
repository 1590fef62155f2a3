/*
 * Convert.h --
 *
 *	Text and variant conversions shared by every subsystem, and the
 *	messages for failed automation calls.
 */

#ifndef ZEMBA_CONVERT_H
#define ZEMBA_CONVERT_H

#include <tcl.h>

#include "automation.h"

/*
 * Interpreter text is UTF-8 and crosses with AUTOMATION_TEXT_CP.
 *
 * AnsiToBstr: the whole text as a new BSTR (empty text: empty, non-null
 *	string), or null when the automation layer cannot allocate one.
 * BstrToAnsi: the string up to its first NUL as a new[] text that the
 *	caller delete[]s; a null or empty BSTR gives an empty text.
 * StringToVariant: fills the caller's variant (no VariantInit needed)
 *	from a script word: VT_I4 for a decimal integer in range, VT_BOOL
 *	for true or false in any case, VT_R4 for what the automation layer
 *	reads as a float, else VT_BSTR. The caller clears it.
 * UpperCaseKey: the name with a to z made capitals, every other byte
 *	kept, Tcl_Alloc'd; the caller Tcl_Free's it.
 */

BSTR AnsiToBstr(const char *text);
char *BstrToAnsi(BSTR bstr);
void StringToVariant(VARIANT *variant, const char *text);
char *UpperCaseKey(const char *name);

/*
 * ReportDispatchError: resets the interpreter result and sets the message
 * for a failed Invoke; for DISP_E_EXCEPTION runs the deferred fill-in and
 * releases the record's strings.
 */

void ReportDispatchError(HRESULT hr, Tcl_Interp *interp,
	EXCEPINFO *excepInfo);

#endif /* ZEMBA_CONVERT_H */
