/*
 * Counted.h --
 *
 *	Objects on a test's stack that only count their references, shared
 *	by the runtime's tests and the platform checks (which are built
 *	against the platform too): CCounted, a bare IUnknown, and CStackSink,
 *	a sink whose derived class gives Invoke. The includer has declared
 *	IDispatch, through automation.h or the runtime's zrt.h.
 */

#ifndef ZEMBA_TESTS_HELPERS_COUNTED_H
#define ZEMBA_TESTS_HELPERS_COUNTED_H

namespace ztest {

class CCounted : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **ppv) override {
	*ppv = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_Refs; }
    ULONG m_Refs = 1;			/* the test's own reference */
};

/* A sink of the source interface iid (and IUnknown and IDispatch), with
 * no type information or names; Count is an atomic for a sink that
 * events reach on other threads. */
template <class Count = ULONG>
class CStackSink : public IDispatch {
public:
    explicit CStackSink(const IID &iid) : m_Iid(iid) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **pp) override {
	if (riid == IID_IUnknown || riid == IID_IDispatch || riid == m_Iid) {
	    *pp = static_cast<IDispatch *>(this);
	    AddRef();
	    return S_OK;
	}
	*pp = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_Refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *) override {
	return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override {
	return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID,
	    DISPID *) override {
	return E_NOTIMPL;
    }
    IID m_Iid;				/* the source interface */
    Count m_Refs{1};			/* the test's own reference */
};

}  // namespace ztest

#endif /* ZEMBA_TESTS_HELPERS_COUNTED_H */
