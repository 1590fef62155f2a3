/*
 * classobjects_check.cpp --
 *
 *	One program, built against the runtime here and against the platform
 *	in the Windows build (run under Wine): what a server process uses to
 *	offer its classes while it runs and to install them. Class objects
 *	registered with CoRegisterClassObject and found by CoCreateInstance
 *	and CoGetClassObject in the process; the registry keys and values of
 *	a ProgID that CLSIDFromProgID reads; the running-object table.
 *
 *	Wine reads no per-user classes (HKEY_CURRENT_USER\Software\Classes
 *	is not merged into HKEY_CLASSES_ROOT there, Wine's bug 14771), so the
 *	ProgID that CLSIDFromProgID must find is written through
 *	HKEY_CLASSES_ROOT; the per-user key is only written and read back.
 *
 *	Prints each failed check and the count of checks (check.h); exits
 *	with 1 when any failed.
 */

#include "automation.h"
#include "check.h"
#include "CountedInterface.h"
#include "GuidText.h"

#include <string>

namespace {

using platformcheck::Ascii;
using platformcheck::Check;
using platformcheck::CheckText;
using platformcheck::Kept;

/* The checks' class: {5A3F0C11-7E2B-4C3D-9A1E-0B2C3D4E5F60}. */
const CLSID g_Clsid = {0x5A3F0C11, 0x7E2B, 0x4C3D,
    {0x9A, 0x1E, 0x0B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60}};

/*
 * CObject --
 *	An object whose every call answers 42.
 */

class CObject final : public CCountedInterface<IDispatch> {
public:
    CObject() : CCountedInterface<IDispatch>(IID_IDispatch) {}
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override {
	*count = 0;
	return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override {
	return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID,
	    DISPID *) override {
	return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD,
	    DISPPARAMS *, VARIANT *result, EXCEPINFO *, UINT *) override {
	if (result != nullptr) {
	    result->vt = VT_I4;
	    result->lVal = 42;
	}
	return S_OK;
    }
};

/*
 * CFactory --
 *	The class object: makes a CObject for each CreateInstance and counts
 *	the references the platform holds on it.
 */

class CFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
	if (riid == IID_IUnknown || riid == IID_IClassFactory) {
	    *ppv = static_cast<IClassFactory *>(this);
	    AddRef();
	    return S_OK;
	}
	*ppv = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_Refs; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid,
	    void **ppv) override {
	*ppv = nullptr;
	if (outer != nullptr) {
	    return CLASS_E_NOAGGREGATION;
	}
	m_Made++;
	CObject *object = new CObject;
	HRESULT hr = object->QueryInterface(riid, ppv);
	object->Release();
	return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    ULONG m_Refs = 1;		/* this program's own, and the platform's */
    int m_Made = 0;		/* objects made */
};

/* What an object of the class answers: 42, or -1 when it cannot be made
 * in that context; *hr the creation's HRESULT. */
long
CreateAndCall(DWORD context, HRESULT *hr, REFCLSID clsid = g_Clsid)
{
    IDispatch *object = nullptr;
    *hr = CoCreateInstance(clsid, nullptr, context, IID_IDispatch,
	    (void **) &object);
    if (FAILED(*hr)) {
	return -1;
    }
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    object->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr,
	    nullptr);
    object->Release();
    return result.vt == VT_I4 ? result.lVal : -2;
}

/* The text of a string value of a key, or what went wrong. */
std::string
StringValue(HKEY key, LPCWSTR name)
{
    WCHAR text[64];
    DWORD type = REG_NONE, size = sizeof(text);
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type,
	    (LPBYTE) text, &size);
    if (status != ERROR_SUCCESS) {
	return "status " + std::to_string(status);
    }
    return type == REG_SZ ? Ascii(text) : "type " + std::to_string(type);
}

/* Writes text as the key's default string value. */
LSTATUS
SetDefault(HKEY key, const OLECHAR *text)
{
    DWORD size = 0;
    while (text[size] != 0) {
	size++;
    }
    return RegSetValueExW(key, nullptr, 0, REG_SZ, (const BYTE *) text,
	    (size + 1) * sizeof(WCHAR));
}

/*
 * CheckRegistry --
 *	Keys and values: creation and opening, string values read whole, in
 *	part and by size, volatile keys, case, and the deletion of a tree.
 */

