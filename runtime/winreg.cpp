/*
 * winreg.cpp --
 *
 *	The registry of the process: keys under the predefined roots, each
 *	with its values and subkeys, names matched without regard to the case
 *	of ASCII letters, as the platform's registry matches them. It lives in
 *	the memory of the process and starts empty but for the roots and
 *	HKEY_CURRENT_USER\Software\Classes and
 *	HKEY_LOCAL_MACHINE\Software\Classes.
 *
 *	HKEY_CLASSES_ROOT is the documented merged view: a key under it is
 *	the one of the same path under HKEY_CURRENT_USER\Software\Classes
 *	when that exists, else the one under
 *	HKEY_LOCAL_MACHINE\Software\Classes, where a key created through the
 *	merged view goes.
 *
 *	Volatile keys behave as on the platform within the process (they are
 *	never saved anyway): a key created under a volatile one must be
 *	volatile too (ERROR_CHILD_MUST_BE_VOLATILE), and the keys a creation
 *	makes on the way to the one asked for take its options.
 *
 *	A handle is a key of its own, held while the handle is open; a key
 *	deleted meanwhile answers ERROR_KEY_DELETED through it.
 */

#include "internal.h"

#include <string.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace zrt {
namespace internal {

namespace {

/*
 * CRegKey --
 *	One key: its values by folded name, its subkeys by folded name.
 */

struct CRegValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct CRegKey {
    bool isVolatile = false;
    bool deleted = false;
    std::map<std::u16string, CRegValue> values;
    std::map<std::u16string, std::shared_ptr<CRegKey>> subkeys;
};

typedef std::shared_ptr<CRegKey> KeyRef;

/* The open handles (each a key held). */
struct CKeyHandle {
    KeyRef key;
};

struct CRegistry {
    std::mutex mutex;			/* guards the rest */
    KeyRef currentUser = std::make_shared<CRegKey>();
    KeyRef localMachine = std::make_shared<CRegKey>();
    KeyRef users = std::make_shared<CRegKey>();
    std::set<CKeyHandle *> handles;	/* open ones */
};

/* A name's key: ASCII letters made capitals, as FoldNameUnit does. */
std::u16string
Fold(const std::u16string &name)
{
    std::u16string key(name);
    for (char16_t &c : key) {
	c = (char16_t) FoldNameUnit(c);
    }
    return key;
}

/* The parts of a path between its backslashes; empty parts are dropped. */
std::vector<std::u16string>
PathParts(LPCWSTR path)
{
    std::vector<std::u16string> parts;
    std::u16string part;
    for (const WCHAR *p = path; p != nullptr && *p != 0; p++) {
	if (*p == '\\') {
	    if (!part.empty()) {
		parts.push_back(part);
	    }
	    part.clear();
	} else {
	    part += *p;
	}
    }
    if (!part.empty()) {
	parts.push_back(part);
    }
    return parts;
}

/* The subkey of key named by the parts, or null. */
KeyRef
Walk(KeyRef key, const std::vector<std::u16string> &parts)
{
    for (const std::u16string &part : parts) {
	auto it = key->subkeys.find(Fold(part));
	if (it == key->subkeys.end()) {
	    return nullptr;
	}
	key = it->second;
    }
    return key;
}

CRegistry &
TheRegistry()
{
    static CRegistry *registry = [] {
	CRegistry *r = new CRegistry;
	for (KeyRef root : {r->currentUser, r->localMachine}) {
	    KeyRef software = std::make_shared<CRegKey>();
	    software->subkeys[Fold(u"Classes")] = std::make_shared<CRegKey>();
	    root->subkeys[Fold(u"Software")] = software;
	}
	return r;
    }();
    return *registry;
}

const std::vector<std::u16string> g_ClassesPath = {u"Software", u"Classes"};

/*
 * Resolve --
 *	The key a handle stands for, with the parts of a path below it: for
 *	HKEY_CLASSES_ROOT the user's classes key when the whole path exists
 *	there, else the machine's (see the file's header). *status gets
 *	ERROR_INVALID_HANDLE for an unknown handle, ERROR_KEY_DELETED for a
 *	deleted key. Called with the mutex held.
 */

KeyRef
Resolve(CRegistry &r, HKEY hKey, const std::vector<std::u16string> &parts,
	LSTATUS *status)
{
    *status = ERROR_SUCCESS;
    if (hKey == HKEY_CURRENT_USER) {
	return r.currentUser;
    }
    if (hKey == HKEY_LOCAL_MACHINE) {
	return r.localMachine;
    }
    if (hKey == HKEY_USERS) {
	return r.users;
    }
    if (hKey == HKEY_CLASSES_ROOT) {
	KeyRef user = Walk(r.currentUser, g_ClassesPath);
	if (user != nullptr && Walk(user, parts) != nullptr) {
	    return user;
	}
	return Walk(r.localMachine, g_ClassesPath);
    }
    CKeyHandle *handle = reinterpret_cast<CKeyHandle *>(hKey);
    if (r.handles.count(handle) == 0) {
	*status = ERROR_INVALID_HANDLE;
	return nullptr;
    }
    if (handle->key->deleted) {
	*status = ERROR_KEY_DELETED;
	return nullptr;
    }
    return handle->key;
}

/* A new open handle on key. Called with the mutex held. */
HKEY
NewHandle(CRegistry &r, KeyRef key)
{
    CKeyHandle *handle = new CKeyHandle{key};
    r.handles.insert(handle);
    return reinterpret_cast<HKEY>(handle);
}

/*
 * WithKey --
 *	Runs body(registry, key) with the mutex held, over the key that hKey
 *	stands for with a path of parts below it (see Resolve); answers
 *	Resolve's failure without running it.
 */

template <typename Body>
LSTATUS
WithKey(HKEY hKey, const std::vector<std::u16string> &parts, Body body)
{
    CRegistry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    LSTATUS status;
    KeyRef key = Resolve(r, hKey, parts, &status);
    return key == nullptr ? status : body(r, key);
}

/* Marks a key and all below it deleted. */
void
MarkDeleted(CRegKey &key)
{
    key.deleted = true;
    for (auto &sub : key.subkeys) {
	MarkDeleted(*sub.second);
    }
}

/* The folded name of a value; null and "" are the default value. */
std::u16string
ValueKey(LPCWSTR name)
{
    return name == nullptr ? std::u16string() : Fold(name);
}

}  // namespace

/*
 * ReadClassesText --
 *	The default value of HKEY_CLASSES_ROOT\path, when the key exists and
 *	the value is a string (up to its first NUL).
 */

bool
ReadClassesText(const std::u16string &path, std::u16string *text)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key)
	    != ERROR_SUCCESS) {
	return false;
    }
    DWORD type = REG_NONE, size = 0;
    LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr,
	    &size);
    std::vector<BYTE> data(size + sizeof(WCHAR));
    if (status == ERROR_SUCCESS && type == REG_SZ) {
	status = RegQueryValueExW(key, nullptr, nullptr, &type, data.data(),
		&size);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) {
	return false;
    }
    std::u16string value(size / sizeof(WCHAR), 0);
    memcpy(&value[0], data.data(), value.size() * sizeof(WCHAR));
    *text = value.substr(0, value.find(u'\0'));
    return true;
}

}  // namespace internal
}  // namespace zrt

