/*
 * internal.h --
 *
 *	What the runtime's own files share and nobody outside them sees: the
 *	accounts, the base of every runtime object (reference count, the map of
 *	live objects, the late-call check), and small text helpers.
 */

#ifndef ZEMBA_RUNTIME_INTERNAL_H
#define ZEMBA_RUNTIME_INTERNAL_H

#include "zrt.h"
#include "zrtcollections.h"

#include "ConnectionParts.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zrt {
namespace internal {

/* Gives back one reference on each interface of a list. */
template <class I>
void
ReleaseAll(const std::vector<I *> &list)
{
    for (I *p : list) {
	p->Release();
    }
}

/*
 * The accounts. Each is an atomic so that the per-thread initialisation
 * tests may run threads; everything else runs on one thread.
 */

struct Accounts {
    std::atomic<long> strings{0};	/* live BSTRs */
    std::atomic<long> objects{0};	/* live runtime objects */
    std::atomic<long> references{0};	/* sum of their reference counts */
    std::atomic<long> typeAttrs{0};	/* TYPEATTRs not released */
    std::atomic<long> funcDescs{0};	/* FUNCDESCs not released */
    std::atomic<long> varDescs{0};	/* VARDESCs not released */
    std::atomic<long> arrays{0};	/* live SAFEARRAY descriptors */
    std::atomic<long> lateCalls{0};	/* calls after the last OleUninitialize */
    std::atomic<long> initDepth{0};	/* unbalanced OleInitialize calls */
    std::atomic<bool> uninitialised{false};
					/* true from the last OleUninitialize
					 * until the next OleInitialize */
};

Accounts &TheAccounts();

/*
 * CCallCounter --
 *	The count of calls of one method of one interface ("ITypeInfo::GetNames"),
 *	for GetCallCounts. Each method that is counted holds one as a static of
 *	its own, which enters itself in the process's list when first used.
 */

class CCallCounter {
public:
    explicit CCallCounter(const char *method);
    CCallCounter(const CCallCounter &) = delete;
    CCallCounter &operator=(const CCallCounter &) = delete;

    const char *Method() const { return m_pMethod; }
    std::atomic<long> m_Count{0};	/* calls since the last reset */

private:
    const char *m_pMethod;		/* "INTERFACE::Method"; a literal */
};

/*
 * NoteCall --
 *	Called on entry to every method of every runtime object: counts the call
 *	as late when the process is in its uninitialised state, and, for the
 *	methods of IDispatch, ITypeInfo and ITypeLib, in the method's counter.
 */

inline void
NoteCall()
{
    Accounts &a = TheAccounts();
    if (a.uninitialised.load(std::memory_order_relaxed)) {
	a.lateCalls++;
    }
}

inline void
NoteCall(CCallCounter &counter)
{
    counter.m_Count.fetch_add(1, std::memory_order_relaxed);
    NoteCall();
}

/* Whether the calling thread has initialised the automation layer. */
bool ThreadInitialised();
void NoteExitReport();		/* accounting.cpp: ZRT_EXIT_REPORT read again */

enum ObjectKind {
    KIND_DISPATCH,			/* a CreateObject object */
    KIND_TYPELIB,			/* a CreateTypeLib library */
    KIND_TYPEINFO,			/* one type of a library */
    KIND_ENUMERATOR,			/* a CreateEnumerator enumerator */
    KIND_STREAM,			/* a CreateStreamOnHGlobal stream */
    KIND_PROXY				/* another apartment's object */
};

/*
 * CRtObject --
 *	The bookkeeping part of every runtime object: its reference count, which
 *	feeds Counts::references, its place in the map of live objects, which
 *	feeds Counts::objects, IsObject and RefCount, and a serial number that
 *	tells an object from a later one at the same address.
 */

class CRtObject {
public:
    CRtObject(ObjectKind kind, void *identity);
    virtual ~CRtObject();

