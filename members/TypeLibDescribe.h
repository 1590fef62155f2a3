/*
 * TypeLibDescribe.h --
 *
 *	A type library described as a Tcl dict: the library's attributes, its
 *	enumerations with their constants, its dispatch interfaces with their
 *	members, its coclasses with their interfaces, and the other types by
 *	name. doc/zemba1.n gives the dict's keys.
 */

#ifndef ZEMBA_TYPELIBDESCRIBE_H
#define ZEMBA_TYPELIBDESCRIBE_H

#include "convert/TclCompat.h"

#include <string>

#include "automation/automation.h"

/*
 * CDescribeError --
 *	The failure of one platform call while describing: which call, on
 *	what, and the HRESULT.
 */

struct CDescribeError {
    std::string m_What;		/* "GetFuncDesc 3 of IShop" */
    HRESULT m_Hr = S_OK;
};

/* The dict with one reference for the caller, or null with *error. */
Tcl_Obj *DescribeTypeLib(ITypeLib *typeLib, CDescribeError *error);

#endif /* ZEMBA_TYPELIBDESCRIBE_H */
