/*
 * Hresults.cpp --
 *
 *	The one table of the HRESULTs that the extension and the server
 *	package know by more than their number: the symbolic name that
 *	scripts may write for one (E_FAIL), the reason word of errorCode
 *	(NOMEMBER), and the fixed message of a failed Invoke where there is
 *	one. A code not listed has no name, the reason FAILED, and the
 *	message "Unknown Error". Every code that the platform, the runtime or
 *	a server answers the extension with is listed, so that a mock can
 *	fail with any code a script may see in errorCode.
 */

#include <stdint.h>
#include <string.h>

#include "convert/Convert.h"

namespace {

struct CHresultEntry {
    HRESULT m_Code;		/* the platform's result */
    const char *m_pName;	/* as scripts write it, or null */
    const char *m_pReason;	/* its word in errorCode, or null */
    const char *m_pMessage;	/* an Invoke's message for it, or null */
};

#define HR(code) code, #code

/* Codes that not every flavour's headers declare, by their value. */
#define HRV(value, name) (HRESULT) (ULONG) value, name

const CHresultEntry g_Hresults[] = {
    {HR(S_OK), nullptr, nullptr},
    {HR(S_FALSE), nullptr, nullptr},
    {HR(E_NOTIMPL), "NOTIMPL", nullptr},
    {HR(E_NOINTERFACE), "NOINTERFACE", nullptr},
    {HR(E_POINTER), nullptr, nullptr},
    {HR(E_ABORT), nullptr, nullptr},
    {HR(E_FAIL), nullptr, nullptr},
    {HR(E_UNEXPECTED), nullptr, nullptr},
    {HR(E_ACCESSDENIED), "ACCESSDENIED", nullptr},
    {HR(E_OUTOFMEMORY), "NOMEMORY", nullptr},
    {HR(E_INVALIDARG), "INVALIDARG", nullptr},
    {HR(RPC_E_CHANGED_MODE), nullptr, nullptr},
    {HR(RPC_E_DISCONNECTED), "DISCONNECTED",
	    "The object invoked has disconnected from its clients."},
    {HR(RPC_E_WRONG_THREAD), "WRONGTHREAD", nullptr},
    {HR(CO_E_OBJNOTCONNECTED), "DISCONNECTED", nullptr},
    {HRESULT_FROM_WIN32(RPC_S_UNKNOWN_IF), nullptr, "DISCONNECTED",
	    "The interface is unknown."},
    {HR(RPC_E_SERVERCALL_RETRYLATER), "BUSY", nullptr},
    {HR(RPC_E_CALL_REJECTED), "BUSY", nullptr},
    {HR(RPC_E_DISCONNECTED), "DISCONNECTED", nullptr},
    {HR(RPC_E_WRONG_THREAD), nullptr, nullptr},
    {HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), "RPC_S_SERVER_UNAVAILABLE",
	    "NOHOST", nullptr},
    {HRESULT_FROM_WIN32(RPC_S_CALL_FAILED), "RPC_S_CALL_FAILED",
	    "DISCONNECTED", nullptr},
    {HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE), "RPC_S_CALL_FAILED_DNE",
	    "DISCONNECTED", nullptr},
    {HR(RPC_E_SERVER_DIED), "DISCONNECTED", nullptr},
    {HR(RPC_E_SERVER_DIED_DNE), "DISCONNECTED", nullptr},
    {HR(CO_E_OBJNOTCONNECTED), "DISCONNECTED", nullptr},
    {HR(RPC_E_CALL_CANCELED), "CANCELED", nullptr},
    {HR(RPC_E_CANTCALLOUT_INEXTERNALCALL), "CANTCALLOUT", nullptr},
    {HR(CLASS_E_NOAGGREGATION), nullptr, nullptr},
    {HR(CLASS_E_CLASSNOTAVAILABLE), nullptr, nullptr},
    {HR(REGDB_E_CLASSNOTREG), "CLASSNOTREG", nullptr},
    {HR(REGDB_E_KEYMISSING), "CLASSNOTREG", nullptr},
    {HR(CO_E_NOTINITIALIZED), "NOTINITIALIZED", nullptr},
    {HR(CO_E_CLASSSTRING), "NOCLASS", nullptr},
    {HR(CO_E_SERVER_EXEC_FAILURE), "SERVERFAILED", nullptr},
    {HRV(0x80040200, "CONNECT_E_NOCONNECTION"), nullptr, nullptr},
    {HRV(0x80040201, "CONNECT_E_ADVISELIMIT"), nullptr, nullptr},
    {HRV(0x80040202, "CONNECT_E_CANNOTCONNECT"), nullptr, nullptr},
    {HRV(0x80040203, "CONNECT_E_OVERRIDDEN"), nullptr, nullptr},
    {HR(MK_E_UNAVAILABLE), "NOTRUNNING", nullptr},
    {HR(MK_E_SYNTAX), "BADNAME", nullptr},
    {HR(MK_E_NOOBJECT), "NOOBJECT", nullptr},
    {HR(MK_E_CANTOPENFILE), "NOFILE", nullptr},
    {HR(MK_E_INVALIDEXTENSION), "BADEXTENSION", nullptr},
    {HR(DISP_E_UNKNOWNINTERFACE), "UNKNOWNINTERFACE", nullptr},
    {HR(DISP_E_MEMBERNOTFOUND), "MEMBERNOTFOUND", "member not found."},
    {HR(DISP_E_PARAMNOTFOUND), "PARAMNOTFOUND",
	    "unknown parameter ID encountered"},
    {HR(DISP_E_TYPEMISMATCH), "TYPEMISMATCH",
	    "argument could not be coerced to correct type"},
    {HR(DISP_E_UNKNOWNNAME), "NOMEMBER", nullptr},
    {HR(DISP_E_NONAMEDARGS), "NONAMEDARGS", "named arguments not supported."},
    {HR(DISP_E_BADVARTYPE), "BADVARTYPE", nullptr},
    {HR(DISP_E_EXCEPTION), "EXCEPTION", nullptr},
    {HR(DISP_E_OVERFLOW), "OVERFLOW",
	    "unspecified argument could not be coerced to correct type."},
    {HR(DISP_E_BADINDEX), "BADINDEX", nullptr},
    {HR(DISP_E_UNKNOWNLCID), nullptr, nullptr},
    {HR(DISP_E_ARRAYISLOCKED), nullptr, nullptr},
    {HR(DISP_E_BADPARAMCOUNT), "BADPARAMCOUNT",
	    "incorrect number of arguments"},
    {HR(DISP_E_PARAMNOTOPTIONAL), "PARAMNOTOPTIONAL",
	    "a required parameter was omitted."},
    {HR(DISP_E_BADCALLEE), nullptr, nullptr},
    {HR(DISP_E_NOTACOLLECTION), nullptr, nullptr},
    {HR(TYPE_E_LIBNOTREGISTERED), nullptr, nullptr},
    {HR(TYPE_E_ELEMENTNOTFOUND), nullptr, nullptr},
    {HRV(0x80029C4A, "TYPE_E_CANTLOADLIBRARY"), nullptr, nullptr},
    /* The management service's codes, which have no system text. */
    {HRV(0x80041001, "WBEM_E_FAILED"), nullptr, nullptr},
    {HRV(0x80041002, "WBEM_E_NOT_FOUND"), nullptr, nullptr},
    {HRV(0x80041003, "WBEM_E_ACCESS_DENIED"), nullptr, nullptr},
    {HRV(0x80041008, "WBEM_E_INVALID_PARAMETER"), nullptr, nullptr},
    {HRV(0x80041010, "WBEM_E_INVALID_CLASS"), nullptr, nullptr},
    {HRV(0x80041017, "WBEM_E_INVALID_QUERY"), nullptr, nullptr},
};

