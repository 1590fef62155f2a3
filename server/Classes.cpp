/*
 * Classes.cpp --
 *
 *	Declared classes offered while the process runs (see Classes.h): the
 *	class objects, their registrations and the registry keys that name
 *	them.
 */

#include "Classes.h"

#include <functional>

#include "automation/CountedInterface.h"
#include "GuidText.h"
#include "Text.h"

#include <list>

/* The platform's proxy of dispatch interfaces (PSDispatch). */
static const char *const g_DispatchProxy =
	"{00020420-0000-0000-C000-000000000046}";

CViewRef
HoldView(CTypeLibView *view)
{
    view->InternalAddRef();
    return CViewRef(view, [](CTypeLibView *v) { v->InternalRelease(); });
}

namespace {

/*
 * CClassObject --
 *	A class's class object: makes its objects (or hands out the shared
 *	one while it lives). Not counted among the package's objects: a
 *	registration is no object a client holds.
 */

class CClassObject final : public CCountedInterface<IClassFactory> {
public:
    explicit CClassObject(const CClassDecl &cls)
	: CCountedInterface<IClassFactory>(IID_IClassFactory), m_Class(cls) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *pUnkOuter,
	    REFIID riid, void **ppvObject) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    CClassDecl m_Class;
    IUnknown *m_pShared = nullptr;	/* no reference: see CreateInstance */
    unsigned long long m_SharedSerial = 0;
};

/*
 * CClassObject::CreateInstance --
 *	A new object of the class asked for riid; for a shared class the one
 *	made before while that very object lives (it is watched by its
 *	serial, not held, so it goes with its last user).
 */

HRESULT
CClassObject::CreateInstance(IUnknown *pUnkOuter, REFIID riid,
	void **ppvObject)
{
    if (ppvObject == nullptr) {
	return E_POINTER;
    }
    *ppvObject = nullptr;
    if (pUnkOuter != nullptr) {
	return CLASS_E_NOAGGREGATION;
    }
    if (m_Class.shared && m_pShared != nullptr) {
	CCounted *live = CCounted::Find(m_pShared);
	if (live != nullptr && live->Serial() == m_SharedSerial) {
	    return m_pShared->QueryInterface(riid, ppvObject);
	}
    }
    CServerObject *object = CServerObject::Make(m_Class.library.get(),
	    m_Class.typeIndex, m_Class.options);
    if (object == nullptr) {
	return CO_E_SERVER_EXEC_FAILURE;
    }
    if (m_Class.shared) {
	m_pShared = static_cast<IDispatch *>(object);
	m_SharedSerial = object->Serial();
    }
    HRESULT hr = object->QueryInterface(riid, ppvObject);
    object->Release();
    return hr;
}

/* One registered class. */
struct CRegistered {
    CClassDecl cls;
    DWORD cookie = 0;			/* CoRegisterClassObject's */
    CClassKeys keys;			/* what names it in the registry */
};

thread_local std::list<CRegistered> g_Classes;	/* the thread's */

/*
 * Registrations wait for the thread's initialisation: a class declared
 * before the extension's start-up initialised the thread is registered by
 * the spy of the thread's initialisations (CClassSpy) once it is, and is
 * revoked before the thread's last uninitialisation, so that a later one
 * registers it again.
 */

HRESULT
RegisterClassObject(CRegistered &entry)
{
    IClassFactory *object = NewClassObject(entry.cls);
    HRESULT hr = CoRegisterClassObject(entry.cls.clsid, object,
	    entry.cls.contexts, entry.cls.singleUse ? REGCLS_SINGLEUSE
	    : REGCLS_MULTIPLEUSE, &entry.cookie);
    object->Release();
    return hr;
}

