/*
 * zrtcollections.h --
 *
 *	What the runtime offers for collections and events beyond the
 *	platform's interfaces (automation/collections.h): variant enumerators
 *	over a list of values or a source of elements, and the firing of an
 *	object's events to the sinks advised on its connection points.
 *
 *	An object made by CreateObject whose ObjectOptions name a class (a
 *	TKIND_COCLASS type of its library) answers IProvideClassInfo with that
 *	class's type information and IConnectionPointContainer with one
 *	connection point for each source interface the class lists. Both
 *	interfaces are the object's own: their AddRef and Release are the
 *	object's, so a client that holds a connection point holds the object.
 *	A connection point's Advise asks the sink for the source interface's
 *	IID (CONNECT_E_CANNOTCONNECT when it has none), keeps that pointer
 *	with its reference and answers a cookie (1, 2, ... per connection
 *	point, never reused); Unadvise of a cookie not advised answers
 *	CONNECT_E_NOCONNECTION. The last release of the object releases every
 *	sink still advised.
 *
 *	As on the platform, nothing here delivers an event later: FireEvent
 *	calls the sinks at once. The server package queues its firings in the
 *	client thread's event loop and fires them from there.
 */

#ifndef ZEMBA_ZRTCOLLECTIONS_H
#define ZEMBA_ZRTCOLLECTIONS_H

#include "zrt.h"

namespace zrt {

/*
 * ElementSource --
 *	Fills *out (VariantInit'ed by the caller) with the element at index,
 *	which is below the enumerator's count. S_OK gives the element; a
 *	failure makes Next answer it: the elements fetched before in that
 *	call are cleared, and the position stays where the call found it.
 */

typedef std::function<HRESULT(ULONG index, VARIANT *out)> ElementSource;

/*
 * CreateEnumerator --
 *	A new IEnumVARIANT, with one reference, over count elements that
 *	source gives, or over a copy of items. The enumerator and each of its
 *	clones hold a reference on owner (when not null) while they live, so
 *	a collection lives while it is being walked. Next(celt) fetches up to
 *	celt elements (each a copy), answers S_OK when it fetched celt and
 *	S_FALSE when fewer, and needs pCeltFetched unless celt is 1; Skip
 *	answers S_FALSE when it reached the end first; Reset goes back to the
 *	first element; Clone gives an enumerator at the same position. The
 *	enumerators are runtime objects in the accounts.
 */

ZRT_API IEnumVARIANT *CreateEnumerator(ULONG count, ElementSource source,
	IUnknown *owner);
ZRT_API IEnumVARIANT *CreateEnumerator(const std::vector<Variant> &items,
	IUnknown *owner);

/*
 * FireOutcome --
 *	What a firing did: the source interface's event, the HRESULT of each
 *	sink's Invoke in the order of their cookies, and the arguments after
 *	the last of them (a by-reference argument as the sinks left it).
 */

struct FireOutcome {
    DISPID memid = 0;			/* the event's DISPID */
    std::vector<HRESULT> results;	/* one per sink called */
    std::vector<Variant> args;		/* declaration order */
};

/*
 * FireEvent --
 *	Calls IDispatch::Invoke (DISPATCH_METHOD, the event's DISPID) on each
 *	sink advised on the connection points of object whose source
 *	interface declares an event named name (in any letter case), with the
 *	arguments in declaration order, each coerced to its parameter's type.
 *	A by-reference parameter (VT_BYREF|T) is passed as a reference to a
 *	value of type T that the sinks may change; later sinks see the
 *	change. The sinks are called on a snapshot taken first, each held
 *	with a reference during the call; one unadvised by an earlier sink
 *	is skipped. The object is held meanwhile. Answers S_OK (whatever the
 *	sinks answered, which outcome records), E_INVALIDARG for anything
 *	but an object with connection points, DISP_E_MEMBERNOTFOUND for an
 *	unknown event, DISP_E_BADPARAMCOUNT for a count of arguments other
 *	than the declared one, or the coercion's HRESULT.
 */

ZRT_API HRESULT FireEvent(IDispatch *object, const std::string &name,
	const std::vector<Variant> &args, FireOutcome *outcome);

/* The sinks advised on all of an object's connection points; 0 for an
 * object without them. */
ZRT_API size_t ConnectionCount(IUnknown *object);

/* The serial number of a live runtime object, which tells it from a later
 * object at the same address; 0 for anything else. */
ZRT_API unsigned long long ObjectSerial(const void *object);

}  // namespace zrt

#endif /* ZEMBA_ZRTCOLLECTIONS_H */
