/*
 * typedesc.cpp --
 *
 *	Type descriptions (TYPEDESC) as the platform's type information gives
 *	them for the runtime's declared types: a by-reference type as VT_PTR
 *	to the type referred to, an array type as VT_SAFEARRAY of its element
 *	type, each pointing at a description of its own (lptdesc); a plain
 *	type as itself; and the flags of a declared parameter.
 */

#include "internal.h"

namespace zrt {
namespace internal {

/*
 * FillTypeDesc --
 *	Describes the declared type vt in *td, allocating the chain of
 *	lptdesc descriptions that VT_BYREF and VT_ARRAY need (VT_BYREF first,
 *	so a reference to an array is VT_PTR to VT_SAFEARRAY). FreeTypeDesc
 *	gives the chain back.
 */

void
FillTypeDesc(TYPEDESC *td, VARTYPE vt)
{
    td->lptdesc = nullptr;
    if (vt & VT_BYREF) {
	td->vt = VT_PTR;
	td->lptdesc = new TYPEDESC();
	FillTypeDesc(td->lptdesc, (VARTYPE) (vt & ~VT_BYREF));
    } else if (vt & VT_ARRAY) {
	td->vt = VT_SAFEARRAY;
	td->lptdesc = new TYPEDESC();
	FillTypeDesc(td->lptdesc, (VARTYPE) (vt & ~VT_ARRAY));
    } else {
	td->vt = vt;
    }
}

/*
 * FreeTypeDesc --
 *	Frees the lptdesc chain that FillTypeDesc made for *td (not *td).
 */

void
FreeTypeDesc(TYPEDESC *td)
{
    if ((td->vt == VT_PTR || td->vt == VT_SAFEARRAY) &&
	    td->lptdesc != nullptr) {
	FreeTypeDesc(td->lptdesc);
	delete td->lptdesc;
	td->lptdesc = nullptr;
    }
}

/*
 * ParamFlags --
 *	The wParamFlags of a declared parameter, before PARAMFLAG_FOPT: the
 *	flags declared, or by default PARAMFLAG_FIN, with PARAMFLAG_FOUT too
 *	for a by-reference type (no default for exact flags).
 */

USHORT
ParamFlags(const Param &param)
{
    if (param.flags != 0 || param.exactFlags) {
	return param.flags;
    }
    return (USHORT) (PARAMFLAG_FIN |
	    ((param.vt & VT_BYREF) ? PARAMFLAG_FOUT : 0));
}

/*
 * HandedOutParamFlags --
 *	The wParamFlags that a FUNCDESC gives parameter index of f:
 *	ParamFlags, with PARAMFLAG_FOPT for the trailing cParamsOpt ones (when
 *	f has that many) and PARAMFLAG_FHASDEFAULT for one with a default;
 *	exact flags as they are.
 */

USHORT
HandedOutParamFlags(const Function &f, size_t index)
{
    if (f.params[index].exactFlags) {
	return f.params[index].flags;
    }
    size_t count = f.params.size();
    size_t firstOpt = f.cParamsOpt > 0 && (size_t) f.cParamsOpt <= count
	    ? count - f.cParamsOpt : count;
    const Param &p = f.params[index];
    return (USHORT) (ParamFlags(p) |
	    (index >= firstOpt ? PARAMFLAG_FOPT : 0) |
	    (p.hasDefault ? PARAMFLAG_FHASDEFAULT : 0));
}

}  // namespace internal
}  // namespace zrt
