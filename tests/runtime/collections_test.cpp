/*
 * collections_test.cpp --
 *
 *	The runtime's variant enumerators and the events of objects with a
 *	class: Next with counts above one and the end, Skip, Reset, Clone, a
 *	failing element, the owner's reference; class information, connection
 *	points with their cookies and enumerations, and firing to sinks,
 *	by-reference arguments included.
 */

#include "fixture.h"
#include "zrtcollections.h"

using namespace rttest;
using zrt::Variant;

namespace {

// Checks, against live objects, how enumerators hand out elements and how an object's events reach
// its sinks. The enumerator tests build collections from a list or a callback and follow position
// and references through the calls. The event tests create an object from EventLibrary, find its
// connection point by the events interface's GUID, advise CSink objects there and fire events by
// name. CSink records what arrives and can run a callback while the arguments are still valid.
// References are dropped before the base fixture's TearDown, so its view of what is left stays
// meaningful.
class EnumeratorTest : public RuntimeTest {};

/* The I4 values of the first n variants, cleared as they are read. */
std::vector<LONG>
TakeI4s(VARIANT *v, ULONG n)
{
    std::vector<LONG> out;
    for (ULONG i = 0; i < n; i++) {
	// An element of another type becomes -999, a value no test expects, so the vector comparison
	// fails instead of reading the wrong union member.
	out.push_back(v[i].vt == VT_I4 ? v[i].lVal : -999);
	VariantClear(&v[i]);
    }
    return out;
}

// Builds the I4 values 10, 20 up to n * 10, so a fetched value tells its position: 30 can only be
// the third element.
std::vector<Variant>
Numbers(int n)
{
    std::vector<Variant> items;
    for (int i = 1; i <= n; i++) {
	items.push_back(Variant::I4(i * 10));
    }
    return items;
}

TEST_F(EnumeratorTest, NextInBatchesEndsWithSFalse)
{
    CInterfaceRef<IEnumVARIANT> e(zrt::CreateEnumerator(Numbers(5), nullptr));
    VARIANT v[3];
    // Starts at a value no call here can answer, so a count that Next leaves unwritten shows.
    ULONG fetched = 99;
    EXPECT_EQ(e->Next(3, v, &fetched), S_OK);
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(TakeI4s(v, fetched), (std::vector<LONG>{10, 20, 30}));
    // Two of the five elements are left for a request of three. S_FALSE therefore still comes with
    // elements to clear, and only the count tells how many.
    EXPECT_EQ(e->Next(3, v, &fetched), S_FALSE);
    EXPECT_EQ(TakeI4s(v, fetched), (std::vector<LONG>{40, 50}));
    EXPECT_EQ(e->Next(1, v, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(e->Next(1, v, nullptr), S_FALSE);	/* celt 1 needs no count */
    // With more than one element asked for, a caller without a count could not tell how many
    // variants it must clear.
    EXPECT_EQ(e->Next(2, v, nullptr), E_POINTER);
}

TEST_F(EnumeratorTest, SkipResetAndCloneKeepPositions)
{
    CInterfaceRef<IEnumVARIANT> e(zrt::CreateEnumerator(Numbers(4), nullptr));
    VARIANT v[4];
    ULONG fetched;
    // The positions run like this: Skip(1) puts the original at index 1, where the clone is taken;
    // Skip(2) moves the original alone to index 3, leaving only 40 for it.
    EXPECT_EQ(e->Skip(1), S_OK);
    CInterfaceRef<IEnumVARIANT> copy;
    ASSERT_EQ(e->Clone(copy.Out()), S_OK);
    EXPECT_EQ(e->Skip(2), S_OK);
    EXPECT_EQ(e->Next(4, v, &fetched), S_FALSE);
    EXPECT_EQ(TakeI4s(v, fetched), (std::vector<LONG>{40}));
    /* The clone stayed where the original was when cloned. */
    EXPECT_EQ(copy->Next(4, v, &fetched), S_FALSE);
    EXPECT_EQ(TakeI4s(v, fetched), (std::vector<LONG>{20, 30, 40}));
    // The original is already at its end here, so skipping fails, and the Reset that follows must
    // bring it back to the first element, 10.
    EXPECT_EQ(e->Skip(5), S_FALSE);
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Next(1, v, &fetched), S_OK);
    EXPECT_EQ(TakeI4s(v, fetched), (std::vector<LONG>{10}));
}

TEST_F(EnumeratorTest, EmptyCollectionEndsAtOnce)
{
    CInterfaceRef<IEnumVARIANT> e(zrt::CreateEnumerator({}, nullptr));
    VARIANT v;
    ULONG fetched = 7;
    EXPECT_EQ(e->Next(1, &v, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(e->Skip(1), S_FALSE);
}

TEST_F(EnumeratorTest, FailingElementAnswersItsFailureAndFetchesNothing)
{
    // This form takes a count and a callback that produces the element at an index. Index 2 fails
    // each time it is asked for, while the others are new strings that the receiver must free.
    CInterfaceRef<IEnumVARIANT> e(zrt::CreateEnumerator(5,
	    [](ULONG index, VARIANT *out) -> HRESULT {
		if (index == 2) {
		    return E_OUTOFMEMORY;
		}
		out->vt = VT_BSTR;
		out->bstrVal = zrt::BstrFromUtf8("item" + std::to_string(index));
		return S_OK;
	    }, nullptr));
    VARIANT v[4];
    ULONG fetched = 9;
    EXPECT_EQ(e->Next(1, v, &fetched), S_OK);
    EXPECT_TRUE(IsStr(v[0], "item0"));
    // Has to come before the failing call: the string count is compared with the one from before
    // the test, so an uncleared item0 would look like a leak of the failed batch.
    VariantClear(&v[0]);
    /* Element 1 was fetched in the failing call, then given back. */
    EXPECT_EQ(e->Next(4, v, &fetched), E_OUTOFMEMORY);
    // A failed batch also leaves the position where it was, at index 1, which is why the next call
    // answers item1 again.
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(zrt::GetCounts().strings, m_Before.strings);
    EXPECT_EQ(e->Next(1, v, &fetched), S_OK);
    EXPECT_TRUE(IsStr(v[0], "item1"));
    VariantClear(&v[0]);
    EXPECT_EQ(e->Next(1, v, &fetched), E_OUTOFMEMORY);
    // Retrying the failing element stays at index 2. Skip moves past it without reporting its
    // failure, so the rest of the collection can still be reached.
    EXPECT_EQ(e->Skip(1), S_OK);
    EXPECT_EQ(e->Next(1, v, &fetched), S_OK);
    EXPECT_TRUE(IsStr(v[0], "item3"));
    VariantClear(&v[0]);
}

TEST_F(EnumeratorTest, HoldsItsOwnerAndItsObjectElements)
{
    CInterfaceRef<ITypeLib> lib(zrt::CreateTypeLib(SampleLibrary()));
    CInterfaceRef<IUnknown> owner(zrt::CreateObject(lib.Get(), 0));
    CInterfaceRef<IUnknown> element(zrt::CreateObject(lib.Get(), 0));
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    // The pointer is only borrowed: v takes no reference of its own and is never cleared in this
    // state. The Variant built from it below holds the counted reference.
    v.punkVal = element.Get();
    std::vector<Variant> items{Variant(v)};
    // The owner's count is compared with this starting value, so the test depends only on what the
    // enumerators add.
    ULONG ownerRefs = zrt::RefCount(owner.Get());
    CInterfaceRef<IEnumVARIANT> e(zrt::CreateEnumerator(items, owner.Get()));
    items.clear();
    CInterfaceRef<IEnumVARIANT> copy;
    ASSERT_EQ(e->Clone(copy.Out()), S_OK);
    EXPECT_EQ(zrt::RefCount(owner.Get()), ownerRefs + 2);
    // One reference is the test's own and one belongs to the elements. The clone adds none, though
    // it does add one to the owner, so both enumerators share the same stored elements.
    EXPECT_EQ(zrt::RefCount(element.Get()), 2u);
    ULONG fetched;
    ASSERT_EQ(copy->Next(1, &v, &fetched), S_OK);
    EXPECT_EQ(v.vt, VT_UNKNOWN);
    EXPECT_EQ(v.punkVal, element.Get());
    // The fetched variant carries a reference of its own, the third, which VariantClear gives
    // back.
    EXPECT_EQ(zrt::RefCount(element.Get()), 3u);
    VariantClear(&v);
    // The dot matters: this releases the reference to the enumerator, while e->Reset() would only
    // move its position back to the start.
    e.Reset();
    copy.Reset();
    EXPECT_EQ(zrt::RefCount(owner.Get()), ownerRefs);
    EXPECT_EQ(zrt::RefCount(element.Get()), 1u);
}

/*
 * CSink --
 *	A sink of a source interface: records the events it receives; while
 *	onEvent is set, runs it inside Invoke.
 */

class CSink : public ztest::CStackSink<> {
public:
    explicit CSink(const IID &iid = IID_NULL) : CStackSink(iid) {}
    // Records the event before running onEvent, so a callback that unadvises sinks or changes
    // arguments still leaves the event on record. The answer is read last, after the callback has
    // run.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID memid, REFIID, LCID, WORD flags,
	    DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override {
	m_Events.push_back(memid);
	m_Flags = flags;
	m_Args.clear();
	for (UINT i = 0; i < params->cArgs; i++) {
	    m_Args.push_back(params->rgvarg[i]);	/* shallow: read only
							 * during the call */
	}
	if (onEvent) {
	    onEvent(params);
	}
	return m_Answer;
    }
    std::vector<DISPID> m_Events;	/* received, oldest first */
    WORD m_Flags = 0;			/* of the last */
    std::vector<VARIANT> m_Args;	/* rgvarg of the last, shallow */
    HRESULT m_Answer = S_OK;		/* Invoke's answer */
    // The place to read strings or write through references, because the pointers copied into
    // m_Args may be stale once Invoke returns. After the call the tests look only at the type tags
    // there.
    std::function<void(DISPPARAMS *)> onEvent;
};

// Indexes into the library's types. They must keep the order in which EventLibrary fills
// lib.types, since object creation, the class option and GetTypeInfo all use them.
enum { T_IFACE, T_EVENTS, T_CLASS, T_OTHER_EVENTS };

/* A library with an interface, its events (Changed(Name BSTR, Count I4),
 * Ask(Answer I4 by reference)), a class listing both and a second source
 * interface. */
zrt::LibraryDesc
EventLibrary()
{
    zrt::LibraryDesc lib;
    lib.name = "EventLib";
    zrt::TypeDesc iface;
    iface.name = "IThing";
    zrt::Function ping;
    ping.name = "Ping";
    ping.memid = 1;
    iface.funcs.push_back(ping);
    zrt::TypeDesc events;
    events.name = "ThingEvents";
    zrt::Function changed;
    changed.name = "Changed";
    changed.memid = 7;
    changed.params = {{"Name", VT_BSTR}, {"Count", VT_I4}};
    zrt::Function ask;
    ask.name = "Ask";
    ask.memid = 8;
    ask.params = {{"Answer", VT_BYREF | VT_I4}, {"Note", VT_BYREF | VT_VARIANT}};
    events.funcs = {changed, ask};
    zrt::TypeDesc cls;
    cls.name = "Thing";
    cls.kind = TKIND_COCLASS;
    // The order counts: the tests expect ThingEvents at index 1 and the connection points
    // enumerated in this order, with IThing left out because it is no source.
    cls.impls = {{"IThing", IMPLTYPEFLAG_FDEFAULT},
	    {"ThingEvents", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
	    {"OtherEvents", IMPLTYPEFLAG_FSOURCE}};
    zrt::TypeDesc other;
    other.name = "OtherEvents";
    // Same order as the T_ enumerators above; a type added in between shifts the indexes after it.
    lib.types = {iface, events, cls, other};
    return lib;
}

class EventTest : public RuntimeTest {
protected:
    void SetUp() override {
	RuntimeTest::SetUp();
	m_Lib = CInterfaceRef<ITypeLib>(zrt::CreateTypeLib(EventLibrary()));
	zrt::ObjectOptions options;
	options.classIndex = T_CLASS;
	IUnknown *unk = zrt::CreateObject(m_Lib.Get(), T_IFACE, options);
	ASSERT_NE(unk, nullptr);
	// The cast relies on CreateObject returning the object's IDispatch as its IUnknown. The
	// reference takes over the one that creation gave.
	m_Object = CInterfaceRef<IDispatch>(static_cast<IDispatch *>(unk));
	ASSERT_EQ(m_Object->QueryInterface(IID_IConnectionPointContainer,
		(void **) m_Container.Out()), S_OK);
	// EventLibrary sets no GUIDs, so the interface's GUID is read back from the created library.
	m_EventsIid = TypeGuid(T_EVENTS);
    }
    // Fixture members are destroyed only after TearDown has returned, so the references are
    // dropped by hand before the base class finishes the test.
    void TearDown() override {
	m_Container.Reset();
	m_Object.Reset();
	m_Lib.Reset();
	RuntimeTest::TearDown();
    }
    GUID TypeGuid(UINT index) {
	CInterfaceRef<ITypeInfo> info;
	EXPECT_EQ(m_Lib->GetTypeInfo(index, info.Out()), S_OK);
	TYPEATTR *attr;
	EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
	// Copied out first, because the attributes belong to the type info and may not be read after
	// ReleaseTypeAttr.
	GUID g = attr->guid;
	info->ReleaseTypeAttr(attr);
	return g;
    }
    CInterfaceRef<ITypeLib> m_Lib;
    CInterfaceRef<IDispatch> m_Object;
    CInterfaceRef<IConnectionPointContainer> m_Container;
    GUID m_EventsIid;
};

/* Two sinks advised on the default source's connection point. */
class TwoSinkTest : public EventTest {
protected:
    void SetUp() override {
	EventTest::SetUp();
	ASSERT_EQ(m_Container->FindConnectionPoint(m_EventsIid,
		m_Point.Out()), S_OK);
	// Must precede Advise, which turns down a sink that does not answer for the source interface.
	// The GUID is not known until the base SetUp has run, so the sinks cannot get it when
	// constructed.
	m_One.m_Iid = m_Two.m_Iid = m_EventsIid;
	ASSERT_EQ(m_Point->Advise(&m_One, &m_C1), S_OK);
	ASSERT_EQ(m_Point->Advise(&m_Two, &m_C2), S_OK);
    }
    void TearDown() override {
	m_Point->Unadvise(m_C1);	/* CONNECT_E_NOCONNECTION when gone */
	m_Point->Unadvise(m_C2);
	m_Point.Reset();
	EventTest::TearDown();
    }
    CInterfaceRef<IConnectionPoint> m_Point;
    CSink m_One, m_Two;
    DWORD m_C1 = 0, m_C2 = 0;
};

TEST_F(EventTest, ClassInformationNamesTheDefaultSource)
{
    CInterfaceRef<IProvideClassInfo> provide;
    ASSERT_EQ(m_Object->QueryInterface(IID_IProvideClassInfo,
	    (void **) provide.Out()), S_OK);
    CInterfaceRef<ITypeInfo> cls;
    ASSERT_EQ(provide->GetClassInfo(cls.Out()), S_OK);
    TYPEATTR *attr;
    ASSERT_EQ(cls->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_EQ(attr->cImplTypes, 3);
    cls->ReleaseTypeAttr(attr);
    INT flags;
    HREFTYPE href;
    ASSERT_EQ(cls->GetImplTypeFlags(1, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    // The reference handle has a meaning only to the type info that gave it, so it is resolved
    // through cls again.
    ASSERT_EQ(cls->GetRefTypeOfImplType(1, &href), S_OK);
    CInterfaceRef<ITypeInfo> source;
    ASSERT_EQ(cls->GetRefTypeInfo(href, source.Out()), S_OK);
    ASSERT_EQ(source->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, m_EventsIid);
    source->ReleaseTypeAttr(attr);
    // The class lists three interfaces, at 0 to 2, so 3 is the first index past the end.
    EXPECT_EQ(cls->GetImplTypeFlags(3, &flags), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(cls->GetRefTypeOfImplType(3, &href), TYPE_E_ELEMENTNOTFOUND);
    /* The class's interfaces are the object's: the same identity. */
    CInterfaceRef<IUnknown> a, b;
    ASSERT_EQ(provide->QueryInterface(IID_IUnknown, (void **) a.Out()), S_OK);
    ASSERT_EQ(m_Object->QueryInterface(IID_IUnknown, (void **) b.Out()), S_OK);
    EXPECT_EQ(a.Get(), b.Get());
}

TEST_F(EventTest, ObjectWithoutClassHasNoConnectionPoints)
{
    CInterfaceRef<IUnknown> plain(zrt::CreateObject(m_Lib.Get(), T_IFACE));
    CInterfaceRef<IUnknown> cpc;
    EXPECT_EQ(plain->QueryInterface(IID_IConnectionPointContainer,
	    (void **) cpc.Out()), E_NOINTERFACE);
    EXPECT_EQ(plain->QueryInterface(IID_IProvideClassInfo,
	    (void **) cpc.Out()), E_NOINTERFACE);
    zrt::ObjectOptions notAClass;
    // T_EVENTS is a valid index but no coclass, so creation fails as a whole instead of giving an
    // object without events.
    notAClass.classIndex = T_EVENTS;
    EXPECT_EQ(zrt::CreateObject(m_Lib.Get(), T_IFACE, notAClass), nullptr);
}

TEST_F(EventTest, AdviseAndUnadviseWithCookies)
{
    CInterfaceRef<IConnectionPoint> cp;
    ASSERT_EQ(m_Container->FindConnectionPoint(m_EventsIid, cp.Out()), S_OK);
    IID iid;
    ASSERT_EQ(cp->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, m_EventsIid);
    CInterfaceRef<IConnectionPointContainer> back;
    ASSERT_EQ(cp->GetConnectionPointContainer(back.Out()), S_OK);
    EXPECT_EQ(back.Get(), m_Container.Get());
    CInterfaceRef<IConnectionPoint> none;
    EXPECT_EQ(m_Container->FindConnectionPoint(IID_IDispatch, none.Out()),
	    CONNECT_E_NOCONNECTION);

    CSink one(m_EventsIid), two(m_EventsIid), wrong(IID_ITypeLib);
    // c3 starts at 5 to show that a refused Advise sets the cookie to 0, which no real connection
    // gets.
    DWORD c1 = 0, c2 = 0, c3 = 5;
    ASSERT_EQ(cp->Advise(&one, &c1), S_OK);
    ASSERT_EQ(cp->Advise(&two, &c2), S_OK);
    EXPECT_EQ(cp->Advise(&wrong, &c3), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(c3, 0u);
    EXPECT_NE(c1, 0u);
    EXPECT_NE(c1, c2);
    // One reference is the sink's own, the other the connection's.
    EXPECT_EQ(one.m_Refs, 2u);
    EXPECT_EQ(zrt::ConnectionCount(m_Object.Get()), 2u);

    CInterfaceRef<IEnumConnections> conns;
    ASSERT_EQ(cp->EnumConnections(conns.Out()), S_OK);
    CONNECTDATA cd[3];
    ULONG fetched;
    EXPECT_EQ(conns->Next(3, cd, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(cd[0].dwCookie, c1);
    EXPECT_EQ(cd[1].pUnk, static_cast<IUnknown *>(&two));
    // Each CONNECTDATA comes with a counted reference that the caller must release; otherwise the
    // sink counts checked below would be too high.
    cd[0].pUnk->Release();
    cd[1].pUnk->Release();
    conns.Reset();

    EXPECT_EQ(cp->Unadvise(c1), S_OK);
    EXPECT_EQ(cp->Unadvise(c1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(one.m_Refs, 1u);
    DWORD c4;
    ASSERT_EQ(cp->Advise(&one, &c4), S_OK);
    EXPECT_NE(c4, c1);		/* cookies are not reused */

    /* The last release of the object lets every sink go. */
    cp.Reset();
    back.Reset();
    m_Container.Reset();
    m_Object.Reset();
    EXPECT_EQ(one.m_Refs, 1u);
    EXPECT_EQ(two.m_Refs, 1u);
}

TEST_F(EventTest, EnumConnectionPointsListsEachSource)
{
    CInterfaceRef<IEnumConnectionPoints> points;
    ASSERT_EQ(m_Container->EnumConnectionPoints(points.Out()), S_OK);
    IConnectionPoint *cp[3];
    ULONG fetched;
    EXPECT_EQ(points->Next(3, cp, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    IID first, second;
    cp[0]->GetConnectionInterface(&first);
    cp[1]->GetConnectionInterface(&second);
    EXPECT_EQ(first, m_EventsIid);
    EXPECT_EQ(second, TypeGuid(T_OTHER_EVENTS));
    cp[0]->Release();
    cp[1]->Release();
}

TEST_F(TwoSinkTest, FireCallsEachSinkWithCoercedArguments)
{
    CSink &one = m_One, &two = m_Two;
    // A failing sink does not fail the firing: FireEvent still answers S_OK and E_FAIL shows only
    // in the results, listed in the order the sinks were advised.
    two.m_Answer = E_FAIL;
    std::string text;
    // Name is the first of two parameters and arguments arrive last first, so it is at index 1.
    // Its text is copied during the call, while the string still exists.
    one.onEvent = [&text](DISPPARAMS *p) {
	text = zrt::Utf8FromBstr(p->rgvarg[1].bstrVal);
    };
    zrt::FireOutcome outcome;
    // The name is given in lower case on purpose, as events are found regardless of case.
    ASSERT_EQ(zrt::FireEvent(m_Object.Get(), "changed",
	    {Variant::Str("box"), Variant::Str("42")}, &outcome), S_OK);
    EXPECT_EQ(outcome.memid, 7);
    EXPECT_EQ(outcome.results, (std::vector<HRESULT>{S_OK, E_FAIL}));
    EXPECT_EQ(one.m_Events, (std::vector<DISPID>{7}));
    EXPECT_EQ(one.m_Flags, DISPATCH_METHOD);
    EXPECT_EQ(text, "box");
    ASSERT_EQ(two.m_Args.size(), 2u);
    EXPECT_EQ(two.m_Args[0].vt, VT_I4);		/* "42" coerced, last first */

    EXPECT_EQ(zrt::FireEvent(m_Object.Get(), "Nothing", {}, nullptr),
	    DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(zrt::FireEvent(m_Object.Get(), "Changed", {}, nullptr),
	    DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(zrt::FireEvent(m_Object.Get(), "Changed",
	    {Variant::Str("a"), Variant::Str("x")}, nullptr),
	    DISP_E_TYPEMISMATCH);
    CInterfaceRef<IUnknown> plain(zrt::CreateObject(m_Lib.Get(), T_IFACE));
    EXPECT_EQ(zrt::FireEvent(static_cast<IDispatch *>(plain.Get()), "Changed",
	    {}, nullptr), E_INVALIDARG);
    // The failed firings above were turned down before any sink was called, so the count is still
    // that of the first one.
    EXPECT_EQ(one.m_Events.size(), 1u);
}

TEST_F(TwoSinkTest, ByReferenceArgumentsComeBackAsTheSinksLeftThem)
{
    CSink &one = m_One, &two = m_Two;
    LONG seen = 0;
    one.onEvent = [](DISPPARAMS *p) {
	/* rgvarg[1] is Answer, rgvarg[0] Note. */
	*p->rgvarg[1].plVal += 5;
	VariantClear(p->rgvarg[0].pvarVal);
	p->rgvarg[0].pvarVal->vt = VT_BSTR;
	p->rgvarg[0].pvarVal->bstrVal = zrt::BstrFromUtf8("noted");
    };
    two.onEvent = [&seen](DISPPARAMS *p) { seen = *p->rgvarg[1].plVal; };
    zrt::FireOutcome outcome;
    // The text 37 is converted to an I4 that both sinks reach by reference. The first adds 5, so
    // the second already sees 42, and 42 is what comes back.
    ASSERT_EQ(zrt::FireEvent(m_Object.Get(), "Ask",
	    {Variant::Str("37"), Variant::I4(1)}, &outcome), S_OK);
    EXPECT_EQ(one.m_Args[1].vt, VT_BYREF | VT_I4);
    EXPECT_EQ(one.m_Args[0].vt, VT_BYREF | VT_VARIANT);
    EXPECT_EQ(seen, 42);
    ASSERT_EQ(outcome.args.size(), 2u);
    // The outcome lists arguments in declared order, unlike rgvarg: Answer is at 0 and Note at 1.
    EXPECT_TRUE(IsI4(*outcome.args[0].get(), 42));
    EXPECT_TRUE(IsStr(*outcome.args[1].get(), "noted"));
}

TEST_F(TwoSinkTest, SinkThatUnadvisesAnotherDuringFiringSkipsIt)
{
    CSink &one = m_One, &two = m_Two;
    IConnectionPoint *point = m_Point.Get();
    DWORD c1 = m_C1, c2 = m_C2;
    one.onEvent = [point, c1, c2](DISPPARAMS *) {
	point->Unadvise(c1);		/* itself: held until it returns */
	point->Unadvise(c2);
    };
    zrt::FireOutcome outcome;
    ASSERT_EQ(zrt::FireEvent(m_Object.Get(), "Changed",
	    {Variant::Str("a"), Variant::I4(1)}, &outcome), S_OK);
    // The second sink was still connected when firing began, yet it gets neither a call nor an
    // entry in the results once the first has removed it.
    EXPECT_EQ(outcome.results.size(), 1u);
    EXPECT_TRUE(two.m_Events.empty());
    EXPECT_EQ(one.m_Refs, 1u);
    EXPECT_EQ(two.m_Refs, 1u);
    EXPECT_EQ(zrt::ConnectionCount(m_Object.Get()), 0u);
}

}  // namespace
