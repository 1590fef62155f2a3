/*
 * apartment_test.cpp --
 *
 *	Threading models and apartments: the answers of CoInitializeEx and
 *	OleInitialize for each model, marshalling within one thread (the
 *	object itself, one use per packet), and between threads: a proxy whose
 *	calls run in the owner's apartment with arguments, results, references
 *	and exceptions crossing both ways, one proxy per object, the caller's
 *	own object coming back as itself, the wrong thread refused, the owner's
 *	end failing later calls, and a class served by the thread that
 *	registered it. Every account is back at the end of each test.
 */

#include "fixture.h"
#include "zrtcollections.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace rttest;
using zrt::Variant;

namespace {

/*
 * COwner --
 *	A thread with an apartment of its own that runs setup, then serves
 *	the calls carried to it until Stop, then runs teardown and
 *	uninitialises.
 */

class COwner {
public:
    COwner(std::function<void()> setup, std::function<void()> teardown)
	: m_Thread([this, setup, teardown] {
	      OleInitialize(nullptr);
	      setup();
	      m_Ready = true;
	      while (!m_Stop) {
		  zrt::ServeCalls();
		  std::this_thread::yield();
	      }
	      teardown();
	      OleUninitialize();
	  }) {
	while (!m_Ready) {
	    std::this_thread::yield();
	}
    }
    ~COwner() { Stop(); }
    void Stop() {
	m_Stop = true;
	if (m_Thread.joinable()) {
	    m_Thread.join();
	}
    }

private:
    std::atomic<bool> m_Ready{false};
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;		/* last: starts once the flags exist */
};

/*
 * AsCaller --
 *	Runs body on a thread of its own, initialised, while the calling
 *	thread serves the calls carried to its apartment and runs meanwhile
 *	between turns.
 */

void
AsCaller(const std::function<void()> &body,
	const std::function<void()> &meanwhile = [] {})
{
    std::atomic<bool> done{false};
    std::thread caller([&] {
	OleInitialize(nullptr);
	body();
	OleUninitialize();
	done = true;
    });
    while (!done) {
	zrt::ServeCalls();
	meanwhile();
	std::this_thread::yield();
    }
    caller.join();
}

/* Marshals an object into a new stream. */
IStream *
Marshal(IUnknown *object)
{
    IStream *stream = nullptr;
    EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, object,
	    &stream), S_OK);
    return stream;
}

/* Unmarshals a stream made by Marshal, releasing it. */
CInterfaceRef<IDispatch>
Unmarshal(IStream *stream)
{
    CInterfaceRef<IDispatch> out;
    EXPECT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_IDispatch,
	    out.OutVoid()), S_OK);
    return out;
}

class ApartmentTest : public ObjectTest {};

TEST(ThreadingModel, AnotherModelOnAThreadIsRefused)
{
    long depth = zrt::GetCounts().initDepth;
    const struct {
	const char *name;
	std::function<HRESULT()> first, second;
	HRESULT expected;
    } cases[] = {
	{"STA then MTA", [] { return CoInitializeEx(nullptr,
		COINIT_APARTMENTTHREADED); }, [] { return CoInitializeEx(
		nullptr, COINIT_MULTITHREADED); }, RPC_E_CHANGED_MODE},
	{"MTA then OLE", [] { return CoInitializeEx(nullptr,
		COINIT_MULTITHREADED); },
		[] { return OleInitialize(nullptr); }, RPC_E_CHANGED_MODE},
	{"OLE then STA", [] { return OleInitialize(nullptr); }, [] {
		return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); },
		S_FALSE},
	{"MTA then MTA", [] { return CoInitializeEx(nullptr,
		COINIT_MULTITHREADED); }, [] { return CoInitializeEx(nullptr,
		COINIT_MULTITHREADED); }, S_FALSE},
    };
    for (const auto &c : cases) {
	HRESULT first = E_FAIL, second = E_FAIL;
	long during = 0;
	std::thread t([&] {
	    first = c.first();
	    second = c.second();
	    during = zrt::GetCounts().initDepth;
	    if (second == S_FALSE) {
		CoUninitialize();
	    }
	    CoUninitialize();
	});
	t.join();
	EXPECT_EQ(first, S_OK) << c.name;
	EXPECT_EQ(second, c.expected) << c.name;
	EXPECT_EQ(during, depth + (c.expected == S_FALSE ? 2 : 1)) << c.name;
	EXPECT_EQ(zrt::GetCounts().initDepth, depth) << c.name;
    }
}

