/*
 * Callback.h --
 *
 *	Callbacks: dispatch objects of the extension's own whose default
 *	member, and members of names given, run a command prefix in the
 *	interpreter that made them with the call's arguments appended, and
 *	answer its result. They are what a server takes where it calls back
 *	an object's default member (an "onreadystatechange" property, a
 *	handler of a document's events) instead of a connection point.
 */

#ifndef ZEMBA_CALLBACK_H
#define ZEMBA_CALLBACK_H

#include "convert/TclCompat.h"

#include "automation/automation.h"

/*
 * NewCallback --
 *	A new callback with one reference, whose default member runs
 *	scripts[0] (an empty one: no default member) and whose member
 *	names[i] (any letter case; DISPID i + 1) runs scripts[i + 1]. Takes
 *	references on the scripts and names, given back when interp is
 *	deleted or the callback goes, whichever comes first.
 */

IDispatch *NewCallback(Tcl_Interp *interp, Tcl_Size count,
	Tcl_Obj *const names[], Tcl_Obj *const scripts[]);

#endif /* ZEMBA_CALLBACK_H */
