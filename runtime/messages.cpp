/*
 * messages.cpp --
 *
 *	FormatMessageA and FormatMessageW for the system's messages of the
 *	result codes that this runtime, the platform's classes and the
 *	servers of the project answer with, in the platform's English
 *	wording, each ending in a line break as the platform's do;
 *	GetLastError for their failures. A code without a message fails
 *	with ERROR_MR_MID_NOT_FOUND.
 */

#include "internal.h"

#include <string.h>


namespace {

thread_local DWORD t_LastError = 0;	/* the calling thread's last error */

const struct {
    HRESULT code;
    const char *text;
} g_Messages[] = {
    {S_OK, "The operation completed successfully."},
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_ABORT, "Operation aborted"},
    {E_FAIL, "Unspecified error"},
    {E_UNEXPECTED, "Catastrophic failure"},
    {E_ACCESSDENIED, "Access is denied."},
    {E_OUTOFMEMORY, "Not enough memory resources are available to "
	    "complete this operation."},
    {E_INVALIDARG, "The parameter is incorrect."},
    {RPC_E_CHANGED_MODE, "Cannot change thread mode after it is set."},
    {RPC_E_DISCONNECTED, "The object invoked has disconnected from its "
	    "clients."},
    {RPC_E_WRONG_THREAD, "The application called an interface that was "
	    "marshalled for a different thread."},
    {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
    {CO_E_OBJNOTCONNECTED, "Object is not connected to server"},
    {REGDB_E_CLASSNOTREG, "Class not registered"},
    {CO_E_SERVER_EXEC_FAILURE, "Server execution failed"},
    {CO_E_CLASSSTRING, "Invalid class string"},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "The system cannot find the "
	    "file specified."},
    {HRESULT_FROM_WIN32(3) /* ERROR_PATH_NOT_FOUND */, "The system cannot "
	    "find the path specified."},
    {HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), "The RPC server is "
	    "unavailable."},
    {RPC_E_CALL_REJECTED, "Call was rejected by callee."},
    {RPC_E_SERVERCALL_RETRYLATER, "The message filter indicated that the "
	    "application is busy."},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class "
	    "object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested "
	    "class"},
    {MK_E_UNAVAILABLE, "Operation unavailable"},
    {MK_E_SYNTAX, "Invalid syntax"},
    {MK_E_NOOBJECT, "No object for moniker"},
    {MK_E_CANTOPENFILE, "Moniker cannot open file"},
    {MK_E_INVALIDEXTENSION, "Bad extension for file"},
    {DISP_E_UNKNOWNINTERFACE, "Unknown interface."},
    {DISP_E_MEMBERNOTFOUND, "Member not found."},
    {DISP_E_PARAMNOTFOUND, "Parameter not found."},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
    {DISP_E_UNKNOWNNAME, "Unknown name."},
    {DISP_E_NONAMEDARGS, "No named arguments."},
    {DISP_E_BADVARTYPE, "Bad variable type."},
    {DISP_E_EXCEPTION, "Exception occurred."},
    {DISP_E_OVERFLOW, "Out of present range."},
    {DISP_E_BADINDEX, "Invalid index."},
    {DISP_E_UNKNOWNLCID, "Unknown language."},
    {DISP_E_ARRAYISLOCKED, "Memory is locked."},
    {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
    {DISP_E_PARAMNOTOPTIONAL, "Parameter not optional."},
    {DISP_E_BADCALLEE, "Invalid callee."},
    {DISP_E_NOTACOLLECTION, "Does not support a collection."},
    {TYPE_E_LIBNOTREGISTERED, "Library not registered."},
    {TYPE_E_ELEMENTNOTFOUND, "Element not found."},
    {TYPE_E_CANTLOADLIBRARY, "Error loading type library/DLL."},
};

/*
 * FormatSystemMessage --
 *	FormatMessage of either width: copies the text of dwMessageId and
 *	"\r\n" into buffer of size units with its NUL and answers the length
 *	without the NUL; 0 with the thread's last error set for flags this
 *	runtime does not offer, a code without a message, or a buffer it
 *	does not fit.
 */

template <typename Unit>
DWORD
FormatSystemMessage(DWORD dwFlags, DWORD dwMessageId, Unit *buffer,
	DWORD size)
{
    if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 ||
	    (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0 ||
	    buffer == nullptr) {
	t_LastError = 87;		/* ERROR_INVALID_PARAMETER */
	return 0;
    }
    const char *text = nullptr;
    for (const auto &m : g_Messages) {
	if ((DWORD) m.code == dwMessageId) {
	    text = m.text;
	    break;
	}
    }
    if (text == nullptr) {
	t_LastError = ERROR_MR_MID_NOT_FOUND;
	return 0;
    }
    size_t length = strlen(text) + 2;
    if (length + 1 > size) {
	t_LastError = ERROR_INSUFFICIENT_BUFFER;
	return 0;
    }
    /* The texts are ASCII: each byte is one unit of either width. */
    for (size_t i = 0; i < length - 2; i++) {
	buffer[i] = (Unit) (unsigned char) text[i];
    }
    buffer[length - 2] = '\r';
    buffer[length - 1] = '\n';
    buffer[length] = 0;
    return (DWORD) length;
}

}  // namespace

/*
 * FormatMessageA, FormatMessageW --
 *	With FORMAT_MESSAGE_FROM_SYSTEM: copy the message of dwMessageId (a
 *	result code) and "\r\n" into lpBuffer of nSize units (bytes or
 *	UTF-16 units) and answer its length without the NUL; 0 when there is
 *	none or it does not fit (GetLastError tells which). Inserts are never
 *	expanded; a buffer the function allocates is not offered; every
 *	language reads the English texts.
 */

extern "C" DWORD
FormatMessageA(DWORD dwFlags, const void *lpSource, DWORD dwMessageId,
	DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize, void *Arguments)
{
    (void) lpSource;
    (void) dwLanguageId;
    (void) Arguments;
    return FormatSystemMessage(dwFlags, dwMessageId, lpBuffer, nSize);
}

extern "C" DWORD
FormatMessageW(DWORD dwFlags, const void *lpSource, DWORD dwMessageId,
	DWORD dwLanguageId, LPWSTR lpBuffer, DWORD nSize, void *Arguments)
{
    (void) lpSource;
    (void) dwLanguageId;
    (void) Arguments;
    return FormatSystemMessage(dwFlags, dwMessageId, lpBuffer, nSize);
}

extern "C" DWORD
GetLastError(void)
{
    return t_LastError;
}
