/*
 * Utf16Text.h --
 *
 *	Interpreter text and automation strings (UTF-16 units) converted
 *	character for character through Tcl's own UTF-16 conversions, so
 *	that one source serves Tcl 8.6, whose characters are UTF-16 units,
 *	and Tcl 9, whose characters are whole code points: a character
 *	beyond U+FFFF becomes its surrogate pair in a string, and a pair
 *	comes back as that character (in Tcl 8.6 as the two characters Tcl
 *	keeps for it); a NUL stays a NUL, a lone surrogate stays itself.
 *
 * TextToUtf16: appends the units of text's first length bytes (all of a
 *	NUL-terminated text for -1) to the initialised units and answers
 *	the first; *count receives how many there are.
 * Utf16ToText: appends the text of count units to the initialised text.
 * ObjToBstr: the object's whole text as a new BSTR, null when the
 *	automation layer cannot allocate one.
 * Utf16ToObj: a new object (reference count 0) with the text of count
 *	units.
 *
 * Tcl 9 keeps a text as it was made; a text made from bytes that are not
 * UTF-8 would otherwise be read byte by byte as other characters.
 * InvalidTextIndex: the character index of the first such byte sequence
 *	in the first length bytes of text, or -1 when there is none (always
 *	-1 under Tcl 8.6, whose every text converts).
 * CheckWordsText: TCL_OK when the text of every word is valid (always
 *	under Tcl 8.6); else TCL_ERROR with the message 'invalid byte
 *	sequence in word N at index I: '\xHH'' (N counted from 0 in the
 *	words given, I in characters) and the errorCode ZEMBA TEXT {word N
 *	index I}.
 */

#ifndef ZEMBA_UTF16TEXT_H
#define ZEMBA_UTF16TEXT_H

#include "convert/TclCompat.h"

#include "automation/automation.h"

const OLECHAR *TextToUtf16(const char *text, Tcl_Size length,
	Tcl_DString *units, Tcl_Size *count);
void Utf16ToText(const OLECHAR *units, Tcl_Size count, Tcl_DString *text);
BSTR ObjToBstr(Tcl_Obj *obj);
Tcl_Obj *Utf16ToObj(const OLECHAR *units, Tcl_Size count);

Tcl_Size InvalidTextIndex(const char *text, Tcl_Size length);
#if TCL_MAJOR_VERSION >= 9
int CheckWordsText(Tcl_Interp *interp, Tcl_Size objc, Tcl_Obj *const objv[]);
#else
inline int
CheckWordsText(Tcl_Interp *, Tcl_Size, Tcl_Obj *const [])
{
    return TCL_OK;
}
#endif

#endif /* ZEMBA_UTF16TEXT_H */