void
CheckRegistry()
{
    HKEY classes = nullptr, key = nullptr, sub = nullptr;
    DWORD disposition = 0;
    Check("the per-user classes key", RegCreateKeyExW(HKEY_CURRENT_USER,
	    Kept("Software\\Classes"), 0, nullptr, REG_OPTION_NON_VOLATILE,
	    KEY_ALL_ACCESS, nullptr, &classes, nullptr), ERROR_SUCCESS);
    Check("RegCreateKeyExW, volatile", RegCreateKeyExW(classes,
	    Kept("Zemba.Check\\CLSID"), 0, nullptr, REG_OPTION_VOLATILE,
	    KEY_ALL_ACCESS, nullptr, &key, &disposition), ERROR_SUCCESS);
    Check("a new key", disposition, REG_CREATED_NEW_KEY);
    Check("RegSetValueExW", SetDefault(key,
	    Kept("{5A3F0C11-7E2B-4C3D-9A1E-0B2C3D4E5F60}")), ERROR_SUCCESS);
    RegCloseKey(key);
    Check("RegCreateKeyExW again", RegCreateKeyExW(classes,
	    Kept("zemba.check\\clsid"), 0, nullptr, REG_OPTION_VOLATILE,
	    KEY_ALL_ACCESS, nullptr, &key, &disposition), ERROR_SUCCESS);
    Check("the key found in another case", disposition,
	    REG_OPENED_EXISTING_KEY);
    CheckText("the default value", StringValue(key, nullptr),
	    "{5A3F0C11-7E2B-4C3D-9A1E-0B2C3D4E5F60}");
    Check("RegDeleteValueW", RegDeleteValueW(key, nullptr), ERROR_SUCCESS);
    CheckText("the value deleted", StringValue(key, nullptr), "status 2");
    Check("RegDeleteValueW again", RegDeleteValueW(key, nullptr),
	    ERROR_FILE_NOT_FOUND);
    SetDefault(key, Kept("{5A3F0C11-7E2B-4C3D-9A1E-0B2C3D4E5F60}"));
    DWORD size = 0, type = REG_NONE;
    Check("the size alone", RegQueryValueExW(key, nullptr, nullptr, &type,
	    nullptr, &size), ERROR_SUCCESS);
    Check("the size in bytes, with the NUL", size, 39 * sizeof(WCHAR));
    BYTE small[4];
    size = sizeof(small);
    Check(")a buffer too small", RegQueryValueExW(key, nullptr, nullptr,
	    &type, small, &size), ERROR_MORE_DATA);
    Check("the size needed", size, 39 * sizeof(WCHAR));
    Check("a value the key lacks", RegQueryValueExW(key, Kept("Nothing"),
	    nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    Check("a lasting key below a volatile one", RegCreateKeyExW(key,
	    Kept("Lasting"), 0, nullptr, REG_OPTION_NON_VOLATILE,
	    KEY_ALL_ACCESS, nullptr, &sub, nullptr),
	    ERROR_CHILD_MUST_BE_VOLATILE);
    RegCloseKey(key);
    Check("RegDeleteTreeW", RegDeleteTreeW(classes, Kept("Zemba.Check")),
	    ERROR_SUCCESS);
    Check("the deleted key", RegOpenKeyExW(classes, Kept("Zemba.Check\\CLSID"),
	    0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    Check("RegDeleteTreeW again", RegDeleteTreeW(classes, Kept("Zemba.Check")),
	    ERROR_FILE_NOT_FOUND);
    RegCloseKey(classes);
}

/*
 * CheckProgId --
 *	A ProgID written through HKEY_CLASSES_ROOT: CLSIDFromProgID reads it
 *	(in any case) until it is deleted.
 */

void
CheckProgId()
{
    CLSID clsid = CLSID_NULL;
    HKEY key = nullptr;
    Check("RegCreateKeyExW through the classes root", RegCreateKeyExW(
	    HKEY_CLASSES_ROOT, Kept("Zemba.Check\\CLSID"), 0, nullptr,
	    REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
	    ERROR_SUCCESS);
    SetDefault(key, Kept("{5A3F0C11-7E2B-4C3D-9A1E-0B2C3D4E5F60}"));
    RegCloseKey(key);
    Check("CLSIDFromProgID", CLSIDFromProgID(Kept("ZEMBA.CHECK"), &clsid),
	    S_OK);
    Check("the class id read", clsid == g_Clsid, 1);
    HRESULT hr;
    Check("an object by the class id read", CreateAndCall(CLSCTX_SERVER, &hr,
	    clsid), 42);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, Kept("Zemba.Check"));
    Check("CLSIDFromProgID after the deletion", CLSIDFromProgID(
	    Kept("Zemba.Check"), &clsid), CO_E_CLASSSTRING);
}

/*
 * CheckRunning --
 *	The running instance of a class: RegisterActiveObject,
 *	GetActiveObject, RevokeActiveObject.
 */

void
CheckRunning(CFactory &factory)
{
    IUnknown *object = nullptr, *found = nullptr;
    factory.CreateInstance(nullptr, IID_IUnknown, (void **) &object);
    DWORD cookie = 0;
    Check("RegisterActiveObject", RegisterActiveObject(object, g_Clsid,
	    ACTIVEOBJECT_STRONG, &cookie), S_OK);
    Check("GetActiveObject", GetActiveObject(g_Clsid, nullptr, &found), S_OK);
    Check("the running object", found == object, 1);
    if (found != nullptr) {
	found->Release();
    }
    Check("RevokeActiveObject", RevokeActiveObject(cookie, nullptr), S_OK);
    Check("GetActiveObject after", GetActiveObject(g_Clsid, nullptr,
	    &found) != S_OK, 1);
    object->Release();
}

}  // namespace

int
main()
{
    OleInitialize(nullptr);
    CFactory factory;
    HRESULT hr;
    CreateAndCall(CLSCTX_SERVER, &hr);
    Check("CoCreateInstance before the registration", hr,
	    REGDB_E_CLASSNOTREG);
    DWORD cookie = 0;
    Check("CoRegisterClassObject", CoRegisterClassObject(g_Clsid, &factory,
	    CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
	    &cookie), S_OK);
    Check("the registration holds the class object", factory.m_Refs, 2);
    Check("a local server's object", CreateAndCall(CLSCTX_LOCAL_SERVER, &hr),
	    42);
    Check("an in-process object", CreateAndCall(CLSCTX_INPROC_SERVER, &hr),
	    42);
    Check("made by the factory", factory.m_Made, 2);
    IUnknown *unknown = nullptr;
    Check("an interface the object lacks", CoCreateInstance(g_Clsid,
	    nullptr, CLSCTX_SERVER, IID_ITypeInfo, (void **) &unknown),
	    E_NOINTERFACE);
    Check("aggregation, as the factory answers", CoCreateInstance(g_Clsid,
	    &factory, CLSCTX_SERVER, IID_IUnknown, (void **) &unknown),
	    CLASS_E_NOAGGREGATION);
    IClassFactory *found = nullptr;
    Check("CoGetClassObject", CoGetClassObject(g_Clsid, CLSCTX_LOCAL_SERVER,
	    nullptr, IID_IClassFactory, (void **) &found), S_OK);
    Check("the class object registered", found == &factory, 1);
    if (found != nullptr) {
	found->Release();
    }
    CheckRegistry();
    CheckProgId();
    CheckRunning(factory);
    Check("CoRevokeClassObject", CoRevokeClassObject(cookie), S_OK);
    Check("the class object released", factory.m_Refs, 1);
    Check("CoRevokeClassObject again", CoRevokeClassObject(cookie),
	    E_INVALIDARG);
    CreateAndCall(CLSCTX_SERVER, &hr);
    Check("CoCreateInstance after the revocation", hr, REGDB_E_CLASSNOTREG);

    Check("a suspended registration", CoRegisterClassObject(g_Clsid,
	    &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE |
	    REGCLS_SUSPENDED, &cookie), S_OK);
    Check("answers the process itself", CreateAndCall(CLSCTX_LOCAL_SERVER,
	    &hr), 42);
    Check("CoResumeClassObjects", CoResumeClassObjects(), S_OK);
    Check("CoAddRefServerProcess", CoAddRefServerProcess(), 1);
    Check("CoReleaseServerProcess", CoReleaseServerProcess(), 0);
    CoRevokeClassObject(cookie);
    Check("CoRegisterClassObject without an object", CoRegisterClassObject(
	    g_Clsid, nullptr, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
	    &cookie), E_INVALIDARG);
    Check("CoRegisterClassObject without a cookie", CoRegisterClassObject(
	    g_Clsid, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
	    nullptr), E_INVALIDARG);
    Check("nothing else holds the class object", factory.m_Refs, 1);
    OleUninitialize();
    return platformcheck::Report();
}