class CClassSpy final : public CCountedInterface<IInitializeSpy> {
public:
    CClassSpy() : CCountedInterface<IInitializeSpy>(IID_IInitializeSpy) {}
    HRESULT STDMETHODCALLTYPE PreInitialize(DWORD, DWORD) override {
	return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT hr, DWORD,
	    DWORD refs) override {
	for (CRegistered &entry : g_Classes) {
	    if (SUCCEEDED(hr) && refs == 1 && entry.cookie == 0) {
		RegisterClassObject(entry);
	    }
	}
	return hr;
    }
    HRESULT STDMETHODCALLTYPE PreUninitialize(DWORD refs) override {
	for (CRegistered &entry : g_Classes) {
	    if (refs == 1 && entry.cookie != 0) {
		CoRevokeClassObject(entry.cookie);
		entry.cookie = 0;
	    }
	}
	return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostUninitialize(DWORD) override {
	return S_OK;
    }
};

thread_local bool g_SpyRegistered = false;
thread_local ULARGE_INTEGER g_SpyCookie;

/* The spy, registered once for the thread that declares classes. */
HRESULT
WatchInitialisation()
{
    if (g_SpyRegistered) {
	return S_OK;
    }
    CClassSpy *spy = new CClassSpy;
    HRESULT hr = CoRegisterInitializeSpy(spy, &g_SpyCookie);
    spy->Release();
    g_SpyRegistered = SUCCEEDED(hr);
    return hr;
}

/* The text of a GUID in braces. */
std::string
GuidString(const GUID &guid)
{
    char text[GUID_TEXT_SIZE];
    FormatGuidText(guid, text);
    return text;
}

/* The default value of HKEY_CLASSES_ROOT\path as text, or "" for none. */
std::string
ClassesRootDefault(const std::string &path)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, OleText(path).c_str(), 0, KEY_READ,
	    &key) != ERROR_SUCCESS) {
	return std::string();
    }
    OLECHAR text[256];
    DWORD type = REG_NONE, size = sizeof(text) - sizeof(OLECHAR);
    LONG status = RegQueryValueExW(key, nullptr, nullptr, &type,
	    (LPBYTE) text, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) {
	return std::string();
    }
    size_t units = size / sizeof(OLECHAR);
    return Utf8Text(text, units > 0 && text[units - 1] == 0 ? units - 1
	    : units);
}

/*
 * WriteVisible --
 *	Writes a volatile key of the user's classes, and the same under
 *	HKEY_CLASSES_ROOT when the platform does not show the user's there
 *	(which then overrides a machine's key of the same path until the
 *	class goes, as a user's key does on the platform).
 */

LONG
WriteVisible(CClassKeys &keys, const std::string &path,
	const CKeyValues &values)
{
    LONG status = keys.Write(HKEY_CURRENT_USER, path, values, true);
    if (status == ERROR_SUCCESS && ClassesRootDefault(path) !=
	    values.front().second) {
	status = keys.Write(HKEY_CLASSES_ROOT, path, values, true);
    }
    return status;
}

/*
 * WriteNameKeys, WriteClassKeys --
 *	Write, with write, the keys that name a class: its ProgID both ways,
 *	its version-independent ProgID, with a command its class id's key
 *	with LocalServer32 (the command), and the proxy of each source
 *	interface of its coclass.
 */

typedef std::function<LONG(const std::string &path,
	const CKeyValues &values)> CKeyWriter;

LONG
WriteNameKeys(const CClassDecl &cls, const std::string &command,
	const CKeyWriter &write)
{
    std::string clsid = GuidString(cls.clsid);
    std::string classKey = "CLSID\\" + clsid;
    LONG status = write(cls.progId + "\\CLSID", {{"", clsid}});
    if (status == ERROR_SUCCESS && !command.empty()) {
	status = write(classKey, {{"", cls.progId}});
	status = status != ERROR_SUCCESS ? status
		: write(classKey + "\\LocalServer32", {{"", command}});
    }
    if (status == ERROR_SUCCESS) {
	status = write(classKey + "\\ProgID", {{"", cls.progId}});
    }
    if (status == ERROR_SUCCESS && !cls.versionIndependent.empty()) {
	const std::string &name = cls.versionIndependent;
	status = write(name + "\\CLSID", {{"", clsid}});
	if (status == ERROR_SUCCESS) {
	    status = write(name + "\\CurVer", {{"", cls.progId}});
	}
	if (status == ERROR_SUCCESS) {
	    status = write(classKey + "\\VersionIndependentProgID",
		    {{"", name}});
	}
    }
    return status;
}

LONG
WriteClassKeys(const CClassDecl &cls, const std::string &command,
	const CKeyWriter &write)
{
    LONG status = WriteNameKeys(cls, command, write);
    const CLibraryDecl &decl = cls.library->Decl();
    for (const IID &iid : SourceInterfaces(cls)) {
	if (status != ERROR_SUCCESS) {
	    break;
	}
	std::string name;
	for (const CTypeDecl &t : decl.types) {
	    if (t.guid == iid) {
		name = t.name;
	    }
	}
	std::string path = "Interface\\" + GuidString(iid);
	status = write(path, {{"", name}});
	if (status == ERROR_SUCCESS) {
	    status = write(path + "\\ProxyStubClsid32",
		    {{"", g_DispatchProxy}});
	}
    }
    return status;
}

LONG
WriteClassKeys(CRegistered &entry)
{
    return WriteClassKeys(entry.cls, std::string(),
	    [&entry](const std::string &path, const CKeyValues &values) {
	return WriteVisible(entry.keys, path, values);
    });
}

