/*
 * AutoInterface.h --
 *
 *	CAutoInterface, the wrapper of one IDispatch pointer with its Tcl
 *	command, and the operations that scripts reach through that command.
 */

#ifndef ZEMBA_AUTOINTERFACE_H
#define ZEMBA_AUTOINTERFACE_H

#include <tcl.h>

#include "automation/automation.h"
#include "convert/ObjectId.h"

class CAutoMember;
class CAutoMemberList;
class CConstantGroups;
class CInterfaceMembers;

/*
 * A wrapper is made by WrapDispatch and destroyed by its last Release (or
 * by the deletion of its command); nothing derives from it.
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
    int AddRef();
    int Release();

    /* Property access and method invocation. */
    int SetProperty(Tcl_Obj *name, Tcl_Obj *value);
    int GetProperty(Tcl_Obj *name);
    int InvokeMethod(Tcl_Obj *name, int objc, Tcl_Obj *const objv[]);
    int VariantToResult(VARIANT *variant);

    /* Member listings. */
    int ListProperties();
    int ListMethods();
    int DescribeMember(const char *name);

    /* Constant groups and constants. */
    int ListConstantGroups();
    int ListConstants(const char *group);
    int GetConstant(const char *group, const char *name);

    /*
     * The member cache: null without type information. The lists are
     * shared with every other wrapper of the same interface.
     */
    ITypeInfo *GetTypeInfo() const;
    CAutoMemberList *GetMethods() const;
    CAutoMemberList *GetProperties() const;

    /* Called by ObjectCmdDeleted when the command goes. */
    void CommandDeleted();

private:
    ~CAutoInterface();		/* only Release and the table destroy it */
    void Destroy();
    void Detach();
    void DisconnectCommand();
    friend class CScriptObjectTable;

    LONG m_RefCount;		/* script's references; one on m_pDispatch
				 * for each */
    IDispatch *m_pDispatch;	/* the wrapped object; never null */
    Tcl_Interp *m_pInterp;	/* interpreter holding the command */
    char m_Id[OBJECT_ID_SIZE];	/* id text, also the command's name */
    CInterfaceMembers *m_pMembers;	/* one use of the shared member
					 * cache, or null */
    CConstantGroups *m_pConstants;	/* read on first use; owned */
    CAutoInterface *m_pNewer;	/* the table's newest-first order */
    CAutoInterface *m_pOlder;
    Tcl_Command m_Command;	/* token of the object's command, or null
				 * once it is deleted */
};

void WrapDispatch(Tcl_Interp *interp, IDispatch *dispatch);

int ObjectCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
void ObjectCmdDeleted(ClientData clientData);

/* The constant sub-commands, for the object the command word names. */
int ConstantGroupsCmd(Tcl_Interp *interp, const char *name);
int ConstantsCmd(Tcl_Interp *interp, const char *name, const char *group);
int ConstantCmd(Tcl_Interp *interp, const char *name, const char *group,
	const char *constant);

#endif /* ZEMBA_AUTOINTERFACE_H */
