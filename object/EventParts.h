/*
 * EventParts.h --
 *
 *	What the binding table (EventBindings.cpp) and the sinks
 *	(EventSink.cpp) share: a binding's record, the sink that a binding
 *	advises, and the search for the events an object fires; and how a
 *	sink or a callback (Callback.cpp) runs its script with a call's
 *	arguments.
 */

#ifndef ZEMBA_EVENTPARTS_H
#define ZEMBA_EVENTPARTS_H

#include "convert/TclCompat.h"

#include "automation/Holders.h"
#include "automation/automation.h"
#include "object/PlainDispatch.h"

class CAutoInterface;
class CEventSink;

/*
 * CEventBinding --
 *	One binding: its token, its object and script, and the connection
 *	that delivers its events.
 */

struct CEventBinding {
    unsigned long m_Serial;		/* order of creation */
    char m_Token[32];			/* "sobindN", its key in the table */
    CAutoInterface *m_pObject;		/* the script object bound */
    Tcl_Obj *m_pScript;			/* the command prefix; referenced */
    CInterfaceRef<IConnectionPoint> m_Point;	/* the connection point */
    DWORD m_Cookie;			/* of the connection */
    CEventSink *m_pSink;		/* the sink; one reference */
};

/*
 * CEventSink --
 *	The dispatch object that a binding advises on a connection point.
 */

class CEventSink final : public CPlainDispatch {
public:
    CEventSink(Tcl_Interp *interp, const IID &iid, ITypeInfo *source)
	: m_pBinding(nullptr), m_Iid(iid),
	  m_Source(CInterfaceRef<ITypeInfo>::Share(source)),
	  m_pInterp(interp) {}

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID,
	    DISPID *) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid,
	    LCID lcid, WORD wFlags, DISPPARAMS *pDispParams,
	    VARIANT *pVarResult, EXCEPINFO *pExcepInfo,
	    UINT *puArgErr) override;

    CEventBinding *m_pBinding;		/* null once unbound */

private:
    ~CEventSink() override {}
    bool Answers(REFIID riid) const override { return riid == m_Iid; }
    Tcl_Obj *EventName(DISPID memid);
    void RunScript(DISPID memid, DISPPARAMS *params);

    IID m_Iid;				/* the source interface's */
    CInterfaceRef<ITypeInfo> m_Source;	/* its type information */
    Tcl_Interp *m_pInterp;		/* where the scripts run */
};

/*
 * DefaultSource: the default source interface of an object's class, its
 *	type information in *source and its IID in *iid; null, or the reason
 *	why there is none.
 */

const char *DefaultSource(CAutoInterface *object,
	CInterfaceRef<ITypeInfo> &source, IID *iid);

/*
 * EvalWithArguments (EventSink.cpp): evaluates a command prefix with head
 *	and a call's arguments appended, by-reference ones through variables
 *	written back, as event bindings and callbacks run their scripts; the
 *	code, with the script's result or message in *result (referenced).
 */

int EvalWithArguments(Tcl_Interp *interp, Tcl_Obj *prefix, Tcl_Obj *head,
	DISPPARAMS *params, UINT first, const char *what, Tcl_Obj **result);

#endif /* ZEMBA_EVENTPARTS_H */
