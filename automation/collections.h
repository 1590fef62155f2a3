/*
 * collections.h --
 *
 *	The platform's interfaces for collections and events, under their own
 *	names, slot orders and published values: the variant enumerator that a
 *	collection's _NewEnum member answers, the connection points through
 *	which an object calls its clients back, and the class information that
 *	names an object's source interfaces.
 *
 *	Included by automation.h on hosts without the platform; on Windows the
 *	system's headers declare all of this.
 */

#ifndef ZEMBA_AUTOMATION_COLLECTIONS_H
#define ZEMBA_AUTOMATION_COLLECTIONS_H

#ifndef ZEMBA_AUTOMATION_H
#error "include automation.h, not collections.h"
#endif

extern "C" {
extern ZRT_API const IID IID_IEnumVARIANT;
extern ZRT_API const IID IID_IConnectionPointContainer;
extern ZRT_API const IID IID_IConnectionPoint;
extern ZRT_API const IID IID_IEnumConnections;
extern ZRT_API const IID IID_IEnumConnectionPoints;
extern ZRT_API const IID IID_IProvideClassInfo;
}

/* Results of the connection interfaces. */
#define CONNECT_E_NOCONNECTION	_HRESULT_TYPEDEF_(0x80040200L)
#define CONNECT_E_ADVISELIMIT	_HRESULT_TYPEDEF_(0x80040201L)
#define CONNECT_E_CANNOTCONNECT	_HRESULT_TYPEDEF_(0x80040202L)
#define CONNECT_E_OVERRIDDEN	_HRESULT_TYPEDEF_(0x80040203L)

struct IConnectionPoint;
struct IConnectionPointContainer;

struct IEnumVARIANT : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT *rgVar,
	    ULONG *pCeltFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT **ppEnum) = 0;
};

typedef struct tagCONNECTDATA {
    IUnknown *pUnk;		/* the sink */
    DWORD dwCookie;		/* its connection's cookie */
} CONNECTDATA;

struct IEnumConnections : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG cConnections,
	    CONNECTDATA *rgcd, ULONG *pcFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnections **ppEnum) = 0;
};

struct IConnectionPoint : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID *pIID) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(
	    IConnectionPointContainer **ppCPC) = 0;
    virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown *pUnkSink,
	    DWORD *pdwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumConnections(
	    IEnumConnections **ppEnum) = 0;
};

struct IEnumConnectionPoints : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG cConnections,
	    IConnectionPoint **ppCP, ULONG *pcFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(
	    IEnumConnectionPoints **ppEnum) = 0;
};

struct IConnectionPointContainer : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(
	    IEnumConnectionPoints **ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid,
	    IConnectionPoint **ppCP) = 0;
};

struct IProvideClassInfo : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo **ppTI) = 0;
};

#endif /* ZEMBA_AUTOMATION_COLLECTIONS_H */
