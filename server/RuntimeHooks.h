/*
 * RuntimeHooks.h --
 *
 *	What only the project's runtime offers the package, for the tests of
 *	hosts without the platform (RuntimeHooks.cpp): the registry of type
 *	libraries that LoadRegTypeLib reads, classes on other machines,
 *	forced ProgID answers, display names and monikers, calls made as
 *	into another process, the reference
 *	count and abandoned calls of the runtime's own objects. On Windows
 *	none of them exists: the registrations answer E_NOTIMPL and the rest
 *	does nothing.
 */

#ifndef ZEMBA_SERVER_RUNTIMEHOOKS_H
#define ZEMBA_SERVER_RUNTIMEHOOKS_H

#include "Classes.h"

#include <functional>
#include <memory>
#include <string>

/* Whether the hooks are there (hosts without the platform). */
bool HaveRuntimeHooks();

/* The registry of type libraries that LoadRegTypeLib reads. */
void RegisterLibraryForLoad(ITypeLib *lib);
void UnregisterLibraryForLoad(ITypeLib *lib);

/* A class that lives on another machine only, reached by remote
 * activation; S_OK with *clsid. */
HRESULT RegisterRemoteClass(const CClassDecl &cls, const std::string &host,
	CLSID *clsid);
void UnregisterRemoteClass(const std::string &progId);
void DeclareRuntimeHost(const std::string &name);

/* CLSIDFromProgID answers hr for progId (S_OK: the normal lookup). */
void ForceProgIdResult(const std::string &progId, HRESULT hr);

/* An object in the running-object table under a display name; 0 when
 * the table is not there. */
DWORD RegisterDisplayName(IUnknown *object, const std::string &name);

/* Display names that start with prefix, bound by binder (an empty one
 * forgets the prefix). */
typedef std::function<HRESULT(const std::string &name, IUnknown **out)>
	CBinder;
void DeclareRuntimeMoniker(const std::string &prefix, const CBinder &binder);

/* zsrv::reset's part: classes on other machines, hosts, forced answers,
 * display names, monikers and registered libraries all go. */
void ResetRuntimeHooks();

/* Objects that stand for a local server's (CObjectOptions::localServer):
 * one Invoke run as the runtime runs a call into another process (the
 * message filters, waits, a deferred exception filled in), and the
 * security interface of such an object's proxy, its references the
 * owner's (null on Windows). */
HRESULT InvokeAsLocalServer(IDispatch *object, VARIANT *result,
	EXCEPINFO *excep, const std::function<HRESULT()> &invoke);
std::shared_ptr<IClientSecurity> NewProxySecurity(IUnknown *owner);

/* The message filter of the servers' process, which such objects' calls
 * pass (it must live as long as the process); nothing on Windows. */
void SetServersFilter(IMessageFilter *filter);

/* Keeps the member call in progress waiting ms milliseconds (0xFFFFFFFF:
 * until its caller cancels it); returns whether the caller cancelled it.
 * On Windows the thread sleeps (a wait without end is none). */
bool StallCall(DWORD ms);

/* The calls in progress on the runtime's own objects will never return. */
void AbandonRuntimeCalls();

/* Whether p is a live dispatch object of the runtime; its count. */
bool IsRuntimeObject(const void *p);
ULONG RuntimeRefCount(IUnknown *object);

#endif /* ZEMBA_SERVER_RUNTIMEHOOKS_H */
