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

#include "automation.h"

int DescribeTypeLib(Tcl_Interp *interp, ITypeLib *typeLib);

#endif /* ZEMBA_TYPELIBDESCRIBE_H */