TEST_F(ApartmentTest, WithinOneThreadThePacketGivesTheObjectOnce)
{
    IStream *stream = Marshal(Obj());
    LARGE_INTEGER start;
    start.QuadPart = 0;
    CInterfaceRef<IDispatch> again;
    EXPECT_EQ(CoUnmarshalInterface(stream, IID_IDispatch, again.OutVoid()),
	    S_OK);
    EXPECT_EQ(again.Get(), Obj());
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(CoUnmarshalInterface(stream, IID_IDispatch, again.OutVoid()),
	    CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(again.Get(), nullptr);
    stream->Release();

    /* A packet released without being unmarshalled gives its reference
     * back; a stream without a packet is refused. */
    ULONG before = zrt::RefCount(Obj());
    stream = Marshal(Obj());
    EXPECT_GT(zrt::RefCount(Obj()), before);
    EXPECT_EQ(CoReleaseMarshalData(stream), S_OK);
    EXPECT_EQ(zrt::RefCount(Obj()), before);
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(CoReleaseMarshalData(stream), CO_E_OBJNOTCONNECTED);
    stream->Release();
    IStream *empty = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &empty), S_OK);
    EXPECT_EQ(CoGetInterfaceAndReleaseStream(empty, IID_IDispatch,
	    again.OutVoid()), STG_E_READFAULT);
}

TEST_F(ApartmentTest, AProxyCarriesCallsToTheOwner)
{
    IStream *stream = Marshal(Obj());
    IStream *second = Marshal(Obj());
    CInterfaceRef<ITypeInfo> ownInfo;
    ASSERT_EQ(m_Lib->GetTypeInfo(0, ownInfo.Out()), S_OK);
    AsCaller([&] {
	{
	    CInterfaceRef<IDispatch> proxy = Unmarshal(stream);
	    EXPECT_NE(proxy.Get(), Obj());
	    EXPECT_EQ(Unmarshal(second).Get(), proxy.Get());

	    CVariant sum;
	    EXPECT_EQ(InvokeArgs(proxy.Get(), ID_ADD, DISPATCH_METHOD,
		    {Variant::I4(2), Variant::I4(3)}, sum.Out()), S_OK);
	    EXPECT_TRUE(IsI4(*sum.Get(), 5));
	    CVariant none;
	    EXPECT_EQ(InvokeArgs(proxy.Get(), ID_NAME, DISPATCH_PROPERTYPUT,
		    {Variant::Str("across")}, none.Out()), S_OK);

	    /* An exception's texts come back filled in, deferred or not. */
	    for (bool deferred : {false, true}) {
		CExcepInfo excep;
		EXPECT_EQ(InvokeArgs(proxy.Get(), ID_FAIL, DISPATCH_METHOD,
			{Variant::Bool(deferred)}, none.Out(), nullptr,
			excep.Get()), DISP_E_EXCEPTION);
		EXPECT_EQ(excep.Get()->pfnDeferredFillIn, nullptr);
		EXPECT_EQ(zrt::Utf8FromBstr(excep.Get()->bstrDescription),
			"It broke");
	    }

	    /* An object of the caller's crosses as a proxy there and comes
	     * back as itself. */
	    CInterfaceRef<IDispatch> mine = CInterfaceRef<IDispatch>::Adopt(
		    static_cast<IDispatch *>(
			    zrt::CreateObject(m_Lib.Get(), 0)));
	    VARIANT arg;
	    VariantInit(&arg);
	    arg.vt = VT_DISPATCH;
	    arg.pdispVal = mine.Get();
	    CVariant echoed;
	    EXPECT_EQ(InvokeArgs(proxy.Get(), ID_ECHO, DISPATCH_METHOD,
		    {Variant(arg)}, echoed.Out()), S_OK);
	    EXPECT_EQ(echoed.Get()->vt, VT_DISPATCH);
	    EXPECT_EQ(echoed.Get()->pdispVal, mine.Get());

	    /* Type information is the library's own, used from any thread. */
	    CInterfaceRef<ITypeInfo> info;
	    EXPECT_EQ(proxy->GetTypeInfo(0, 0, info.Out()), S_OK);
	    EXPECT_EQ(info.Get(), ownInfo.Get());

	    /* The proxy belongs to this thread. */
	    std::thread([&] {
		UINT count = 0;
		EXPECT_EQ(proxy->GetTypeInfoCount(&count), RPC_E_WRONG_THREAD);
	    }).join();
	}
    });
    CVariant name;
    EXPECT_EQ(InvokeArgs(Obj(), ID_NAME, DISPATCH_PROPERTYGET, {},
	    name.Out()), S_OK);
    EXPECT_TRUE(IsStr(*name.Get(), "across"));
}

