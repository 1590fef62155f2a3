/*
 * TclCompat.h --
 *
 *	Tcl's header with what the sources need from Tcl 9 that Tcl 8.6's
 *	header lacks, so that one source builds against either: Tcl_Size for
 *	lengths, counts and indexes (an int in 8.6, wider in 9), and the tail
 *	of an object type's initialiser. Every file includes this instead of
 *	tcl.h itself.
 */

#ifndef ZEMBA_TCLCOMPAT_H
#define ZEMBA_TCLCOMPAT_H

#include <limits.h>

#include <tcl.h>

#ifndef TCL_SIZE_MAX
typedef int Tcl_Size;
#define TCL_SIZE_MAX INT_MAX
#define TCL_SIZE_MODIFIER ""
#endif

#ifndef TCL_INDEX_NONE
#define TCL_INDEX_NONE (-1)
#endif

/* The fields that Tcl 9 adds after setFromAnyProc, empty in 8.6. */
#ifndef TCL_OBJTYPE_V0
#define TCL_OBJTYPE_V0
#endif

#endif /* ZEMBA_TCLCOMPAT_H */