#undef HR
#undef HRV

/*
 *----------------------------------------------------------------------
 *
 * FindHresult --
 *
 *	The table's entry of a code.
 *
 * Results:
 *	The entry, or null for a code not listed.
 *
 *----------------------------------------------------------------------
 */

const CHresultEntry *
FindHresult(
    HRESULT hr)			/* the code */
{
    for (const CHresultEntry &entry : g_Hresults) {
	if (entry.m_Code == hr) {
	    return &entry;
	}
    }
    return nullptr;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * HresultReason, HresultMessage --
 *
 *	The symbolic reason of an HRESULT for errorCode; the fixed message
 *	of an Invoke that failed with it.
 *
 * Results:
 *	A text that lives as long as the program: FAILED for a code that has
 *	no reason of its own, "Unknown Error" for one without a message
 *	(DISP_E_UNKNOWNNAME and DISP_E_EXCEPTION among them: the exception's
 *	message is made from its record).
 *
 *----------------------------------------------------------------------
 */

const char *
HresultReason(
    HRESULT hr)			/* the platform's result */
{
    const CHresultEntry *entry = FindHresult(hr);
    return entry != nullptr && entry->m_pReason != nullptr
	    ? entry->m_pReason : "FAILED";
}

const char *
HresultMessage(
    HRESULT hr)			/* what Invoke returned */
{
    const CHresultEntry *entry = FindHresult(hr);
    return entry != nullptr && entry->m_pMessage != nullptr
	    ? entry->m_pMessage : "Unknown Error";
}

/*
 *----------------------------------------------------------------------
 *
 * HresultName --
 *
 *	The symbolic name of an HRESULT, as scripts write it.
 *
 * Results:
 *	A text that lives as long as the program, or null for a code that
 *	the table does not list.
 *
 *----------------------------------------------------------------------
 */

const char *
HresultName(
    HRESULT hr)			/* the code */
{
    const CHresultEntry *entry = FindHresult(hr);
    return entry != nullptr ? entry->m_pName : nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * HresultByName, ReadHresult --
 *
 *	Read an HRESULT that a script wrote by its symbolic name (the case
 *	as the table writes it); or by name or as a number, any integer from
 *	-2147483648 to 4294967295, the negative ones and the unsigned 32-bit
 *	patterns alike.
 *
 * Results:
 *	True with the code in *hr; false for a text that names none.
 *
 *----------------------------------------------------------------------
 */

bool
HresultByName(
    const char *name,		/* the text */
    HRESULT *hr)		/* receives the code */
{
    for (const CHresultEntry &entry : g_Hresults) {
	if (entry.m_pName != nullptr && strcmp(name, entry.m_pName) == 0) {
	    *hr = entry.m_Code;
	    return true;
	}
    }
    return false;
}

bool
ReadHresult(
    Tcl_Obj *word,		/* the text */
    HRESULT *hr)		/* receives the code */
{
    if (HresultByName(Tcl_GetString(word), hr)) {
	return true;
    }
    Tcl_WideInt number;
    if (Tcl_GetWideIntFromObj(nullptr, word, &number) != TCL_OK
	    || number < INT32_MIN || number > (Tcl_WideInt) UINT32_MAX) {
	return false;
    }
    *hr = (HRESULT) (ULONG) number;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * ServerUnreachable --
 *
 *	Whether an HRESULT's reason is that the server is gone or cannot be
 *	reached.
 *
 *----------------------------------------------------------------------
 */

bool
ServerUnreachable(
    HRESULT hr)			/* the failure */
{
    const char *reason = HresultReason(hr);
    return strcmp(reason, "NOHOST") == 0
	    || strcmp(reason, "DISCONNECTED") == 0;
}
