/*
 * FailureWords.cpp --
 *
 *	The words that say what a failure code means, for a message that
 *	would otherwise end empty (an exception raised without a
 *	description): the platform's own text of the code, or for the codes
 *	of script runtimes (facility 0x0A, "0x800A...."), which have no
 *	platform text, short words of our own, or else the code's name.
 */

#include <string.h>

#include <memory>
#include <new>

#include "convert/Convert.h"
#include "convert/Utf16Text.h"

#include "convert/AssertFatal.h"

namespace {

/*
 * The script-runtime errors that the platform's own classes raise (the
 * dictionary, the file system, the shell, regular expressions) and the
 * common ones of script hosts, by their number (the code's low word).
 */

const struct {
    unsigned m_Number;
    const char *m_pWords;
} g_ScriptErrors[] = {
    {5, "invalid call or argument"},
    {6, "overflow"},
    {7, "out of memory"},
    {9, "index out of range"},
    {11, "division by zero"},
    {13, "type mismatch"},
    {52, "bad file name or number"},
    {53, "file not found"},
    {54, "bad file mode"},
    {55, "file already open"},
    {57, "device input/output error"},
    {58, "file already exists"},
    {61, "disk full"},
    {62, "read past the end of the file"},
    {67, "too many files"},
    {68, "device unavailable"},
    {70, "permission denied"},
    {71, "disk not ready"},
    {74, "cannot rename to another drive"},
    {75, "path or file access error"},
    {76, "path not found"},
    {91, "object variable not set"},
    {94, "invalid use of Null"},
    {424, "object required"},
    {429, "cannot create the object"},
    {438, "object has no such property or method"},
    {440, "automation error"},
    {445, "object does not support this action"},
    {446, "object does not support named arguments"},
    {448, "named argument not found"},
    {449, "argument not optional"},
    {450, "wrong number of arguments or invalid property assignment"},
    {451, "object is not a collection"},
    {457, "key already in the collection"},
    {500, "variable is undefined"},
    {5017, "syntax error in the regular expression"},
    {32811, "element not found"},
};

/*
 *----------------------------------------------------------------------
 *
 * AppendPlatformText --
 *
 *	Appends the platform's text of a code (FormatMessageW from the
 *	system's messages, inserts left alone), its line breaks turned into
 *	single blanks and without the trailing ones.
 *
 * Results:
 *	True when the platform has a text for the code.
 *
 * Side effects:
 *	Appends to text. A failed allocation ends the process through
 *	ASSERT_FATAL.
 *
 *----------------------------------------------------------------------
 */

bool
AppendPlatformText(
    HRESULT code,		/* the code */
    Tcl_DString *text)		/* initialised; receives the words */
{
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM
	    | FORMAT_MESSAGE_IGNORE_INSERTS;
    /* A buffer too small fails the call: it grows to the longest text
     * the function can give (64K characters). */
    for (DWORD size = 256; size <= 65536; size *= 4) {
	std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[size]);
	ASSERT_FATAL(buffer != nullptr);
	DWORD length = FormatMessageW(flags, nullptr, (DWORD) code, 0,
		buffer.get(), size, nullptr);
	if (length == 0) {
	    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
		continue;
	    }
	    return false;
	}
	DWORD kept = 0;
	for (DWORD i = 0; i < length; i++) {
	    WCHAR unit = buffer[i];
	    if (unit == '\r' || unit == '\n') {
		unit = ' ';
	    }
	    if (unit == ' ' && (kept == 0 || buffer[kept - 1] == ' ')) {
		continue;
	    }
	    buffer[kept++] = unit;
	}
	while (kept > 0 && buffer[kept - 1] == ' ') {
	    kept--;
	}
	if (kept == 0) {
	    return false;
	}
	Utf16ToText((const OLECHAR *) buffer.get(), (Tcl_Size) kept, text);
	return true;
    }
    return false;
}

/*
 * ScriptErrorWords --
 *	Our words for a script-runtime code, or null.
 */

const char *
ScriptErrorWords(
    HRESULT code)		/* the code */
{
    if (((ULONG) code & 0xFFFF0000UL) != 0x800A0000UL) {
	return nullptr;
    }
    unsigned number = (unsigned) ((ULONG) code & 0xFFFF);
    for (const auto &error : g_ScriptErrors) {
	if (error.m_Number == number) {
	    return error.m_pWords;
	}
    }
    return nullptr;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * AppendFailureWords --
 *
 *	Appends what a failure code means: the platform's text, else for a
 *	script-runtime code our own words, else the code's name.
 *
 * Results:
 *	True when something was appended; false for a code that nothing
 *	names.
 *
 * Side effects:
 *	Appends to text.
 *
 *----------------------------------------------------------------------
 */

bool
AppendFailureWords(
    HRESULT code,		/* the code */
    Tcl_DString *text)		/* initialised; receives the words */
{
    if (AppendPlatformText(code, text)) {
	return true;
    }
    const char *words = ScriptErrorWords(code);
    if (words == nullptr) {
	words = HresultName(code);
    }
    if (words == nullptr) {
	return false;
    }
    Tcl_DStringAppend(text, words, -1);
    return true;
}
