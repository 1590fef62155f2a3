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

private:
    ~CAutoInterface();		/* only Release destroys a wrapper */
    void Destroy();
    void Detach();
    void DisconnectCommand();
    friend class CScriptObjectTable;
};

void WrapDispatch(Tcl_Interp *interp, IDispatch *dispatch);
int ValueToResult(Tcl_Interp *interp, VARIANT *variant);

int ObjectCmd(ClientData clientData, Tcl_Interp *interp, int argc,
	const char *argv[]);
void ObjectCmdDeleted(ClientData clientData);

int ConstantGroupsCmd(Tcl_Interp *interp, const char *name);
int ConstantsCmd(Tcl_Interp *interp, const char *name, const char *group);
int ConstantCmd(Tcl_Interp *interp, const char *name, const char *group,
	const char *constant);

#endif /* ZEMBA_AUTOINTERFACE_H */
