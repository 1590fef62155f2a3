/*
 * registry_test.cpp --
 *
 *	The class registry: CLSIDFromProgID's answers, forced results,
 *	CoCreateInstance's refusals, shared objects, and a whole round from a
 *	ProgID to a logged call.
 */

#include "fixture.h"

#include <new>

namespace rttest {
namespace {

using zrt::ClassDesc;

// Adds the sample library to RuntimeTest but no object, since these tests make theirs through
// CoCreateInstance. What a test registers is dropped by the base's TearDown.
class RegistryTest : public RuntimeTest {
protected:
    void SetUp() override {
	RuntimeTest::SetUp();
	m_Lib = CInterfaceRef<ITypeLib>::Adopt(zrt::CreateTypeLib(SampleLibrary()));
    }
    void TearDown() override {
	m_Lib.Reset();
	RuntimeTest::TearDown();
    }

    /* Registers a class of the sample interface. */
    CLSID Register(const std::string &progId, DWORD contexts,
	    bool shared = false, zrt::ObjectOptions options = {}) {
	// No class id is set here, so the registry supplies one and returns it; ProgIdAnswers checks
	// that it is not CLSID_NULL.
	ClassDesc desc;
	desc.progId = progId;
	desc.contexts = contexts;
	desc.shared = shared;
	// The factory keeps a plain pointer and no reference, so m_Lib has to outlive the last
	// creation. The options are captured by value, because this function's parameter is gone by
	// the time the factory runs.
	ITypeLib *lib = m_Lib.Get();
	desc.factory = [lib, options]() {
	    return zrt::CreateObject(lib, 0, options);
	};
	return zrt::RegisterClass(desc);
    }

    // Passes a null ProgID straight through, which ProgIdAnswers depends on.
    static HRESULT Lookup(const char16_t *progId, CLSID *clsid) {
	return CLSIDFromProgID(progId, clsid);
    }

    CInterfaceRef<ITypeLib> m_Lib;		/* the sample library */
};

// Goes the way a script host would: ProgID to class id, class id to object, name to memid, memid
// to call, and then reads the object's log.
TEST_F(RegistryTest, FromProgIdToLoggedCall)
{
    zrt::ObjectOptions logging;
    logging.log = true;
    Register("Sample.Widget", CLSCTX_LOCAL_SERVER, false, logging);
    CLSID clsid;
    ASSERT_EQ(Lookup(u"Sample.Widget", &clsid), S_OK);

    CInterfaceRef<IUnknown> unk;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER,
	    IID_IUnknown, (void **) unk.Out()), S_OK);
    CInterfaceRef<IDispatch> disp;
    ASSERT_EQ(unk->QueryInterface(IID_IDispatch, (void **) disp.Out()), S_OK);
    // The query added a second reference; with this one gone, disp holds the last, hence the count
    // of 1 below.
    unk.Reset();
    EXPECT_EQ(zrt::RefCount(disp.Get()), 1u);
    EXPECT_TRUE(zrt::IsObject(disp.Get()));
    // Drops whatever creation and the query may have logged, so that the two entries expected at
    // the end come from the calls below.
    zrt::ClearCallLog(disp.Get());

    // The member is declared as "Add"; the lookup has to ignore case. The array is writable
    // because GetIDsOfNames takes non-const strings.
    OLECHAR name[] = u"ADD";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT,
	    &id), S_OK);
    EXPECT_EQ(id, ID_ADD);
    zrt::Variant result;
    // The text "5" is converted to the declared I4, so the handler adds 5 + 6 = 11.
    ASSERT_EQ(InvokeArgs(disp.Get(), id, DISPATCH_METHOD,
	    {zrt::Variant::Str("5"), zrt::Variant::I4(6)}, result.get()), S_OK);
    EXPECT_TRUE(IsI4(*result.get(), 11));

    std::vector<zrt::LoggedCall> log = zrt::CallLog(disp.Get());
    // An assertion rather than an expectation, because the lines below index into the log.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "GetIDsOfNames");
    EXPECT_EQ(log[0].names, std::vector<std::string>{"ADD"});
    EXPECT_EQ(log[1].method, "Invoke");
    EXPECT_EQ(log[1].memid, ID_ADD);
    EXPECT_EQ(log[1].flags, DISPATCH_METHOD);
    ASSERT_EQ(log[1].args.size(), 2u);
    EXPECT_TRUE(IsI4(*log[1].args[0].get(), 6));	/* the last first */
    EXPECT_TRUE(IsStr(*log[1].args[1].get(), "5"));	/* as received */
    EXPECT_EQ(log[1].hr, S_OK);
}