/* A library whose method Twice(BYREF I4, BYREF BSTR) doubles both in
 * place, freeing the text it replaces. */
class ReferenceTest : public ObjectTest {
protected:
    zrt::LibraryDesc Library() override {
	zrt::Function twice = Func("Twice", 1, INVOKE_FUNC, VT_VOID,
		{zrt::Param("n", VT_BYREF | VT_I4),
		 zrt::Param("s", VT_BYREF | VT_BSTR)});
	twice.handler = [](zrt::Call &call) {
	    *call.args[0].plVal *= 2;
	    std::string text = zrt::Utf8FromBstr(*call.args[1].pbstrVal);
	    SysFreeString(*call.args[1].pbstrVal);
	    *call.args[1].pbstrVal = zrt::BstrFromUtf8(text + text);
	    return S_OK;
	};
	zrt::TypeDesc type;
	type.name = "ITwice";
	type.funcs.push_back(twice);
	zrt::LibraryDesc lib;
	lib.name = "TwiceLib";
	lib.types.push_back(type);
	return lib;
    }
};

TEST_F(ReferenceTest, ByReferenceArgumentsComeBackWritten)
{
    IStream *stream = Marshal(Obj());
    AsCaller([&] {
	CInterfaceRef<IDispatch> proxy = Unmarshal(stream);
	{
	    LONG n = 21;
	    BSTR text = zrt::BstrFromUtf8("ab");
	    VARIANT args[2];
	    args[1].vt = VT_BYREF | VT_I4;
	    args[1].plVal = &n;
	    args[0].vt = VT_BYREF | VT_BSTR;
	    args[0].pbstrVal = &text;
	    DISPPARAMS params = {args, nullptr, 2, 0};
	    EXPECT_EQ(proxy->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params,
		    nullptr, nullptr, nullptr), S_OK);
	    EXPECT_EQ(n, 42);
	    EXPECT_EQ(zrt::Utf8FromBstr(text), "abab");
	    SysFreeString(text);
	}
    });
}

TEST_F(ApartmentTest, TheOwnersEndDisconnectsItsProxies)
{
    IStream *stream = nullptr;
    CInterfaceRef<IDispatch> theirs;
    COwner owner([&] {
	theirs = CInterfaceRef<IDispatch>::Adopt(
		static_cast<IDispatch *>(zrt::CreateObject(m_Lib.Get(), 0)));
	stream = Marshal(theirs.Get());
    }, [&] { theirs.Reset(); });
    CInterfaceRef<IDispatch> proxy = Unmarshal(stream);
    CVariant sum;
    EXPECT_EQ(InvokeArgs(proxy.Get(), ID_ADD, DISPATCH_METHOD,
	    {Variant::I4(1)}, sum.Out()), S_OK);
    EXPECT_TRUE(IsI4(*sum.Get(), 101));
    owner.Stop();
    EXPECT_EQ(InvokeArgs(proxy.Get(), ID_ADD, DISPATCH_METHOD,
	    {Variant::I4(1)}, sum.Out()), RPC_E_DISCONNECTED);
}

TEST_F(ApartmentTest, AClassIsServedByTheThreadThatRegisteredIt)
{
    std::thread::id served;
    zrt::ClassDesc desc;
    desc.progId = "Zt.Apartment";
    ITypeLib *lib = m_Lib.Get();
    desc.factory = [lib, &served] {
	served = std::this_thread::get_id();
	return zrt::CreateObject(lib, 0);
    };
    CLSID clsid = {};
    std::thread::id ownerThread;
    {
	COwner owner([&] {
	    ownerThread = std::this_thread::get_id();
	    clsid = zrt::RegisterClass(desc);
	}, [] {});
	CInterfaceRef<IDispatch> made;
	EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER,
		IID_IDispatch, made.OutVoid()), S_OK);
	EXPECT_EQ(served, ownerThread);
	EXPECT_FALSE(zrt::IsObject(made.Get()));
	CVariant sum;
	EXPECT_EQ(InvokeArgs(made.Get(), ID_ADD, DISPATCH_METHOD,
		{Variant::I4(4), Variant::I4(5)}, sum.Out()), S_OK);
	EXPECT_TRUE(IsI4(*sum.Get(), 9));
    }
    CInterfaceRef<IDispatch> late;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER,
	    IID_IDispatch, late.OutVoid()), CO_E_SERVER_EXEC_FAILURE);
}

