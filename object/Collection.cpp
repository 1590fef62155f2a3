/*
 * Collection.cpp --
 *
 *	CCollectionWalk: a collection's enumerator, reached through its
 *	_NewEnum member, and its elements one at a time, fetched in batches.
 */

#include <stdio.h>
#include <string.h>

#include <string>

#include "object/Collection.h"

#include <set>
#include <vector>

#include "convert/Convert.h"
#include "object/AutoInterface.h"
#include "object/Call.h"
#include "object/ScriptObjectTable.h"
#include "convert/Values.h"

/*
 *----------------------------------------------------------------------
 *
 * UnknownToDispatch --
 *
 *	Gives an object that arrived as a plain IUnknown its IDispatch, so
 *	that it becomes a script object as a returned IDispatch does.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	A non-null VT_UNKNOWN that answers IDispatch becomes VT_DISPATCH
 *	holding that reference (the IUnknown's is released); anything else
 *	is left as it is.
 *
 *----------------------------------------------------------------------
 */

void
UnknownToDispatch(
    VARIANT *value)		/* value to change in place */
{
    if (V_VT(value) != VT_UNKNOWN || V_UNKNOWN(value) == nullptr) {
	return;
    }
    IDispatch *dispatch = nullptr;
    if (V_UNKNOWN(value)->QueryInterface(IID_IDispatch,
	    reinterpret_cast<void **>(&dispatch)) != S_OK || dispatch == nullptr) {
	return;
    }
    VariantClear(value);
    V_VT(value) = VT_DISPATCH;
    V_DISPATCH(value) = dispatch;
}

/*
 *----------------------------------------------------------------------
 *
 * CCollectionWalk::CCollectionWalk, ~CCollectionWalk --
 *
 *	A walk over the collection's elements, holding a reference on it;
 *	its end clears the elements still fetched and releases the
 *	enumerator and the collection.
 *
 *----------------------------------------------------------------------
 */

/* The thread's walks in progress, which its teardown ends. */
static thread_local std::set<CCollectionWalk *> *t_pWalks = nullptr;

CCollectionWalk::CCollectionWalk(
    CAutoInterface *collection)	/* the collection's script object */
    : m_Collection(CInterfaceRef<IDispatch>::Share(collection->GetDispatch())),
      m_Fetched(0), m_Taken(0),
      m_AtEnd(false), m_Count(0), m_Ask(BATCH), m_EmptyRun(0)
{
    snprintf(m_Id, sizeof(m_Id), "%s", collection->GetId());
    if (t_pWalks == nullptr) {
	t_pWalks = new std::set<CCollectionWalk *>;
    }
    t_pWalks->insert(this);
}

CCollectionWalk::~CCollectionWalk()
{
    End();
    t_pWalks->erase(this);
}

/*
 *----------------------------------------------------------------------
 *
 * CCollectionWalk::End, AbandonWalks --
 *
 *	A walk ends: the elements still fetched are cleared, the enumerator
 *	and the collection released. The thread's teardown ends every walk
 *	in progress: an exit from a walk's body never returns into it.
 *
 *----------------------------------------------------------------------
 */

void
CCollectionWalk::End()
{
    for (ULONG i = m_Taken; i < m_Fetched; i++) {
	VariantClear(&m_Batch[i]);
    }
    m_Taken = m_Fetched = 0;
    m_AtEnd = true;
    m_Enumerator.Reset();
    m_Collection.Reset();
}

