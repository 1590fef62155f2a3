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

#include "automation/CountedInterface.h"

class CPlainDispatch : public CCountedInterface<IDispatch> {
public:
    CPlainDispatch() : CCountedInterface<IDispatch>(IID_IDispatch) {}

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
};

#endif /* ZEMBA_PLAINDISPATCH_H */
