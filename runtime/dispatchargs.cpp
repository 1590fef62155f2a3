/*
 * dispatchargs.cpp --
 *
 *	How the standard dispatch places the arguments of an Invoke on the
 *	parameters of the member invoked, as the platform's standard
 *	implementation does: rgvarg holds the named arguments first (each
 *	with its DISPID in rgdispidNamedArgs: a parameter's position, or
 *	DISPID_PROPERTYPUT for the value of a put, which comes first) and
 *	then the positional ones, last first. A parameter that no argument
 *	fills is missing.
 *
 *	Where the platform's documentation names an answer (a named DISPID
 *	that is no parameter: DISP_E_PARAMNOTFOUND with *puArgErr at it; a
 *	count of arguments that does not fit: DISP_E_BADPARAMCOUNT) this
 *	follows it, also where Wine answers otherwise (it counts such a
 *	DISPID as a missing argument, ignores extra arguments and takes the
 *	first of a parameter named twice).
 */

#include "internal.h"

#include <algorithm>

namespace zrt {
namespace internal {

/*
 * IsOptional --
 *	Whether parameter i of a function may be missing: one of the
 *	trailing cParamsOpt, or flagged PARAMFLAG_FOPT.
 */

bool
IsOptional(const Function &f, size_t i)
{
    size_t n = f.params.size();
    if (f.cParamsOpt > 0 && i + (size_t) f.cParamsOpt >= n) {
	return true;
    }
    return (f.params[i].flags & PARAMFLAG_FOPT) != 0;
}

/*
 * PlaceArguments --
 *	Fills places->slots (one per parameter of func, and as many more as
 *	a variable list receives) with the rgvarg position of the argument
 *	for each, or NO_ARGUMENT, and places->value with the position of a
 *	put's value. func is the function invoked (its parameters are a
 *	put's index parameters), or null for a variable, which has none;
 *	required counts the parameters up to the last one that is not
 *	optional (IsOptional); namedArgs says whether the object takes named
 *	arguments other than a put's value.
 *
 *	Returns S_OK, or what the platform answers, with *argErr (when
 *	given) the rgvarg position at fault where there is one:
 *	  named arguments when the object takes none	DISP_E_NONAMEDARGS
 *	  a put whose first named argument is not DISPID_PROPERTYPUT (the
 *	  platform takes the value there), a DISPID_PROPERTYPUT anywhere
 *	  else, a named DISPID that is no parameter's position, a parameter
 *	  named twice or named and also given by position
 *							DISP_E_PARAMNOTFOUND
 *	  more positional arguments than declared (for a fixed list), or
 *	  fewer arguments in all than the parameters that are not optional
 *							DISP_E_BADPARAMCOUNT
 *	  a parameter that is not optional and that no argument fills
 *							DISP_E_PARAMNOTOPTIONAL
 */

HRESULT
PlaceArguments(const DISPPARAMS *params, bool put, const Function *func,
	size_t required, bool namedArgs, CArgPlaces *places, UINT *argErr)
{
    size_t declared = func != nullptr ? func->params.size() : 0;
    bool variable = func != nullptr && func->cParamsOpt == -1;
    UINT named = params->cNamedArgs;
    const DISPID *ids = params->rgdispidNamedArgs;
    auto fault = [argErr](UINT pos, HRESULT hr) {
	if (argErr != nullptr) {
	    *argErr = pos;
	}
	return hr;
    };

    bool onlyPutValue = put && named == 1 && ids[0] == DISPID_PROPERTYPUT;
    if (named > 0 && !namedArgs && !onlyPutValue) {
	return DISP_E_NONAMEDARGS;
    }
    /* A put's value is the first named argument, named
     * DISPID_PROPERTYPUT; that DISPID names nothing else. */
    if (put && (named == 0 || ids[0] != DISPID_PROPERTYPUT)) {
	return DISP_E_PARAMNOTFOUND;
    }
    places->value = put ? 0 : NO_ARGUMENT;
    for (UINT k = put ? 1 : 0; k < named; k++) {
	if (ids[k] == DISPID_PROPERTYPUT) {
	    return fault(k, DISP_E_PARAMNOTFOUND);
	}
    }

    UINT positional = params->cArgs - named;
    UINT namedParams = named - (put ? 1 : 0);
    size_t mandatory = 0;		/* parameters that need an argument */
    for (size_t i = 0; i < required; i++) {
	mandatory += IsOptional(*func, i) ? 0 : 1;
    }
    if ((!variable && positional > declared) ||
	    positional + namedParams < mandatory) {
	return DISP_E_BADPARAMCOUNT;
    }
    size_t slots = std::max(declared, (size_t) positional);
    places->slots.assign(slots, NO_ARGUMENT);
    for (UINT i = 0; i < positional; i++) {
	places->slots[i] = params->cArgs - 1 - i;
    }
    for (UINT k = put ? 1 : 0; k < named; k++) {
	if (ids[k] < 0 || (size_t) ids[k] >= declared ||
		places->slots[(size_t) ids[k]] != NO_ARGUMENT) {
	    return fault(k, DISP_E_PARAMNOTFOUND);
	}
	places->slots[(size_t) ids[k]] = k;
    }
    for (size_t i = 0; i < required; i++) {
	if (places->slots[i] == NO_ARGUMENT && !IsOptional(*func, i)) {
	    return DISP_E_PARAMNOTOPTIONAL;
	}
    }
    return S_OK;
}

}  // namespace internal
}  // namespace zrt
