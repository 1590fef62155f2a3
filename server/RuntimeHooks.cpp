/*
 * RuntimeHooks.cpp --
 *
 *	The runtime's test hooks (see RuntimeHooks.h), or their absence on
 *	Windows.
 */

#include "RuntimeHooks.h"

#if !defined(_WIN32)

#include "zrt.h"

#include <memory>

bool
HaveRuntimeHooks()
{
    return true;
}

void
RegisterLibraryForLoad(ITypeLib *lib)
{
    zrt::RegisterTypeLibrary(lib);
}

void
UnregisterLibraryForLoad(ITypeLib *lib)
{
    zrt::UnregisterTypeLibrary(lib);
}

HRESULT
RegisterRemoteClass(const CClassDecl &cls, const std::string &host,
	CLSID *clsid)
{
    zrt::ClassDesc desc;
    desc.progId = cls.progId;
    desc.clsid = cls.clsid;
    desc.contexts = cls.contexts;
    desc.host = host;
    std::shared_ptr<IClassFactory> object(NewClassObject(cls),
	    [](IClassFactory *p) { p->Release(); });
    desc.factory = [object]() -> IUnknown * {
	IUnknown *made = nullptr;
	object->CreateInstance(nullptr, IID_IUnknown, (void **) &made);
	return made;
    };
    *clsid = zrt::RegisterClass(desc);
    return S_OK;
}

void
UnregisterRemoteClass(const std::string &progId)
{
    zrt::UnregisterClass(progId);
}

void
DeclareRuntimeHost(const std::string &name)
{
    zrt::DeclareHost(name);
}

void
ForceProgIdResult(const std::string &progId, HRESULT hr)
{
    zrt::SetProgIdResult(progId, hr);
}

DWORD
RegisterDisplayName(IUnknown *object, const std::string &name)
{
    return zrt::RegisterRunningName(object, name);
}

void
DeclareRuntimeMoniker(const std::string &prefix, const CBinder &binder)
{
    zrt::DeclareMoniker(prefix, binder ? zrt::Binder(binder)
	    : zrt::Binder());
}

void
ResetRuntimeHooks()
{
    zrt::RevokeAllRunning();
    zrt::ForgetMonikers();
    zrt::UnregisterAllClasses();
    zrt::UnregisterAllTypeLibraries();
}

HRESULT
InvokeAsLocalServer(IDispatch *object, VARIANT *result, EXCEPINFO *excep,
	const std::function<HRESULT()> &invoke)
{
    return zrt::InvokeLocalServer(object, result, excep, invoke);
}

std::shared_ptr<IClientSecurity>
NewProxySecurity(IUnknown *owner)
{
    return std::make_shared<zrt::CProxySecurity>(owner);
}

void
SetServersFilter(IMessageFilter *filter)
{
    zrt::SetServerMessageFilter(filter);
}

bool
StallCall(DWORD ms)
{
    return zrt::ServerWait(ms);
}

void
AbandonRuntimeCalls()
{
    zrt::AbandonCalls();
}

bool
IsRuntimeObject(const void *p)
{
    return zrt::IsObject(p);
}

ULONG
RuntimeRefCount(IUnknown *object)
{
    return zrt::RefCount(object);
}

#else /* _WIN32 */

bool
HaveRuntimeHooks()
{
    return false;
}

void
RegisterLibraryForLoad(ITypeLib *)
{
}

void
UnregisterLibraryForLoad(ITypeLib *)
{
}

HRESULT
RegisterRemoteClass(const CClassDecl &, const std::string &, CLSID *)
{
    return E_NOTIMPL;
}

void
UnregisterRemoteClass(const std::string &)
{
}

void
DeclareRuntimeHost(const std::string &)
{
}

void
ForceProgIdResult(const std::string &, HRESULT)
{
}

DWORD
RegisterDisplayName(IUnknown *, const std::string &)
{
    return 0;
}

void
DeclareRuntimeMoniker(const std::string &, const CBinder &)
{
}

void
ResetRuntimeHooks()
{
}

HRESULT
InvokeAsLocalServer(IDispatch *, VARIANT *, EXCEPINFO *,
	const std::function<HRESULT()> &invoke)
{
    return invoke();
}

std::shared_ptr<IClientSecurity>
NewProxySecurity(IUnknown *)
{
    return nullptr;
}

void
SetServersFilter(IMessageFilter *)
{
}

bool
StallCall(DWORD ms)
{
    if (ms != (DWORD) -1) {
	Sleep(ms);
    }
    return false;
}

void
AbandonRuntimeCalls()
{
}

bool
IsRuntimeObject(const void *)
{
    return false;
}

ULONG
RuntimeRefCount(IUnknown *)
{
    return 0;
}

#endif
