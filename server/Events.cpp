/*
 * Events.cpp --
 *
 *	Collections and events of declared servers: the handlers of members
 *	that answer an enumerator (over fixed elements, or elements that a
 *	script gives one by one), and the firing of events, which is queued
 *	in the event loop of the thread that fired and delivered from there,
 *	as the platform delivers a server's calls to a client's sinks: never
 *	inside the call that fired, always when the client's event loop runs.
 *
 *	    zsrv::fire ID EVENT ?TYPEDVALUE ...?	(the test client)
 *	    fire EVENT ?TYPEDVALUE ...?		(in a member script)
 *	    zsrv::fired ID			(what was delivered)
 */

#include "Server.h"

#include "Connections.h"
#include "Enumerator.h"

#include <list>

namespace {

/*
 * CPendingFiring --
 *	A firing waiting in the event loop: the object (referenced), the
 *	event's name and its arguments. A serial ties it to its Tcl event,
 *	so that a reset, which drops it, leaves that event nothing to do.
 */

struct CPendingFiring {
    unsigned long serial;		/* the Tcl event's */
    IDispatch *object;			/* referenced */
    std::string event;			/* as written */
    std::vector<CValue> args;	/* declaration order */
};

/*
 * CFiringEvent --
 *	The Tcl event of one firing.
 */

struct CFiringEvent {
    Tcl_Event header;			/* must come first */
    unsigned long serial;		/* of its CPendingFiring */
};

thread_local std::list<CPendingFiring> g_Pending;	/* oldest first */
thread_local std::list<CPendingFiring> g_Delivering;
					/* being delivered, innermost last */
thread_local unsigned long g_LastSerial = 0;	/* serial given out
						 * last */
/*
 * CDeliveries --
 *	The deliveries of one object's firings not yet read.
 */

struct CDeliveries {
    unsigned long long serial;		/* the object's: a later object at
					 * the same address has others */
    Tcl_Obj *list;			/* referenced */
};

thread_local std::map<const void *, CDeliveries> g_Fired;
					/* by object address */

/* The serial of the live object at p (0 for none), which tells it from a
 * later one at the same address. */
unsigned long long
ObjectSerial(const void *p)
{
    CCounted *object = CCounted::Find(p);
    return object == nullptr ? 0 : object->Serial();
}

/*
 * DeliveryObj --
 *	What a delivery did, as the dict that zsrv::fired lists.
 */

Tcl_Obj *
DeliveryObj(const std::string &event, HRESULT hr,
	const CFireOutcome &outcome)
{
    Tcl_Obj *dict = Tcl_NewDictObj();
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("event", -1),
	    Tcl_NewStringObj(event.c_str(), -1));
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("hr", -1),
	    HresultObj(hr));
    Tcl_Obj *results = Tcl_NewListObj(0, nullptr);
    for (HRESULT r : outcome.results) {
	Tcl_ListObjAppendElement(nullptr, results,
		HresultObj(r));
    }
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("results", -1), results);
    Tcl_Obj *args = Tcl_NewListObj(0, nullptr);
    for (const CValue &v : outcome.args) {
	Tcl_ListObjAppendElement(nullptr, args,
		TypedValueObj(v.get(), g_ServerHooks));
    }
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("args", -1), args);
    return dict;
}

/*
 * ForgetDeliveries --
 *	Drops what is kept for the object at p when it is no longer the
 *	object they were recorded for.
 */

void
ForgetDeliveries(const void *p)
{
    auto it = g_Fired.find(p);
    if (it != g_Fired.end() && it->second.serial != ObjectSerial(p)) {
	Tcl_DecrRefCount(it->second.list);
	g_Fired.erase(it);
    }
}

/*
 * Deliveries --
 *	The list of the live object's deliveries not yet read, made empty
 *	when there is none.
 */

Tcl_Obj *
Deliveries(const void *object)
{
    ForgetDeliveries(object);
    auto it = g_Fired.find(object);
    if (it == g_Fired.end()) {
	CDeliveries entry{ObjectSerial(object), Tcl_NewListObj(0, nullptr)};
	Tcl_IncrRefCount(entry.list);
	it = g_Fired.emplace(object, entry).first;
    }
    return it->second.list;
}

