/*
 * enumerator.cpp --
 *
 *	Variant enumerators (IEnumVARIANT) over a count of elements that a
 *	source gives, as a collection's _NewEnum member answers them. Each
 *	enumerator keeps its position; clones share the source and start at
 *	the position of the enumerator cloned.
 */

#include "internal.h"
#include "zrtcollections.h"

#include <memory>

extern "C" {
const IID IID_IEnumVARIANT = {0x00020404, 0x0000, 0x0000,
    {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

namespace zrt {
namespace internal {

namespace {

/*
 * CEnumerator --
 *	One enumerator: the shared source, the count, its position, and a
 *	reference on the owner (the collection) while it lives.
 */

class CEnumerator : public IEnumVARIANT, public CRtObject {
public:
    CEnumerator(ULONG count, std::shared_ptr<ElementSource> source,
	    IUnknown *owner, ULONG position);
    ~CEnumerator() override;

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
    ULONG m_Count;			/* elements in all */
    std::shared_ptr<ElementSource> m_pSource;	/* gives them */
    IUnknown *m_pOwner;			/* referenced, or null */
    ULONG m_Position;			/* index of the next element */
};

CEnumerator::CEnumerator(ULONG count, std::shared_ptr<ElementSource> source,
	IUnknown *owner, ULONG position)
    : CRtObject(KIND_ENUMERATOR, static_cast<IEnumVARIANT *>(this)),
      m_Count(count), m_pSource(std::move(source)), m_pOwner(owner),
      m_Position(position)
{
    if (m_pOwner != nullptr) {
	m_pOwner->AddRef();
    }
}

/*
 * CEnumerator::~CEnumerator --
 *	Leaves the accounts first, then gives the owner's reference back,
 *	which may free the collection.
 */

CEnumerator::~CEnumerator()
{
    IUnknown *owner = m_pOwner;
    m_pOwner = nullptr;
    m_pSource.reset();
    if (owner != nullptr) {
	owner->Release();
    }
}

/*
 * CEnumerator::QueryInterface, AddRef, Release --
 *	IUnknown and IEnumVARIANT; the last Release frees the enumerator.
 */

HRESULT
CEnumerator::QueryInterface(REFIID riid, void **ppvObject)
{
    NoteCall();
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
    NoteCall();
    return AddRefCount();
}

ULONG
CEnumerator::Release()
{
    NoteCall();
    ULONG n = ReleaseCount();
    if (n == 0) {
	delete this;
    }
    return n;
}

/*
 * CEnumerator::Next --
 *	Fetches up to celt elements into rgVar (which need no initialising).
 *	S_OK when celt came, S_FALSE when fewer; a failing element answers
 *	its failure with nothing fetched and the position where it was.
 */

HRESULT
CEnumerator::Next(ULONG celt, VARIANT *rgVar, ULONG *pCeltFetched)
{
    NoteCall();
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
	    VariantClear(&rgVar[fetched]);
	    for (ULONG i = 0; i < fetched; i++) {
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

/*
 * CEnumerator::Skip, Reset --
 *	Move the position on by celt (S_FALSE when the end came first, the
 *	position then at the end) or back to the first element.
 */

HRESULT
CEnumerator::Skip(ULONG celt)
{
    NoteCall();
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
    NoteCall();
    m_Position = 0;
    return S_OK;
}

/*
 * CEnumerator::Clone --
 *	A new enumerator over the same elements at the same position.
 */

HRESULT
CEnumerator::Clone(IEnumVARIANT **ppEnum)
{
    NoteCall();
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

}  // namespace internal

using namespace internal;

/*
 * CreateEnumerator --
 *	An enumerator over count elements of source, or over a copy of items;
 *	one reference for the caller.
 */

IEnumVARIANT *
CreateEnumerator(ULONG count, ElementSource source, IUnknown *owner)
{
    CEnumerator *e = new CEnumerator(count,
	    std::make_shared<ElementSource>(std::move(source)), owner, 0);
    e->AddRefCount();
    return e;
}

IEnumVARIANT *
CreateEnumerator(const std::vector<Variant> &items, IUnknown *owner)
{
    auto copy = std::make_shared<std::vector<Variant>>(items);
    return CreateEnumerator((ULONG) copy->size(),
	    [copy](ULONG index, VARIANT *out) -> HRESULT {
		return VariantCopy(out, (*copy)[index].get());
	    }, owner);
}

}  // namespace zrt
