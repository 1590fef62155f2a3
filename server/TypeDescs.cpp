/*
 * TypeDescs.cpp --
 *
 *	Declared types as TYPEDESCs (see TypeDescs.h), and the flags of a
 *	declared parameter as a FUNCDESC gives them.
 */

#include "TypeDescs.h"

/*
 * CTypeDescs::Keep --
 *	A copy of td that lives as long as this object.
 */

TYPEDESC *
CTypeDescs::Keep(const TYPEDESC &td)
{
    m_Kept.emplace_back(new TYPEDESC(td));
    return m_Kept.back().get();
}

/*
 * CTypeDescs::Describe --
 *	The TYPEDESC of a declared type: VT_BYREF first (VT_PTR), then
 *	VT_ARRAY (VT_SAFEARRAY), then the type itself; a plain VT_PTR or
 *	VT_SAFEARRAY over the chain's types, pointing to a VARIANT where the
 *	chain ends early; VT_USERDEFINED with the href of the named type.
 */

TYPEDESC
CTypeDescs::Describe(VARTYPE vt, const CTypeChain &chain)
{
    TYPEDESC td = {};
    if (vt & (VT_BYREF | VT_ARRAY)) {
	bool byref = (vt & VT_BYREF) != 0;
	VARTYPE inner = (VARTYPE) (vt & ~(byref ? VT_BYREF : VT_ARRAY));
	td.vt = byref ? VT_PTR : VT_SAFEARRAY;
	td.lptdesc = Keep(Describe(inner, CTypeChain()));
	return td;
    }
    td.vt = vt;
    if (vt == VT_USERDEFINED) {
	td.hreftype = m_HrefOf(chain.userType);
    } else if (vt == VT_PTR || vt == VT_SAFEARRAY) {
	CTypeChain rest;
	VARTYPE next = VT_VARIANT;
	if (!chain.inner.empty()) {
	    next = chain.inner[0];
	    rest.inner.assign(chain.inner.begin() + 1, chain.inner.end());
	    rest.userType = chain.userType;
	}
	td.lptdesc = Keep(Describe(next, rest));
    }
    return td;
}

/*
 * HandedOutParamFlags --
 *	See TypeDescs.h.
 */

USHORT
HandedOutParamFlags(const CFuncDecl &func, size_t index)
{
    const CParamDecl &p = func.params[index];
    if (p.exactFlags) {
	return p.flags;
    }
    USHORT flags = p.flags != 0 ? p.flags : (USHORT) (PARAMFLAG_FIN |
	    ((p.vt & VT_BYREF) ? PARAMFLAG_FOUT : 0));
    size_t count = func.params.size();
    size_t firstOpt = func.cParamsOpt > 0 && (size_t) func.cParamsOpt <= count
	    ? count - func.cParamsOpt : count;
    return (USHORT) (flags | (index >= firstOpt ? PARAMFLAG_FOPT : 0) |
	    (p.hasDefault ? PARAMFLAG_FHASDEFAULT : 0));
}