/*
 * CThreadSink --
 *	A sink that notes the thread each event arrives on.
 */

class CThreadSink : public ztest::CStackSink<std::atomic<ULONG>> {
public:
    explicit CThreadSink(const IID &iid) : CStackSink(iid) {}
    HRESULT STDMETHODCALLTYPE Invoke(DISPID memid, REFIID, LCID, WORD,
	    DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override {
	m_Thread = std::this_thread::get_id();
	m_Memid = memid;
	m_Count = params->cArgs > 0 && params->rgvarg[0].vt == VT_I4
		? params->rgvarg[0].lVal : -1;
	m_Arrived = true;
	return S_OK;
    }
    std::thread::id m_Thread;
    DISPID m_Memid = 0;
    LONG m_Count = 0;
    std::atomic<bool> m_Arrived{false};
};

/* A library with a class whose source interface has Changed(Name BSTR,
 * Count I4). */
zrt::LibraryDesc
SourceLibrary()
{
    zrt::TypeDesc iface;
    iface.name = "IThing";
    zrt::TypeDesc events;
    events.name = "ThingEvents";
    zrt::Function changed;
    changed.name = "Changed";
    changed.memid = 7;
    changed.params = {{"Name", VT_BSTR}, {"Count", VT_I4}};
    events.funcs = {changed};
    zrt::TypeDesc cls;
    cls.name = "Thing";
    cls.kind = TKIND_COCLASS;
    cls.impls = {{"IThing", IMPLTYPEFLAG_FDEFAULT},
	    {"ThingEvents", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
    zrt::LibraryDesc lib;
    lib.name = "SourceLib";
    lib.types = {iface, events, cls};
    return lib;
}

class EventProxyTest : public ObjectTest {
protected:
    zrt::LibraryDesc Library() override { return SourceLibrary(); }
};

TEST_F(EventProxyTest, AnEventReachesTheSinkOnTheThreadThatAdvised)
{
    ASSERT_EQ(zrt::RegisterTypeLibrary(m_Lib.Get()), S_OK);
    zrt::ObjectOptions options;
    options.classIndex = 2;
    CInterfaceRef<IDispatch> source = CInterfaceRef<IDispatch>::Adopt(Make(
	    options));
    CInterfaceRef<ITypeInfo> info;
    ASSERT_EQ(m_Lib->GetTypeInfo(1, info.Out()), S_OK);
    TYPEATTR *attr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    IID eventsIid = attr->guid;
    info->ReleaseTypeAttr(attr);

    IStream *stream = Marshal(source.Get());
    CThreadSink sink(eventsIid);
    std::atomic<bool> advised{false}, fired{false};
    std::thread::id callerThread;
    AsCaller([&] {
	callerThread = std::this_thread::get_id();
	CInterfaceRef<IDispatch> proxy = Unmarshal(stream);
	CInterfaceRef<IConnectionPointContainer> container;
	ASSERT_EQ(proxy->QueryInterface(IID_IConnectionPointContainer,
		container.OutVoid()), S_OK);
	CInterfaceRef<IConnectionPoint> point;
	ASSERT_EQ(container->FindConnectionPoint(eventsIid, point.Out()),
		S_OK);
	DWORD cookie = 0;
	ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
	advised = true;
	while (!sink.m_Arrived) {
	    zrt::ServeCalls();
	    std::this_thread::yield();
	}
	while (!fired) {
	    std::this_thread::yield();
	}
	EXPECT_EQ(point->Unadvise(cookie), S_OK);
    }, [&] {
	if (advised && !fired) {
	    zrt::FireOutcome outcome;
	    EXPECT_EQ(zrt::FireEvent(source.Get(), "Changed",
		    {Variant::Str("x"), Variant::I4(4)}, &outcome), S_OK);
	    fired = true;
	}
    });
    EXPECT_EQ(sink.m_Thread, callerThread);
    EXPECT_EQ(sink.m_Memid, 7);
    EXPECT_EQ(sink.m_Count, 4);
    EXPECT_EQ(sink.m_Refs, 1u);
}

}  // namespace
