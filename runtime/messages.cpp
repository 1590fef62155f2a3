/*
 * messages.cpp --
 *
 *	FormatMessageA for the system's messages of the result codes this
 *	runtime answers with, in the platform's English wording, each ending
 *	in a line break as the platform's do; GetLastError for its failures.
 *	A code without a message fails with ERROR_MR_MID_NOT_FOUND.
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
};

}  // namespace

/*
 * FormatMessageA --
 *	With FORMAT_MESSAGE_FROM_SYSTEM: copies the message of dwMessageId
 *	(a result code) and "\r\n" into lpBuffer of nSize bytes and answers
 *	its length without the NUL; 0 when there is none or it does not fit
 *	(GetLastError tells which). Inserts are never expanded; a buffer the
 *	function allocates is not offered.
 */

extern "C" DWORD
FormatMessageA(DWORD dwFlags, const void *lpSource, DWORD dwMessageId,
	DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize, void *Arguments)
{
    (void) lpSource;
    (void) dwLanguageId;
    (void) Arguments;
    if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 ||
	    (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0 ||
	    lpBuffer == nullptr) {
	t_LastError = 87;		/* ERROR_INVALID_PARAMETER */
	return 0;
    }
    for (const auto &m : g_Messages) {
	if ((DWORD) m.code != dwMessageId) {
	    continue;
	}
	size_t length = strlen(m.text) + 2;
	if (length + 1 > nSize) {
	    t_LastError = ERROR_INSUFFICIENT_BUFFER;
	    return 0;
	}
	memcpy(lpBuffer, m.text, length - 2);
	memcpy(lpBuffer + length - 2, "\r\n", 3);
	return (DWORD) length;
    }
    t_LastError = ERROR_MR_MID_NOT_FOUND;
    return 0;
}

extern "C" DWORD
GetLastError(void)
{
    return t_LastError;
}
