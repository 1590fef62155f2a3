/*
 * Text.h --
 *
 *	The package's texts (UTF-8, as Tcl gives them) as automation strings
 *	and back, converted as the platform converts its code page
 *	AUTOMATION_TEXT_CP (Text.cpp).
 */

#ifndef ZEMBA_SERVER_TEXT_H
#define ZEMBA_SERVER_TEXT_H

#include "automation.h"

#include <string>

typedef std::basic_string<OLECHAR> COleText;	/* UTF-16 units */

COleText OleText(const std::string &utf8);
BSTR NewBstr(const std::string &utf8);		/* the caller frees it; null
						 * when memory is short */
BSTR NewBstrOrNull(const std::string &utf8);	/* null for "" too */
std::string Utf8Text(const OLECHAR *units, size_t count);
std::string Utf8Text(const OLECHAR *text);	/* up to the NUL; "" for
						 * null */

#endif /* ZEMBA_SERVER_TEXT_H */