/*
 * DeliverFiring --
 *	Tcl event procedure: fires the pending event to the object's sinks
 *	and records what happened for zsrv::fired. Delivered with the window
 *	events, as the platform's messages are. Returns 1 (the event is
 *	done), or 0 to wait for a round of the loop that takes window events.
 */

int
DeliverFiring(Tcl_Event *event, int flags)
{
    if ((flags & TCL_WINDOW_EVENTS) == 0) {
	return 0;
    }
    unsigned long serial = reinterpret_cast<CFiringEvent *>(event)->serial;
    auto it = g_Pending.begin();
    while (it != g_Pending.end() && it->serial != serial) {
	++it;
    }
    if (it == g_Pending.end()) {
	return 1;			/* dropped by a reset */
    }
    /* Kept where an exit from inside the delivery still finds it. */
    g_Delivering.splice(g_Delivering.end(), g_Pending, it);
    CPendingFiring &firing = g_Delivering.back();
    CFireOutcome outcome;
    CServerObject *object = CServerObject::Find(firing.object);
    HRESULT hr = object == nullptr || object->Events() == nullptr
	    ? E_INVALIDARG
	    : object->Events()->Fire(firing.event, firing.args, &outcome);
    Tcl_ListObjAppendElement(nullptr, Deliveries(firing.object),
	    DeliveryObj(firing.event, hr, outcome));
    for (auto d = g_Delivering.begin(); d != g_Delivering.end(); ++d) {
	if (d->serial == serial) {
	    d->object->Release();
	    g_Delivering.erase(d);
	    break;
	}
    }
    return 1;
}

/*
 * QueueFiring --
 *	Queues the firing of EVENT on object with the typed values of
 *	objv[0 .. objc-1]. Returns TCL_OK with an empty result, or TCL_ERROR
 *	for a bad typed value or an object without connection points.
 */

int
QueueFiring(Tcl_Interp *interp, IDispatch *object, Tcl_Obj *eventName,
	int objc, Tcl_Obj *const objv[])
{
    void *container = nullptr;
    if (object->QueryInterface(IID_IConnectionPointContainer, &container)
	    != S_OK) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"%s has no connection points", CObjectIdText(object).Get()));
	Tcl_SetErrorCode(interp, "ZSRV", "EVENTS", (char *) NULL);
	return TCL_ERROR;
    }
    static_cast<IUnknown *>(container)->Release();
    CPendingFiring firing;
    firing.event = Tcl_GetString(eventName);
    for (int i = 0; i < objc; i++) {
	CValue value;
	if (TakeTypedValue(interp, objv[i], value) != TCL_OK) {
	    return TCL_ERROR;
	}
	firing.args.push_back(value);
    }
    firing.serial = ++g_LastSerial;
    firing.object = object;
    object->AddRef();
    g_Pending.push_back(std::move(firing));
    CFiringEvent *event = (CFiringEvent *) ckalloc(sizeof(CFiringEvent));
    event->header.proc = DeliverFiring;
    event->header.nextPtr = nullptr;
    event->serial = g_LastSerial;
    Tcl_QueueEvent(&event->header, TCL_QUEUE_TAIL);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

}  // namespace

/*
 * AbandonDeliveries --
 *	An exit from inside deliveries: they never return, so the firings
 *	they deliver, and the objects those hold, go now.
 */

void
AbandonDeliveries()
{
    std::list<CPendingFiring> delivering;
    delivering.swap(g_Delivering);
    for (CPendingFiring &firing : delivering) {
	firing.object->Release();
    }
}

/*
 * ClientFireCmd --
 *	zsrv::fire ID EVENT ?TYPEDVALUE ...?: queues the firing of the
 *	object's event, delivered when the event loop next takes window
 *	events. Result: empty.
 */

int
ClientFireCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "ID EVENT ?TYPEDVALUE ...?");
	return TCL_ERROR;
    }
    void *p;
    if (FindRuntimeObject(interp, objv[1], false, &p) != TCL_OK) {
	return TCL_ERROR;
    }
    return QueueFiring(interp, static_cast<IDispatch *>(p), objv[2],
	    objc - 3, objv + 3);
}

