/*
 * Connections.h --
 *
 *	The class information and connection points of an object whose class
 *	names a coclass (Connections.cpp). IConnectionPointContainer and
 *	IProvideClassInfo are interfaces of the object itself (their AddRef
 *	and Release are the object's), and so are the references of its
 *	connection points, which live exactly as long as the object.
 *
 *	There is one connection point per source dispatch interface that the
 *	coclass lists, in its order. Advise asks the sink for the source
 *	interface's IID (CONNECT_E_CANNOTCONNECT without), holds that pointer
 *	and answers a cookie (1, 2, ... per connection point, never reused);
 *	Unadvise of a cookie not advised answers CONNECT_E_NOCONNECTION;
 *	EnumConnectionPoints and EnumConnections list them as they are. The
 *	object's last release releases every sink still advised.
 */

#ifndef ZEMBA_SERVER_CONNECTIONS_H
#define ZEMBA_SERVER_CONNECTIONS_H

#include "Declaration.h"
#include "TypeView.h"

#include "ConnectionParts.h"

#include <memory>
#include <string>
#include <vector>

/*
 * CFireOutcome --
 *	What a firing did: the event's DISPID, each sink's answer in the
 *	order of their cookies, and the arguments after the last of them (a
 *	by-reference one as the sinks left it).
 */

/* The package's accounting of the parts of connections
 * (ConnectionParts.h, SnapshotEnum.h). */
struct CConnectionCounting {
    typedef CCounted Base;
    static constexpr ServerKind KIND = KIND_SNAPSHOT;
    static void Note() { NoteUncountedCall(); }
    static const bool ADVISE_DISPATCH = true;	/* see ConnectionParts.h */
};

struct CFireOutcome {
    DISPID memid = 0;
    std::vector<HRESULT> results;
    std::vector<CValue> args;	/* declaration order */
};

class CConnections {
public:
    CConnections(IDispatch *owner, CTypeLibView *lib, UINT classIndex);
    ~CConnections();			/* releases the sinks still advised */
    CConnections(const CConnections &) = delete;
    CConnections &operator=(const CConnections &) = delete;

    /* The object's interface of these for riid, without a reference, or
     * null. */
    void *Query(REFIID riid);

    /*
     * Fire --
     *	Calls Invoke (DISPATCH_METHOD, the event's DISPID) on each sink
     *	advised on the connection point of the source interface declaring
     *	an event of that name (any letter case), with the arguments in
     *	declaration order, each coerced to its parameter's type; a
     *	by-reference parameter gets a reference to a value of the type
     *	referred to, which the sinks may change (later sinks see the
     *	change). The sinks are called on a snapshot, each held meanwhile;
     *	one unadvised by an earlier sink is skipped. Answers S_OK whatever
     *	the sinks answered, DISP_E_MEMBERNOTFOUND for an unknown event,
     *	DISP_E_BADPARAMCOUNT for another count of arguments than declared,
     *	or the coercion's HRESULT.
     */
    HRESULT Fire(const std::string &name, const std::vector<CValue> &args,
	    CFireOutcome *outcome);

    size_t Connections() const;		/* sinks advised in all */

    /* What the container and the class information read
     * (ConnectionParts.h). */
    IUnknown *Identity() const { return m_pObject; }
    IConnectionPointContainer *Container() { return &m_Container; }
    const auto &Points() const { return m_Points; }
    HRESULT ClassTypeInfo(ITypeInfo **ppTI) const {
	return m_pLib->InfoAt(m_ClassIndex, ppTI);
    }

private:
    typedef CConnectionPoint<CConnections, CConnectionCounting> CPoint;

    IDispatch *m_pObject;		/* no reference */
    CTypeLibView *m_pLib;		/* the object holds it */
    UINT m_ClassIndex;
    CPointContainer<CConnections, CConnectionCounting> m_Container;
    CClassInfoPart<CConnections, CConnectionCounting> m_ClassInfo;
    std::vector<std::unique_ptr<CPoint>> m_Points;
};

#endif /* ZEMBA_SERVER_CONNECTIONS_H */
