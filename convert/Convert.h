/*
 * Convert.h --
 *
 *	Text and variant conversions shared by every subsystem, and the
 *	messages for failed automation calls.
 */

#ifndef ZEMBA_CONVERT_H
#define ZEMBA_CONVERT_H

#include "convert/TclCompat.h"

#include <memory>

#include "automation/automation.h"

/*
 * Interpreter text crosses into automation strings and back through
 * UTF-16 (convert/Utf16Text.h).
 *
 * AnsiToBstr: the whole text as a new BSTR (empty text: empty, non-null
 *	string), or null when the automation layer cannot allocate one.
 * BstrToAnsi: the string up to its first NUL as a new text owned by the
 *	pointer handed back; a null or empty BSTR gives an empty text.
 * BstrToObj: the whole string, embedded NULs kept, as a new Tcl object
 *	(reference count 0); a null or empty BSTR gives an empty text.
 * StringToVariant: fills the caller's variant (no VariantInit needed)
 *	from a script word: VT_I4 for a decimal integer in range, VT_BOOL
 *	for true or false in any case, VT_R4 for what the automation layer
 *	reads as a float, else VT_BSTR. The caller clears it.
 * UpperCaseKey: fills the initialised key with the name, a to z made
 *	capitals and every other byte kept; the caller frees the key.
 */

BSTR AnsiToBstr(const char *text);

/*
 * HoldsNul: whether a text holds the character U+0000, which a name cannot
 * hold: the platform reads a name only up to it, so such a name would name
 * another member, class or object.
 */

bool HoldsNul(const char *text);
std::unique_ptr<char[]> BstrToAnsi(BSTR bstr);
Tcl_Obj *BstrToObj(BSTR bstr);
void StringToVariant(VARIANT *variant, const char *text);

/*
 * CoerceValue: the one conversion of a value to another type (from and to
 * text among them) that the codec makes, VariantChangeType with no flags;
 * out may be in. The platform's HRESULT; a failure leaves out as it was.
 */

HRESULT CoerceValue(VARIANT *out, const VARIANT *in, VARTYPE vt);

/*
 * ParseDecimalLong: 1 with the value in *value when the word is an
 * optionally signed run of decimal digits, blanks around allowed, that fits
 * a LONG; 0 otherwise. Every such word converts to the same LONG as the
 * platform reads the text.
 */

int ParseDecimalLong(const char *text, LONG *value);
void UpperCaseKey(const char *name, Tcl_DString *key);

/*
 * ReportDispatchError: resets the interpreter result and sets the message
 * for a failed Invoke, and its errorCode (with the member name when given,
 * and for DISP_E_TYPEMISMATCH or DISP_E_PARAMNOTFOUND the argument's
 * position counted from 1 in the script's order, from *argError of a call
 * with argCount arguments); for DISP_E_EXCEPTION runs the deferred fill-in
 * and releases the record's strings.
 */

void ReportDispatchError(HRESULT hr, Tcl_Interp *interp,
	EXCEPINFO *excepInfo, const char *member = nullptr,
	const UINT *argError = nullptr, UINT argCount = 0);

/*
 * AppendFailureWords (FailureWords.cpp): appends to an initialised text
 * what a failure code means: the platform's text of it, else for a
 * script-runtime code (0x800A....) our own words, else its name; false,
 * appending nothing, for a code that nothing names.
 */

bool AppendFailureWords(HRESULT code, Tcl_DString *text);

/*
 * errorCode (ErrorCode.cpp). Every failure of every command sets one after
 * the command's last reset of the result, through SetErrorCode or
 * SetUsageErrorCode:
 *	ZEMBA REASON DICT		a failure the extension found itself
 *	ZEMBA REASON HRESULT DICT	a failed platform call; 0x%08X
 *	TCL WRONGARGS			wrong usage of a command
 * DICT, always last, holds what is known: member, argument, object,
 * progid, group, constant, and an exception's wcode or scode, source,
 * description, helpfile and helpcontext.
 *
 * CFailure: one failure being described. CFailure(REASON) is found by the
 *	extension; CFailure(REASON, hr) is a failed platform call named by
 *	its step (hr S_OK: the call handed out nothing, no HRESULT is
 *	written); CFailure(hr) takes its reason from HresultReason.
 *	Add and Exception fill the dict and chain:
 *	    SetErrorCode(interp, CFailure("NOMEMBER").Add("member", name));
 * HresultObj: an HRESULT written as errorCode writes it (new object).
 */

class CFailure {
public:
    explicit CFailure(const char *reason, HRESULT hr = S_OK);
    explicit CFailure(HRESULT hr);
    ~CFailure();
    CFailure(const CFailure &) = delete;
    CFailure &operator=(const CFailure &) = delete;

    CFailure &Add(const char *key, const char *value);
    CFailure &Add(const char *key, long value);
    CFailure &Add(const char *key, Tcl_Obj *value);
    CFailure &Exception(const EXCEPINFO *excepInfo);

private:
    const char *m_pReason;	/* symbolic reason; lives as the program */
    HRESULT m_Hr;		/* the platform's answer, or S_OK */
    Tcl_Obj *m_pDetails;	/* the dict; one reference held */
    friend void SetErrorCode(Tcl_Interp *interp, const CFailure &failure);
};

void SetErrorCode(Tcl_Interp *interp, const CFailure &failure);
void SetUsageErrorCode(Tcl_Interp *interp);
Tcl_Obj *HresultObj(HRESULT hr);

/* An HRESULT as errorCode and the typed values write it, 0x%08X, to put
 * into a message. */

class CHresultText {
public:
    explicit CHresultText(HRESULT hr);
    const char *Get() const { return m_Text; }

private:
    char m_Text[12];		/* "0x" + 8 digits + NUL */
};

/*
 * The HRESULTs known by more than their number (Hresults.cpp), in one
 * table:
 * HresultReason: the word of an HRESULT in errorCode (EXCEPTION,
 *	NOMEMBER, BUSY, ...; FAILED for the rest).
 * HresultMessage: the fixed message of an Invoke that failed with it
 *	("member not found."; "Unknown Error" for the rest).
 * HresultName: the symbolic name of a code (E_FAIL), or null.
 * HresultByName: the code of a symbolic name that scripts write
 *	(E_FAIL, DISP_E_PARAMNOTFOUND); false for another text.
 * ReadHresult: an HRESULT written by name or as a number (decimal, 0x
 *	hexadecimal, negative or the unsigned 32-bit pattern); false for
 *	another text.
 */

const char *HresultReason(HRESULT hr);

/*
 * ServerUnreachable: whether a failure says that the object's server is
 * gone or cannot be reached (errorCode NOHOST or DISCONNECTED): whatever
 * the call asked, that is its cause.
 */

bool ServerUnreachable(HRESULT hr);
const char *HresultMessage(HRESULT hr);
const char *HresultName(HRESULT hr);
bool HresultByName(const char *name, HRESULT *hr);
bool ReadHresult(Tcl_Obj *word, HRESULT *hr);

#endif /* ZEMBA_CONVERT_H */
