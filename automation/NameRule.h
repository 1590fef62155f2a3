/*
 * NameRule.h --
 *
 *	The one rule by which the runtime and the server package match
 *	names: a to z match A to Z, and every other character matches only
 *	itself. Letters beyond ASCII are not folded: "\u00e9t\u00e9" and
 *	"\u00c9T\u00c9" are two names, as they are in the extension's member
 *	cache. A rule that folded them would depend on a locale's case
 *	tables, which the platform's and Tcl's do not share. Needs no Tcl,
 *	so that the runtime can use it.
 */

#ifndef ZEMBA_NAMERULE_H
#define ZEMBA_NAMERULE_H

#include "automation.h"

#include <string>

/*
 * FoldNameUnit, NameKey, NamesEqual --
 *	FoldNameUnit folds one UTF-16 unit or UTF-8 byte (the rule changes
 *	no byte of a multi-byte sequence); NameKey is a UTF-8 name with each
 *	byte folded, the key under which two names match when their keys are
 *	equal; NamesEqual says whether a and the NUL-terminated b (null
 *	matches nothing) are the same name.
 */

inline unsigned
FoldNameUnit(unsigned c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

inline std::string
NameKey(const std::string &utf8)
{
    std::string key(utf8);
    for (char &c : key) {
	c = (char) FoldNameUnit((unsigned char) c);
    }
    return key;
}

inline bool
NamesEqual(const std::basic_string<OLECHAR> &a, const OLECHAR *b)
{
    if (b == nullptr) {
	return false;
    }
    size_t i = 0;
    for (; i < a.size(); i++) {
	if (b[i] == 0 || FoldNameUnit(a[i]) != FoldNameUnit(b[i])) {
	    return false;
	}
    }
    return b[i] == 0;
}

#endif /* ZEMBA_NAMERULE_H */
