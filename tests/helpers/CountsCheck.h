/*
 * CountsCheck.h --
 *
 *	The one check of the runtime's accounts that the C++ tests share
 *	(tests/unit and tests/runtime): which accounts differ between two
 *	readings of zrt::GetCounts, by name and change, and an assertion that
 *	none does (or none of those named), whose failure names them.
 */

#ifndef ZEMBA_TESTS_HELPERS_COUNTSCHECK_H
#define ZEMBA_TESTS_HELPERS_COUNTSCHECK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "zrt.h"

namespace ztest {

/* Every account of zrt::Counts, by the name the exit report gives it. */
struct CountField {
    const char *name;
    long zrt::Counts::*field;
};

inline const CountField g_CountFields[] = {
    {"strings", &zrt::Counts::strings},
    {"objects", &zrt::Counts::objects},
    {"references", &zrt::Counts::references},
    {"typeAttrs", &zrt::Counts::typeAttrs},
    {"funcDescs", &zrt::Counts::funcDescs},
    {"varDescs", &zrt::Counts::varDescs},
    {"arrays", &zrt::Counts::arrays},
    {"lateCalls", &zrt::Counts::lateCalls},
    {"initDepth", &zrt::Counts::initDepth},
};

/*
 *----------------------------------------------------------------------
 *
 * CountsChange --
 *
 * Results:
 *	The accounts that differ from before to after (of those named in
 *	only, when it names any), each as its name and signed change
 *	("objects +1 references -2"); empty when none does.
 *
 *----------------------------------------------------------------------
 */

inline std::string
CountsChange(const zrt::Counts &before, const zrt::Counts &after,
	std::initializer_list<std::string> only = {})
{
    std::string change;
    for (const CountField &f : g_CountFields) {
	if (only.size() != 0
		&& std::find(only.begin(), only.end(), f.name) == only.end()) {
	    continue;
	}
	long delta = after.*f.field - before.*f.field;
	if (delta != 0) {
	    if (!change.empty()) {
		change += ' ';
	    }
	    change += f.name;
	    change += delta > 0 ? " +" : " ";
	    change += std::to_string(delta);
	}
    }
    return change;
}

/*
 *----------------------------------------------------------------------
 *
 * CountsAreBack --
 *
 * Results:
 *	Success when every account of now (every one named in only, when it
 *	names any) is what it was before; otherwise a failure that names
 *	each account that differs and its change.
 *
 *----------------------------------------------------------------------
 */

inline ::testing::AssertionResult
CountsAreBack(const zrt::Counts &before,
	const zrt::Counts &now = zrt::GetCounts(),
	std::initializer_list<std::string> only = {})
{
    std::string change = CountsChange(before, now, only);
    if (change.empty()) {
	return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "accounts changed: " << change;
}

}  // namespace ztest

#endif /* ZEMBA_TESTS_HELPERS_COUNTSCHECK_H */
