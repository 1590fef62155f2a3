/*
 * classobjects_test.cpp --
 *
 *	What the platform checks (tests/platform) cannot show of the runtime's
 *	class objects, registry and built libraries, since Wine answers
 *	otherwise or the runtime cannot do what the platform does: the
 *	per-user classes merged into HKEY_CLASSES_ROOT, a local server that
 *	the registry names and no process serves, contexts honoured, a
 *	thread's registrations revoked at its last OleUninitialize, and
 *	parameter flags of a built library handed out exactly.
 */

#include "fixture.h"

#include "GuidText.h"

namespace rttest {
namespace {

/* {7C0D1E2F-3A4B-4C5D-8E6F-708192A3B4C5} */
const CLSID g_Class = {0x7C0D1E2F, 0x3A4B, 0x4C5D,
    {0x8E, 0x6F, 0x70, 0x81, 0x92, 0xA3, 0xB4, 0xC5}};
// The text form of g_Class. The two must stay the same GUID, since the tests write this text to
// the registry and compare the parsed result with g_Class.
const char *const g_ClassText = "{7C0D1E2F-3A4B-4C5D-8E6F-708192A3B4C5}";

/* A class object that counts its references and makes nothing. */
class CFactory : public IClassFactory {
public:
    // Answers for IClassFactory and IUnknown only. A refusal leaves *ppv null, and a success takes
    // a reference that the caller must release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
	*ppv = riid == IID_IClassFactory || riid == IID_IUnknown ? this
		: nullptr;
	if (*ppv == nullptr) {
	    return E_NOINTERFACE;
	}
	AddRef();
	return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    // Reaching zero deletes nothing, because the tests keep their factories on the stack.
    ULONG STDMETHODCALLTYPE Release() override { return --m_Refs; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *, REFIID,
	    void **ppv) override {
	*ppv = nullptr;
	return E_OUTOFMEMORY;		/* tells the factory was asked */
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
    // Starts at 1 for the test's own hold, so a count of 1 means that no registration refers to
    // the factory any more.
    ULONG m_Refs = 1;
};

/* Writes the default string value of root\path, creating the keys. */
void
WriteText(HKEY root, const char *path, const char *text)
{
    HKEY key;
    CBstr wide(zrt::BstrFromUtf8(path));
    ASSERT_EQ(RegCreateKeyExW(root, wide.Get(), 0, nullptr, 0,
	    KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    CBstr value(zrt::BstrFromUtf8(text));
    // The size is in bytes and includes the terminating null: the 38 characters of g_ClassText
    // give (38 + 1) * 2 = 78.
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ,
	    (const BYTE *) value.Get(), (SysStringLen(value.Get()) + 1) * 2),
	    ERROR_SUCCESS);
    RegCloseKey(key);
}

void
DeleteTree(HKEY root, const char *path)
{
    CBstr wide(zrt::BstrFromUtf8(path));
    // The result is ignored, so a key that is already gone does not fail the test.
    RegDeleteTreeW(root, wide.Get());
}

// Tries to create g_Class in the given context and keeps only the result code, releasing any
// object made. E_OUTOFMEMORY means that a CFactory was reached; the other codes the tests expect
// mean that the call ended before any factory was asked.
HRESULT
Create(DWORD context)
{
    IUnknown *unk = nullptr;
    HRESULT hr = CoCreateInstance(g_Class, nullptr, context, IID_IUnknown,
	    (void **) &unk);
    if (unk != nullptr) {
	unk->Release();
    }
    return hr;
}

using ClassObjectTest = RuntimeTest;

TEST_F(ClassObjectTest, PerUserClassesComeFirstInTheMergedView)
{
    // Stored only in the machine's copy of Rt.Both, so the id that comes back shows which copy was
    // read.
    const char *other = "{00000000-0000-0000-0000-000000000001}";
    WriteText(HKEY_LOCAL_MACHINE, "Software\\Classes\\Rt.Both\\CLSID", other);
    WriteText(HKEY_CURRENT_USER, "Software\\Classes\\Rt.Both\\CLSID",
	    g_ClassText);
    WriteText(HKEY_LOCAL_MACHINE, "Software\\Classes\\Rt.Machine\\CLSID",
	    g_ClassText);
    WriteText(HKEY_CLASSES_ROOT, "Rt.Written\\CLSID", g_ClassText);
    const struct {
	const char *progId;
	HRESULT hr;
    } cases[] = {{"Rt.Both", S_OK}, {"rt.machine", S_OK},
	    {"Rt.Written", S_OK}, {"Rt.Nothing", CO_E_CLASSSTRING}};
    // Rt.Both would resolve to the other id if the machine's copy won. The lower-case rt.machine
    // also checks that the lookup ignores case.
    for (const auto &c : cases) {
	CBstr progId(zrt::BstrFromUtf8(c.progId));
	CLSID clsid;
	EXPECT_EQ(CLSIDFromProgID(progId.Get(), &clsid), c.hr) << c.progId;
	EXPECT_EQ(clsid == g_Class, c.hr == S_OK) << c.progId;
    }
    /* What was written through the merged view went to the machine. */
    HKEY key;
    CBstr path(zrt::BstrFromUtf8("Software\\Classes\\Rt.Written"));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.Get(), 0, KEY_READ,
	    &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.Get(), 0, KEY_READ,
	    &key), ERROR_FILE_NOT_FOUND);
    // The user's copy goes first, so that deleting Rt.Both through the merged view below is left
    // with the machine's copy.
    DeleteTree(HKEY_CURRENT_USER, "Software\\Classes\\Rt.Both");
    for (const char *p : {"Rt.Both", "Rt.Machine", "Rt.Written"}) {
	DeleteTree(HKEY_CLASSES_ROOT, p);
    }
}

TEST_F(ClassObjectTest, ALocalServerNobodyServesCannotStart)
{
    std::string key = std::string("CLSID\\") + g_ClassText;
    WriteText(HKEY_CLASSES_ROOT, (key + "\\LocalServer32").c_str(),
	    "tclsh86.exe server.tcl");
    // The registry knows the class as a local server, so the failure is one of starting it. In
    // process, the same key offers nothing and the class counts as unregistered.
    EXPECT_EQ(Create(CLSCTX_LOCAL_SERVER), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(Create(CLSCTX_INPROC_SERVER), REGDB_E_CLASSNOTREG);
    CFactory factory;
    DWORD cookie;
    ASSERT_EQ(CoRegisterClassObject(g_Class, &factory, CLSCTX_LOCAL_SERVER,
	    REGCLS_MULTIPLEUSE, &cookie), S_OK);
    EXPECT_EQ(Create(CLSCTX_LOCAL_SERVER), E_OUTOFMEMORY)
	    << "a running class object serves it";
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    DeleteTree(HKEY_CLASSES_ROOT, key.c_str());
}

TEST_F(ClassObjectTest, RegistrationsAnswerTheirContextsOnly)
{
    CFactory factory;
    DWORD local, inproc;
    ASSERT_EQ(CoRegisterClassObject(g_Class, &factory, CLSCTX_LOCAL_SERVER,
	    REGCLS_SINGLEUSE, &local), S_OK);
    EXPECT_EQ(Create(CLSCTX_INPROC_SERVER), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(Create(CLSCTX_LOCAL_SERVER), E_OUTOFMEMORY);
    EXPECT_EQ(Create(CLSCTX_LOCAL_SERVER), E_OUTOFMEMORY)
	    << "single use concerns other processes only";
    // CLSCTX_ALL includes the local server context, which the first registration of this class
    // already holds. A registration for the in-process context alone does not overlap and is
    // accepted below.
    EXPECT_EQ(CoRegisterClassObject(g_Class, &factory, CLSCTX_ALL,
	    REGCLS_MULTIPLEUSE, &inproc), CO_E_OBJISREG);
    ASSERT_EQ(CoRegisterClassObject(g_Class, &factory, CLSCTX_INPROC_SERVER,
	    REGCLS_MULTIPLEUSE, &inproc), S_OK);
    EXPECT_EQ(Create(CLSCTX_INPROC_SERVER), E_OUTOFMEMORY);
    // One reference is the test's own and one belongs to each of the two live registrations. The
    // creations and the refused registration have left none behind.
    EXPECT_EQ(factory.m_Refs, 3u);
    EXPECT_EQ(CoRevokeClassObject(local), S_OK);
    EXPECT_EQ(CoRevokeClassObject(inproc), S_OK);
    EXPECT_EQ(factory.m_Refs, 1u);
}

TEST_F(ClassObjectTest, TheLastUninitializeRevokesTheThreadsRegistrations)
{
    CFactory factory;
    DWORD cookie;
    // S_FALSE shows that the thread was already initialised, so two OleUninitialize calls are
    // needed to reach its last.
    ASSERT_EQ(OleInitialize(nullptr), S_FALSE);
    ASSERT_EQ(CoRegisterClassObject(g_Class, &factory, CLSCTX_LOCAL_SERVER,
	    REGCLS_MULTIPLEUSE, &cookie), S_OK);
    OleUninitialize();
    EXPECT_EQ(factory.m_Refs, 2u) << "not the thread's last";
    // This undoes the initialisation that was in place before the test, and the registration's
    // reference goes with it.
    OleUninitialize();
    EXPECT_EQ(factory.m_Refs, 1u);
    EXPECT_EQ(CoRegisterClassObject(g_Class, &factory, CLSCTX_LOCAL_SERVER,
	    REGCLS_MULTIPLEUSE, &cookie), CO_E_NOTINITIALIZED);
    // S_OK rather than S_FALSE confirms that the thread had been fully uninitialised.
    ASSERT_EQ(OleInitialize(nullptr), S_OK);	/* for the fixture */
    // Initialising again does not bring the old registration back, so there is nothing to revoke.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
}

TEST_F(ClassObjectTest, ABuiltLibraryHandsOutItsParametersFlagsExactly)
{
    CInterfaceRef<ICreateTypeLib2> builder;
    ASSERT_EQ(CreateTypeLib2(SYS_WIN64, nullptr, builder.Out()), S_OK);
    CInterfaceRef<ICreateTypeInfo> type;
    CBstr name(zrt::BstrFromUtf8("IFlags"));
    ASSERT_EQ(builder->CreateTypeInfo(name.Get(), TKIND_DISPATCH,
	    type.Out()), S_OK);
    ELEMDESC params[2] = {};
    params[0].tdesc.vt = VT_I4;		/* no flags at all */
    params[1].tdesc.vt = VT_I4;
    params[1].paramdesc.wParamFlags = PARAMFLAG_FIN;	/* not FOPT */
    FUNCDESC fd = {};
    fd.memid = 1;
    fd.funckind = FUNC_DISPATCH;
    fd.invkind = INVOKE_FUNC;
    fd.cParams = 2;
    // Counts one optional parameter although neither carries PARAMFLAG_FOPT. The flags read back
    // must still be 0 and PARAMFLAG_FIN, so the library may not derive a flag from this count.
    fd.cParamsOpt = 1;
    fd.lprgelemdescParam = params;
    fd.elemdescFunc.tdesc.vt = VT_VOID;
    ASSERT_EQ(type->AddFuncDesc(0, &fd), S_OK);
    CInterfaceRef<ITypeInfo> info;
    // The description is read back through the type's own ITypeInfo, without saving the library to
    // a file first.
    ASSERT_EQ(type->QueryInterface(IID_ITypeInfo, info.OutVoid()), S_OK);
    CFuncDescRef desc;
    ASSERT_EQ(info->GetFuncDesc(0, desc.Out(info.Get())), S_OK);
    EXPECT_EQ(desc->lprgelemdescParam[0].paramdesc.wParamFlags, 0);
    EXPECT_EQ(desc->lprgelemdescParam[1].paramdesc.wParamFlags,
	    PARAMFLAG_FIN);
    CInterfaceRef<ITypeLib> lib;
    ASSERT_EQ(builder->QueryInterface(IID_ITypeLib, lib.OutVoid()), S_OK);
    CLibAttrRef attr;
    ASSERT_EQ(lib->GetLibAttr(attr.Out(lib.Get())), S_OK);
    EXPECT_EQ(attr->syskind, SYS_WIN64) << "the kind asked for";
}

}  // namespace
}  // namespace rttest