    ULONG AddRefCount();		/* +1, returns the new count */
    ULONG ReleaseCount();		/* -1, returns the new count; the
					 * caller destroys the object at 0 */
    ULONG Count() const { return m_RefCount.load(); }
    ObjectKind Kind() const { return m_Kind; }
    unsigned long long Serial() const { return m_Serial; }

private:
    std::atomic<ULONG> m_RefCount;	/* references held on the object;
					 * atomic for the objects that any
					 * thread may use */
    ObjectKind m_Kind;			/* what the object is */
    void *m_pIdentity;			/* its IUnknown address, the map key */
    unsigned long long m_Serial;	/* unique over the process's life */
};

/* The live object whose IUnknown address is p, or null. */
CRtObject *FindObject(const void *p);

/* Whether p is a live object of the given kind with the given serial. */
bool IsLive(const void *p, unsigned long long serial);

/* Text helpers: UTF-8 <-> UTF-16 without any BSTR, and name matching. */
std::u16string Utf16FromUtf8(const std::string &utf8);
std::string Utf8FromUtf16(const OLECHAR *text);		/* up to the NUL */
std::string Utf8FromUnits(const OLECHAR *text, size_t n);
					/* n units, as WideCharToMultiByte
					 * encodes without flags */
					/* ASCII letters match in any case */
BSTR AllocBstr(const std::u16string &text);		/* null on failure */
GUID MakeGuid();			/* a fresh random (version 4) GUID */
bool IsNullGuid(const GUID &g);
std::string AsciiUpper(const std::string &text);	/* a to z made capitals */

/*
 * CreateFromRegistry --
 *	CoCreateInstance and CoCreateInstanceEx: an object of the class asked
 *	for riid, on this machine (host null) or on the named host.
 */
HRESULT CreateFromRegistry(REFCLSID rclsid, IUnknown *pUnkOuter,
	DWORD dwClsContext, const std::string *host, REFIID riid, LPVOID *ppv);

/*
 * CreateFromClassObject, RevokeThreadClassObjects --
 *	Creation through a class object that CoRegisterClassObject registered
 *	for rclsid in the context (false when none answers, else true with
 *	*hr the answer), and the revocation of the calling thread's
 *	registrations when it uninitialises for the last time
 *	(classobjects.cpp).
 */
bool CreateFromClassObject(REFCLSID rclsid, IUnknown *pUnkOuter,
	DWORD context, REFIID riid, LPVOID *ppv, HRESULT *hr);
void RevokeThreadClassObjects();

/* The calling thread's spies, around each of its initialisations and
 * uninitialisations (initspy.cpp); refs is the thread's count before
 * (Pre) or after (Post); SpyPostInitialize answers what the spies make
 * of hr. */
void SpyPreInitialize(DWORD coInit, DWORD refs);
HRESULT SpyPostInitialize(HRESULT hr, DWORD coInit, DWORD refs);
void SpyPreUninitialize(DWORD refs);
void SpyPostUninitialize(DWORD refs);

/* The default value of HKEY_CLASSES_ROOT\path as text, when it is a string
 * (winreg.cpp). */
bool ReadClassesText(const std::u16string &path, std::u16string *text);

/* The object registered in the running-object table under a display name
 * (names match in any ASCII case), with one reference; null when none. */
IUnknown *FindRunningName(const std::string &name);

/* A declared type as the platform's TYPEDESC (typedesc.cpp): VT_BYREF as
 * VT_PTR and VT_ARRAY as VT_SAFEARRAY over an lptdesc of their own, which
 * FreeTypeDesc gives back. */
void FillTypeDesc(TYPEDESC *td, VARTYPE vt);
void FreeTypeDesc(TYPEDESC *td);
USHORT ParamFlags(const Param &param);	/* its wParamFlags, without FOPT */
USHORT HandedOutParamFlags(const Function &f, size_t index);
					/* parameter index's in a FUNCDESC */

/* The runtime's accounting of the parts of connections
 * (ConnectionParts.h, SnapshotEnum.h). */
struct CConnectionCounting {
    typedef CRtObject Base;
    static constexpr ObjectKind KIND = KIND_ENUMERATOR;
    static void Note() { NoteCall(); }
    static const bool ADVISE_DISPATCH = false;	/* the source interface
						 * alone */
};

/*
 * CEventSource --
 *	The class information and connection points of one dispatch object
 *	whose options name a class (connections.cpp). The object owns it and
 *	answers its interfaces through Query; their references are the
 *	object's own.
 */

class CTypeLib;

class CEventSource {
public:
    CEventSource(IDispatch *owner, CTypeLib *lib, UINT classIndex);
    ~CEventSource();			/* releases the sinks still advised */
    CEventSource(const CEventSource &) = delete;
    CEventSource &operator=(const CEventSource &) = delete;

    void *Query(REFIID riid);		/* no reference taken; null when
					 * riid is none of these */
    HRESULT Fire(const std::string &name, const std::vector<Variant> &args,
	    FireOutcome *outcome);
    size_t Connections() const;		/* sinks advised in all */
    void DropSinks();

    /* What the container and the class information read
     * (ConnectionParts.h). */
    IUnknown *Identity() const { return m_pOwner; }
    IConnectionPointContainer *Container() { return &m_Container; }
    const auto &Points() const { return m_Points; }
    HRESULT ClassTypeInfo(ITypeInfo **ppTI) const;

private:
    typedef CConnectionPoint<CEventSource, CConnectionCounting> CPoint;

    IDispatch *m_pOwner;		/* the object; no reference */
    CTypeLib *m_pLib;			/* its library (the object holds it) */
    UINT m_ClassIndex;			/* the class's index there */
    CPointContainer<CEventSource, CConnectionCounting> m_Container;
					/* IConnectionPointContainer */
    CClassInfoPart<CEventSource, CConnectionCounting> m_ClassInfo;
					/* IProvideClassInfo */
    std::vector<std::unique_ptr<CPoint>> m_Points;
					/* one per source interface */
};

/* The events of a live dispatch object, or null (dispatch.cpp). */
CEventSource *EventsOf(const void *object);


/*
 * Calls into local servers (crossprocess.cpp): CallLocalServer runs one
 * call of a local server's object through the message filters (see zrt.h),
 * EndThreadMessageFilter lets the thread's filter go at its last
 * OleUninitialize.
 */

HRESULT CallLocalServer(IUnknown *object, WORD method,
	const std::function<HRESULT()> &dispatch, bool *canceled);
void EndThreadMessageFilter();

}  // namespace internal
}  // namespace zrt

#endif /* ZEMBA_RUNTIME_INTERNAL_H */
