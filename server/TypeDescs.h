/*
 * TypeDescs.h --
 *
 *	Declared types as the platform's type descriptions give them, for the
 *	builder of type libraries and for the identity of a declaration
 *	(TypeDescs.cpp): a by-reference type is VT_PTR to the type referred
 *	to, an array type VT_SAFEARRAY of its element type, a chain of
 *	pointers and arrays ends where declared (a chain that ends early
 *	points to a VARIANT), and a VT_USERDEFINED names a type by an href.
 */

#ifndef ZEMBA_SERVER_TYPEDESCS_H
#define ZEMBA_SERVER_TYPEDESCS_H

#include "Declaration.h"

#include <functional>
#include <memory>
#include <vector>

/*
 * CTypeDescs --
 *	TYPEDESCs of declared types and the descriptions they point to, all
 *	owned here until it goes.
 */

class CTypeDescs {
public:
    /* The href of a type by name (an href that names nothing for a name
     * the library lacks). */
    typedef std::function<HREFTYPE(const std::string &name)> HrefOf;

    explicit CTypeDescs(HrefOf hrefOf) : m_HrefOf(std::move(hrefOf)) {}

    TYPEDESC Describe(VARTYPE vt, const CTypeChain &chain);

private:
    TYPEDESC *Keep(const TYPEDESC &td);

    HrefOf m_HrefOf;
    std::vector<std::unique_ptr<TYPEDESC>> m_Kept;
};

/* The href that refers to no type of a library. */
#define NO_HREF ((HREFTYPE) 0xFFFFFFFEu)

/*
 * HandedOutParamFlags --
 *	The wParamFlags of parameter index of a function as its FUNCDESC
 *	gives them: the declared flags (by default PARAMFLAG_FIN, with
 *	PARAMFLAG_FOUT for a by-reference type), PARAMFLAG_FOPT for the
 *	trailing cParamsOpt ones and PARAMFLAG_FHASDEFAULT for one with a
 *	default value; exact flags as they are.
 */

USHORT HandedOutParamFlags(const CFuncDecl &func, size_t index);

#endif /* ZEMBA_SERVER_TYPEDESCS_H */
