/*
 * marshal.cpp --
 *
 *	What crosses from one apartment to another (see apartment.h): the stubs
 *	of an apartment's objects, the packing of interface pointers and of
 *	values holding them, and the platform's marshalling functions, which
 *	write a packet's number into a stream and take it out in the thread
 *	that reads it. A packet marshalled normally is unmarshalled once
 *	(CO_E_OBJNOTCONNECTED after that); CoReleaseMarshalData frees one that
 *	is not.
 */

#include "apartment.h"

#include <string.h>

#include <unordered_map>

#define RPC_E_INVALID_OBJREF	_HRESULT_TYPEDEF_(0x8001011DL)

namespace zrt {
namespace internal {

namespace {

/*
 * CPacked --
 *	An interface pointer in a packed value: a stub of the sender's, or a
 *	free-threaded object as it is, with one reference either way. Only
 *	AddRef and Release are of use (the VARIANT functions copy and clear
 *	packed values); nothing is called through it until it is unpacked.
 */

class CPacked final : public IUnknown {
public:
    explicit CPacked(StubRef stub) : m_Stub(std::move(stub)) {}
    explicit CPacked(IUnknown *object) : m_pObject(object) {
	m_pObject->AddRef();
    }
    ~CPacked() {
	if (m_pObject != nullptr) {
	    m_pObject->Release();
	}
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **ppvObject)
	    override {
	if (ppvObject != nullptr) {
	    *ppvObject = nullptr;
	}
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Count; }
    ULONG STDMETHODCALLTYPE Release() override {
	ULONG n = --m_Count;
	if (n == 0) {
	    delete this;
	}
	return n;
    }