/* Revokes a registration and deletes its keys. */
void
Unregister(CRegistered &entry)
{
    if (entry.cookie != 0) {
	CoRevokeClassObject(entry.cookie);
	entry.cookie = 0;
    }
    entry.keys.Delete();
}

}  // namespace

/*
 * CClassKeys::Write, SetValue, Delete --
 *	See Classes.h. Each key of the path is created in turn, so that the
 *	topmost one created is known; a value of a key that was there before
 *	is kept to be given back.
 */

LONG
CClassKeys::Write(HKEY root, const std::string &path,
	const CKeyValues &values, bool isVolatile)
{
    std::string prefix = root == HKEY_CLASSES_ROOT ? "" : "Software\\Classes";
    HKEY key = root;			/* a predefined key needs no closing */
    LONG status = ERROR_SUCCESS;
    if (!prefix.empty()) {
	status = RegCreateKeyExW(root, OleText(prefix).c_str(), 0, nullptr,
		REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
		nullptr);
    }
    std::string walked;
    size_t start = 0;
    bool created = false;
    while (status == ERROR_SUCCESS && start <= path.size()) {
	size_t end = path.find('\\', start);
	std::string part = path.substr(start, end == std::string::npos
		? std::string::npos : end - start);
	start = end == std::string::npos ? path.size() + 1 : end + 1;
	walked += (walked.empty() ? "" : "\\") + part;
	HKEY sub = nullptr;
	DWORD disposition = 0;
	status = RegCreateKeyExW(key, OleText(part).c_str(), 0, nullptr,
		isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE,
		KEY_ALL_ACCESS, nullptr, &sub, &disposition);
	RegCloseKey(key);
	key = sub;
	if (status == ERROR_SUCCESS && !created &&
		disposition == REG_CREATED_NEW_KEY) {
	    m_Created.emplace_back(root, walked);
	    created = true;
	}
    }
    for (size_t i = 0; status == ERROR_SUCCESS && i < values.size(); i++) {
	status = SetValue(root, walked, key, values[i].first,
		values[i].second, created);
    }
    if (key != nullptr) {
	RegCloseKey(key);
    }
    return status;
}

LONG
CClassKeys::SetValue(HKEY root, const std::string &path, HKEY key,
	const std::string &name, const std::string &text, bool created)
{
    COleText units = OleText(name);
    LPCWSTR valueName = units.empty() ? nullptr : units.c_str();
    if (!created) {
	COldValue old{root, path, name, false, REG_NONE, {}};
	DWORD size = 0;
	if (RegQueryValueExW(key, valueName, nullptr, &old.type, nullptr,
		&size) == ERROR_SUCCESS) {
	    old.data.resize(size);
	    old.existed = RegQueryValueExW(key, valueName, nullptr, &old.type,
		    old.data.data(), &size) == ERROR_SUCCESS;
	}
	m_Overwritten.push_back(old);
    }
    COleText value = OleText(text);
    return RegSetValueExW(key, valueName, 0, REG_SZ,
	    (const BYTE *) value.c_str(),
	    (DWORD) ((value.size() + 1) * sizeof(OLECHAR)));
}

void
CClassKeys::Delete()
{
    for (auto it = m_Overwritten.rbegin(); it != m_Overwritten.rend(); ++it) {
	std::string prefix = it->root == HKEY_CLASSES_ROOT ? ""
		: "Software\\Classes\\";
	HKEY key;
	if (RegOpenKeyExW(it->root, OleText(prefix + it->path).c_str(), 0,
		KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
	    continue;
	}
	COleText name = OleText(it->name);
	LPCWSTR valueName = name.empty() ? nullptr : name.c_str();
	if (it->existed) {
	    RegSetValueExW(key, valueName, 0, it->type, it->data.data(),
		    (DWORD) it->data.size());
	} else {
	    RegDeleteValueW(key, valueName);
	}
	RegCloseKey(key);
    }
    m_Overwritten.clear();
    for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it) {
	std::string prefix = it->first == HKEY_CLASSES_ROOT ? ""
		: "Software\\Classes\\";
	RegDeleteTreeW(it->first, OleText(prefix + it->second).c_str());
    }
    m_Created.clear();
}

/*
 * SourceInterfaces --
 *	See Classes.h.
 */

std::vector<IID>
SourceInterfaces(const CClassDecl &cls)
{
    std::vector<IID> out;
    if (cls.options.classIndex < 0) {
	return out;
    }
    const CLibraryDecl &decl = cls.library->Decl();
    for (const CImplDecl &impl : decl.types[cls.options.classIndex].impls) {
	int index = impl.name.empty() ? -1 : decl.TypeIndex(impl.name);
	if ((impl.flags & IMPLTYPEFLAG_FSOURCE) != 0 && index >= 0 &&
		decl.types[index].kind == TKIND_DISPATCH) {
	    out.push_back(decl.types[index].guid);
	}
    }
    return out;
}

