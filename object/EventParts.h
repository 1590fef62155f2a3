/*
 * EventParts.h --
 *
 *	What the binding table (EventBindings.cpp) and the sinks
 *	(EventSink.cpp) share: a binding's record, the sink that a binding
 *	advises, and the search for the events an object fires; and how a
 *	sink or a callback (Callback.cpp) runs its script with a call's
 *	arguments (CScriptCall).
 */

#ifndef ZEMBA_EVENTPARTS_H
#define ZEMBA_EVENTPARTS_H

#include "convert/TclCompat.h"

#include <utility>
#include <vector>

#include "automation/Holders.h"
#include "automation/automation.h"
#include "object/PlainDispatch.h"

#include <utility>
#include <vector>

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
    std::vector<std::pair<DISPID, Tcl_Obj *>> m_Names;
					/* the events' names as the sink
					 * read them, each referenced */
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

    /* Unbound, the sink lets its type information go at once: a delivery
     * that an exit left running may hold the sink for ever. */
    void DropSource() { m_Source.Reset(); }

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
 *	why there is none (*failure the HRESULT when the reason is that its
 *	server cannot be reached, else S_OK).
 */

const char *DefaultSource(CAutoInterface *object,
	CInterfaceRef<ITypeInfo> &source, IID *iid, HRESULT *failure);

/*
 * CScriptCall --
 *	A command prefix run with a call's arguments appended, as event
 *	bindings and callbacks run theirs (EventSink.cpp): Append the words,
 *	Eval, then WriteBack the by-reference arguments; see there. The
 *	words are evaluated as words (a few inline, more on the heap), each
 *	referenced while the call lives.
 */

class CScriptCall {
public:
    CScriptCall(Tcl_Interp *interp, Tcl_Obj *prefix, const char *kind,
	    Tcl_Obj *name);
    ~CScriptCall();
    CScriptCall(const CScriptCall &) = delete;
    CScriptCall &operator=(const CScriptCall &) = delete;

    void Append(Tcl_Obj *word, DISPPARAMS *params, UINT first);
    int Eval();
    void WriteBack();

private:
    void Add(Tcl_Obj *word);
    Tcl_Obj **Words() {
	return m_Count > INLINE_WORDS ? m_Heap.data() : m_Inline;
    }
    Tcl_Obj *ArgumentWord(VARIANT *arg, long position);
    Tcl_Obj *Label() const;		/* "KIND NAME", or KIND alone */

    enum { INLINE_WORDS = 16 };
    Tcl_Interp *m_pInterp;
    Tcl_Obj *m_pPrefix;			/* referenced */
    bool m_IsList;			/* the prefix is a list */
    Tcl_Size m_PrefixCount = 0;		/* its words, when it is */
    const char *m_pKind;		/* "event", "callback" */
    Tcl_Obj *m_pName;			/* referenced */
    Tcl_Obj *m_Inline[INLINE_WORDS];
    std::vector<Tcl_Obj *> m_Heap;
    Tcl_Size m_Count = 0;
    std::vector<std::pair<VARIANT *, Tcl_Obj *>> m_References;
					/* argument, its variable's name */
};

#endif /* ZEMBA_EVENTPARTS_H */
