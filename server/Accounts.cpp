/*
 * Accounts.cpp --
 *
 *	The server package's objects in the accounts (see Accounts.h): the
 *	map of live counted objects, and the counts, which on hosts without
 *	the platform are the runtime's own and on Windows the package's.
 */

#include "Accounts.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include <string.h>

#if !defined(_WIN32)
#include "zrt.h"
#endif

namespace {

/*
 * The process-wide state lives on the heap and is never freed, so that
 * objects released during static destruction still find it.
 */

struct CLiveObjects {
    std::mutex mutex;			/* guards the rest */
    std::unordered_map<const void *, CCounted *> live;
    unsigned long long nextSerial = 1;
};

CLiveObjects &
Live()
{
    static CLiveObjects *live = new CLiveObjects;
    return *live;
}

#if defined(_WIN32)

/* The package's own counts: the platform keeps none that tests read. */
struct CWindowsCounts {
    std::atomic<long> objects{0};
    std::atomic<long> references{0};
    std::mutex mutex;			/* guards tallies */
    std::vector<std::pair<const char *, std::atomic<long> *>> tallies;
};

CWindowsCounts &
Counts()
{
    static CWindowsCounts *counts = new CWindowsCounts;
    return *counts;
}

void
CountObjects(long delta)
{
    Counts().objects += delta;
}

void
CountReferences(long delta)
{
    Counts().references += delta;
}

#else

void
CountObjects(long delta)
{
    zrt::CountOutsideObjects(delta);
}

void
CountReferences(long delta)
{
    zrt::CountOutsideReferences(delta);
}

#endif

}  // namespace

/*
 * CCounted::CCounted, ~CCounted --
 *	Enter the object, without a reference yet, among the live ones;
 *	take it out, with whatever references it still had.
 */

CCounted::CCounted(ServerKind kind, const void *identity)
    : m_Kind(kind), m_pIdentity(identity)
{
    CLiveObjects &l = Live();
    std::lock_guard<std::mutex> lock(l.mutex);
    m_Serial = l.nextSerial++;
    l.live[m_pIdentity] = this;
    CountObjects(1);
}

CCounted::~CCounted()
{
    CLiveObjects &l = Live();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.live.erase(m_pIdentity);
    CountObjects(-1);
    CountReferences(-(long) m_Refs);
}

ULONG
CCounted::AddRefCount()
{
    CountReferences(1);
    return ++m_Refs;
}

ULONG
CCounted::ReleaseCount()
{
    if (m_Refs == 0) {
	return 0;
    }
    CountReferences(-1);
    return --m_Refs;
}

CCounted *
CCounted::Find(const void *p)
{
    CLiveObjects &l = Live();
    std::lock_guard<std::mutex> lock(l.mutex);
    auto it = l.live.find(p);
    return it == l.live.end() ? nullptr : it->second;
}

/*
 * CCounted::LiveCount --
 *	How many counted objects of a kind live now.
 */

size_t
CCounted::LiveCount(ServerKind kind)
{
    CLiveObjects &l = Live();
    std::lock_guard<std::mutex> lock(l.mutex);
    size_t n = 0;
    for (const auto &entry : l.live) {
	n += entry.second->m_Kind == kind ? 1 : 0;
    }
    return n;
}

#if defined(_WIN32)

CCallTally::CCallTally(const char *method)
{
    CWindowsCounts &c = Counts();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (auto &tally : c.tallies) {
	if (strcmp(tally.first, method) == 0) {
	    m_pCounter = tally.second;
	    return;
	}
    }
    auto *count = new std::atomic<long>(0);
    c.tallies.emplace_back(method, count);
    m_pCounter = count;
}

void
CCallTally::Note()
{
    (*static_cast<std::atomic<long> *>(m_pCounter))++;
}

void
NoteUncountedCall()
{
}

/*
 * PackageCounts, PackageCallCounts, ResetPackageCallCounts --
 *	What the package counted of its own objects and their calls.
 */

CPackageCounts
PackageCounts()
{
    CPackageCounts out;
    out.entries = {{"objects", Counts().objects},
	    {"references", Counts().references}};
    return out;
}

std::vector<std::pair<std::string, long>>
PackageCallCounts()
{
    CWindowsCounts &c = Counts();
    std::lock_guard<std::mutex> lock(c.mutex);
    std::vector<std::pair<std::string, long>> out;
    for (auto &tally : c.tallies) {
	if (*tally.second != 0) {
	    out.emplace_back(tally.first, tally.second->load());
	}
    }
    std::sort(out.begin(), out.end());
    return out;
}

void
ResetPackageCallCounts()
{
    CWindowsCounts &c = Counts();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (auto &tally : c.tallies) {
	*tally.second = 0;
    }
}

#else

CCallTally::CCallTally(const char *method)
    : m_pCounter(zrt::OutsideCallCounter(method))
{
}

void
CCallTally::Note()
{
    zrt::NoteOutsideCall(m_pCounter);
}

void
NoteUncountedCall()
{
    zrt::NoteOutsideCall(nullptr);
}

/*
 * PackageCounts, PackageCallCounts, ResetPackageCallCounts --
 *	The runtime's accounts, which count the package's objects too.
 */

CPackageCounts
PackageCounts()
{
    zrt::Counts c = zrt::GetCounts();
    CPackageCounts out;
    out.entries = {{"strings", c.strings}, {"objects", c.objects},
	    {"references", c.references}, {"typeAttrs", c.typeAttrs},
	    {"funcDescs", c.funcDescs}, {"varDescs", c.varDescs},
	    {"arrays", c.arrays}, {"lateCalls", c.lateCalls},
	    {"initDepth", c.initDepth}};
    return out;
}

std::vector<std::pair<std::string, long>>
PackageCallCounts()
{
    std::vector<std::pair<std::string, long>> out;
    for (const zrt::CallCount &c : zrt::GetCallCounts()) {
	out.emplace_back(c.method, c.count);
    }
    return out;
}

void
ResetPackageCallCounts()
{
    zrt::ResetCallCounts();
}

#endif
