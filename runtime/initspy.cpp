/*
 * initspy.cpp --
 *
 *	The spies of a thread's initialisations (CoRegisterInitializeSpy):
 *	each is called before and after every initialisation and
 *	uninitialisation of the thread that registered it, in the order of
 *	registration, with the thread's count of initialisations; what a
 *	spy's PostInitialize answers is what the initialisation answers. A
 *	spy is held with a reference until it is revoked.
 */

#include "internal.h"

#include <vector>

extern "C" {
const IID IID_IInitializeSpy = {0x00000034, 0x0000, 0x0000,
    {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

namespace {

struct CSpy {
    ULONGLONG cookie;
    IInitializeSpy *spy;		/* referenced */
};

thread_local std::vector<CSpy> t_Spies;
thread_local ULONGLONG t_LastCookie = 0;

/* The thread's spies as they are now, each held for the caller's calls,
 * so that one may revoke itself or another meanwhile. */
std::vector<IInitializeSpy *>
Snapshot()
{
    std::vector<IInitializeSpy *> spies;
    for (const CSpy &s : t_Spies) {
	s.spy->AddRef();
	spies.push_back(s.spy);
    }
    return spies;
}

}  // namespace

namespace zrt {
namespace internal {

void
SpyPreInitialize(DWORD coInit, DWORD refs)
{
    std::vector<IInitializeSpy *> spies = Snapshot();
    for (IInitializeSpy *spy : spies) {
	spy->PreInitialize(coInit, refs);
    }
    ReleaseAll(spies);
}

HRESULT
SpyPostInitialize(HRESULT hr, DWORD coInit, DWORD refs)
{
    std::vector<IInitializeSpy *> spies = Snapshot();
    for (IInitializeSpy *spy : spies) {
	hr = spy->PostInitialize(hr, coInit, refs);
    }
    ReleaseAll(spies);
    return hr;
}

void
SpyPreUninitialize(DWORD refs)
{
    std::vector<IInitializeSpy *> spies = Snapshot();
    for (IInitializeSpy *spy : spies) {
	spy->PreUninitialize(refs);
    }
    ReleaseAll(spies);
}

void
SpyPostUninitialize(DWORD refs)
{
    std::vector<IInitializeSpy *> spies = Snapshot();
    for (IInitializeSpy *spy : spies) {
	spy->PostUninitialize(refs);
    }
    ReleaseAll(spies);
}

}  // namespace internal
}  // namespace zrt

/*
 * CoRegisterInitializeSpy --
 *	Registers a spy of the calling thread's initialisations, asked for
 *	IInitializeSpy and held; answers the cookie that revokes it.
 *	E_INVALIDARG without a spy or a place for the cookie; the spy's
 *	answer when it is no IInitializeSpy.
 */

extern "C" HRESULT
CoRegisterInitializeSpy(IInitializeSpy *pSpy, ULARGE_INTEGER *puliCookie)
{
    if (pSpy == nullptr || puliCookie == nullptr) {
	return E_INVALIDARG;
    }
    IInitializeSpy *spy = nullptr;
    HRESULT hr = pSpy->QueryInterface(IID_IInitializeSpy, (void **) &spy);
    if (FAILED(hr)) {
	return hr;
    }
    t_Spies.push_back(CSpy{++t_LastCookie, spy});
    puliCookie->QuadPart = t_LastCookie;
    return S_OK;
}

/*
 * CoRevokeInitializeSpy --
 *	Ends a spy's registration of the calling thread and releases it.
 *	E_INVALIDARG for a cookie that names none.
 */

extern "C" HRESULT
CoRevokeInitializeSpy(ULARGE_INTEGER uliCookie)
{
    for (auto it = t_Spies.begin(); it != t_Spies.end(); ++it) {
	if (it->cookie == uliCookie.QuadPart) {
	    IInitializeSpy *spy = it->spy;
	    t_Spies.erase(it);
	    spy->Release();
	    return S_OK;
	}
    }
    return E_INVALIDARG;
}
