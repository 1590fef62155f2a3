/*
 * AssertFatal.h --
 *
 *	ASSERT_FATAL, for what should never happen (a failed allocation, a
 *	command entered without its object): shows the source line and file
 *	in a message box captioned "Assertion failure" and ends the process
 *	with exit code 1. Every layer of the logic uses it, so it stands on
 *	its own.
 */

#ifndef ZEMBA_ASSERTFATAL_H
#define ZEMBA_ASSERTFATAL_H

[[noreturn]] void AssertFatal(int line, const char *file);

#define ASSERT_FATAL(cond) \
    do { if (!(cond)) { AssertFatal(__LINE__, __FILE__); } } while (0)

#endif /* ZEMBA_ASSERTFATAL_H */
