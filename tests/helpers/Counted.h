/*
 * Counted.h --
 *
 *	An object on a test's stack that only counts its references, shared
 *	by the runtime's tests and the platform checks (which are built
 *	against the platform too). The includer has declared IUnknown, through
 *	automation.h or the runtime's zrt.h.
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

}  // namespace ztest

#endif /* ZEMBA_TESTS_HELPERS_COUNTED_H */
