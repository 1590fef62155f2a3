/*
 * core_test.cpp --
 *
 *	Initialisation per thread, the accounting of late calls after the last
 *	OleUninitialize (also as a child process reports it at exit), BSTR
 *	rules, and the message box.
 */

#include "fixture.h"

#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <thread>

namespace rttest {
namespace {

// The calling thread has to start uninitialised, because the first OleInitialize(nullptr) is
// expected to give S_OK and not S_FALSE. The counter is compared with its value at the start, so
// it need not be zero.
TEST(Init, PerThreadDepthAndBalance)
{
    long depth = zrt::GetCounts().initDepth;
    int dummy = 0;
    // The reserved argument must be null; a refused call must not add to the depth either.
    EXPECT_EQ(OleInitialize(&dummy), E_INVALIDARG);
    EXPECT_EQ(zrt::GetCounts().initDepth, depth);

    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
    EXPECT_EQ(zrt::GetCounts().initDepth, depth + 2);

    /* Another thread starts from its own state. */
    HRESULT first = E_FAIL, second = E_FAIL;
    // The lambda stores its results by reference and they are read after join, so the two threads
    // do not race on them. The surplus OleUninitialize must not eat into the two levels the outer
    // thread holds, which the depth + 2 check below proves.
    std::thread other([&] {
	first = OleInitialize(nullptr);
	second = OleInitialize(nullptr);
	OleUninitialize();
	OleUninitialize();
	OleUninitialize();		/* one too many: ignored */
    });
    other.join();
    EXPECT_EQ(first, S_OK);
    EXPECT_EQ(second, S_FALSE);
    EXPECT_EQ(zrt::GetCounts().initDepth, depth + 2);

    // The depth goes from 2 to 1 here, so the next OleInitialize finds the thread initialised and
    // returns S_FALSE at depth 2. Two more calls then bring it back to the start.
    OleUninitialize();
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);	/* still once deep */
    OleUninitialize();
    OleUninitialize();
    EXPECT_EQ(zrt::GetCounts().initDepth, depth);
    OleUninitialize();			/* not initialised: nothing */
    EXPECT_EQ(zrt::GetCounts().initDepth, depth);
    EXPECT_EQ(OleInitialize(nullptr), S_OK);	/* a fresh start */
    OleUninitialize();
}

// Three references, to the library, the object and the type information, are kept beyond
// OleUninitialize so that calls through them can be counted.
TEST(Init, CallsAfterTheLastUninitializeAreLate)
{
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    ITypeLib *lib = zrt::CreateTypeLib(SampleLibrary());
    IDispatch *object = static_cast<IDispatch *>(zrt::CreateObject(lib, 0));
    ITypeInfo *ti = nullptr;
    ASSERT_EQ(lib->GetTypeInfo(0, &ti), S_OK);
    // Read after the setup and before the thread leaves, so the differences below come from the
    // calls made here.
    long late = zrt::GetCounts().lateCalls;
    OleUninitialize();

    UINT count;
    // The six are AddRef, GetTypeInfoCount on the object and on the library, GetTypeAttr,
    // ReleaseTypeAttr and Release. AddRef and Release cancel out, which leaves the creation
    // reference for the release further down.
    object->AddRef();			/* every one of these is late */
    object->GetTypeInfoCount(&count);
    lib->GetTypeInfoCount();
    TYPEATTR *attr = nullptr;
    ti->GetTypeAttr(&attr);
    ti->ReleaseTypeAttr(attr);
    object->Release();
    EXPECT_EQ(zrt::GetCounts().lateCalls, late + 6);

    /* A new initialisation ends the late state. */
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    // These two releases run while the thread is initialised and leave the counter at late + 6.
    // The library's release is held back until after OleUninitialize and becomes the seventh.
    object->Release();
    ti->Release();
    EXPECT_EQ(zrt::GetCounts().lateCalls, late + 6);
    OleUninitialize();
    lib->Release();			/* the library's last reference */
    EXPECT_EQ(zrt::GetCounts().lateCalls, late + 7);
}

/* Reads the "key value" lines of an exit report. */
std::map<std::string, long>
ReadReport(const std::string &path)
{
    // A file that cannot be opened yields an empty map, and reading stops at the first pair that
    // does not parse, so the caller must check the size before trusting a value.
    std::map<std::string, long> values;
    std::ifstream in(path);
    std::string key;
    long value;
    while (in >> key >> value) {
	values[key] = value;
    }
    return values;
}

TEST(Init, ExitReportOfAChildProcess)
{
    std::string path = ::testing::TempDir() + "zrt_exit_report_" +
	    std::to_string(getpid());
    // The forked child inherits these counters, so its report is compared with this snapshot and
    // not with zero.
    zrt::Counts now = zrt::GetCounts();
    for (bool releaseLate : {false, true}) {
	// Removes the report of the previous round, which could otherwise be taken for this child's.
	unlink(path.c_str());
	// Output still buffered at the fork would be written twice, as the child leaves through exit,
	// which flushes its copy.
	fflush(nullptr);
	pid_t pid = fork();
	ASSERT_NE(pid, -1);
	if (pid == 0) {
	    // Set after the fork, so the parent's environment stays as it was.
	    setenv("ZRT_EXIT_REPORT", path.c_str(), 1);
	    OleInitialize(nullptr);
	    ITypeLib *lib = zrt::CreateTypeLib(SampleLibrary());
	    if (!releaseLate) {
		lib->Release();
	    }
	    OleUninitialize();
	    // Releasing the library on this side of OleUninitialize makes one late call; releasing it
	    // above makes none. The expected difference is thus 1 or 0.
	    if (releaseLate) {
		lib->Release();
	    }
	    // exit runs the handlers registered for process end, which _exit would skip.
	    exit(0);
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	std::map<std::string, long> report = ReadReport(path);
	// Checked before the lookups because operator[] inserts 0 for a missing key, and that 0 could
	// pass for a matching count.
	ASSERT_EQ(report.size(), 9u) << releaseLate;
	EXPECT_EQ(report["lateCalls"], now.lateCalls + (releaseLate ? 1 : 0));
	EXPECT_EQ(report["objects"], now.objects);
	EXPECT_EQ(report["references"], now.references);
	EXPECT_EQ(report["arrays"], now.arrays);
	EXPECT_EQ(report["initDepth"], now.initDepth);
    }
    unlink(path.c_str());
}

/* The byte count stored before a BSTR's characters. */
uint32_t
Prefix(BSTR b)
{
    // The count occupies the four bytes just before the pointer; memcpy reads it without treating
    // characters as an integer object.
    uint32_t n;
    memcpy(&n, reinterpret_cast<char *>(b) - sizeof(uint32_t), sizeof n);
    return n;
}

TEST(Bstr, PlatformRules)
{
    long strings = zrt::GetCounts().strings;
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    EXPECT_EQ(zrt::GetCounts().strings, strings);

    // The strings are allocated while this array is initialised, so the counter has risen by six
    // before the loop. Each is freed at the end of its own round.
    struct Case {
	const char *what;
	BSTR b;
	std::u16string chars;
    } cases[] = {
	{"plain", SysAllocString(u"h\u00e9llo"), u"h\u00e9llo"},
	{"empty", SysAllocString(u""), u""},
	{"embedded NULs", SysAllocStringLen(u"a\0b\0", 4),
	    std::u16string(u"a\0b\0", 4)},
	{"stops at the length", SysAllocStringLen(u"abcdef", 2), u"ab"},
	{"no source: zeros", SysAllocStringLen(nullptr, 3),
	    std::u16string(3, u'\0')},
	{"surrogate pair", SysAllocString(u"\U0001F600"), u"\U0001F600"},
    };
    EXPECT_EQ(zrt::GetCounts().strings, strings + 6);
    for (const Case &c : cases) {
	ASSERT_NE(c.b, nullptr) << c.what;
	EXPECT_EQ(SysStringLen(c.b), c.chars.size()) << c.what;
	// Lengths are in 16-bit units: the accented word has 5 units and 10 bytes, the surrogate pair
	// 2 units and 4 bytes, though it is one character.
	EXPECT_EQ(SysStringByteLen(c.b), 2 * c.chars.size()) << c.what;
	EXPECT_EQ(Prefix(c.b), 2 * c.chars.size()) << c.what;
	EXPECT_EQ(std::u16string(c.b, SysStringLen(c.b)), c.chars) << c.what;
	// The terminator lies just past the counted length. With embedded NULs the length is 4, so
	// index 4 is the one read here.
	EXPECT_EQ(c.b[c.chars.size()], 0) << c.what;	/* terminated */
	SysFreeString(c.b);
    }
    EXPECT_EQ(zrt::GetCounts().strings, strings);
}

TEST(MessageBox, WritesToStandardErrorAndAnswersOk)
{
    ::testing::internal::CaptureStderr();
    // The caption comes first in the output, then a colon and a space, the text and a newline. The
    // answer 1 is IDOK.
    int answer = MessageBoxA(nullptr, "LINE: 12 FILE: x.cpp",
	    "Assertion failure", MB_ICONERROR);
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(out, "Assertion failure: LINE: 12 FILE: x.cpp\n");
}

}  // namespace
}  // namespace rttest
