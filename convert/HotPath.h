/*
 * HotPath.h --
 *
 *	Where the code of the commonest calls goes. A call of an object's
 *	member runs through a few dozen functions spread over several
 *	sources; scattered over the library, their instructions share the
 *	processor's instruction-cache sets with the interpreter's and the
 *	object's own hot code, and a loop of calls then misses the cache on
 *	every turn. HOT_PATH marks those functions so that the compiler
 *	puts them in the hot text section, which the linker lays out in one
 *	piece: the path then takes as few cache lines as its size needs.
 *	OTHER_STEP keeps a step that only some calls take out of line, and
 *	FAILURE_STEP the report of a failure, out of that piece too.
 */

#ifndef ZEMBA_HOTPATH_H
#define ZEMBA_HOTPATH_H

#if defined(__GNUC__)
#define HOT_PATH __attribute__((hot))
#define OTHER_STEP __attribute__((noinline))
#define FAILURE_STEP __attribute__((noinline, cold))
#else
#define HOT_PATH
#define OTHER_STEP
#define FAILURE_STEP
#endif

#endif /* ZEMBA_HOTPATH_H */
