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

#include "automation.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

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
 * Ascii, Wide --
 *	The ASCII text of a BSTR (the checks use ASCII only; null reads as
 *	""), and a new BSTR of an ASCII text, which the caller frees.
 */

inline std::string
Ascii(const OLECHAR *b)
{
    std::string text;
    for (UINT i = 0; b != nullptr && b[i] != 0; i++) {
	text += (char) b[i];
    }
    return text;
}

inline BSTR
Wide(const char *text)
{
    size_t n = strlen(text);
    BSTR b = SysAllocStringLen(nullptr, (UINT) n);
    for (size_t i = 0; i < n; i++) {
	b[i] = (OLECHAR) text[i];
    }
    return b;
}

/*
 * Kept --
 *	A BSTR of an ASCII text that lives to the end of the program, for the
 *	names and paths the checks pass (a wide literal's type differs
 *	between the flavours).
 */

inline BSTR
Kept(const char *text)
{
    static std::vector<BSTR> *kept = new std::vector<BSTR>;
    kept->push_back(Wide(text));
    return kept->back();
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

/*
 * CClientArgs --
 *	The arguments of one Invoke as a client lays them out: the named
 *	ones first, in the order given, then the positional ones last first.
 *	Owns them; Params gives the DISPPARAMS over them.
 */

struct CClientArgs {
    std::vector<VARIANT> rgvarg;
    std::vector<DISPID> named;

    CClientArgs(std::vector<std::pair<DISPID, VARIANT>> namedArgs,
	    std::vector<VARIANT> positional) {
	for (auto &n : namedArgs) {
	    named.push_back(n.first);
	    rgvarg.push_back(n.second);
	}
	for (size_t i = positional.size(); i > 0; i--) {
	    rgvarg.push_back(positional[i - 1]);
	}
    }
    ~CClientArgs() {
	for (VARIANT &v : rgvarg) {
	    VariantClear(&v);
	}
    }
    CClientArgs(const CClientArgs &) = delete;
    CClientArgs &operator=(const CClientArgs &) = delete;
    DISPPARAMS Params() {
	DISPPARAMS params = {rgvarg.empty() ? nullptr : rgvarg.data(),
	    named.empty() ? nullptr : named.data(), (UINT) rgvarg.size(),
	    (UINT) named.size()};
	return params;
    }
};

#if defined(_WIN32)

/*
 * StdDispatchOver --
 *	The platform's standard dispatch over object, described by info
 *	(whose reference it takes over): its IDispatch, or null.
 */

inline IDispatch *
StdDispatchOver(void *object, ITypeInfo *info)
{
    IUnknown *unk = nullptr;
    HRESULT hr = CreateStdDispatch(nullptr, object, info, &unk);
    info->Release();
    if (FAILED(hr)) {
	return nullptr;
    }
    IDispatch *disp = nullptr;
    unk->QueryInterface(IID_IDispatch, (void **) &disp);
    unk->Release();
    return disp;
}

#endif /* _WIN32 */

}  // namespace platformcheck

#endif /* ZEMBA_TESTS_PLATFORM_CHECK_H */
