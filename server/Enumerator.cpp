/*
 * Enumerator.cpp --
 *
 *	Variant enumerators (see Enumerator.h). Each keeps its position;
 *	clones share the source and start at the position of the one cloned.
 */

#include "Enumerator.h"

#include "Accounts.h"

#include <memory>

namespace {

class CEnumerator : public IEnumVARIANT, public CCounted {
public:
    CEnumerator(ULONG count, std::shared_ptr<CElementSource> source,
	    IUnknown *owner, ULONG position)
	: CCounted(KIND_ENUMERATOR, static_cast<IEnumVARIANT *>(this)),
	  m_Count(count), m_pSource(std::move(source)), m_pOwner(owner),
	  m_Position(position) {
	if (m_pOwner != nullptr) {
	    m_pOwner->AddRef();
	}
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT *rgVar,
	    ULONG *pCeltFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT **ppEnum) override;

private:
    /* Leaves the accounts first, then gives the owner's reference back,
     * which may free the collection. */
    void Destroy() {
	IUnknown *owner = m_pOwner;
	delete this;
	if (owner != nullptr) {
	    owner->Release();
	}
    }

    ULONG m_Count;			/* elements in all */
    std::shared_ptr<CElementSource> m_pSource;
    IUnknown *m_pOwner;			/* referenced, or null */
    ULONG m_Position;			/* index of the next element */
};

HRESULT
CEnumerator::QueryInterface(REFIID riid, void **ppvObject)
{
    NoteUncountedCall();
    if (ppvObject == nullptr) {
	return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IEnumVARIANT) {
	*ppvObject = static_cast<IEnumVARIANT *>(this);
	AddRefCount();
	return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG
CEnumerator::AddRef()
{
    NoteUncountedCall();
    return AddRefCount();
}

ULONG
CEnumerator::Release()
{
    NoteUncountedCall();
    ULONG n = ReleaseCount();
    if (n == 0) {
	Destroy();
    }
    return n;
}

/*
 * CEnumerator::Next --
 *	Up to celt elements into rgVar (which needs no initialising).
 */

HRESULT
CEnumerator::Next(ULONG celt, VARIANT *rgVar, ULONG *pCeltFetched)
{
    NoteUncountedCall();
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
	    hr = E_UNEXPECTED;		/* nothing may cross the interface */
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

HRESULT
CEnumerator::Skip(ULONG celt)
{
    NoteUncountedCall();
    if (celt > m_Count - m_Position) {
	m_Position = m_Count;
	return S_FALSE;
    }
    m_Position += celt;
    return S_OK;
}

HRESULT
CEnumerator::Reset()
{
    NoteUncountedCall();
    m_Position = 0;
    return S_OK;
}

HRESULT
CEnumerator::Clone(IEnumVARIANT **ppEnum)
{
    NoteUncountedCall();
    if (ppEnum == nullptr) {
	return E_POINTER;
    }
    CEnumerator *copy = new CEnumerator(m_Count, m_pSource, m_pOwner,
	    m_Position);
    copy->AddRefCount();
    *ppEnum = copy;
    return S_OK;
}

}  // namespace

IEnumVARIANT *
NewEnumerator(ULONG count, CElementSource source, IUnknown *owner)
{
    CEnumerator *e = new CEnumerator(count,
	    std::make_shared<CElementSource>(std::move(source)), owner, 0);
    e->AddRefCount();
    return e;
}

IEnumVARIANT *
NewEnumerator(const std::vector<CValue> &items, IUnknown *owner)
{
    auto copy = std::make_shared<std::vector<CValue>>(items);
    return NewEnumerator((ULONG) copy->size(),
	    [copy](ULONG index, VARIANT *out) -> HRESULT {
		return VariantCopy(out, (*copy)[index].get());
	    }, owner);
}