/*
 * ScriptFireCmd --
 *	fire EVENT ?TYPEDVALUE ...? in a member script: queues the firing of
 *	an event of the object invoked (see ClientFireCmd). Result: empty.
 */

int
ScriptFireCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "EVENT ?TYPEDVALUE ...?");
	return TCL_ERROR;
    }
    if (g_Server.m_pCall == nullptr) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"fire: no member call is being served", -1));
	Tcl_SetErrorCode(interp, "ZSRV", "NOCALL", (char *) NULL);
	return TCL_ERROR;
    }
    return QueueFiring(interp, g_Server.m_pCall->m_pCall->self, objv[1],
	    objc - 2, objv + 2);
}

/*
 * FiredCmd --
 *	zsrv::fired ID: the deliveries of the object's firings since the last
 *	zsrv::fired for it (of this very object: not of an earlier one at
 *	the same address), oldest first, each a dict: event, hr (what the
 *	firing answered: 0x80020003 for an event the object's source
 *	interfaces lack, 0x8002000E for a wrong count of arguments), results
 *	(each sink's answer) and args (the arguments after the sinks ran, a
 *	by-reference one as they left it). Forgets them.
 */

int
FiredCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "ID");
	return TCL_ERROR;
    }
    void *p;
    if (FindRuntimeObject(interp, objv[1], false, &p) != TCL_OK) {
	return TCL_ERROR;
    }
    ForgetDeliveries(p);
    auto it = g_Fired.find(p);
    if (it == g_Fired.end()) {
	Tcl_ResetResult(interp);
	return TCL_OK;
    }
    Tcl_SetObjResult(interp, it->second.list);
    Tcl_DecrRefCount(it->second.list);
    g_Fired.erase(it);
    return TCL_OK;
}

/*
 * DropFirings --
 *	Forgets every firing still queued (their Tcl events then do nothing)
 *	and every delivery not read, releasing the objects they held.
 */

void
DropFirings()
{
    std::list<CPendingFiring> pending;
    pending.swap(g_Pending);
    for (CPendingFiring &firing : pending) {
	firing.object->Release();
    }
    for (auto &entry : g_Fired) {
	Tcl_DecrRefCount(entry.second.list);
    }
    g_Fired.clear();
}

/*
 * ItemsHandler --
 *	The implementation of a member that answers an enumerator over fixed
 *	elements: a new one (VT_UNKNOWN) at each call, holding the object.
 */

CHandler
ItemsHandler(const std::vector<CValue> &items)
{
    return [items](CMemberCall &call) -> HRESULT {
	if (call.result == nullptr) {
	    return S_OK;
	}
	call.result->vt = VT_UNKNOWN;
	call.result->punkVal = NewEnumerator(items, call.self);
	return S_OK;
    };
}

/*
 * ElementsHandler --
 *	The implementation of a member that answers an enumerator over count
 *	elements, each the answer of element, a member implementation called
 *	as if the member were invoked as a method with the element's index
 *	(an I4) as its one argument, when the enumerator reaches it. A
 *	failure of element is the failure of the enumerator's Next.
 */

CHandler
ElementsHandler(ULONG count, CHandler element)
{
    return [count, element](CMemberCall &call) -> HRESULT {
	if (call.result == nullptr) {
	    return S_OK;
	}
	IDispatch *self = call.self;	/* the enumerator holds it */
	MEMBERID memid = call.memid;
	call.result->vt = VT_UNKNOWN;
	call.result->punkVal = NewEnumerator(count,
		[self, memid, element](ULONG index, VARIANT *out) -> HRESULT {
		    CMemberCall item;
		    item.self = self;
		    item.memid = memid;
		    item.flags = DISPATCH_METHOD;
		    VARIANT arg;
		    VariantInit(&arg);
		    arg.vt = VT_I4;
		    arg.lVal = (LONG) index;
		    item.args.push_back(arg);
		    item.result = out;
		    item.excep = nullptr;
		    return element(item);
		}, self);
	return S_OK;
    };
}