TEST_F(RegistryTest, ProgIdAnswers)
{
    CLSID made = Register("Sample.Widget", CLSCTX_LOCAL_SERVER);
    EXPECT_FALSE(IsEqualGUID(made, CLSID_NULL));

    struct Case {
	const char16_t *progId;
	HRESULT hr;
    } cases[] = {
	{u"Sample.Widget", S_OK},
	{u"sample.WIDGET", S_OK},	/* registry keys ignore case */
	{u"Sample.Gadget", CO_E_CLASSSTRING},
	{u"", CO_E_CLASSSTRING},
	{nullptr, E_INVALIDARG},
    };
    for (const Case &c : cases) {
	// Starts out as a valid id, so a failed lookup passes only if it overwrites the output with
	// CLSID_NULL.
	CLSID clsid = made;
	EXPECT_EQ(Lookup(c.progId, &clsid), c.hr);
	EXPECT_TRUE(IsEqualGUID(clsid, c.hr == S_OK ? made : CLSID_NULL));
    }

    /* Forced answers win, for known, unknown and null ProgIDs alike. */
    zrt::SetProgIdResult("Sample.Widget", E_OUTOFMEMORY);
    zrt::SetProgIdResult("Other", E_INVALIDARG);
    zrt::SetProgIdResult("", (HRESULT) 0x80004005);
    CLSID clsid;
    // Forced answers are found without regard to case too: this one was set for "Sample.Widget".
    EXPECT_EQ(Lookup(u"SAMPLE.WIDGET", &clsid), E_OUTOFMEMORY);
    EXPECT_EQ(Lookup(u"Other", &clsid), E_INVALIDARG);
    EXPECT_EQ(Lookup(nullptr, &clsid), (HRESULT) 0x80004005);
    EXPECT_EQ(Lookup(u"", &clsid), CO_E_CLASSSTRING);
    // Setting S_OK lifts the forced answer, and the lookup finds the registered class again.
    zrt::SetProgIdResult("Sample.Widget", S_OK);
    EXPECT_EQ(Lookup(u"Sample.Widget", &clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, made));

    // Takes away one class, again ignoring case, and leaves the answer forced for "Other" in
    // place. UnregisterAllClasses below drops forced answers as well, so "Other" goes from
    // E_INVALIDARG to CO_E_CLASSSTRING.
    zrt::UnregisterClass("sample.widget");
    EXPECT_EQ(Lookup(u"Sample.Widget", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(Lookup(u"Other", &clsid), E_INVALIDARG);
    zrt::UnregisterAllClasses();
    EXPECT_EQ(Lookup(u"Other", &clsid), CO_E_CLASSSTRING);
}

TEST_F(RegistryTest, RegisterKeepsGivenClassIdAndReplaces)
{
    CLSID fixed = {0x12345678, 0x1234, 0x5678,
	{1, 2, 3, 4, 5, 6, 7, 8}};
    ClassDesc desc;
    desc.progId = "Sample.Fixed";
    desc.clsid = fixed;
    // The cast makes the lambda return IUnknown * and not nullptr_t.
    desc.factory = [] { return (IUnknown *) nullptr; };
    EXPECT_TRUE(IsEqualGUID(zrt::RegisterClass(desc), fixed));
    CLSID clsid;
    ASSERT_EQ(Lookup(u"Sample.Fixed", &clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, fixed));

    /* A factory that makes nothing. */
    CInterfaceRef<IUnknown> unk;
    // The contexts were left at their default, and the result is a server failure rather than an
    // unregistered class, so the default admits a local server.
    EXPECT_EQ(CoCreateInstance(fixed, nullptr, CLSCTX_LOCAL_SERVER,
	    IID_IUnknown, (void **) unk.Out()), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(unk.Get(), nullptr);
    ClassDesc thrower;
    thrower.progId = "Sample.Thrower";
    // The return type is spelled out because a body that just throws would be deduced as void. The
    // exception must not cross the COM call; the caller sees the same HRESULT as for a factory
    // that returns null.
    thrower.factory = []() -> IUnknown * { throw std::bad_alloc(); };
    EXPECT_EQ(CoCreateInstance(zrt::RegisterClass(thrower), nullptr,
	    CLSCTX_LOCAL_SERVER, IID_IUnknown, (void **) unk.Out()),
	    CO_E_SERVER_EXEC_FAILURE);

    /* The same class id under a new ProgID replaces the old entry. */
    desc.progId = "Sample.Renamed";
    // Nothing but the ProgID differs from the first registration, so the entry is matched by class
    // id and the old ProgID stops resolving.
    zrt::RegisterClass(desc);
    EXPECT_EQ(Lookup(u"Sample.Fixed", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(Lookup(u"Sample.Renamed", &clsid), S_OK);
}

TEST_F(RegistryTest, CreateRefusals)
{
    CLSID local = Register("Sample.Local", CLSCTX_LOCAL_SERVER);
    CLSID inproc = Register("Sample.Inproc", CLSCTX_INPROC_SERVER);
    zrt::ObjectOptions noDispatch;
    noDispatch.dispatch = false;
    CLSID plain = Register("Sample.Plain", CLSCTX_LOCAL_SERVER, false,
	    noDispatch);
    CLSID unknown = {0xDEADBEEF, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    // Taken before outer is made, which is why the loop expects one object more than this.
    long objects = zrt::GetCounts().objects;

    CInterfaceRef<IUnknown> outer(zrt::CreateObject(m_Lib.Get(), 0));
    struct Case {
	const char *what;
	CLSID clsid;
	IUnknown *outer;
	DWORD context;
	const IID *iid;
	HRESULT hr;
    } cases[] = {
	{"unknown class", unknown, nullptr, CLSCTX_ALL, &IID_IUnknown,
	    REGDB_E_CLASSNOTREG},
	{"in-process only, local asked", inproc, nullptr,
	    CLSCTX_LOCAL_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
	{"local only, in-process asked", local, nullptr,
	    CLSCTX_INPROC_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
	{"aggregation", local, outer.Get(), CLSCTX_LOCAL_SERVER,
	    &IID_IUnknown, CLASS_E_NOAGGREGATION},
	{"no IDispatch", plain, nullptr, CLSCTX_LOCAL_SERVER, &IID_IDispatch,
	    E_NOINTERFACE},
	{"no ITypeLib", local, nullptr, CLSCTX_LOCAL_SERVER, &IID_ITypeLib,
	    E_NOINTERFACE},
    };
    for (const Case &c : cases) {
	// A non-null start value, so the check for null below proves that a refused creation clears
	// the output.
	void *p = &p;
	EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, c.context, *c.iid, &p),
		c.hr) << c.what;
	EXPECT_EQ(p, nullptr) << c.what;
	/* what was made for a refused interface is gone again */
	EXPECT_EQ(zrt::GetCounts().objects, objects + 1) << c.what;
    }

    CInterfaceRef<IUnknown> unk;
    // CLSCTX_ALL includes the in-process bit, so it fits a class registered for that context
    // alone; the refused cases above share no bit with the class's contexts.
    EXPECT_EQ(CoCreateInstance(inproc, nullptr, CLSCTX_ALL, IID_IUnknown,
	    (void **) unk.Out()), S_OK);
    EXPECT_EQ(zrt::RefCount(unk.Get()), 1u);
    unk.Reset();

    /* Not initialised on this thread. */
    OleUninitialize();
    EXPECT_EQ(CoCreateInstance(local, nullptr, CLSCTX_LOCAL_SERVER,
	    IID_IUnknown, (void **) unk.Out()), CO_E_NOTINITIALIZED);
    // Pairs with the OleUninitialize in TearDown; without it the thread's initialisation depth
    // would not match the one recorded in SetUp.
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
}

// Compares a shared class with an ordinary one, then follows the shared object through its last
// release and through unregistering.
TEST_F(RegistryTest, SharedObjectWhileItLives)
{
    CLSID shared = Register("Sample.Shared", CLSCTX_LOCAL_SERVER, true);
    CLSID many = Register("Sample.Many", CLSCTX_LOCAL_SERVER, false);

    CInterfaceRef<IDispatch> a, b, c, d;
    ASSERT_EQ(CoCreateInstance(shared, nullptr, CLSCTX_LOCAL_SERVER,
	    IID_IDispatch, (void **) a.Out()), S_OK);
    ASSERT_EQ(CoCreateInstance(shared, nullptr, CLSCTX_LOCAL_SERVER,
	    IID_IDispatch, (void **) b.Out()), S_OK);
    EXPECT_EQ(a.Get(), b.Get());
    // One object, with a reference for each of the two creations.
    EXPECT_EQ(zrt::RefCount(a.Get()), 2u);
    ASSERT_EQ(CoCreateInstance(many, nullptr, CLSCTX_LOCAL_SERVER,
	    IID_IDispatch, (void **) c.Out()), S_OK);
    ASSERT_EQ(CoCreateInstance(many, nullptr, CLSCTX_LOCAL_SERVER,
	    IID_IDispatch, (void **) d.Out()), S_OK);
    EXPECT_NE(c.Get(), d.Get());

    /* The registry holds no reference: the object goes with its users,
     * and the next creation makes a new one. */
    long objects = zrt::GetCounts().objects;
    a.Reset();
    b.Reset();
    // The two resets released the same object, so the count falls by one; c and d are still alive.
    EXPECT_EQ(zrt::GetCounts().objects, objects - 1);
    ASSERT_EQ(CoCreateInstance(shared, nullptr, CLSCTX_LOCAL_SERVER,
	    IID_IDispatch, (void **) a.Out()), S_OK);
    // The reference count is checked instead of the address, because a new object may be placed
    // where the old one was.
    EXPECT_EQ(zrt::RefCount(a.Get()), 1u);

    /* Unregistering forgets the shared object but leaves it alive. */
    zrt::UnregisterAllClasses();
    EXPECT_TRUE(zrt::IsObject(a.Get()));
    Register("Sample.Shared", CLSCTX_LOCAL_SERVER, true);
    CLSID again;
    ASSERT_EQ(Lookup(u"Sample.Shared", &again), S_OK);
    ASSERT_EQ(CoCreateInstance(again, nullptr, CLSCTX_LOCAL_SERVER,
	    IID_IDispatch, (void **) b.Out()), S_OK);
    // Here the addresses can be compared: a is still held, so its memory cannot have been used
    // again.
    EXPECT_NE(a.Get(), b.Get());
}

/*
 * A foreign object, not made by the runtime, counting its own references.
 */

struct Foreign : IUnknown {
    ULONG refs = 1;			/* references held on it */
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **pp) override {
	// Answers to IUnknown alone. As COM requires, the pointer handed out carries a reference of
	// its own.
	if (riid == IID_IUnknown) {
	    *pp = this;
	    refs++;
	    return S_OK;
	}
	*pp = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Nothing is deleted at zero, since the object lives on the test's stack; the count can
    // therefore be read after the last release.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

// For an object the runtime did not make, the registry keeps a reference of its own while the
// class is registered, unlike the runtime's objects in the test above.
TEST_F(RegistryTest, SharedForeignObjectIsHeldUntilUnregistered)
{
    Foreign foreign;
    ClassDesc desc;
    desc.progId = "Sample.Foreign";
    desc.shared = true;
    // Adds the reference that a factory hands to its caller. The capture is by reference, so
    // foreign has to outlive the registration.
    desc.factory = [&foreign] { foreign.AddRef(); return &foreign; };
    CLSID clsid = zrt::RegisterClass(desc);
    // Drops the initial 1 from the tally, so that from here refs shows just what the registry and
    // the creations hold.
    foreign.refs = 0;

    IUnknown *a = nullptr, *b = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER,
	    IID_IUnknown, (void **) &a), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER,
	    IID_IUnknown, (void **) &b), S_OK);
    EXPECT_EQ(a, b);
    EXPECT_EQ(foreign.refs, 3u);	/* two handed out, one the registry's */
    // Plain pointers, so the two references are given back by hand: 3 falls to 1, and
    // unregistering takes the last one.
    a->Release();
    b->Release();
    zrt::UnregisterClass("Sample.Foreign");
    EXPECT_EQ(foreign.refs, 0u);
}

}  // namespace
}  // namespace rttest
