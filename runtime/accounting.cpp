/*
 * accounting.cpp --
 *
 *	The runtime's accounts: live strings, objects and references, handed-out
 *	descriptions, live arrays, late calls and the initialisation depth; the map of live
 *	objects behind IsObject and RefCount; and the optional report of the
 *	final counts that a process writes at exit when ZRT_EXIT_REPORT names a
 *	file (so that a test can run a child process and prove that nothing was
 *	called or released after the last OleUninitialize).
 */

#include "internal.h"

#include <string>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace zrt {
namespace internal {

namespace {

/*
 * The process-wide state lives on the heap and is never freed, so that
 * objects released during static destruction still find it.
 */

struct State {
    Accounts accounts;			/* the counts */
    std::mutex mutex;			/* guards live and nextSerial */
    std::unordered_map<const void *, CRtObject *> live;
					/* IUnknown address -> object; an
					 * object leaves it under mutex in
					 * its destructor */
    unsigned long long nextSerial = 1;	/* the next object's serial */
    std::vector<CCallCounter *> counters;
					/* every method counter in use; under
					 * mutex */
};

State &
TheState()
{
    static State *state = new State;
    return *state;
}

}  // namespace

/*
 * TheAccounts --
 *	The process's accounts.
 */

Accounts &
TheAccounts()
{
    return TheState().accounts;
}

/*
 * CRtObject::CRtObject --
 *	Enters the new object, with no reference yet, in the live-object map.
 */

CRtObject::CRtObject(ObjectKind kind, void *identity)
    : m_RefCount(0), m_Kind(kind), m_pIdentity(identity), m_Serial(0)
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    m_Serial = s.nextSerial++;
    s.live[m_pIdentity] = this;
    s.accounts.objects++;
}

/*
 * CRtObject::~CRtObject --
 *	Takes the object out of the map; whatever references it still had
 *	(only when it is destroyed by force) leave the account with it.
 */

CRtObject::~CRtObject()
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.live.erase(m_pIdentity);
    s.accounts.objects--;
    s.accounts.references -= (long) m_RefCount.load();
}

/*
 * CRtObject::AddRefCount, ReleaseCount --
 *	Change the reference count and the account of all references; return
 *	the new count. ReleaseCount never goes below zero.
 */

ULONG
CRtObject::AddRefCount()
{
    TheAccounts().references++;
    return ++m_RefCount;
}

ULONG
CRtObject::ReleaseCount()
{
    ULONG n = m_RefCount.load();
    do {
	if (n == 0) {
	    return 0;
	}
    } while (!m_RefCount.compare_exchange_weak(n, n - 1));
    TheAccounts().references--;
    return n - 1;
}

/*
 * FindObject --
 *	The live runtime object whose IUnknown address is p, or null.
 */

CRtObject *
FindObject(const void *p)
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.live.find(p);
    return it == s.live.end() ? nullptr : it->second;
}

/*
 * IsLive --
 *	Whether the object made with this serial still lives at p.
 */

bool
IsLive(const void *p, unsigned long long serial)
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.live.find(p);
    return it != s.live.end() && it->second->Serial() == serial;
}

namespace {

/*
 * WriteCounts --
 *	Writes every count as one "key value" line (the exit report).
 */

void
WriteCounts(FILE *out)
{
    Counts c = GetCounts();
    fprintf(out, "strings %ld\nobjects %ld\nreferences %ld\n"
	    "typeAttrs %ld\nfuncDescs %ld\nvarDescs %ld\narrays %ld\n"
	    "lateCalls %ld\ninitDepth %ld\n", c.strings, c.objects,
	    c.references, c.typeAttrs, c.funcDescs, c.varDescs, c.arrays,
	    c.lateCalls, c.initDepth);
}

/*
 * ExitReport --
 *	A static object whose destructor runs when the process exits, after
 *	Tcl's exit handlers and after the static destructors of every library
 *	that depends on the runtime; it writes the final counts to the file
 *	that ZRT_EXIT_REPORT named, if any, when the runtime was loaded or a
 *	thread last initialised: by the time the destructor runs, a Tcl built
 *	without its own allocators has freed the environment's strings.
 */

struct ExitReport {
    ExitReport() { Note(); }
    void Note() {
	const char *path = getenv("ZRT_EXIT_REPORT");
	m_Path = path != nullptr ? path : "";
    }
    ~ExitReport() {
	if (m_Path.empty()) {
	    return;
	}
	FILE *out = fopen(m_Path.c_str(), "w");
	if (out != nullptr) {
	    WriteCounts(out);
	    fclose(out);
	}
    }

