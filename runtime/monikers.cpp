/*
 * monikers.cpp --
 *
 *	CoGetObject: the object a display name names. The runtime reads a
 *	display name as the platform's monikers would: a name registered in
 *	the running-object table (a running document under its file's name),
 *	then a display-name prefix that a server declared, bound by the
 *	server; a file name that neither answers fails as a file moniker
 *	does, and any other text is no moniker's syntax.
 */

#include "internal.h"

#include <sys/stat.h>

#include <map>

namespace zrt {
namespace internal {

namespace {

struct MonikerTable {
    std::mutex mutex;				/* guards the rest */
    std::map<std::string, Binder> binders;	/* upper-cased prefix ->
						 * binder */
};

MonikerTable &
TheMonikers()
{
    static MonikerTable *table = new MonikerTable;
    return *table;
}

/*
 * FindBinder --
 *	The binder of the longest declared prefix of the name, or an empty one.
 */

Binder
FindBinder(const std::string &name)
{
    MonikerTable &t = TheMonikers();
    std::string key = AsciiUpper(name);
    std::lock_guard<std::mutex> lock(t.mutex);
    const Binder *best = nullptr;
    size_t bestLength = 0;
    for (const auto &entry : t.binders) {
	if (entry.first.size() >= bestLength
		&& key.compare(0, entry.first.size(), entry.first) == 0) {
	    best = &entry.second;
	    bestLength = entry.first.size();
	}
    }
    return best != nullptr ? *best : Binder();
}

/* Whether the name reads as a file name: a path with a separator. */
bool
IsFileName(const std::string &name)
{
    return name.find('/') != std::string::npos
	    || name.find('\\') != std::string::npos;
}

}  // namespace

}  // namespace internal

using namespace internal;

/*
 * DeclareMoniker --
 *	Declares (or with an empty binder removes) a display-name prefix.
 */

void
DeclareMoniker(const std::string &prefix, const Binder &binder)
{
    MonikerTable &t = TheMonikers();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (binder) {
	t.binders[AsciiUpper(prefix)] = binder;
    } else {
	t.binders.erase(AsciiUpper(prefix));
    }
}

/*
 * ForgetMonikers --
 *	Removes every declared prefix.
 */

void
ForgetMonikers()
{
    std::map<std::string, Binder> binders;	/* destroyed unlocked */
    {
	MonikerTable &t = TheMonikers();
	std::lock_guard<std::mutex> lock(t.mutex);
	binders.swap(t.binders);
    }
}

}  // namespace zrt

/*
 * CoGetObject --
 *	The object that the display name names, asked for riid. A null name:
 *	E_INVALIDARG; a null ppv: E_POINTER; a thread that is not
 *	initialised: CO_E_NOTINITIALIZED; then the running-object table's
 *	names, the declared prefixes (the binder's answer), and for a file
 *	name MK_E_CANTOPENFILE (no such file) or MK_E_INVALIDEXTENSION (no
 *	class serves it); any other name MK_E_SYNTAX. An object without riid
 *	gives its QueryInterface answer.
 */

extern "C" HRESULT
CoGetObject(LPCWSTR pszName, BIND_OPTS *, REFIID riid, void **ppv)
{
    using namespace zrt::internal;
    if (ppv == nullptr) {
	return E_POINTER;
    }
    *ppv = nullptr;
    if (pszName == nullptr) {
	return E_INVALIDARG;
    }
    if (!ThreadInitialised()) {
	return CO_E_NOTINITIALIZED;
    }
    std::string name = Utf8FromUtf16(pszName);

    IUnknown *object = FindRunningName(name);
    if (object == nullptr) {
	zrt::Binder binder = FindBinder(name);
	if (binder) {
	    HRESULT hr;
	    try {
		hr = binder(name, &object);
	    } catch (...) {
		hr = MK_E_NOOBJECT;	/* nothing may cross the interface */
		object = nullptr;
	    }
	    if (FAILED(hr) || object == nullptr) {
		if (object != nullptr) {
		    object->Release();
		}
		return FAILED(hr) ? hr : MK_E_NOOBJECT;
	    }
	} else if (IsFileName(name)) {
	    struct stat info;
	    return stat(name.c_str(), &info) != 0 ? MK_E_CANTOPENFILE
		    : MK_E_INVALIDEXTENSION;
	} else {
	    return MK_E_SYNTAX;
	}
    }
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}
