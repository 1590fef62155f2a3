/*
 * Server.h --
 *
 *	Internal declarations of the server package: automation servers
 *	declared from Tcl, on Windows and on the project's runtime alike. The
 *	package builds type libraries through the platform, makes objects of
 *	its own over them, runs member scripts in an interpreter of its own
 *	and reads the accounts for tests.
 */

#ifndef ZEMBA_SERVER_H
#define ZEMBA_SERVER_H

#include "convert/TclCompat.h"

#include "Classes.h"
#include "Declaration.h"

#include "convert/Convert.h"
#include "convert/ObjectId.h"
#include "convert/Values.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/*
 * CInterfaceInfo --
 *	What the package remembers of one type it declared in a library: its
 *	place, its kind and its members' names, so that classes find their
 *	interface and member scripts find stored values by name.
 */

class CInterfaceInfo {
public:
    std::string m_Name;		/* as declared */
    UINT m_Index = 0;		/* index in its type library */
    bool m_IsDispatch = true;	/* a dispatch interface, else an enum */
    bool m_IsClass = false;	/* a class (coclass), neither of those */
    std::vector<std::pair<std::string, MEMBERID>> m_Members;
				/* NameKey of a member's name ->
				 * DISPID, in declaration order */

    bool FindMember(const std::string &name, MEMBERID *memid) const;
};

/*
 * CServerLibrary --
 *	One declared type library with the types it holds.
 */

class CServerLibrary {
public:
    CViewRef m_TypeLib;		/* the library as clients see it */
    std::vector<std::shared_ptr<CInterfaceInfo>> m_Types;
				/* its types in index order */
};

/*
 * CCallContext --
 *	The member call whose script is running in the server interpreter:
 *	what `result', `raise', `fail', `stored' and `create' act on. Calls
 *	nest when a script's work invokes another scripted member.
 */

class CCallContext {
public:
    CMemberCall *m_pCall = nullptr;	/* the call being served */
    std::shared_ptr<CInterfaceInfo> m_Interface; /* the invoked interface */
    bool m_HaveResult = false;		/* `result' gave the value */
    CValue m_Result;		/* that value */
    enum Outcome { NONE, RAISE, FAIL } m_Outcome = NONE;
					/* how `raise'/`fail' end the call */
    HRESULT m_Hr = S_OK;		/* FAIL: the HRESULT answered */
    WORD m_Code = 0;			/* RAISE: wCode */
    SCODE m_Scode = 0;			/* RAISE: scode */
    std::string m_Source;		/* RAISE: bstrSource */
    std::string m_Description;		/* RAISE: bstrDescription */
    std::string m_HelpFile;		/* RAISE: bstrHelpFile */
    DWORD m_HelpContext = 0;		/* RAISE: dwHelpContext */
    bool m_Deferred = false;		/* RAISE: only pfnDeferredFillIn */
    std::vector<IUnknown *> m_Created;	/* references `create' took, given
					 * back when the call ends */
    CCallContext *m_pOuter = nullptr;	/* the call this one nests in */
};

/*
 * CServerState --
 *	The package's state in one thread: each thread that loads the package
 *	has its own server interpreter, libraries and held references, and
 *	what it registered with the runtime's process-wide tables (classes,
 *	running objects, monikers) is taken back when the thread's state goes
 *	(see ServerExit).
 */

class CServerState {
public:
    Tcl_Interp *m_pInterp = nullptr;	/* where member scripts run */
    std::map<std::string, CServerLibrary> m_Libraries;
					/* declared libraries by name */
    std::vector<IUnknown *> m_Held;	/* references held for scripts
					 * (zsrv::create, `create' outside a
					 * call) until released or reset */
    CCallContext *m_pCall = nullptr;	/* innermost running member call */
    std::vector<std::string> m_Classes;	/* ProgIDs registered here with
					 * the runtime (-host) */
    std::vector<std::string> m_ProgIdResults;	/* forced here */
    std::vector<DWORD> m_Running;	/* running-object cookies here */
    std::vector<std::string> m_Monikers;	/* prefixes declared here */
    int m_Initialised = 0;		/* zsrv::initialize not balanced */
    bool m_HoldsApartment = false;	/* the package's own initialisation
					 * of the thread (HoldApartment) */
};

extern thread_local CServerState g_Server;

/* Values.cpp: the package's side of the codec (convert/Values.h). */
extern const CObjectHooks g_ServerHooks;
int FindRuntimeObject(Tcl_Interp *interp, Tcl_Obj *obj, bool allowNull,
	void **pointer);
int TakeTypedValue(Tcl_Interp *interp, Tcl_Obj *obj, CValue &out);
int ParseFlags(Tcl_Interp *interp, Tcl_Obj *obj, WORD *flags);
HRESULT LookupName(IDispatch *object, Tcl_Obj *name, DISPID *memid);
int CreateByProgId(Tcl_Interp *interp, Tcl_Obj *progId, DWORD context,
	IDispatch **dispatch);

