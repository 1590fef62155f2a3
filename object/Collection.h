/*
 * Collection.h --
 *
 *	Walking a collection: the enumerator that its _NewEnum member
 *	(DISPID_NEWENUM) answers, read in batches, each element turned into a
 *	script value as a call's result is.
 */

#ifndef ZEMBA_COLLECTION_H
#define ZEMBA_COLLECTION_H

#include "convert/TclCompat.h"

#include "automation/automation.h"
#include "automation/Holders.h"
#include "convert/ObjectId.h"

class CAutoInterface;

/*
 * CCollectionWalk --
 *	One walk over a collection. It holds a reference on the collection
 *	and on its enumerator until it goes, so the script may destroy the
 *	collection's script object meanwhile; the elements fetched but not
 *	yet handed out are cleared with it.
 */

class CCollectionWalk {
public:
    explicit CCollectionWalk(CAutoInterface *collection);
    ~CCollectionWalk();
    CCollectionWalk(const CCollectionWalk &) = delete;
    CCollectionWalk &operator=(const CCollectionWalk &) = delete;

    int Open(Tcl_Interp *interp, CAutoInterface *collection);
    int Next(Tcl_Interp *interp, bool *done, VARIANT *element);
    void End();

private:
    int Fail(Tcl_Interp *interp, const char *reason, const char *word,
	    HRESULT hr);
    HRESULT FetchBatch(ULONG *fetched);

    enum { BATCH = 16 };		/* elements asked for per Next */
    enum { EMPTY_RUN = 100000 };	/* empty elements in a row taken
					 * for an enumerator that fetches
					 * nothing but answers success */
    CInterfaceRef<IDispatch> m_Collection;	/* the collection */
    CInterfaceRef<IEnumVARIANT> m_Enumerator;	/* its enumerator */
    char m_Id[OBJECT_ID_SIZE];		/* its id, for messages */
    VARIANT m_Batch[BATCH];		/* fetched elements */
    ULONG m_Fetched;			/* how many m_Batch holds */
    ULONG m_Taken;			/* how many were handed out */
    bool m_AtEnd;			/* the enumerator said so */
    ULONG m_Count;			/* elements handed out in all */
    ULONG m_Ask;			/* elements to ask for: BATCH, or 1
					 * once a batch failed */
    ULONG m_EmptyRun;			/* empty elements in a row */
};

/* AbandonWalks: ends every walk of the thread in progress (its teardown). */
void AbandonWalks();

/*
 * CWalkElement --
 *	The element of a walk that a script is handed: its value as the call
 *	commands give a value (an object becomes a script object), and what
 *	is needed to give back the reference that the conversion took on its
 *	script object. That script object is pinned while the element is
 *	held: a script that destroys it and wraps the same object again makes
 *	a new script object, which a freed one's address could otherwise be
 *	taken for.
 */

class CWalkElement {
public:
    CWalkElement() = default;
    ~CWalkElement() { Drop(); }
    CWalkElement(const CWalkElement &) = delete;
    CWalkElement &operator=(const CWalkElement &) = delete;

    /* The next element of walk, held in place of the one before. TCL_OK
     * with *done at the end; TCL_ERROR with the walk's message, or when
     * the value has no form. */
    int Take(Tcl_Interp *interp, CCollectionWalk &walk, bool *done);
    Tcl_Obj *Value() const { return m_pValue; }
    bool IsObject() const { return m_pWrapper != nullptr; }

    /* Gives back the reference that the conversion took on the element's
     * script object, unless a script destroyed that one meanwhile. */
    void GiveBack();

    /* Lets go of the value and the pin. */
    void Drop();

private:
    Tcl_Obj *m_pValue = nullptr;	/* the converted value; referenced */
    CAutoInterface *m_pWrapper = nullptr;	/* its script object, pinned,
						 * or null */
    bool m_Taken = false;	/* the conversion's reference not given
				 * back yet */
};

/* A non-null VT_UNKNOWN that answers IDispatch becomes that VT_DISPATCH. */
void UnknownToDispatch(VARIANT *value);

#endif /* ZEMBA_COLLECTION_H */
