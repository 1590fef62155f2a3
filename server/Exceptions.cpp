/*
 * Exceptions.cpp --
 *
 *	The exceptions that members raise, through the shared store of
 *	their texts (ExceptionTexts.h).
 */

#include "Declaration.h"
#include "ExceptionTexts.h"
#include "Text.h"

/*
 * RaiseException --
 *	See Declaration.h.
 */

HRESULT
RaiseException(CMemberCall &call, WORD wCode, SCODE scode,
	const std::string &source, const std::string &description,
	const std::string &helpFile, bool deferred, DWORD helpContext)
{
    return CExceptionTexts<NewBstrOrNull>::Raise(call.excep, wCode, scode,
	    source, description, helpFile, deferred, helpContext);
}
