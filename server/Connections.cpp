/*
 * Connections.cpp --
 *
 *	The class information, connection points and events of an object
 *	whose class names a coclass (see Connections.h): the parts of
 *	ConnectionParts.h, and the firing of events.
 */

#include "Connections.h"

#include "Accounts.h"

#include <map>

/*
 * CConnections::CConnections, ~CConnections --
 *	One connection point per source dispatch interface of the class, in
 *	its order; the sinks still advised go with the object.
 */

CConnections::CConnections(IDispatch *owner, CTypeLibView *lib,
	UINT classIndex)
    : m_pObject(owner), m_pLib(lib), m_ClassIndex(classIndex),
      m_Container(this), m_ClassInfo(this)
{
    const CLibraryDecl &decl = lib->Decl();
    for (const CImplDecl &impl : decl.types[classIndex].impls) {
	int index = impl.name.empty() ? -1 : decl.TypeIndex(impl.name);
	if ((impl.flags & IMPLTYPEFLAG_FSOURCE) != 0 && index >= 0 &&
		decl.types[index].kind == TKIND_DISPATCH) {
	    m_Points.emplace_back(new CPoint(this, (UINT) index,
		    decl.types[index].guid));
	}
    }
}

CConnections::~CConnections()
{
    for (const auto &point : m_Points) {
	point->DropSinks();
    }
}

void *
CConnections::Query(REFIID riid)
{
    if (riid == IID_IConnectionPointContainer) {
	return static_cast<IConnectionPointContainer *>(&m_Container);
    }
    if (riid == IID_IProvideClassInfo) {
	return static_cast<IProvideClassInfo *>(&m_ClassInfo);
    }
    return nullptr;
}

size_t
CConnections::Connections() const
{
    size_t n = 0;
    for (const auto &point : m_Points) {
	n += point->m_Sinks.size();
    }
    return n;
}

/*
 * CConnections::Fire --
 *	See Connections.h.
 */

HRESULT
CConnections::Fire(const std::string &name, const std::vector<CValue> &args,
	CFireOutcome *outcome)
{
    return FireEvent(m_Points, [this](UINT index) -> const CTypeDecl & {
	return m_pLib->Decl().types[index];
    }, name, args, outcome);
}