using namespace zrt::internal;

/*
 * RegCreateKeyExW --
 *	Opens the subkey of hKey, creating it and the keys on the way to it
 *	when they do not exist (with the options given). *lpdwDisposition,
 *	when asked, says which. ERROR_CHILD_MUST_BE_VOLATILE for a key that
 *	is not volatile below a volatile one.
 */

extern "C" LSTATUS
RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
	DWORD dwOptions, REGSAM samDesired,
	LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
	LPDWORD lpdwDisposition)
{
    (void) Reserved;
    (void) lpClass;
    (void) samDesired;
    (void) lpSecurityAttributes;
    if (phkResult == nullptr) {
	return ERROR_INVALID_PARAMETER;
    }
    bool isVolatile = (dwOptions & REG_OPTION_VOLATILE) != 0;
    std::vector<std::u16string> parts = PathParts(lpSubKey);
    return WithKey(hKey, parts, [&](CRegistry &r, KeyRef key) -> LSTATUS {
	bool created = false;
	for (const std::u16string &part : parts) {
	    auto it = key->subkeys.find(Fold(part));
	    if (it != key->subkeys.end()) {
		key = it->second;
		continue;
	    }
	    if (key->isVolatile && !isVolatile) {
		return ERROR_CHILD_MUST_BE_VOLATILE;
	    }
	    KeyRef sub = std::make_shared<CRegKey>();
	    sub->isVolatile = isVolatile;
	    key->subkeys[Fold(part)] = sub;
	    key = sub;
	    created = true;
	}
	*phkResult = NewHandle(r, key);
	if (lpdwDisposition != nullptr) {
	    *lpdwDisposition = created ? REG_CREATED_NEW_KEY
		    : REG_OPENED_EXISTING_KEY;
	}
	return ERROR_SUCCESS;
    });
}

/*
 * RegOpenKeyExW --
 *	Opens an existing subkey of hKey (hKey itself for an empty path).
 *	ERROR_FILE_NOT_FOUND when there is none.
 */

