/*
 * ConnectionParts.h --
 *
 *	The connection points, IConnectionPointContainer and
 *	IProvideClassInfo of an object with a class, as the runtime's objects
 *	and the server package's offer them: all are the object itself to
 *	IUnknown (its identity counts their references), each connection
 *	point keeps the sinks advised on one source interface, the container
 *	enumerates and finds the points, the class information is the
 *	class's type information. The object's events S give:
 *	    IUnknown *Identity() const	the object
 *	    IConnectionPointContainer *Container()
 *	    Points() const		its connection points, in the class's
 *					order
 *	    HRESULT ClassTypeInfo(ITypeInfo **) const
 *	and P is the side's accounting, as for SnapshotEnum.h, with
 *	P::ADVISE_DISPATCH: whether a point takes a sink's IDispatch where
 *	the sink gives no source interface (a sink of another process whose
 *	source interface the platform cannot marshal, which every event's
 *	Invoke reaches the same). Needs no Tcl, so that the runtime can use
 *	it.
 */

#ifndef ZEMBA_CONNECTIONPARTS_H
#define ZEMBA_CONNECTIONPARTS_H

#include "automation.h"
#include "NameRule.h"
#include "SnapshotEnum.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

template <class S, class P>
class CConnectionPoint : public IConnectionPoint {
public:
    CConnectionPoint(S *source, UINT typeIndex, const IID &iid)
	: m_pSource(source), m_TypeIndex(typeIndex), m_Iid(iid) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) override {
	P::Note();
	if (ppvObject == nullptr) {
	    return E_POINTER;
	}
	if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
	    *ppvObject = static_cast<IConnectionPoint *>(this);
	    AddRef();
	    return S_OK;
	}
	*ppvObject = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
	return m_pSource->Identity()->AddRef();
    }
    ULONG STDMETHODCALLTYPE Release() override {
	return m_pSource->Identity()->Release();
    }

    /* The source interface's IID. */
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID *pIID) override {
	P::Note();
	if (pIID == nullptr) {
	    return E_POINTER;
	}
	*pIID = m_Iid;
	return S_OK;
    }

    /* The object, as its container, with a reference. */
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(
	    IConnectionPointContainer **ppCPC) override {
	P::Note();
	if (ppCPC == nullptr) {
	    return E_POINTER;
	}
	*ppCPC = m_pSource->Container();
	(*ppCPC)->AddRef();
	return S_OK;
    }

    /* Keeps the sink's pointer to the source interface (or IDispatch,
     * under P::ADVISE_DISPATCH); a new cookie. */
    HRESULT STDMETHODCALLTYPE Advise(IUnknown *pUnkSink,
	    DWORD *pdwCookie) override {
	P::Note();
	if (pdwCookie == nullptr) {
	    return E_POINTER;
	}
	*pdwCookie = 0;
	if (pUnkSink == nullptr) {
	    return E_POINTER;
	}
	void *sink = nullptr;
	if ((FAILED(pUnkSink->QueryInterface(m_Iid, &sink)) || sink == nullptr)
		&& (!P::ADVISE_DISPATCH
		    || FAILED(pUnkSink->QueryInterface(IID_IDispatch, &sink))
		    || sink == nullptr)) {
	    return CONNECT_E_CANNOTCONNECT;
	}
	DWORD cookie = ++m_LastCookie;
	m_Sinks[cookie] = static_cast<IUnknown *>(sink);
	*pdwCookie = cookie;
	return S_OK;
    }

    /* Drops the connection of the cookie and the sink's reference. */
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override {
	P::Note();
	auto it = m_Sinks.find(dwCookie);
	if (it == m_Sinks.end()) {
	    return CONNECT_E_NOCONNECTION;
	}
	IUnknown *sink = it->second;
	m_Sinks.erase(it);
	sink->Release();
	return S_OK;
    }

    /* The connections as they are now. */
    HRESULT STDMETHODCALLTYPE EnumConnections(
	    IEnumConnections **ppEnum) override {
	P::Note();
	if (ppEnum == nullptr) {
	    return E_POINTER;
	}
	std::vector<CONNECTDATA> items;
	for (const auto &entry : m_Sinks) {
	    items.push_back(CONNECTDATA{entry.second, entry.first});
	}
	*ppEnum = CSnapshotEnum<P, IEnumConnections, CONNECTDATA>::Make(
		IID_IEnumConnections, std::move(items));
	return S_OK;
    }

    /* Releases every sink still advised. */
    void DropSinks() {
	std::map<DWORD, IUnknown *> sinks;
	sinks.swap(m_Sinks);
	for (const auto &entry : sinks) {
	    entry.second->Release();
	}
    }

    S *m_pSource;			/* the object's events */
    UINT m_TypeIndex;			/* the source interface's index */
    IID m_Iid;				/* and its IID */
    std::map<DWORD, IUnknown *> m_Sinks;/* cookie -> sink, referenced */
    DWORD m_LastCookie = 0;		/* the cookie handed out last */
};