/*
 * RegisterServerClass --
 *	See Classes.h.
 */

HRESULT
RegisterServerClass(const CClassDecl &cls, CLSID *clsid, std::string *step)
{
    CRegistered entry;
    entry.cls = cls;
    if (IsEqualGUID(entry.cls.clsid, GUID_NULL)) {
	CoCreateGuid(&entry.cls.clsid);
    }
    std::string key = NameKey(cls.progId);
    for (auto it = g_Classes.begin(); it != g_Classes.end();) {
	if (NameKey(it->cls.progId) == key ||
		it->cls.clsid == entry.cls.clsid) {
	    Unregister(*it);
	    it = g_Classes.erase(it);
	} else {
	    ++it;
	}
    }
    HRESULT hr = WatchInitialisation();
    if (FAILED(hr)) {
	*step = "CoRegisterInitializeSpy";
	return hr;
    }
    hr = RegisterClassObject(entry);
    if (hr == CO_E_NOTINITIALIZED) {
	hr = S_OK;			/* the spy registers it */
    }
    if (FAILED(hr)) {
	*step = "CoRegisterClassObject";
	return hr;
    }
    LONG status = WriteClassKeys(entry);
    if (status != ERROR_SUCCESS) {
	Unregister(entry);
	*step = "RegCreateKeyExW";
	return HRESULT_FROM_WIN32(status);
    }
    *clsid = entry.cls.clsid;
    g_Classes.push_back(std::move(entry));
    return S_OK;
}

IClassFactory *
NewClassObject(const CClassDecl &cls)
{
    return new CClassObject(cls);
}

const CClassDecl *
FindServerClass(const std::string &progId)
{
    std::string key = NameKey(progId);
    for (const CRegistered &entry : g_Classes) {
	if (NameKey(entry.cls.progId) == key) {
	    return &entry.cls;
	}
    }
    return nullptr;
}

/*
 * RenameRegistered --
 *	Changes the keys that name a class for good (change) while its
 *	registration's volatile keys are out of the way: they go first (a
 *	key they created would hold what change writes, and a value they
 *	overwrote would come back over what it deletes), and are written
 *	again over the outcome. Returns change's status.
 */

LONG
RenameRegistered(const CClassDecl &cls, const std::function<LONG()> &change)
{
    CRegistered *registered = nullptr;
    for (CRegistered &entry : g_Classes) {
	if (NameKey(entry.cls.progId) == NameKey(cls.progId)) {
	    registered = &entry;
	}
    }
    if (registered != nullptr) {
	registered->keys.Delete();
    }
    LONG status = change();
    if (registered != nullptr) {
	registered->keys = CClassKeys();
	WriteClassKeys(*registered);
    }
    return status;
}

LONG
InstallServerClass(const CClassDecl &cls, HKEY root,
	const std::string &command)
{
    return RenameRegistered(cls, [&cls, root, &command]() {
	CClassKeys keys;		/* not deleted: they stay */
	return WriteClassKeys(cls, command, [&keys, root](
		const std::string &path, const CKeyValues &values) {
	    return keys.Write(root, path, values, false);
	});
    });
}

LONG
UninstallServerClass(const CClassDecl &cls, HKEY root)
{
    return RenameRegistered(cls, [&cls, root]() -> LONG {
	HKEY classes;
	LONG status = RegOpenKeyExW(root,
		OleText("Software\\Classes").c_str(), 0, KEY_ALL_ACCESS,
		&classes);
	if (status != ERROR_SUCCESS) {
	    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
	}
	std::vector<std::string> paths = {cls.progId,
		"CLSID\\" + GuidString(cls.clsid)};
	for (const IID &iid : SourceInterfaces(cls)) {
	    paths.push_back("Interface\\" + GuidString(iid));
	}
	for (const std::string &path : paths) {
	    LONG deleted = RegDeleteTreeW(classes, OleText(path).c_str());
	    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) {
		status = deleted;
	    }
	}
	RegCloseKey(classes);
	return status;
    });
}

void
UnregisterAllServerClasses()
{
    std::list<CRegistered> classes;
    classes.swap(g_Classes);
    for (CRegistered &entry : classes) {
	Unregister(entry);
    }
    if (g_SpyRegistered) {
	CoRevokeInitializeSpy(g_SpyCookie);
	g_SpyRegistered = false;
    }
}
