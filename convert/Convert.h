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

BSTR AnsiToBstr(const char *text);	/* new BSTR, or null */
char *BstrToAnsi(BSTR bstr);		/* new[] text; caller delete[]s */
void StringToVariant(VARIANT *variant, const char *text);
char *UpperCaseKey(const char *name);	/* Tcl_Alloc'd; caller Tcl_Free's */

void ReportDispatchError(HRESULT hr, Tcl_Interp *interp,
	EXCEPINFO *excepInfo);

#endif /* ZEMBA_CONVERT_H */