/* An interface that is the object itself: its IUnknown is the object's. */
template <class I, class S>
class CObjectPart : public I {
public:
    explicit CObjectPart(S *source) : m_pSource(source) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) override {
	return m_pSource->Identity()->QueryInterface(riid, ppvObject);
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
	return m_pSource->Identity()->AddRef();
    }
    ULONG STDMETHODCALLTYPE Release() override {
	return m_pSource->Identity()->Release();
    }

protected:
    S *m_pSource;			/* the object's events */
};

template <class S, class P>
class CPointContainer : public CObjectPart<IConnectionPointContainer, S> {
public:
    using CObjectPart<IConnectionPointContainer, S>::CObjectPart;

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(
	    IEnumConnectionPoints **ppEnum) override {
	P::Note();
	if (ppEnum == nullptr) {
	    return E_POINTER;
	}
	std::vector<IConnectionPoint *> items;
	for (const auto &point : this->m_pSource->Points()) {
	    items.push_back(&*point);
	}
	*ppEnum = CSnapshotEnum<P, IEnumConnectionPoints,
		IConnectionPoint *>::Make(IID_IEnumConnectionPoints,
		std::move(items));
	return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid,
	    IConnectionPoint **ppCP) override {
	P::Note();
	if (ppCP == nullptr) {
	    return E_POINTER;
	}
	for (const auto &point : this->m_pSource->Points()) {
	    if (point->m_Iid == riid) {
		*ppCP = &*point;
		point->AddRef();
		return S_OK;
	    }
	}
	*ppCP = nullptr;
	return CONNECT_E_NOCONNECTION;
    }
};

template <class S, class P>
class CClassInfoPart : public CObjectPart<IProvideClassInfo, S> {
public:
    using CObjectPart<IProvideClassInfo, S>::CObjectPart;

    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo **ppTI) override {
	P::Note();
	if (ppTI == nullptr) {
	    return E_POINTER;
	}
	return this->m_pSource->ClassTypeInfo(ppTI);
    }
};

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

    /* Coerces the arguments (each with a get() of its VARIANT) to the
     * event's parameters; the coercion's HRESULT on a failure. */
    template <class F, class V>
    HRESULT Prepare(const F &event, const std::vector<V> &args) {
	m_Values.resize(args.size());
	m_Passed.resize(args.size());
	for (VARIANT &v : m_Values) {
	    VariantInit(&v);
	}
	for (size_t i = 0; i < args.size(); i++) {
	    VARTYPE vt = event.params[i].vt;
	    VARTYPE base = (VARTYPE) (vt & ~VT_BYREF);
	    VARIANT *arg = const_cast<VARIANT *>(args[i].get());
	    HRESULT hr = base == VT_VARIANT || arg->vt == base
		    ? VariantCopy(&m_Values[i], arg)
		    : VariantChangeType(&m_Values[i], arg, 0, base);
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

/*
 * FireEvent --
 *	Calls Invoke (DISPATCH_METHOD, the event's DISPID) on each sink
 *	advised on the connection point (of points) whose source interface
 *	declares an event of that name (NameKey's rule), with the arguments
 *	in declaration order, each coerced to its parameter's type; a
 *	by-reference parameter gets a reference to a value of the type
 *	referred to, which the sinks may change (later sinks see the
 *	change). The sinks are called on a snapshot, each held meanwhile;
 *	one unadvised by an earlier sink is skipped. typeOf(index) is the
 *	declared type of a source interface (its funcs, each with name,
 *	invkind, memid and params). Answers S_OK whatever the sinks answered,
 *	with *outcome (memid, each sink's result, the arguments as the sinks
 *	left them) when given; DISP_E_MEMBERNOTFOUND for an unknown event,
 *	DISP_E_BADPARAMCOUNT for another count of arguments than declared,
 *	or the coercion's HRESULT.
 */

template <class Points, class TypeOf, class V, class Outcome>
HRESULT
FireEvent(const Points &points, TypeOf typeOf, const std::string &name,
	const std::vector<V> &args, Outcome *outcome)
{
    decltype(&*points.front()) point = nullptr;	/* the event's */
    decltype(&typeOf(0).funcs[0]) event = nullptr;
    std::string wanted = NameKey(name);
    for (size_t p = 0; event == nullptr && p < points.size(); p++) {
	for (const auto &f : typeOf(points[p]->m_TypeIndex).funcs) {
	    if (f.invkind == INVOKE_FUNC && NameKey(f.name) == wanted) {
		event = &f;
		point = &*points[p];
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
    Outcome result;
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
	result.args.push_back(V(v));
    }
    if (outcome != nullptr) {
	*outcome = std::move(result);
    }
    return S_OK;
}

#endif /* ZEMBA_CONNECTIONPARTS_H */
