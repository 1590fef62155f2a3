/*
 * AutoInterface.h --
 *
 *	CAutoInterface, the wrapper of one IDispatch pointer: its identity
 *	(the pointer, the interpreter and the id), the script's references on
 *	it, the pins of the calls in progress and its command. What scripts do
 *	with it are functions over it: calls (Call.h), listings (Listings.h),
 *	constants (Constants.h).
 */

#ifndef ZEMBA_AUTOINTERFACE_H
#define ZEMBA_AUTOINTERFACE_H

#include "convert/TclCompat.h"

#include "automation/automation.h"
#include "convert/ObjectId.h"

class CAutoMemberList;
class CConstantGroups;
class CInterfaceMembers;
class CScriptObjectTable;

/*
 * Calls in progress.
 *
 * A member script may run the event loop (update, vwait; on Windows every
 * out-of-process call does so while it waits), and a queued script may
 * then destroy the very object that is being called: sodestroy,
 * sodestroyall, "rename $o {}", releaseref to zero, or the process's exit.
 * Everything a call uses (the wrapper, its interpreter pointer, its member
 * cache, its type information and the interface pointer) must outlive it.
 *
 * So every entry point that holds a wrapper across anything that may run a
 * script or call the object (the object command with all its sub-commands,
 * commands that call out, event handlers, loops over a collection) holds a
 * CObjectPin on the wrapper for as long as it uses it:
 *
 *	CObjectPin pin(object);
 *	... call, run scripts, set the result from the wrapper ...
 *	if (pin.IsDestroyed()) ...	  (the script destroyed it meanwhile)
 *
 * A destruction that happens while a wrapper is pinned takes effect at
 * once for scripts: the wrapper leaves the table and its command is
 * deleted, so no command finds it any more. What a call in progress still
 * reads stays: the wrapper's storage, its member cache and type
 * information, and one reference on the interface pointer. The last pin to
 * go finishes the destruction (gives that reference back and frees the
 * rest), so the call returns its own result or error normally. At exit the
 * table finishes every wrapper that a call still pins: a call below an
 * exit never returns.
 *
 * Pins cost no call to the object: the count lives in the wrapper alone.
 */

class CAutoInterface final {
public:
    CAutoInterface(IDispatch *dispatch, Tcl_Interp *interp);
    CAutoInterface(const CAutoInterface &) = delete;
    CAutoInterface &operator=(const CAutoInterface &) = delete;

    IDispatch *GetDispatch() const { return m_pDispatch; }
    Tcl_Interp *GetInterp() const { return m_pInterp; }
    const char *GetId() const { return m_Id; }
    LONG GetRefCount() const { return m_RefCount; }

    /*
     * The script's references, one on the pointer for each. AddRef answers
     * the new count; Release the new count, and 0 when that destroyed the
     * wrapper (the caller must not touch it then unless it holds a pin).
     * A wrapper being destroyed answers 0 to both and changes nothing.
     */
    int AddRef();
    int Release();
    bool IsDestroyed() const { return m_State != LIVE; }

    /*
     * The member cache of the object's interface, shared with every other
     * wrapper of it; null without type information.
     */
    CInterfaceMembers *GetMembers() const { return m_pMembers; }
    ITypeInfo *GetTypeInfo() const;
    CAutoMemberList *GetMethods() const { return m_pMethods; }
    CAutoMemberList *GetProperties() const { return m_pProperties; }

    /* The wrapper's view of its library's constant groups, made on first
     * use. */
    CConstantGroups *GetConstants();

    /* Makes the command once the wrapper is in the table. */
    void CreateCommand();

    /* Called by ObjectCmdDeleted when the command goes. */
    void CommandDeleted();

    /* Calls in progress (see above and CObjectPin). */
    void Pin() { m_Pins++; }
    void Unpin() {
	if (--m_Pins == 0 && m_State == PARKED) {
	    Finish();
	}
    }

    /*
     * The table's bookkeeping, read and written by CScriptObjectTable
     * alone: the table the wrapper was entered in, its entry there, and
     * its neighbours in the newest-first order (in the list of pinned
     * wrappers once destroyed).
     */
    class CEntry {
	CScriptObjectTable *m_pTable = nullptr;
	Tcl_HashEntry *m_pHash = nullptr;
	CAutoInterface *m_pNewer = nullptr;
	CAutoInterface *m_pOlder = nullptr;
	bool m_Pending = false;		/* in the list of pinned wrappers */
	friend class CScriptObjectTable;
    };

private:
    /* LIVE until the teardown begins; DYING while it runs; PARKED once
     * it waits for the last pin. */
    enum State { LIVE, DYING, PARKED };

    ~CAutoInterface();		/* only the table's teardown frees it */
    void Finish();
    void DeleteCommand();
    void DisconnectCommand();
    bool BeingRenamed() const;
    bool NameTakenAway() const;
    void GiveBackReferences(LONG keep);
    friend class CScriptObjectTable;

    /*
     * What every call reads comes first, within the first 64 bytes, so
     * that a call on one of many live objects touches as few cache lines
     * as it can; the table's bookkeeping and the id follow.
     */

    State m_State;
    int m_Pins;			/* calls in progress on the wrapper */
    LONG m_RefCount;		/* script's references; one on m_pDispatch
				 * for each */
    IDispatch *m_pDispatch;	/* the wrapped object; never null */
    CAutoMemberList *m_pMethods;	/* m_pMembers' lists, or null */
    CAutoMemberList *m_pProperties;
    CInterfaceMembers *m_pMembers;	/* one use of the shared member
					 * cache, or null */
    Tcl_Interp *m_pInterp;	/* interpreter holding the command */
    Tcl_Command m_Command;	/* token of the object's command, or null
				 * once it is deleted */

public:
    CEntry m_Entry;		/* the table's (see above) */

private:
    CConstantGroups *m_pConstants;	/* made on first use; owned */
    char m_Id[OBJECT_ID_SIZE];	/* id text, also the command's name */
};

/*
 * CObjectPin --
 *	Holds one pin on a wrapper for its own life (see "Calls in progress"
 *	above). The wrapper stays readable while the holder lives, even when a
 *	script destroys it meanwhile.
 */

class CObjectPin {
public:
    explicit CObjectPin(CAutoInterface *object) : m_pObject(object) {
	m_pObject->Pin();
    }
    ~CObjectPin() { m_pObject->Unpin(); }
    CObjectPin(const CObjectPin &) = delete;
    CObjectPin &operator=(const CObjectPin &) = delete;

    /* true once a script destroyed the wrapper during the pin. */
    bool IsDestroyed() const { return m_pObject->IsDestroyed(); }

private:
    CAutoInterface *m_pObject;	/* the pinned wrapper; never null */
};

int ObjectCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
void ObjectCmdDeleted(ClientData clientData);

/* The pointers held while Tcl renamed their objects' commands go (see
 * CAutoInterface::BeingRenamed); the table does so when it closes. */
void ReleaseHeldThroughRenames(ClientData clientData);

#endif /* ZEMBA_AUTOINTERFACE_H */
