/*
 * messagebox.cpp --
 *
 *	MessageBoxA: there is no desktop here, so the caption and the text go
 *	to standard error, and the box is answered at once with IDOK.
 */

#include "internal.h"

#include <stdio.h>

/*
 * MessageBoxA --
 *	Writes "caption: text" and a line break to standard error; returns 1
 *	(IDOK). The owner window and the style are ignored.
 */

extern "C" int
MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    (void) hWnd;
    (void) uType;
    fprintf(stderr, "%s: %s\n", lpCaption != nullptr ? lpCaption : "Error",
	    lpText != nullptr ? lpText : "");
    fflush(stderr);
    return 1;
}
