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

namespace {

/*
 * CFiring --
 *	The arguments of one firing: each coerced to its parameter's type,
 *	and for a by-reference parameter the value it refers to.
 */

class CFiring {
public:
    ~CFiring() {
	for (VARIANT &v : m_Values) {
	    VariantClear(&v);
	}
    }

    HRESULT Prepare(const CFuncDecl &event, const std::vector<CValue> &args) {
	m_Values.resize(args.size());
	m_Passed.resize(args.size());
	for (VARIANT &v : m_Values) {
	    VariantInit(&v);
	}
	for (size_t i = 0; i < args.size(); i++) {
	    VARTYPE vt = event.params[i].vt;
	    VARTYPE base = (VARTYPE) (vt & ~VT_BYREF);
	    HRESULT hr = base == VT_VARIANT || args[i].get()->vt == base
		    ? VariantCopy(&m_Values[i], Source(args[i].get()))
		    : VariantChangeType(&m_Values[i], Source(args[i].get()), 0,
			base);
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

    DISPPARAMS Params() {
	return DISPPARAMS{m_Passed.empty() ? nullptr : m_Passed.data(),
		nullptr, (UINT) m_Passed.size(), 0};
    }

    std::vector<VARIANT> m_Values;	/* declaration order, owned */
    std::vector<VARIANT> m_Passed;	/* rgvarg: copies or references */
};

}  // namespace

/*
 * CConnections::Fire --
 *	See Connections.h.
 */

HRESULT
CConnections::Fire(const std::string &name, const std::vector<CValue> &args,
	CFireOutcome *outcome)
{
    const CFuncDecl *event = nullptr;
    CPoint *point = nullptr;
    std::string wanted = NameKey(name);
    for (size_t p = 0; event == nullptr && p < m_Points.size(); p++) {
	const CTypeDecl &type = m_pLib->Decl().types[m_Points[p]->m_TypeIndex];
	for (const CFuncDecl &f : type.funcs) {
	    if (f.invkind == INVOKE_FUNC && NameKey(f.name) == wanted) {
		event = &f;
		point = m_Points[p].get();
		break;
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
    std::vector<std::pair<DWORD, IUnknown *>> sinks(point->m_Sinks.begin(),
	    point->m_Sinks.end());
    for (const auto &sink : sinks) {
	sink.second->AddRef();
    }
    CFireOutcome result;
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
	result.args.push_back(CValue(v));
    }
    if (outcome != nullptr) {
	*outcome = std::move(result);
    }
    return S_OK;
}