/*
 * CInvokeArgs --
 *	The arguments zsrv::invoke passes, with storage for the by-reference
 *	ones (InvokeArgs.cpp).
 */

class CInvokeArgs {
public:
    CInvokeArgs() = default;
    CInvokeArgs(const CInvokeArgs &) = delete;
    CInvokeArgs &operator=(const CInvokeArgs &) = delete;
    ~CInvokeArgs();
    int Parse(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    Tcl_Obj *Values();		/* typed values, declaration order */

    std::vector<VARIANT> m_Args;	/* rgvarg: the last argument first */
    std::vector<std::unique_ptr<VARIANT>> m_Stores;
				/* per argument in declaration order: the
				 * value a by-reference one refers to, or
				 * null */
private:
    void KeepDecimalStores();
};

/* Commands.cpp: an object id argument read into the object. */
int GetRuntimeObject(Tcl_Interp *interp, Tcl_Obj *obj, IDispatch **object);
int GetRuntimeObjectArgument(Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[], IDispatch **object);

/* Client.cpp: zsrv::create, addref, release and invoke. */
int ClientCreateCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int AddRefCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int ReleaseCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int InvokeCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/* Library.cpp: zsrv::library. */
int LibraryCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/* Scripts.cpp: the server interpreter and the handlers of members. */
int CreateServerInterp(Tcl_Interp *interp);
void DeleteServerInterp();
bool CallsHoldObject(const void *p);	/* a member call in progress does */
int EvalCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
CHandler ScriptHandler(const std::string &script, INVOKEKIND kind,
	VARTYPE retType, std::shared_ptr<CInterfaceInfo> iface);
CHandler FixedValueHandler(const CValue &value);
void RunReleaseScript(const std::string &script);

/* Events.cpp: collection members and the firing of events. */
CHandler ItemsHandler(const std::vector<CValue> &items);
CHandler ElementsHandler(ULONG count, CHandler element);
int ClientFireCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int ScriptFireCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int FiredCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
void DropFirings();
void AbandonDeliveries();

/*
 * CAttributes --
 *	The attribute options of one library, type or member declaration as
 *	written (see Attributes.cpp).
 */

struct FlagNameTable;

class CAttributes {
public:
    GUID m_Guid = {};			/* -guid; zero: the runtime makes one */
    bool m_HasVersion = false;		/* -version given */
    WORD m_Major = 1, m_Minor = 0;	/* -version */
    DWORD m_Lcid = 0;			/* -lcid */
    Tcl_Obj *m_pFlags = nullptr;	/* -flags as written, or null */
    CDocumentation m_Doc;		/* -help, -helpcontext, -helpfile */
};

/* Attributes.cpp: what declarations say beyond a type's shape. */
int ParseDeclaredType(Tcl_Interp *interp, Tcl_Obj *obj, VARTYPE *vt,
	CTypeChain *chain);
int ParseFlagWords(Tcl_Interp *interp, Tcl_Obj *obj,
	const FlagNameTable &table, const char *what, unsigned *flags);
int ParseAttribute(Tcl_Interp *interp, const char *option, Tcl_Obj *value,
	CAttributes &attrs, bool *taken);
int AttributeFlags(Tcl_Interp *interp, const CAttributes &attrs,
	const FlagNameTable &table, const char *what, unsigned *flags);
int ApplyTypeAttributes(Tcl_Interp *interp, const CAttributes &attrs,
	CTypeDecl &type);
int ApplyLibraryAttributes(Tcl_Interp *interp, const CAttributes &attrs,
	CLibraryDecl &lib);

/* Mock.cpp: the procedures of mock.tcl. */
int LoadMockScript(Tcl_Interp *interp);

/* Commands.cpp: accounting, logs, reset and the test-only client. */
void KeepExitHandlerNewest();
void RegisterScriptInvoke(Tcl_Interp *server);	/* invoke in scripts */
int NoRuntimeError(Tcl_Interp *interp, const char *what);

/* ClassCommands.cpp: zsrv::class and zsrv::progidresult; contexts. */
void RegisterClassCommands(Tcl_Interp *interp);
int ParseContexts(Tcl_Interp *interp, Tcl_Obj *list, DWORD *contexts);

/* Busy.cpp: servers that turn calls away or keep them waiting. */
void RegisterBusyCommands(Tcl_Interp *interp, Tcl_Interp *server);
void ResetBusy();

/* Install.cpp: servers that other processes start, and their serving. */
void RegisterInstallCommands(Tcl_Interp *interp, Tcl_Interp *server);

/* Activation.cpp: hosts, the running-object table and monikers. */
void RegisterActivationCommands(Tcl_Interp *interp);
void ForgetThreadActivation();	/* what this thread registered */

/* Apartments.cpp: zsrv::initialize and zsrv::uninitialize. */
void RegisterApartmentCommands(Tcl_Interp *interp);
void HoldApartment();
void BalanceInitialisations();

#endif /* ZEMBA_SERVER_H */
