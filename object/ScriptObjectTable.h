/*
 * ScriptObjectTable.h --
 *
 *	The table of script objects. It owns every wrapper from the moment it
 *	is made until it is freed: the map from dispatch pointer to wrapper,
 *	the newest-first order that solist shows, and the wrappers destroyed
 *	while a call still pinned them, which wait there for their last pin.
 *	It answers the one lookup of a script's id word and runs the one
 *	teardown that every way of destroying an object takes.
 *
 *	Each interpreter that loaded the package has a table of its own,
 *	attached to it by the start-up (Attach); scripts reach it through Of.
 *	The table and its wrappers are used on the interpreter's thread only.
 */

#ifndef ZEMBA_SCRIPTOBJECTTABLE_H
#define ZEMBA_SCRIPTOBJECTTABLE_H

#include "convert/TclCompat.h"

#include "automation/automation.h"
#include "convert/ObjectId.h"

class CAutoInterface;
struct CObjectHooks;

class CScriptObjectTable {
public:
    CScriptObjectTable();
    ~CScriptObjectTable();
    CScriptObjectTable(const CScriptObjectTable &) = delete;
    CScriptObjectTable &operator=(const CScriptObjectTable &) = delete;

    /* The table of an interpreter's script objects; null before its
     * start-up and after its teardown. Attach makes table the
     * interpreter's, onDeleted (given the table) running when the
     * interpreter is deleted; Detach takes it away without running it. */
    static CScriptObjectTable *Of(Tcl_Interp *interp);
    static void Attach(Tcl_Interp *interp, CScriptObjectTable *table,
	    Tcl_InterpDeleteProc *onDeleted);
    static void Detach(Tcl_Interp *interp);
    Tcl_Interp *Interp() const { return m_pInterp; }

    /*
     * The one lookup: the live object an id word names under rule (the
     * commands read ids with ID_LENIENT; the call commands' test whether a
     * word is an object uses ID_AS_WRITTEN), or null with
     * "WORD: not a script object." and errorCode ZEMBA NOTOBJECT in interp.
     * An object being destroyed is never answered. Lookup answers the same
     * without a message.
     */
    static CAutoInterface *Find(Tcl_Interp *interp, const char *word,
	    IdRule rule);
    static CAutoInterface *Find(Tcl_Interp *interp, Tcl_Obj *word,
	    IdRule rule);
    CAutoInterface *Lookup(const char *word, IdRule rule) const;
    CAutoInterface *Lookup(Tcl_Obj *word, IdRule rule) const;
    CAutoInterface *Lookup(IDispatch *dispatch) const;

    /*
     * Wrap makes a dispatch pointer a script object of interp's, taking
     * over the caller's one reference: the pointer's wrapper gains a
     * reference, or a new one is made, entered as the newest and given its
     * command. Answers the id as a new object (reference count 0), and in
     * *wrapper, when asked, the wrapper (null when a script that the
     * command's making ran destroyed it again).
     */
    static Tcl_Obj *Wrap(Tcl_Interp *interp, IDispatch *dispatch,
	    CAutoInterface **wrapper = nullptr);

    /* The newest-first order. */
    CAutoInterface *Newest() const { return m_pNewest; }
    static CAutoInterface *Older(const CAutoInterface *object);

    /* The teardown (see ScriptObjectTable.cpp); nothing for a wrapper
     * already being destroyed. */
    static void Destroy(CAutoInterface *object);

    /* Destroys every live object, newest first, those that the
     * destructions' scripts make included. */
    void DestroyAll();

    /* At the interpreter's teardown: every object, every binding of its
     * objects and every pinned wrapper goes, until nothing is left; the
     * table is then empty. */
    void Close();

    /* Entering a wrapper; false for one whose pointer is in already. */
    bool Add(CAutoInterface *object);

private:
    void Remove(CAutoInterface *object);
    void Park(CAutoInterface *object);
    static void Finish(CAutoInterface *object);
    void FinishPending();
    friend class CAutoInterface;

    mutable Tcl_HashTable m_Table;	/* dispatch pointer -> live wrapper;
				 * one-word keys */
    CAutoInterface *m_pNewest;	/* head of the order, or null */
    CAutoInterface *m_pPending;	/* destroyed wrappers that calls still
				 * pin, newest first, or null */
    Tcl_Interp *m_pInterp;	/* the interpreter it is attached to, or
				 * null */
};

/* Sets "WORD: not a script object." and errorCode ZEMBA NOTOBJECT. */
void NotAnObject(Tcl_Interp *interp, const char *word);

/* How objects cross the value conversions: words found as script objects
 * of the interpreter's table, returned objects wrapped. */
extern const CObjectHooks g_ObjectHooks;

#endif /* ZEMBA_SCRIPTOBJECTTABLE_H */
