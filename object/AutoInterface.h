/*
 * AutoInterface.h --
 *
 *	CAutoInterface, the wrapper of one IDispatch pointer with its Tcl
 *	command, and the operations that scripts reach through that command.
 */

#ifndef ZEMBA_AUTOINTERFACE_H
#define ZEMBA_AUTOINTERFACE_H

#include <tcl.h>

#include "automation.h"
#include "ScriptObjectTable.h"

class CAutoMember;
class CAutoMemberList;

/* One enumeration of the object's type library. */
struct ConstantGroup {
    UINT m_TypeInfoIndex;	/* index in the type library */
    Tcl_HashTable *m_pConstants;/* name -> VARIANT*; null until read */
};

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
 * once for scripts: the wrapper leaves the table and the live-object list
 * and its command is deleted, so solist no longer shows it and sodestroy
 * no longer finds it. What a call in progress still reads stays: the
 * wrapper's storage, its member cache and type information, and one
 * reference on the interface pointer. The last pin to go finishes the
 * destruction (gives that reference back and frees the rest), so the call
 * returns its own result or error normally. At exit, ReleasePendingObjects
 * finishes every wrapper that a call still pins: a call below an exit
 * never returns.
 *
 * Pins cost no call to the object: the count lives in the wrapper alone.
 */

/* Final: only Release destroys a wrapper, and its destruction is not virtual. */
class CAutoInterface final {
public:
    CAutoInterface(IDispatch *dispatch, Tcl_Interp *interp);

    virtual IDispatch *GetDispatch();
    virtual int AddRef();
    virtual int Release();

    /* Property access and method invocation. */
    int SetProperty(const char *name, const char *value);
    int GetProperty(const char *name);
    int InvokeMethod(const char *name, int argc, const char *argv[]);
    int VariantToResult(VARIANT *variant);

    /* Member listings. */
    int ListProperties();
    int ListMethods();
    int DescribeMember(const char *name);
    void AppendMemberItem(CAutoMember *member);
    void AppendMethodSignature(CAutoMember *member);

    /* Constant groups and constants. */
    int ListConstantGroups();
    int LoadConstantGroups(int append);
    void FreeConstantGroups();
    void FreeConstantGroup(ConstantGroup *group);
    int ListConstants(const char *group);
    char *GetConstantText(const char *group, const char *name);
    int LoadConstants(ConstantGroup *group, int append);
    Tcl_HashEntry *FindConstant(const char *group, const char *name);
    void AppendConstant(const char *name, VARIANT *value);

    /* Member cache from type information. */
    void LoadTypeInfo();
    void LoadFunctions(WORD count);
    void LoadVariables(WORD count);
    void LoadMethod(WORD index, FUNCDESC *funcDesc);
    void LoadPropertyFunction(WORD index, FUNCDESC *funcDesc);
    void LoadPropertyVariable(WORD index, VARDESC *varDesc);

    /* Called by ObjectCmdDeleted when the command goes. */
    void CommandDeleted();

    /* Enters the wrapper at the head of a list (g_ObjectList). */
    void LinkAtHead(CAutoInterface **head);

    /* Calls in progress (see CObjectPin). */
    void Pin();
    void Unpin();
    bool IsDestroyed() const;

    LONG m_RefCount;		/* script's references; one on m_pDispatch
				 * for each */
    ITypeInfo *m_pTypeInfo;	/* type information or null; owned */
    IDispatch *m_pDispatch;	/* the wrapped object; never null */
    Tcl_Interp *m_pInterp;	/* interpreter holding the command */
    char m_Id[OBJECT_ID_SIZE];	/* id text, also the command's name */
    Tcl_HashTable *m_pConstantGroups;	/* name -> ConstantGroup*; owned */
    CAutoMemberList *m_pMethods;	/* methods, or null; owned */
    CAutoMemberList *m_pProperties;	/* properties, or null; owned */
    CAutoInterface *m_pPrev;	/* towards the head of g_ObjectList */
    CAutoInterface *m_pNext;	/* away from the head */
    Tcl_Command m_Command;	/* token of the object's command, or null
				 * once it is deleted */
    int m_Pins;			/* calls in progress on the wrapper */
    bool m_HoldsLastReference;	/* the count reached zero while pinned:
				 * one reference on m_pDispatch is kept
				 * until the last pin goes */
    bool m_Pending;		/* destroyed while pinned: in the pending
				 * list (m_pPrev, m_pNext) until the last
				 * pin goes */

private:
    ~CAutoInterface();		/* only Release destroys a wrapper */
    void DropReference();
    void Unlink(CAutoInterface **head);
    void Destroy();
    void Finish();
    void Detach();
    void DisconnectCommand();
    friend class CScriptObjectTable;
    friend void ReleasePendingObjects();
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

void WrapDispatch(Tcl_Interp *interp, IDispatch *dispatch);
void ReleasePendingObjects();

int ObjectCmd(ClientData clientData, Tcl_Interp *interp, int argc,
	const char *argv[]);
void ObjectCmdDeleted(ClientData clientData);

int ConstantGroupsCmd(Tcl_Interp *interp, const char *name);
int ConstantsCmd(Tcl_Interp *interp, const char *name, const char *group);
int ConstantCmd(Tcl_Interp *interp, const char *name, const char *group,
	const char *constant);

#endif /* ZEMBA_AUTOINTERFACE_H */