void
AbandonWalks()
{
    if (t_pWalks == nullptr) {
	return;
    }
    std::vector<CCollectionWalk *> walks(t_pWalks->begin(), t_pWalks->end());
    for (CCollectionWalk *walk : walks) {
	walk->End();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CCollectionWalk::Fail --
 *
 *	Sets the message of a walk that cannot go on.
 *
 * Results:
 *	TCL_ERROR with "Cannot enumerate ID: REASON", followed by " (HRESULT
 *	in hexadecimal)" when hr is not S_OK, and the errorCode ZEMBA WORD
 *	?HRESULT? {object ID}.
 *
 *----------------------------------------------------------------------
 */

int
CCollectionWalk::Fail(
    Tcl_Interp *interp,		/* where the message goes */
    const char *reason,		/* why */
    const char *word,		/* errorCode's reason */
    HRESULT hr)			/* the failure's code, or S_OK */
{
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, "Cannot enumerate ", m_Id, ": ", reason,
	    (char *) nullptr);
    if (hr != S_OK) {
	char code[16];
	snprintf(code, sizeof(code), "%08lx", (unsigned long) (ULONG) hr);
	Tcl_AppendResult(interp, " (0x", code, ")", (char *) nullptr);
    }
    SetErrorCode(interp, CFailure(word, hr).Add("object", m_Id));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * CCollectionWalk::Open --
 *
 *	Asks the collection, through the script object the walk was made
 *	over, for its enumerator: _NewEnum (DISPID_NEWENUM) as a method or
 *	property without arguments through the call engine, then
 *	IEnumVARIANT of the object it answers.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR naming what failed: "its _NewEnum failed:
 *	MESSAGE" with the message of the failed call, "its _NewEnum answered
 *	no object", "its enumerator is no IEnumVARIANT".
 *
 *----------------------------------------------------------------------
 */

int
CCollectionWalk::Open(
    Tcl_Interp *interp,		/* where a failure is reported */
    CAutoInterface *collection)	/* the collection's script object */
{
    CVariant result;
    CCall call;
    call.m_pObject = collection;
    call.m_DispId = DISPID_NEWENUM;
    call.m_pLabel = "_NewEnum";
    call.m_Flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    call.m_Lcid = LOCALE_USER_DEFAULT;
    call.m_Result = RESULT_VARIANT;
    call.m_pVariant = result.Get();
    CObjectPin pin(collection);
    if (CallMember(interp, call) != TCL_OK) {
	/* The call's message and errorCode, the message prefixed. */
	std::string message = std::string("Cannot enumerate ") + m_Id
		+ ": its _NewEnum failed: " + Tcl_GetStringResult(interp);
	Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), -1));
	return TCL_ERROR;
    }
    if ((V_VT(result.Get()) != VT_UNKNOWN && V_VT(result.Get()) != VT_DISPATCH)
	    || V_UNKNOWN(result.Get()) == nullptr) {
	return Fail(interp, "its _NewEnum answered no object", "NOENUMERATOR",
		S_OK);
    }
    HRESULT hr = V_UNKNOWN(result.Get())->QueryInterface(IID_IEnumVARIANT,
	    m_Enumerator.OutVoid());
    if (hr != S_OK || !m_Enumerator) {
	m_Enumerator.Detach();
	return Fail(interp, "its enumerator is no IEnumVARIANT", "NOINTERFACE",
		hr);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CCollectionWalk::FetchBatch --
 *
 *	Asks the enumerator for the next m_Ask elements. The slots are
 *	emptied first: enumerators store into them with VariantCopy, which
 *	clears what a slot held.
 *
 * Results:
 *	Next's HRESULT; *fetched is how many it gave.
 *
 *----------------------------------------------------------------------
 */

HRESULT
CCollectionWalk::FetchBatch(
    ULONG *fetched)		/* receives the count fetched */
{
    for (ULONG i = 0; i < m_Ask; i++) {
	VariantInit(&m_Batch[i]);
    }
    *fetched = 0;
    return m_Enumerator->Next(m_Ask, m_Batch, fetched);
}

/*
 *----------------------------------------------------------------------
 *
 * CCollectionWalk::Next --
 *
 *	Hands out the next element. Fetches a new batch when the last one is
 *	used up; after a batch that failed, one element at a time, so that
 *	the elements before a failing one are still handed out.
 *
 * Results:
 *	TCL_OK with *done true at the end, else with the element in
 *	*element (which held nothing; the caller clears it), an object that
 *	arrived as a plain IUnknown given as its IDispatch when it has one.
 *	TCL_ERROR with "the enumerator's Next failed after N elements
 *	(0x...)".
 *
 *----------------------------------------------------------------------
 */

int
CCollectionWalk::Next(
    Tcl_Interp *interp,		/* where a failure is reported */
    bool *done,			/* receives whether the walk ended */
    VARIANT *element)		/* receives the element */
{
    *done = false;
    VariantInit(element);
    if (m_Taken == m_Fetched) {
	if (m_AtEnd) {
	    *done = true;
	    return TCL_OK;
	}
	m_Taken = m_Fetched = 0;
	ULONG fetched = 0;
	HRESULT hr = FetchBatch(&fetched);
	if (FAILED(hr) && m_Ask > 1) {
	    /* An element of the batch failed and took the batch with it:
	     * the elements before it come one by one. */
	    m_Ask = 1;
	    hr = FetchBatch(&fetched);
	}
	if (FAILED(hr)) {
	    char reason[64];
	    snprintf(reason, sizeof(reason),
		    "the enumerator's Next failed after %lu elements",
		    (unsigned long) m_Count);
	    return Fail(interp, reason, HresultReason(hr), hr);
	}
	m_Fetched = fetched > m_Ask ? m_Ask : fetched;
	m_AtEnd = hr != S_OK || m_Fetched < m_Ask;
	if (m_Fetched == 0) {
	    *done = true;
	    return TCL_OK;
	}
    }
    *element = m_Batch[m_Taken++];
    m_Count++;
    /*
     * A proxy may turn an enumerator that answers success and fetches
     * nothing into an endless run of empty elements: a walk that meets
     * EMPTY_RUN of them in a row ends with an error instead of never.
     */
    m_EmptyRun = V_VT(element) == VT_EMPTY ? m_EmptyRun + 1 : 0;
    if (m_EmptyRun >= EMPTY_RUN) {
	char reason[96];
	snprintf(reason, sizeof(reason), "the enumerator gave %lu empty "
		"elements in a row", (unsigned long) m_EmptyRun);
	return Fail(interp, reason, "NOELEMENTS", S_OK);
    }
    UnknownToDispatch(element);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CWalkElement::Take, GiveBack, Drop --
 *
 *	See Collection.h.
 *
 *----------------------------------------------------------------------
 */

int
CWalkElement::Take(
    Tcl_Interp *interp,		/* the walk's */
    CCollectionWalk &walk,	/* the walk */
    bool *done)			/* receives whether the walk ended */
{
    Drop();
    CVariant element;
    if (walk.Next(interp, done, element.Get()) != TCL_OK) {
	return TCL_ERROR;
    }
    if (*done) {
	return TCL_OK;
    }
    VARIANT *value = element.Get();
    if (V_VT(value) == VT_DISPATCH && V_DISPATCH(value) != nullptr) {
	/* As VariantToObj writes it, the element's reference handed on. */
	V_VT(value) = VT_EMPTY;
	m_pValue = CScriptObjectTable::Wrap(interp, V_DISPATCH(value),
		&m_pWrapper);
	Tcl_IncrRefCount(m_pValue);
	if (m_pWrapper != nullptr) {
	    m_pWrapper->Pin();
	    m_Taken = true;
	}
	return TCL_OK;
    }
    m_pValue = VariantToObj(interp, value, g_ObjectHooks);
    if (m_pValue == nullptr) {
	SetErrorCode(interp, CFailure("NOTEXT"));
	return TCL_ERROR;
    }
    Tcl_IncrRefCount(m_pValue);
    return TCL_OK;
}

void
CWalkElement::GiveBack()
{
    if (m_Taken && !m_pWrapper->IsDestroyed()) {
	m_pWrapper->Release();
    }
    m_Taken = false;
}

void
CWalkElement::Drop()
{
    if (m_pValue != nullptr) {
	Tcl_DecrRefCount(m_pValue);
	m_pValue = nullptr;
    }
    if (m_pWrapper != nullptr) {
	CAutoInterface *wrapper = m_pWrapper;
	m_pWrapper = nullptr;
	m_Taken = false;
	wrapper->Unpin();
    }
}
