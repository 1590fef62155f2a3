/*
 * conformance_messages.cpp --
 *
 *	The message cases of the conformance table (keys "fm ..."):
 *	FormatMessageW and FormatMessageA from the system's messages, inserts
 *	ignored, for the result codes that the extension's messages end with
 *	(a text, or none: error 317), and into a buffer too small (error
 *	122).
 */

#include "conformance_table.h"

#include <stdio.h>

#include <vector>

namespace conftable {

namespace {

/* The codes: the system's and automation's, of the runtime and of the
 * platform's classes, one of a script runtime and one that nothing
 * names. */
const ULONG g_Codes[] = {
    0x00000000, 0x80004001, 0x80004002, 0x80004003, 0x80004004, 0x80004005,
    0x8000FFFF, 0x80070002, 0x80070003, 0x80070005, 0x8007000E, 0x80070057,
    0x800706BA, 0x80010001, 0x80010106, 0x80010108, 0x8001010A, 0x8001010E,
    0x80040110, 0x80040111, 0x80040154, 0x800401E3, 0x800401E4, 0x800401E5,
    0x800401E6, 0x800401EA, 0x800401F0, 0x800401F3, 0x800401FD, 0x80080005,
    0x80020001, 0x80020003, 0x80020004, 0x80020005, 0x80020006, 0x80020007,
    0x80020008, 0x80020009, 0x8002000A, 0x8002000B, 0x8002000C, 0x8002000D,
    0x8002000E, 0x8002000F, 0x80020010, 0x80020011, 0x8002801D, 0x8002802B,
    0x80029C4A, 0x800A01C9, 0x80041234,
};

const DWORD FLAGS = FORMAT_MESSAGE_FROM_SYSTEM
	| FORMAT_MESSAGE_IGNORE_INSERTS;

/*
 * Answer --
 *	A call's answer: its length and the text, or 0 and the last error.
 */

template <typename Unit>
std::string
Answer(DWORD length, const Unit *buffer)
{
    char head[32];
    if (length == 0) {
	snprintf(head, sizeof head, "0 error %lu",
		(unsigned long) GetLastError());
	return head;
    }
    snprintf(head, sizeof head, "%lu ", (unsigned long) length);
    std::vector<OLECHAR> units;
    for (DWORD i = 0; i < length; i++) {
	units.push_back((OLECHAR) (buffer[i]
		& (sizeof(Unit) == 1 ? 0xFFu : 0xFFFFu)));
    }
    return head + Quote(units.data(), (UINT) length);
}

}  // namespace

void
MessageCases()
{
    for (ULONG code : g_Codes) {
	char key[48];
	WCHAR wide[512];
	snprintf(key, sizeof key, "fm W 0x%08lX", (unsigned long) code);
	DWORD n = FormatMessageW(FLAGS, nullptr, code, 0, wide, 512, nullptr);
	Add(key, Answer(n, wide));
	char narrow[512];
	snprintf(key, sizeof key, "fm A 0x%08lX", (unsigned long) code);
	n = FormatMessageA(FLAGS, nullptr, code, 0, narrow, 512, nullptr);
	Add(key, Answer(n, narrow));
    }
    /* A buffer too small for the text and its line break. */
    WCHAR small[4];
    DWORD n = FormatMessageW(FLAGS, nullptr, 0x80070005, 0, small, 4,
	    nullptr);
    Add("fm W small 0x80070005", Answer(n, small));
}

}  // namespace conftable
