/*
 * SnapshotEnum.h --
 *
 *	An enumeration over a copy of items taken when it was made, for
 *	EnumConnectionPoints (connection points, each referenced) and
 *	EnumConnections (CONNECTDATA, each sink referenced), as the runtime's
 *	connection points and the server package's hand them out. Each side
 *	gives its accounting as a policy P: P::Base, the counted base of its
 *	objects (constructed with P::KIND and the object's IUnknown, giving
 *	AddRefCount and ReleaseCount), and P::Note(), called on each call.
 *	Needs no Tcl, so that the runtime can use it.
 */

#ifndef ZEMBA_SNAPSHOTENUM_H
#define ZEMBA_SNAPSHOTENUM_H

#include "automation.h"

#include <memory>
#include <vector>

template <class P, typename IEnumT, typename T>
class CSnapshotEnum : public IEnumT, public P::Base {
public:
    typedef std::shared_ptr<std::vector<T>> Items;

    CSnapshotEnum(const IID &iid, Items items, ULONG position)
	: P::Base(P::KIND, static_cast<IEnumT *>(this)),
	  m_Iid(iid), m_Items(std::move(items)), m_Position(position) {}

    /* Take and give back an item's reference. */
    static void Hold(IConnectionPoint *cp) { cp->AddRef(); }
    static void Drop(IConnectionPoint *cp) { cp->Release(); }
    static void Hold(const CONNECTDATA &cd) { cd.pUnk->AddRef(); }
    static void Drop(const CONNECTDATA &cd) { cd.pUnk->Release(); }

    /* A new enumeration with one reference over items, each held. */
    static IEnumT *Make(const IID &iid, std::vector<T> items) {
	for (const T &item : items) {
	    Hold(item);
	}
	auto e = new CSnapshotEnum(iid,
		std::make_shared<std::vector<T>>(std::move(items)), 0);
	e->AddRefCount();
	return e;
    }

    /* The items' references go with the last enumeration sharing them. */
    ~CSnapshotEnum() override {
	if (m_Items.use_count() == 1) {
	    for (const T &item : *m_Items) {
		Drop(item);
	    }
	}
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) override {
	P::Note();
	if (ppvObject == nullptr) {
	    return E_POINTER;
	}
	if (riid == IID_IUnknown || riid == m_Iid) {
	    *ppvObject = static_cast<IEnumT *>(this);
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
	    delete this;
	}
	return n;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, T *out,
	    ULONG *pFetched) override {
	P::Note();
	if (out == nullptr || (pFetched == nullptr && count != 1)) {
	    return E_POINTER;
	}
	ULONG n = 0;
	while (n < count && m_Position < m_Items->size()) {
	    out[n] = (*m_Items)[m_Position++];
	    Hold(out[n++]);
	}
	if (pFetched != nullptr) {
	    *pFetched = n;
	}
	return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
	P::Note();
	size_t left = m_Items->size() - m_Position;
	m_Position += count < left ? count : (ULONG) left;
	return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
	P::Note();
	m_Position = 0;
	return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumT **ppEnum) override {
	P::Note();
	if (ppEnum == nullptr) {
	    return E_POINTER;
	}
	auto copy = new CSnapshotEnum(m_Iid, m_Items, m_Position);
	copy->AddRefCount();
	*ppEnum = copy;
	return S_OK;
    }

private:
    IID m_Iid;				/* the enumeration's interface */
    Items m_Items;			/* shared with the clones */
    ULONG m_Position;			/* index of the next item */
};

#endif /* ZEMBA_SNAPSHOTENUM_H */
