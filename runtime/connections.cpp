/*
 * connections.cpp --
 *
 *	The events of runtime objects: the class information and connection
 *	points of an object whose options name a class (the parts of
 *	ConnectionParts.h), and the firing of an event to the sinks advised
 *	(see zrtcollections.h).
 *
 *	IConnectionPointContainer and IProvideClassInfo are interfaces of the
 *	object itself: their QueryInterface, AddRef and Release are the
 *	object's. A connection point is an object of its own for
 *	QueryInterface (IUnknown and IConnectionPoint), but its references
 *	are the object's, so it lives exactly as long as the object.
 */

#include "internal.h"
#include "typelib.h"
#include "zrtcollections.h"

#include <map>
#include <memory>

extern "C" {
const IID IID_IConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A,
    {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IEnumConnectionPoints = {0xB196B285, 0xBAB4, 0x101A,
    {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A,
    {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IEnumConnections = {0xB196B287, 0xBAB4, 0x101A,
    {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IProvideClassInfo = {0xB196B283, 0xBAB4, 0x101A,
    {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
}

namespace zrt {
namespace internal {

/*
 * CEventSource::ClassTypeInfo --
 *	The class's type information, for IProvideClassInfo.
 */

HRESULT
CEventSource::ClassTypeInfo(ITypeInfo **ppTI) const
{
    return m_pLib->InfoAt(m_ClassIndex, ppTI);
}

/*
 * CEventSource::CEventSource --
 *	One connection point for each source dispatch interface that the
 *	class lists, in its order.
 */

CEventSource::CEventSource(IDispatch *owner, CTypeLib *lib, UINT classIndex)
    : m_pOwner(owner), m_pLib(lib), m_ClassIndex(classIndex),
      m_Container(this), m_ClassInfo(this)
{
    const TypeDesc *cls = lib->Type(classIndex);
    for (const ImplType &impl : cls->impls) {
	UINT index = (UINT) HrefOfName(lib, impl.name);
	const TypeDesc *type = lib->Type(index);
	if ((impl.flags & IMPLTYPEFLAG_FSOURCE) != 0 && type != nullptr
		&& type->kind == TKIND_DISPATCH) {
	    m_Points.emplace_back(new CPoint(this, index, type->guid));
	}
    }
}

CEventSource::~CEventSource()
{
    DropSinks();
}

/*
 * CEventSource::Query --
 *	The object's interface of these for riid, without a reference, or
 *	null.
 */

void *
CEventSource::Query(REFIID riid)
{
    if (riid == IID_IConnectionPointContainer) {
	return static_cast<IConnectionPointContainer *>(&m_Container);
    }
    if (riid == IID_IProvideClassInfo) {
	return static_cast<IProvideClassInfo *>(&m_ClassInfo);
    }
    return nullptr;
}

/*
 * CEventSource::DropSinks, Connections --
 *	Releases every sink of every connection point; counts them.
 */

void
CEventSource::DropSinks()
{
    for (const auto &point : m_Points) {
	point->DropSinks();
    }
}

size_t
CEventSource::Connections() const
{
    size_t n = 0;
    for (const auto &point : m_Points) {
	n += point->m_Sinks.size();
    }
    return n;
}

namespace {

/*
 * CFiring --
 *	The arguments of one firing: each coerced to its parameter's type,
 *	and for a by-reference parameter the value it refers to, which the
 *	sinks may change.
 */

class CFiring {
public:
    ~CFiring() {
	for (VARIANT &v : m_Values) {
	    VariantClear(&v);
	}
    }

    /* Coerces the arguments; the coercion's HRESULT on a failure. */
    HRESULT Prepare(const Function &event, const std::vector<Variant> &args) {
	m_Values.resize(args.size());
	m_Passed.resize(args.size());
	for (VARIANT &v : m_Values) {
	    VariantInit(&v);
	}
	for (size_t i = 0; i < args.size(); i++) {
	    VARTYPE vt = event.params[i].vt;
	    VARTYPE base = (VARTYPE) (vt & ~VT_BYREF);
	    HRESULT hr = base == VT_VARIANT || args[i].get()->vt == base
		    ? VariantCopy(&m_Values[i], args[i].get())
		    : VariantChangeType(&m_Values[i], args[i].get(), 0, base);
	    if (FAILED(hr)) {
		return hr;
	    }
	    /* rgvarg holds the last argument first. */
	    VARIANT &passed = m_Passed[args.size() - 1 - i];
	    if ((vt & VT_BYREF) == 0) {
		passed = m_Values[i];
	    } else if (base == VT_VARIANT) {
		passed.vt = VT_BYREF | VT_VARIANT;
		passed.pvarVal = &m_Values[i];
	    } else if (base == VT_DECIMAL) {
		passed.vt = VT_BYREF | VT_DECIMAL;
		passed.pdecVal = &m_Values[i].decVal;
	    } else {
		passed.vt = vt;
		passed.byref = &m_Values[i].llVal;
	    }
	}
	return S_OK;
    }

    /* The parameters of one Invoke; the values stay owned here. */
    DISPPARAMS Params() {
	return DISPPARAMS{m_Passed.empty() ? nullptr : m_Passed.data(),
		nullptr, (UINT) m_Passed.size(), 0};
    }

    std::vector<VARIANT> m_Values;	/* declaration order, owned */
    std::vector<VARIANT> m_Passed;	/* rgvarg: copies or references */
};

}  // namespace

/*
 * CEventSource::Fire --
 *	See FireEvent.
 */

HRESULT
CEventSource::Fire(const std::string &name, const std::vector<Variant> &args,
	FireOutcome *outcome)
{
    std::u16string wanted = Utf16FromUtf8(name);
    const Function *event = nullptr;
    CPoint *point = nullptr;
    for (const auto &p : m_Points) {
	const TypeDesc *type = m_pLib->Type(p->m_TypeIndex);
	for (const Function &f : type->funcs) {
	    std::u16string fname = Utf16FromUtf8(f.name);
	    if (event == nullptr && f.invkind == INVOKE_FUNC &&
		    NamesEqual(fname, wanted.c_str())) {
		event = &f;
		point = p.get();
	    }
	}
    }
    if (event == nullptr) {
	return DISP_E_MEMBERNOTFOUND;
    }
    if (args.size() != event->params.size()) {
	return DISP_E_BADPARAMCOUNT;
    }
    CFiring firing;
    HRESULT hr = firing.Prepare(*event, args);
    if (FAILED(hr)) {
	return hr;
    }

    /* A snapshot of the sinks, each held while the firing runs. */
    std::vector<std::pair<DWORD, IUnknown *>> sinks(point->m_Sinks.begin(),
	    point->m_Sinks.end());
    for (const auto &sink : sinks) {
	sink.second->AddRef();
    }
    FireOutcome result;
    result.memid = event->memid;
    for (const auto &sink : sinks) {
	auto it = point->m_Sinks.find(sink.first);
	if (it == point->m_Sinks.end() || it->second != sink.second) {
	    continue;			/* unadvised meanwhile */
	}
	DISPPARAMS params = firing.Params();
	VARIANT ignored;
	VariantInit(&ignored);
	HRESULT sinkHr = static_cast<IDispatch *>(sink.second)->Invoke(
		event->memid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
		&params, &ignored, nullptr, nullptr);
	VariantClear(&ignored);
	result.results.push_back(sinkHr);
    }
    for (const auto &sink : sinks) {
	sink.second->Release();
    }
    for (const VARIANT &v : firing.m_Values) {
	result.args.push_back(Variant(v));
    }
    if (outcome != nullptr) {
	*outcome = std::move(result);
    }
    return S_OK;
}

}  // namespace internal

using namespace internal;

/*
 * FireEvent, ConnectionCount, ObjectSerial --
 *	See zrtcollections.h.
 */

HRESULT
FireEvent(IDispatch *object, const std::string &name,
	const std::vector<Variant> &args, FireOutcome *outcome)
{
    CEventSource *events = EventsOf(object);
    if (events == nullptr) {
	return E_INVALIDARG;
    }
    object->AddRef();
    HRESULT hr = events->Fire(name, args, outcome);
    object->Release();
    return hr;
}

size_t
ConnectionCount(IUnknown *object)
{
    CEventSource *events = EventsOf(object);
    return events == nullptr ? 0 : events->Connections();
}

unsigned long long
ObjectSerial(const void *object)
{
    CRtObject *o = FindObject(object);
    return o == nullptr ? 0 : o->Serial();
}

}  // namespace zrt
