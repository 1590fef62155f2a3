/*
 * classobjects.h --
 *
 *	Class objects that a process offers while it runs, for hosts without
 *	the platform: CoRegisterClassObject and its companions,
 *	CoGetClassObject, the count of a server process's outstanding
 *	objects, and the spies that a thread's initialisations call (which
 *	let a component register its class objects once the thread is
 *	initialised), with the platform's names, flags and signatures.
 *	Included from automation.h's block for those hosts; on Windows the
 *	system's headers declare them.
 */

#ifndef ZEMBA_CLASSOBJECTS_H
#define ZEMBA_CLASSOBJECTS_H

#ifndef ZEMBA_AUTOMATION_H
#error "include automation.h, not classobjects.h"
#endif

/* Flags of CoRegisterClassObject. */
#define REGCLS_SINGLEUSE	0
#define REGCLS_MULTIPLEUSE	1
#define REGCLS_MULTI_SEPARATE	2
#define REGCLS_SUSPENDED	4
#define REGCLS_SURROGATE	8

#define CO_E_OBJNOTREG		_HRESULT_TYPEDEF_(0x800401FBL)
#define CO_E_OBJISREG		_HRESULT_TYPEDEF_(0x800401FCL)

extern "C" {
extern ZRT_API const IID IID_IInitializeSpy;
}

/*
 * IInitializeSpy --
 *	Called around each initialisation and uninitialisation of the thread
 *	that registered it: the counts are the thread's initialisations before
 *	and after; PostInitialize answers what the initialisation answers
 *	(hrCoInit unless it must fail).
 */

struct IInitializeSpy : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE PreInitialize(DWORD dwCoInit,
	    DWORD dwCurThreadAptRefs) = 0;
    virtual HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT hrCoInit,
	    DWORD dwCoInit, DWORD dwNewThreadAptRefs) = 0;
    virtual HRESULT STDMETHODCALLTYPE PreUninitialize(
	    DWORD dwCurThreadAptRefs) = 0;
    virtual HRESULT STDMETHODCALLTYPE PostUninitialize(
	    DWORD dwNewThreadAptRefs) = 0;
};

extern "C" {

ZRT_API HRESULT STDAPICALLTYPE CoRegisterInitializeSpy(IInitializeSpy *pSpy,
	ULARGE_INTEGER *puliCookie);
ZRT_API HRESULT STDAPICALLTYPE CoRevokeInitializeSpy(
	ULARGE_INTEGER uliCookie);
ZRT_API HRESULT STDAPICALLTYPE CoRegisterClassObject(REFCLSID rclsid,
	IUnknown *pUnk, DWORD dwClsContext, DWORD flags,
	DWORD *lpdwRegister);
ZRT_API HRESULT STDAPICALLTYPE CoRevokeClassObject(DWORD dwRegister);
ZRT_API HRESULT STDAPICALLTYPE CoResumeClassObjects(void);
ZRT_API HRESULT STDAPICALLTYPE CoSuspendClassObjects(void);
ZRT_API HRESULT STDAPICALLTYPE CoGetClassObject(REFCLSID rclsid,
	DWORD dwClsContext, COSERVERINFO *pServerInfo, REFIID riid,
	LPVOID *ppv);
ZRT_API ULONG STDAPICALLTYPE CoAddRefServerProcess(void);
ZRT_API ULONG STDAPICALLTYPE CoReleaseServerProcess(void);

}

#endif /* ZEMBA_CLASSOBJECTS_H */
