/*
 * Constants.h --
 *
 *	The constant sub-commands of an object's command, for the object the
 *	command word names, which must be own, the object the command
 *	carries: "constantgrps", "constants GROUP", "constant GROUP NAME".
 */

#ifndef ZEMBA_CONSTANTS_H
#define ZEMBA_CONSTANTS_H

#include "convert/TclCompat.h"

class CAutoInterface;

int ConstantGroupsCmd(Tcl_Interp *interp, CAutoInterface *own,
	const char *name);
int ConstantsCmd(Tcl_Interp *interp, CAutoInterface *own, const char *name,
	const char *group);
int ConstantCmd(Tcl_Interp *interp, CAutoInterface *own, const char *name,
	const char *group, const char *constant);

#endif /* ZEMBA_CONSTANTS_H */
