/*
 * PlainDispatch.h --
 *
 *	CPlainDispatch: the IUnknown and type information part of the
 *	dispatch objects of the extension's own (event sinks, callbacks):
 *	IUnknown, IDispatch and whatever Answers adds are the object itself,
 *	the last Release deletes it, and it offers no type information.
 *	Derived classes give the names and Invoke.
 */

#ifndef ZEMBA_PLAINDISPATCH_H
#define ZEMBA_PLAINDISPATCH_H

#include "automation/automation.h"

class CPlainDispatch : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) override {
	if (ppvObject == nullptr) {
	    return E_POINTER;
	}
	if (riid == IID_IUnknown || riid == IID_IDispatch || Answers(riid)) {
	    *ppvObject = static_cast<IDispatch *>(this);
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
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *pctinfo) override {
	if (pctinfo == nullptr) {
	    return E_POINTER;
	}
	*pctinfo = 0;
	return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID,
	    ITypeInfo **ppTInfo) override {
	if (ppTInfo != nullptr) {
	    *ppTInfo = nullptr;
	}
	return DISP_E_BADINDEX;
    }

protected:
    virtual ~CPlainDispatch() {}
    /* Another interface that is this object (a dispatch interface). */
    virtual bool Answers(REFIID) const { return false; }

private:
    ULONG m_Refs = 1;			/* references held on it */
};

#endif /* ZEMBA_PLAINDISPATCH_H */
