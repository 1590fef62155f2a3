/*
 * ConnectionParts.h --
 *
 *	The IConnectionPointContainer and IProvideClassInfo of an object
 *	with a class, as the runtime's objects and the server package's
 *	offer them: both are the object itself to IUnknown (its identity
 *	counts their references), the container enumerates and finds the
 *	object's connection points, the class information is its class's
 *	type information. The object's events S give:
 *	    IUnknown *Identity() const	the object
 *	    Points() const		its connection points (pointers to
 *					IConnectionPoints with an m_Iid), in
 *					the class's order
 *	    HRESULT ClassTypeInfo(ITypeInfo **) const
 *	and P is the side's accounting, as for SnapshotEnum.h. Needs no Tcl,
 *	so that the runtime can use it.
 */

#ifndef ZEMBA_CONNECTIONPARTS_H
#define ZEMBA_CONNECTIONPARTS_H

#include "automation.h"
#include "SnapshotEnum.h"

#include <vector>

template <class S, class P>
class CPointContainer : public IConnectionPointContainer {
public:
    explicit CPointContainer(S *source) : m_pSource(source) {}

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
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(
	    IEnumConnectionPoints **ppEnum) override {
	P::Note();
	if (ppEnum == nullptr) {
	    return E_POINTER;
	}
	std::vector<IConnectionPoint *> items;
	for (const auto &point : m_pSource->Points()) {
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
	for (const auto &point : m_pSource->Points()) {
	    if (point->m_Iid == riid) {
		*ppCP = &*point;
		point->AddRef();
		return S_OK;
	    }
	}
	*ppCP = nullptr;
	return CONNECT_E_NOCONNECTION;
    }

private:
    S *m_pSource;			/* the object's events */
};

template <class S, class P>
class CClassInfoPart : public IProvideClassInfo {
public:
    explicit CClassInfoPart(S *source) : m_pSource(source) {}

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
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo **ppTI) override {
	P::Note();
	if (ppTI == nullptr) {
	    return E_POINTER;
	}
	return m_pSource->ClassTypeInfo(ppTI);
    }

private:
    S *m_pSource;			/* the object's events */
};

#endif /* ZEMBA_CONNECTIONPARTS_H */
