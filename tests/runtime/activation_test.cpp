/*
 * activation_test.cpp --
 *
 *	What the script-level tests cannot reach of the runtime's activation:
 *	CLSIDFromString's texts, CoCreateInstanceEx with several interfaces,
 *	the running-object table's duplicate and unknown registrations, and
 *	CoGetObject's refusals of its arguments.
 */

#include "fixture.h"

namespace rttest {
namespace {

class ActivationTest : public RuntimeTest {
protected:
    void SetUp() override {
	RuntimeTest::SetUp();
	m_Lib = CInterfaceRef<ITypeLib>::Adopt(zrt::CreateTypeLib(SampleLibrary()));
	zrt::ClassDesc desc;
	desc.progId = "Act.Sample";
	desc.contexts = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
	ITypeLib *lib = m_Lib.Get();
	desc.factory = [lib]() { return zrt::CreateObject(lib, 0, {}); };
	m_Clsid = zrt::RegisterClass(desc);
    }
    void TearDown() override {
	zrt::RevokeAllRunning();
	m_Lib.Reset();
	RuntimeTest::TearDown();
    }
    CInterfaceRef<ITypeLib> m_Lib;
    CLSID m_Clsid;
};

TEST_F(ActivationTest, ClassIdTexts)
{
    struct Case {
	const char *text;
	HRESULT hr;
	bool isSample;		/* the sample class's id on success */
    } cases[] = {
	{"Act.Sample", S_OK, true},
	{"No.Such", CO_E_CLASSSTRING, false},
	{"{12345678-9ABC-DEF0-1234-56789ABCDEF0}", S_OK, false},
	{"{12345678-9abc-def0-1234-56789abcdef0}", S_OK, false},
	{"{12345678-9ABC-DEF0-1234-56789ABCDEF}", CO_E_CLASSSTRING, false},
	{"{12345678-9ABC-DEF0-1234-56789ABCDEF0}x", CO_E_CLASSSTRING, false},
	{"{12345678+9ABC-DEF0-1234-56789ABCDEF0}", CO_E_CLASSSTRING, false},
	{"{1234567G-9ABC-DEF0-1234-56789ABCDEF0}", CO_E_CLASSSTRING, false},
    };
    const CLSID parsed = {0x12345678, 0x9ABC, 0xDEF0,
	    {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}};
    for (const Case &c : cases) {
	CBstr text(zrt::BstrFromUtf8(c.text));
	CLSID clsid;
	EXPECT_EQ(CLSIDFromString(text.Get(), &clsid), c.hr) << c.text;
	if (c.hr == S_OK) {
	    EXPECT_TRUE(IsEqualGUID(clsid, c.isSample ? m_Clsid : parsed))
		    << c.text;
	} else {
	    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_NULL)) << c.text;
	}
    }
}

TEST_F(ActivationTest, SeveralInterfacesAtOnce)
{
    MULTI_QI both[2] = {{&IID_IDispatch, nullptr, S_OK},
	    {&IID_ITypeLib, nullptr, S_OK}};
    EXPECT_EQ(CoCreateInstanceEx(m_Clsid, nullptr, CLSCTX_INPROC_SERVER,
	    nullptr, 2, both), CO_S_NOTALLINTERFACES);
    EXPECT_EQ(both[0].hr, S_OK);
    EXPECT_NE(both[0].pItf, nullptr);
    EXPECT_EQ(both[1].hr, E_NOINTERFACE);
    EXPECT_EQ(both[1].pItf, nullptr);
    both[0].pItf->Release();

    MULTI_QI none = {&IID_IDispatch, nullptr, S_OK};
    EXPECT_EQ(CoCreateInstanceEx(m_Clsid, nullptr, CLSCTX_INPROC_SERVER,
	    nullptr, 0, &none), E_INVALIDARG);
    EXPECT_EQ(CoCreateInstanceEx(m_Clsid, nullptr, CLSCTX_REMOTE_SERVER,
	    nullptr, 1, &none), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(none.hr, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(none.pItf, nullptr);
}

TEST_F(ActivationTest, RunningTableDuplicatesAndUnknownCookies)
{
    CInterfaceRef<IDispatch> first, second;
    ASSERT_EQ(CoCreateInstance(m_Clsid, nullptr, CLSCTX_INPROC_SERVER,
	    IID_IDispatch, (void **) first.Out()), S_OK);
    ASSERT_EQ(CoCreateInstance(m_Clsid, nullptr, CLSCTX_INPROC_SERVER,
	    IID_IDispatch, (void **) second.Out()), S_OK);
    DWORD a = 0, b = 0;
    EXPECT_EQ(RegisterActiveObject(first.Get(), m_Clsid, ACTIVEOBJECT_STRONG,
	    &a), S_OK);
    EXPECT_EQ(RegisterActiveObject(second.Get(), m_Clsid, ACTIVEOBJECT_WEAK,
	    &b), MK_S_MONIKERALREADYREGISTERED);
    EXPECT_NE(a, b);

    /* The older entry answers while it lasts, then the younger one. */
    CInterfaceRef<IUnknown> found;
    ASSERT_EQ(GetActiveObject(m_Clsid, nullptr, found.Out()), S_OK);
    EXPECT_EQ(found.Get(), static_cast<IUnknown *>(first.Get()));
    EXPECT_EQ(RevokeActiveObject(a, nullptr), S_OK);
    EXPECT_EQ(RevokeActiveObject(a, nullptr), E_INVALIDARG);
    ASSERT_EQ(GetActiveObject(m_Clsid, nullptr, found.Out()), S_OK);
    EXPECT_EQ(found.Get(), static_cast<IUnknown *>(second.Get()));
    EXPECT_EQ(RevokeActiveObject(b, nullptr), S_OK);
    EXPECT_EQ(GetActiveObject(m_Clsid, nullptr, found.Out()),
	    MK_E_UNAVAILABLE);
    EXPECT_EQ(found.Get(), nullptr);
}

TEST_F(ActivationTest, GetObjectArguments)
{
    void *p = &p;
    EXPECT_EQ(CoGetObject(nullptr, nullptr, IID_IDispatch, &p),
	    E_INVALIDARG);
    EXPECT_EQ(p, nullptr);
    CBstr name(zrt::BstrFromUtf8("anything"));
    EXPECT_EQ(CoGetObject(name.Get(), nullptr, IID_IDispatch, nullptr),
	    E_POINTER);
}

}  // namespace
}  // namespace rttest