    std::string m_Path;		/* the report's file, or empty */
};

ExitReport g_ExitReport;

}  // namespace

/*
 * NoteExitReport --
 *	Reads ZRT_EXIT_REPORT again (see ExitReport).
 */

void
NoteExitReport()
{
    g_ExitReport.Note();
}

}  // namespace internal

using namespace internal;

/*
 * GetCounts --
 *	A snapshot of the accounts.
 */

Counts
GetCounts()
{
    Accounts &a = TheAccounts();
    Counts c;
    c.strings = a.strings;
    c.objects = a.objects;
    c.references = a.references;
    c.typeAttrs = a.typeAttrs;
    c.funcDescs = a.funcDescs;
    c.varDescs = a.varDescs;
    c.arrays = a.arrays;
    c.lateCalls = a.lateCalls;
    c.initDepth = a.initDepth;
    return c;
}

/*
 * CCallCounter::CCallCounter --
 *	Enters the counter of a method in the process's list.
 */

CCallCounter::CCallCounter(const char *method)
    : m_pMethod(method)
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.counters.push_back(this);
}

/*
 * GetCallCounts --
 *	The methods called since the last reset with their counts, by name.
 */

std::vector<CallCount>
GetCallCounts()
{
    State &s = TheState();
    std::vector<CallCount> out;
    {
	std::lock_guard<std::mutex> lock(s.mutex);
	for (const CCallCounter *c : s.counters) {
	    long n = c->m_Count.load(std::memory_order_relaxed);
	    if (n != 0) {
		out.push_back(CallCount{c->Method(), n});
	    }
	}
    }
    std::sort(out.begin(), out.end(),
	    [](const CallCount &a, const CallCount &b) {
		return a.method < b.method;
	    });
    /* Methods counted both here and outside the runtime: one entry. */
    std::vector<CallCount> merged;
    for (const CallCount &c : out) {
	if (!merged.empty() && merged.back().method == c.method) {
	    merged.back().count += c.count;
	} else {
	    merged.push_back(c);
	}
    }
    return merged;
}

/*
 * ResetCallCounts --
 *	Sets every method's count back to zero.
 */

void
ResetCallCounts()
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (CCallCounter *c : s.counters) {
	c->m_Count.store(0, std::memory_order_relaxed);
    }
}

/*
 * CountOutsideObjects, CountOutsideReferences, OutsideCallCounter,
 * NoteOutsideCall --
 *	See zrt.h.
 */

void
CountOutsideObjects(long delta)
{
    TheAccounts().objects += delta;
}

void
CountOutsideReferences(long delta)
{
    TheAccounts().references += delta;
}

void *
OutsideCallCounter(const char *method)
{
    static std::mutex *mutex = new std::mutex;
    static auto *byName = new std::unordered_map<std::string,
	    CCallCounter *>;
    std::lock_guard<std::mutex> lock(*mutex);
    CCallCounter *&counter = (*byName)[method];
    if (counter == nullptr) {
	counter = new CCallCounter(method);	/* a literal: kept as is */
    }
    return counter;
}

void
NoteOutsideCall(void *counter)
{
    if (counter == nullptr) {
	NoteCall();
    } else {
	NoteCall(*static_cast<CCallCounter *>(counter));
    }
}

/*
 * IsObject --
 *	Whether p is a live dispatch object of this runtime.
 */

bool
IsObject(const void *p)
{
    CRtObject *o = FindObject(p);
    return o != nullptr && o->Kind() == KIND_DISPATCH;
}

/*
 * RefCount --
 *	The reference count of a live runtime object (dispatch object, type
 *	library or type information), read without changing it; 0 for any
 *	other pointer.
 */

ULONG
RefCount(IUnknown *object)
{
    CRtObject *o = FindObject(object);
    return o == nullptr ? 0 : o->Count();
}

}  // namespace zrt