extern "C" LSTATUS
RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
	PHKEY phkResult)
{
    (void) ulOptions;
    (void) samDesired;
    if (phkResult == nullptr) {
	return ERROR_INVALID_PARAMETER;
    }
    std::vector<std::u16string> parts = PathParts(lpSubKey);
    return WithKey(hKey, parts, [&](CRegistry &r, KeyRef key) -> LSTATUS {
	key = Walk(key, parts);
	if (key == nullptr) {
	    return ERROR_FILE_NOT_FOUND;
	}
	*phkResult = NewHandle(r, key);
	return ERROR_SUCCESS;
    });
}

/*
 * RegCloseKey --
 *	Closes a handle; a predefined root needs no closing.
 */

extern "C" LSTATUS
RegCloseKey(HKEY hKey)
{
    if (hKey == HKEY_CLASSES_ROOT || hKey == HKEY_CURRENT_USER ||
	    hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_USERS) {
	return ERROR_SUCCESS;
    }
    CRegistry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    CKeyHandle *handle = reinterpret_cast<CKeyHandle *>(hKey);
    if (r.handles.erase(handle) == 0) {
	return ERROR_INVALID_HANDLE;
    }
    delete handle;
    return ERROR_SUCCESS;
}

/*
 * RegSetValueExW --
 *	Stores a value of the key (null or "" names its default value): the
 *	cbData bytes at lpData, of type dwType.
 */

extern "C" LSTATUS
RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
	const BYTE *lpData, DWORD cbData)
{
    (void) Reserved;
    if (lpData == nullptr && cbData != 0) {
	return ERROR_INVALID_PARAMETER;
    }
    return WithKey(hKey, {}, [&](CRegistry &, KeyRef key) -> LSTATUS {
	CRegValue &value = key->values[ValueKey(lpValueName)];
	value.type = dwType;
	value.data.assign(lpData, lpData + cbData);
	return ERROR_SUCCESS;
    });
}

/*
 * RegQueryValueExW --
 *	Reads a value of the key: its type into *lpType and its bytes into
 *	lpData, *lpcbData giving the room and getting the size.
 *	ERROR_FILE_NOT_FOUND for a value the key lacks, ERROR_MORE_DATA when
 *	the room is too small (the size is still given). Without lpData only
 *	the type and the size are answered.
 */

extern "C" LSTATUS
RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
	LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    (void) lpReserved;
    if (lpData != nullptr && lpcbData == nullptr) {
	return ERROR_INVALID_PARAMETER;
    }
    return WithKey(hKey, {}, [&](CRegistry &, KeyRef key) -> LSTATUS {
	auto it = key->values.find(ValueKey(lpValueName));
	if (it == key->values.end()) {
	    return ERROR_FILE_NOT_FOUND;
	}
	const CRegValue &value = it->second;
	if (lpType != nullptr) {
	    *lpType = value.type;
	}
	if (lpcbData == nullptr) {
	    return ERROR_SUCCESS;
	}
	DWORD room = *lpcbData;
	*lpcbData = (DWORD) value.data.size();
	if (lpData == nullptr) {
	    return ERROR_SUCCESS;
	}
	if (room < value.data.size()) {
	    return ERROR_MORE_DATA;
	}
	if (!value.data.empty()) {
	    memcpy(lpData, value.data.data(), value.data.size());
	}
	return ERROR_SUCCESS;
    });
}

/*
 * RegDeleteValueW --
 *	Deletes a value of the key. ERROR_FILE_NOT_FOUND for one it lacks.
 */

extern "C" LSTATUS
RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    return WithKey(hKey, {}, [&](CRegistry &, KeyRef key) -> LSTATUS {
	return key->values.erase(ValueKey(lpValueName)) == 0
		? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
    });
}

/*
 * RegDeleteTreeW --
 *	Deletes the subkey of hKey with everything below it; without a
 *	subkey, empties hKey of its values and subkeys. ERROR_FILE_NOT_FOUND
 *	when the subkey does not exist.
 */

extern "C" LSTATUS
RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey)
{
    std::vector<std::u16string> parts = PathParts(lpSubKey);
    return WithKey(hKey, parts, [&](CRegistry &, KeyRef key) -> LSTATUS {
	if (parts.empty()) {
	    for (auto &sub : key->subkeys) {
		MarkDeleted(*sub.second);
	    }
	    key->subkeys.clear();
	    key->values.clear();
	    return ERROR_SUCCESS;
	}
	std::vector<std::u16string> up(parts.begin(), parts.end() - 1);
	KeyRef parent = Walk(key, up);
	if (parent == nullptr) {
	    return ERROR_FILE_NOT_FOUND;
	}
	auto it = parent->subkeys.find(Fold(parts.back()));
	if (it == parent->subkeys.end()) {
	    return ERROR_FILE_NOT_FOUND;
	}
	MarkDeleted(*it->second);
	parent->subkeys.erase(it);
	return ERROR_SUCCESS;
    });
}
