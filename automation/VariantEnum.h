/*
 * VariantEnum.h --
 *
 *	Variant enumerators (IEnumVARIANT) over a count of elements that a
 *	source gives, as a collection's _NewEnum member answers them in the
 *	runtime and in the server package. Each keeps its position; clones
 *	share the source and start at the position of the one cloned. An
 *	enumerator and each of its clones hold a reference on the owner (the
 *	collection, when given) while they live. Next(celt) fetches up to
 *	celt elements, answers S_OK when it fetched celt and S_FALSE when
 *	fewer, and needs pCeltFetched unless celt is 1; a failing element is
 *	Next's failure, with nothing fetched by that call and the position
 *	where it was. Each side gives its accounting as a policy P, as for
 *	SnapshotEnum.h. Needs no Tcl, so that the runtime can use it.
 */

#ifndef ZEMBA_VARIANTENUM_H
#define ZEMBA_VARIANTENUM_H

#include "automation.h"

#include <functional>
#include <memory>

/* Fills *out (initialised by the caller) with the element at index. */
typedef std::function<HRESULT(ULONG index, VARIANT *out)> CVariantSource;

template <class P>
class CVariantEnum : public IEnumVARIANT, public P::Base {
public:
    /* A new enumerator, with one reference. */
    static IEnumVARIANT *Make(ULONG count, CVariantSource source,
	    IUnknown *owner) {
	CVariantEnum *e = new CVariantEnum(count,
		std::make_shared<CVariantSource>(std::move(source)), owner, 0);
	e->AddRefCount();
	return e;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) override {
	P::Note();
	if (ppvObject == nullptr) {
	    return E_POINTER;
	}
	if (riid == IID_IUnknown || riid == IID_IEnumVARIANT) {
	    *ppvObject = static_cast<IEnumVARIANT *>(this);
	    this->AddRefCount();
	    return S_OK;
	}
	*ppvObject = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
	P::Note();
	return this->AddRefCount();
    }
    ULONG STDMETHODCALLTYPE Release() override {
	P::Note();
	ULONG n = this->ReleaseCount();
	if (n == 0) {
	    /* Leaves the accounts first, then gives the owner's reference
	     * back, which may free the collection. */
	    IUnknown *owner = m_pOwner;
	    delete this;
	    if (owner != nullptr) {
		owner->Release();
	    }
	}
	return n;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT *rgVar,
	    ULONG *pCeltFetched) override {
	P::Note();
	if (pCeltFetched != nullptr) {
	    *pCeltFetched = 0;
	}
	if (celt == 0) {
	    return S_OK;
	}
	if (rgVar == nullptr || (pCeltFetched == nullptr && celt != 1)) {
	    return E_POINTER;
	}
	ULONG fetched = 0;
	while (fetched < celt && m_Position < m_Count) {
	    VariantInit(&rgVar[fetched]);
	    HRESULT hr;
	    try {
		hr = (*m_pSource)(m_Position, &rgVar[fetched]);
	    } catch (...) {
		hr = E_UNEXPECTED;	/* nothing may cross the interface */
	    }
	    if (FAILED(hr)) {
		for (ULONG i = 0; i <= fetched; i++) {
		    VariantClear(&rgVar[i]);
		}
		m_Position -= fetched;
		return hr;
	    }
	    fetched++;
	    m_Position++;
	}
	if (pCeltFetched != nullptr) {
	    *pCeltFetched = fetched;
	}
	return fetched == celt ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
	P::Note();
	if (celt > m_Count - m_Position) {
	    m_Position = m_Count;
	    return S_FALSE;
	}
	m_Position += celt;
	return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
	P::Note();
	m_Position = 0;
	return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT **ppEnum) override {
	P::Note();
	if (ppEnum == nullptr) {
	    return E_POINTER;
	}
	CVariantEnum *copy = new CVariantEnum(m_Count, m_pSource, m_pOwner,
		m_Position);
	copy->AddRefCount();
	*ppEnum = copy;
	return S_OK;
    }

private:
    CVariantEnum(ULONG count, std::shared_ptr<CVariantSource> source,
	    IUnknown *owner, ULONG position)
	: P::Base(P::KIND, static_cast<IEnumVARIANT *>(this)),
	  m_Count(count), m_pSource(std::move(source)), m_pOwner(owner),
	  m_Position(position) {
	if (m_pOwner != nullptr) {
	    m_pOwner->AddRef();
	}
    }

    ULONG m_Count;			/* elements in all */
    std::shared_ptr<CVariantSource> m_pSource;	/* gives them */
    IUnknown *m_pOwner;			/* referenced, or null */
    ULONG m_Position;			/* index of the next element */
};

#endif /* ZEMBA_VARIANTENUM_H */
