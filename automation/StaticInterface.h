/*
 * StaticInterface.h --
 *
 *	The IUnknown of an object that lives as long as its owner (a static
 *	or thread-local object, a member): QueryInterface answers IUnknown
 *	and the one interface it implements, and no count is kept.
 */

#ifndef ZEMBA_STATICINTERFACE_H
#define ZEMBA_STATICINTERFACE_H

#include "automation/automation.h"

template <class I>
class CStaticInterface : public I {
public:
    explicit CStaticInterface(const IID &iid) : m_Iid(iid) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
	if (ppv == nullptr) {
	    return E_POINTER;
	}
	if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, m_Iid)) {
	    *ppv = static_cast<I *>(this);
	    return S_OK;
	}
	*ppv = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

private:
    const IID &m_Iid;		/* the interface it implements */
};

#endif /* ZEMBA_STATICINTERFACE_H */