    StubRef m_Stub;			/* the object's stub, or null */
    IUnknown *m_pObject = nullptr;	/* a free-threaded object, or null */

private:
    std::atomic<ULONG> m_Count{1};	/* references */
};

/*
 * DeleteStub --
 *	The deleter of a stub's last holder: the stub goes on its owner's
 *	thread, where its references are given back; from any other thread
 *	its going is posted there, without waiting (a proxy's last Release
 *	never waits for the owner, which may itself be waiting for the
 *	caller's thread to end), and runs when the owner serves its calls or
 *	ends. When the owner has ended it goes here, and holds nothing any
 *	more (or, when its thread ended without uninitialising, leaves its
 *	references as they are).
 */

void
DeleteStub(CStub *stub)
{
    ApartmentRef owner = stub->Owner();
    if (owner->IsCurrent()) {
	delete stub;
	return;
    }
    auto work = [stub]() -> HRESULT {
	delete stub;
	return S_OK;
    };
    if (!Post(owner, work)) {
	delete stub;
    }
}

}  // namespace

/*
 * CStub --
 *	See apartment.h.
 */

CStub::CStub(ApartmentRef owner, IUnknown *identity)
    : m_Owner(std::move(owner)), m_pIdentity(identity)
{
    m_pIdentity->AddRef();
}

CStub::~CStub()
{
    if (m_Owner->IsCurrent()) {
	Disconnect();
    }
    m_Owner->StubGone(m_pIdentity);
}

HRESULT
CStub::Face(REFIID riid, IUnknown **face)
{
    *face = nullptr;
    if (m_Disconnected) {
	return RPC_E_DISCONNECTED;
    }
    for (auto &entry : m_Faces) {
	if (entry.first == riid) {
	    *face = entry.second;
	    return S_OK;
	}
    }
    void *p = nullptr;
    HRESULT hr = m_pIdentity->QueryInterface(riid, &p);
    if (FAILED(hr) || p == nullptr) {
	return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    m_Faces.emplace_back(riid, static_cast<IUnknown *>(p));
    *face = static_cast<IUnknown *>(p);
    return S_OK;
}

void
CStub::Disconnect()
{
    if (m_Disconnected) {
	return;
    }
    m_Disconnected = true;
    std::vector<std::pair<IID, IUnknown *>> faces;
    faces.swap(m_Faces);
    for (auto &entry : faces) {
	entry.second->Release();
    }
    m_pIdentity->Release();
}

StubRef
MakeStub(const ApartmentRef &owner, IUnknown *identity)
{
    return StubRef(new CStub(owner, identity), DeleteStub);
}

/*
 * IsFreeThreaded --
 *	The runtime's type libraries, type informations and streams are used
 *	from any thread as they are, as objects that aggregate the platform's
 *	free-threaded marshaler are.
 */

bool
IsFreeThreaded(IUnknown *p)
{
    CRtObject *o = FindObject(p);
    return o != nullptr && (o->Kind() == KIND_TYPELIB ||
	    o->Kind() == KIND_TYPEINFO || o->Kind() == KIND_STREAM);
}

/*
 * PackInterface --
 *	On the sending thread: a packed pointer (one reference) for p, or null
 *	for null. CO_E_NOTINITIALIZED when an object of the sender's must be
 *	packed and the thread has no apartment.
 */

HRESULT
PackInterface(IUnknown *p, IUnknown **packed)
{
    *packed = nullptr;
    if (p == nullptr) {
	return S_OK;
    }
    if (IsFreeThreaded(p)) {
	*packed = new CPacked(p);
	return S_OK;
    }
    IUnknown *identity = nullptr;
    HRESULT hr = p->QueryInterface(IID_IUnknown, (void **) &identity);
    if (FAILED(hr) || identity == nullptr) {
	return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    StubRef stub;
    if (!ProxyStub(identity, &stub)) {
	ApartmentRef self = CurrentApartment();
	if (self == nullptr) {
	    identity->Release();
	    return CO_E_NOTINITIALIZED;
	}
	stub = self->StubFor(identity);
    }
    identity->Release();
    if (stub == nullptr) {
	return RPC_E_DISCONNECTED;	/* a proxy let go of its stub */
    }
    *packed = new CPacked(std::move(stub));
    return S_OK;
}

/*
 * UnpackInterface --
 *	On the receiving thread: the pointer for riid that a packed pointer
 *	stands for here, with a reference; the packed one is left as it is.
 */

HRESULT
UnpackInterface(IUnknown *packed, REFIID riid, void **out)
{
    *out = nullptr;
    if (packed == nullptr) {
	return S_OK;
    }
    CPacked *p = static_cast<CPacked *>(packed);
    if (p->m_pObject != nullptr) {
	return p->m_pObject->QueryInterface(riid, out);
    }
    const StubRef &stub = p->m_Stub;
    if (stub->Owner()->IsCurrent()) {
	IUnknown *face = nullptr;
	HRESULT hr = stub->Face(riid, &face);
	if (SUCCEEDED(hr)) {
	    face->AddRef();
	    *out = face;
	}
	return hr;
    }
    if (CurrentApartment() == nullptr) {
	return CO_E_NOTINITIALIZED;
    }
    IUnknown *proxy = ProxyFor(stub);
    HRESULT hr = proxy->QueryInterface(riid, out);
    proxy->Release();
    return hr;
}

void
DropInterface(IUnknown *packed)
{
    if (packed != nullptr) {
	packed->Release();
    }
}

/*
 * CreateCarried --
 *	See apartment.h.
 */

HRESULT
CreateCarried(const ApartmentRef &server,
	const std::function<HRESULT(void **made)> &make, REFIID riid,
	void **ppv)
{
    IUnknown *packed = nullptr;
    HRESULT hr = Carry(server, [&]() -> HRESULT {
	void *made = nullptr;
	HRESULT r = make(&made);
	if (SUCCEEDED(r)) {
	    r = PackInterface(static_cast<IUnknown *>(made), &packed);
	    static_cast<IUnknown *>(made)->Release();
	}
	return r;
    });
    if (hr == RPC_E_DISCONNECTED) {
	hr = CO_E_SERVER_EXEC_FAILURE;
    }
    if (SUCCEEDED(hr)) {
	hr = UnpackInterface(packed, riid, ppv);
    }
    DropInterface(packed);
    return hr;
}

namespace {

/*
 * ForEachElement --
 *	Calls fn on each element of an array of interfaces or variants (the
 *	array's data locked meanwhile); stops at the first failure.
 */

template <typename Fn>
HRESULT
ForEachElement(SAFEARRAY *psa, Fn fn)
{
    VARTYPE vt = VT_EMPTY;
    if (psa == nullptr || FAILED(SafeArrayGetVartype(psa, &vt)) ||
	    (vt != VT_DISPATCH && vt != VT_UNKNOWN && vt != VT_VARIANT)) {
	return S_OK;
    }
    size_t count = 1;
    for (USHORT d = 0; d < psa->cDims; d++) {
	count *= psa->rgsabound[d].cElements;
    }
    void *data = nullptr;
    HRESULT hr = SafeArrayAccessData(psa, &data);
    if (FAILED(hr)) {
	return hr;
    }
    for (size_t i = 0; i < count && SUCCEEDED(hr); i++) {
	hr = vt == VT_VARIANT ? fn(&((VARIANT *) data)[i], nullptr)
		: fn(nullptr, &((IUnknown **) data)[i]);
    }
    SafeArrayUnaccessData(psa);
    return hr;
}

}  // namespace

/*
 * PackVariant --
 *	On the sending thread: a deep copy of *src (read through a reference;
 *	dst need not be initialised) whose interfaces are packed.
 */

HRESULT
PackVariant(const VARIANT *src, VARIANT *dst)
{
    VariantInit(dst);
    HRESULT hr = VariantCopyInd(dst, src);
    if (FAILED(hr)) {
	return hr;
    }
    VARTYPE vt = dst->vt & VT_TYPEMASK;
    if ((dst->vt & VT_ARRAY) != 0) {
	hr = ForEachElement(dst->parray, [](VARIANT *v, IUnknown **unk) {
	    if (v != nullptr) {
		VARIANT packed;
		HRESULT r = PackVariant(v, &packed);
		VariantClear(v);
		*v = packed;
		return r;
	    }
	    IUnknown *packed = nullptr;
	    HRESULT r = PackInterface(*unk, &packed);
	    if (*unk != nullptr) {
		(*unk)->Release();
	    }
	    *unk = packed;
	    return r;
	});
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
	IUnknown *packed = nullptr;
	hr = PackInterface(dst->punkVal, &packed);
	if (dst->punkVal != nullptr) {
	    dst->punkVal->Release();
	}
	dst->punkVal = packed;
    }
    if (FAILED(hr)) {
	DropVariant(dst);
    }
    return hr;
}

/*
 * UnpackVariant --
 *	On the receiving thread: turns the packed interfaces of a packed value
 *	into the receiver's pointers, in place. On a failure the interfaces
 *	not unpacked are null.
 */

HRESULT
UnpackVariant(VARIANT *v)
{
    VARTYPE vt = v->vt & VT_TYPEMASK;
    if ((v->vt & VT_ARRAY) != 0) {
	return ForEachElement(v->parray, [](VARIANT *e, IUnknown **unk) {
	    if (e != nullptr) {
		return UnpackVariant(e);
	    }
	    IUnknown *packed = *unk;
	    void *out = nullptr;
	    HRESULT r = UnpackInterface(packed, IID_IUnknown, &out);
	    if (packed != nullptr) {
		packed->Release();
	    }
	    *unk = static_cast<IUnknown *>(out);
	    return r;
	});
    }
    if (vt != VT_DISPATCH && vt != VT_UNKNOWN) {
	return S_OK;
    }
    IUnknown *packed = v->punkVal;
    void *out = nullptr;
    HRESULT hr = UnpackInterface(packed, vt == VT_DISPATCH ? IID_IDispatch
	    : IID_IUnknown, &out);
    if (packed != nullptr) {
	packed->Release();
    }
    v->punkVal = static_cast<IUnknown *>(out);
    return hr;
}

/*
 * DropVariant --
 *	Frees a packed value that is not unpacked (on any thread).
 */

void
DropVariant(VARIANT *v)
{
    VariantClear(v);
}

}  // namespace internal
}  // namespace zrt

using namespace zrt::internal;

namespace {

/*
 * The packets that streams hold, by number: a marshalled interface stays
 * here until it is unmarshalled (a normal one; a table one until its data
 * is released) or its data released. Never freed.
 */

struct Packet {
    IUnknown *packed;			/* one reference */
    bool table;				/* MSHLFLAGS_TABLESTRONG or WEAK */
};

struct PacketTable {
    std::mutex mutex;			/* guards the rest */
    std::unordered_map<unsigned long long, Packet> packets;
    unsigned long long next = 1;	/* the next packet's number */
};

PacketTable &
ThePackets()
{
    static PacketTable *table = new PacketTable;
    return *table;
}

/* What a stream holds of one marshalled interface. */
struct PacketHeader {
    char magic[4];			/* "ZRTM" */
    IID iid;				/* the interface marshalled */
    unsigned long long number;		/* its packet */
};

const char PACKET_MAGIC[4] = {'Z', 'R', 'T', 'M'};

/*
 * ReadPacket --
 *	Reads a packet's header from the stream's position and takes the
 *	packet (out of the table when take is set, or when it is a normal
 *	one); *packed has the table's reference then, or a new one.
 */

HRESULT
ReadPacket(LPSTREAM pStm, bool take, IUnknown **packed)
{
    PacketHeader header;
    ULONG read = 0;
    HRESULT hr = pStm->Read(&header, sizeof(header), &read);
    if (FAILED(hr)) {
	return hr;
    }
    if (read != sizeof(header)) {
	return STG_E_READFAULT;
    }
    if (memcmp(header.magic, PACKET_MAGIC, sizeof(PACKET_MAGIC)) != 0) {
	return RPC_E_INVALID_OBJREF;
    }
    PacketTable &t = ThePackets();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.packets.find(header.number);
    if (it == t.packets.end()) {
	return CO_E_OBJNOTCONNECTED;
    }
    *packed = it->second.packed;
    if (take || !it->second.table) {
	t.packets.erase(it);
    } else {
	(*packed)->AddRef();
    }
    return S_OK;
}

}  // namespace

/*
 * CoMarshalInterface --
 *	Writes into the stream, at its position, a packet that stands for the
 *	interface riid of pUnk, for another thread of this process to
 *	unmarshal. The calling thread must be initialised; pUnk must answer
 *	riid.
 */

extern "C" HRESULT
CoMarshalInterface(LPSTREAM pStm, REFIID riid, IUnknown *pUnk,
	DWORD dwDestContext, LPVOID pvDestContext, DWORD mshlflags)
{
    (void) dwDestContext;
    (void) pvDestContext;
    if (pStm == nullptr || pUnk == nullptr) {
	return E_INVALIDARG;
    }
    if (!ThreadInitialised()) {
	return CO_E_NOTINITIALIZED;
    }
    void *face = nullptr;
    HRESULT hr = pUnk->QueryInterface(riid, &face);
    if (FAILED(hr)) {
	return hr;
    }
    IUnknown *packed = nullptr;
    hr = PackInterface(static_cast<IUnknown *>(face), &packed);
    static_cast<IUnknown *>(face)->Release();
    if (FAILED(hr)) {
	return hr;
    }
    PacketHeader header;
    memcpy(header.magic, PACKET_MAGIC, sizeof(PACKET_MAGIC));
    header.iid = riid;
    {
	PacketTable &t = ThePackets();
	std::lock_guard<std::mutex> lock(t.mutex);
	header.number = t.next++;
	bool table = (mshlflags &
		(MSHLFLAGS_TABLESTRONG | MSHLFLAGS_TABLEWEAK)) != 0;
	t.packets[header.number] = Packet{packed, table};
    }
    ULONG written = 0;
    hr = pStm->Write(&header, sizeof(header), &written);
    if (FAILED(hr) || written != sizeof(header)) {
	PacketTable &t = ThePackets();
	std::lock_guard<std::mutex> lock(t.mutex);
	t.packets.erase(header.number);
	packed->Release();
	return FAILED(hr) ? hr : STG_E_MEDIUMFULL;
    }
    return S_OK;
}

/*
 * CoUnmarshalInterface --
 *	Reads a packet from the stream's position and answers the interface
 *	riid as the calling thread reaches it: the object itself in its own
 *	apartment, else a proxy. A normal packet serves once.
 */

extern "C" HRESULT
CoUnmarshalInterface(LPSTREAM pStm, REFIID riid, LPVOID *ppv)
{
    if (ppv == nullptr) {
	return E_INVALIDARG;
    }
    *ppv = nullptr;
    if (pStm == nullptr) {
	return E_INVALIDARG;
    }
    if (!ThreadInitialised()) {
	return CO_E_NOTINITIALIZED;
    }
    IUnknown *packed = nullptr;
    HRESULT hr = ReadPacket(pStm, false, &packed);
    if (FAILED(hr)) {
	return hr;
    }
    hr = UnpackInterface(packed, riid, ppv);
    packed->Release();
    return hr;
}

/*
 * CoReleaseMarshalData --
 *	Frees the packet at the stream's position without unmarshalling it.
 */

extern "C" HRESULT
CoReleaseMarshalData(LPSTREAM pStm)
{
    if (pStm == nullptr) {
	return E_INVALIDARG;
    }
    IUnknown *packed = nullptr;
    HRESULT hr = ReadPacket(pStm, true, &packed);
    if (SUCCEEDED(hr)) {
	packed->Release();
    }
    return hr;
}

/*
 * CoMarshalInterThreadInterfaceInStream --
 *	A new stream holding the interface marshalled normally, its position
 *	at the start.
 */

extern "C" HRESULT
CoMarshalInterThreadInterfaceInStream(REFIID riid, IUnknown *pUnk,
	LPSTREAM *ppStm)
{
    if (ppStm == nullptr) {
	return E_INVALIDARG;
    }
    *ppStm = nullptr;
    LPSTREAM stream = nullptr;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (FAILED(hr)) {
	return hr;
    }
    hr = CoMarshalInterface(stream, riid, pUnk, MSHCTX_INPROC, nullptr,
	    MSHLFLAGS_NORMAL);
    if (SUCCEEDED(hr)) {
	LARGE_INTEGER start;
	start.QuadPart = 0;
	hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    }
    if (FAILED(hr)) {
	stream->Release();
	return hr;
    }
    *ppStm = stream;
    return S_OK;
}

/*
 * CoGetInterfaceAndReleaseStream --
 *	Unmarshals the interface from the stream and releases the stream,
 *	whether or not that succeeded.
 */

extern "C" HRESULT
CoGetInterfaceAndReleaseStream(LPSTREAM pStm, REFIID iid, LPVOID *ppv)
{
    if (pStm == nullptr) {
	if (ppv != nullptr) {
	    *ppv = nullptr;
	}
	return E_INVALIDARG;
    }
    HRESULT hr = CoUnmarshalInterface(pStm, iid, ppv);
    pStm->Release();
    return hr;
}
