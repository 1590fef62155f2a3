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

private:
    int Fail(Tcl_Interp *interp, const char *reason, const char *word,
	    HRESULT hr);
    HRESULT FetchBatch(ULONG *fetched);

    enum { BATCH = 16 };		/* elements asked for per Next */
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
};

/* A non-null VT_UNKNOWN that answers IDispatch becomes that VT_DISPATCH. */
void UnknownToDispatch(VARIANT *value);

#endif /* ZEMBA_COLLECTION_H */
