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

/*
 * MatchNames --
 *	GetIDsOfNames over one type: names[0] to the id of the first
 *	function, else variable, of that name, and each further name to the
 *	position of that function's parameter of that name. names holds the
 *	type's names in UTF-16 (funcs, vars, and params per function), type
 *	its functions and variables (each with its memid) in the same order.
 *	Unknown names get MEMBERID_NIL and make the answer
 *	DISP_E_UNKNOWNNAME; the others are still filled in. E_INVALIDARG
 *	without names or ids.
 */

template <class Names, class Type>
HRESULT
MatchNames(const Names &n, const Type &t, LPOLESTR *names, UINT cNames,
	MEMBERID *ids)
{
    if (names == nullptr || ids == nullptr || cNames == 0) {
	return E_INVALIDARG;
    }
    for (UINT i = 0; i < cNames; i++) {
	ids[i] = MEMBERID_NIL;
    }
    int fi = -1;
    bool all = false;
    for (size_t i = 0; i < n.funcs.size() && fi < 0; i++) {
	if (NamesEqual(n.funcs[i], names[0])) {
	    fi = (int) i;
	    ids[0] = t.funcs[i].memid;
	    all = true;
	}
    }
    for (size_t i = 0; !all && i < n.vars.size(); i++) {
	if (NamesEqual(n.vars[i], names[0])) {
	    ids[0] = t.vars[i].memid;
	    all = true;
	}
    }
    for (UINT k = 1; k < cNames; k++) {
	bool hit = false;
	for (size_t j = 0; fi >= 0 && j < n.params[fi].size() && !hit; j++) {
	    if (NamesEqual(n.params[fi][j], names[k])) {
		ids[k] = (MEMBERID) j;
		hit = true;
	    }
	}
	all = all && hit;
    }
    return all ? S_OK : DISP_E_UNKNOWNNAME;
}

#endif /* ZEMBA_NAMERULE_H */
