/*
 * check.h --
 *
 *	What the platform checks share: counting checks, printing the ones
 *	that fail, and the report and exit status at the end. Each check
 *	program is one source file built against the runtime and against the
 *	platform, so these are inline.
 */

#ifndef ZEMBA_TESTS_PLATFORM_CHECK_H
#define ZEMBA_TESTS_PLATFORM_CHECK_H

#include <stdio.h>

#include <string>

namespace platformcheck {

/* The checks made and failed by this program. */
struct CTally {
    int checks = 0;
    int failures = 0;
};

inline CTally &
Tally()
{
    static CTally tally;
    return tally;
}

/*
 * Check, CheckText --
 *	Count one check of a number or a text against the expected one;
 *	print it when they differ.
 */

inline void
Check(const char *what, long long got, long long expected)
{
    Tally().checks++;
    if (got != expected) {
	Tally().failures++;
	printf("FAILED %s: got %lld (0x%llx), expected %lld (0x%llx)\n", what,
		got, (unsigned long long) got, expected,
		(unsigned long long) expected);
    }
}

inline void
CheckText(const char *what, const std::string &got,
	const std::string &expected)
{
    Tally().checks++;
    if (got != expected) {
	Tally().failures++;
	printf("FAILED %s: got \"%s\", expected \"%s\"\n", what, got.c_str(),
		expected.c_str());
    }
}

/*
 * Report --
 *	Prints the count of checks; returns the exit status: 1 when any
 *	failed.
 */

inline int
Report()
{
    printf("%d checks, %d failed\n", Tally().checks, Tally().failures);
    return Tally().failures == 0 ? 0 : 1;
}

}  // namespace platformcheck

#endif /* ZEMBA_TESTS_PLATFORM_CHECK_H */
