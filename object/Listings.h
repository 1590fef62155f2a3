/*
 * Listings.h --
 *
 *	The member listings of an object's command, from its member cache:
 *	"properties" and "methods" (ListMembers) and "member NAME"
 *	(DescribeMember). Each appends its text to the interpreter result.
 */

#ifndef ZEMBA_LISTINGS_H
#define ZEMBA_LISTINGS_H

#include "convert/TclCompat.h"

class CAutoInterface;

int ListMembers(Tcl_Interp *interp, CAutoInterface *object, bool methods);
int DescribeMember(Tcl_Interp *interp, CAutoInterface *object,
	const char *name);

#endif /* ZEMBA_LISTINGS_H */
