/*
 * ScriptObjectTable.h --
 *
 *	The table of live script objects: the map from dispatch pointer to
 *	wrapper and the newest-first order in which solist shows them.
 */

#ifndef ZEMBA_SCRIPTOBJECTTABLE_H
#define ZEMBA_SCRIPTOBJECTTABLE_H

#include "convert/TclCompat.h"

#include "automation/automation.h"

class CAutoInterface;

class CScriptObjectTable {
public:
    CScriptObjectTable();
    ~CScriptObjectTable();
    CScriptObjectTable(const CScriptObjectTable &) = delete;
    CScriptObjectTable &operator=(const CScriptObjectTable &) = delete;

    bool Add(CAutoInterface *object);
    CAutoInterface *Find(IDispatch *dispatch) const;
    CAutoInterface *FindById(const char *id) const;
    bool Remove(IDispatch *dispatch);
    bool RemoveObject(CAutoInterface *object);

    /* The newest-first order: the newest wrapper, then each one older. */
    CAutoInterface *Newest() const { return m_pNewest; }
    static CAutoInterface *Older(const CAutoInterface *object);

private:
    void Unlink(Tcl_HashEntry *entry);

    mutable Tcl_HashTable m_Table;	/* dispatch pointer -> wrapper; one-word
				 * keys; owns no wrapper */
    CAutoInterface *m_pNewest;	/* head of the order, or null */
};

/* The process's table; null before start-up and after shutdown. */
extern CScriptObjectTable *g_ObjectTable;

#endif /* ZEMBA_SCRIPTOBJECTTABLE_H */
