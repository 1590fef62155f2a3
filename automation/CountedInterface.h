/*
 * CountedInterface.h --
 *
 *	The IUnknown of an object that counts its references and deletes
 *	itself at the last Release: QueryInterface answers IUnknown, the one
 *	interface it implements and whatever Answers adds (interfaces that
 *	are the same object, such as a dispatch interface of a sink).
 *	Derived classes implement the interface's own methods.
 */

#ifndef ZEMBA_COUNTEDINTERFACE_H
#define ZEMBA_COUNTEDINTERFACE_H

#include "automation.h"

template <class I>
class CCountedInterface : public I {
public:
    explicit CCountedInterface(const IID &iid) : m_Iid(iid) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) override {
	if (ppvObject == nullptr) {
	    return E_POINTER;
	}
	if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, m_Iid)
		|| Answers(riid)) {
	    *ppvObject = static_cast<I *>(this);
	    AddRef();
	    return S_OK;
	}
	*ppvObject = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override {
	ULONG n = --m_Refs;
	if (n == 0) {
	    delete this;
	}
	return n;
    }

protected:
    virtual ~CCountedInterface() {}
    /* Another interface that is this object. */
    virtual bool Answers(REFIID) const { return false; }

private:
    const IID &m_Iid;			/* the interface it implements */
    ULONG m_Refs = 1;			/* references held on it */
};

#endif /* ZEMBA_COUNTEDINTERFACE_H */
