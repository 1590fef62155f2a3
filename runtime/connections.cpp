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

/*
 * CEventSource::Fire --
 *	See FireEvent.
 */

HRESULT
CEventSource::Fire(const std::string &name, const std::vector<Variant> &args,
	FireOutcome *outcome)
{
    return FireEvent(m_Points, [this](UINT index) -> const TypeDesc & {
	return *m_pLib->Type(index);
    }, name, args, outcome);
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
