/*
 * zrt.h --
 *
 *	What the automation runtime of this project offers beyond the platform's
 *	own operations (automation/automation.h): building type libraries and
 *	objects from a declarative description, a class registry that ProgIDs
 *	are looked up in, and the accounting that tests read.
 *
 *	Only the runtime, the server package and the tests include this header;
 *	the extension's logic never does. In this runtime a local server's
 *	objects live in the calling process.
 *
 *	Names: the runtime's type information and dispatch match member and
 *	parameter names, and the registry ProgIDs, without regard to the case
 *	of ASCII letters, and of nothing else (see FoldNameUnit). A name that GetIDsOfNames (of an object or of a type
 *	information) does not know gets MEMBERID_NIL (DISPID_UNKNOWN) in its
 *	slot, and the call answers DISP_E_UNKNOWNNAME.
 *
 *	Put functions: as on the platform, a put's FUNCDESC has the value as
 *	its last parameter (cParams = index parameters + 1, the last
 *	lprgelemdescParam entry typed with retType) and GetNames gives no name
 *	for the value. Unlike the platform, its elemdescFunc.tdesc.vt is
 *	retType too, not VT_VOID.
 */

#ifndef ZEMBA_ZRT_H
#define ZEMBA_ZRT_H

#include "automation.h"
#include "Declarations.h"
#include "NameRule.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zrt {

/*
 * Variant --
 *	A VARIANT that owns its value (CValue, Declarations.h), with makers
 *	of the values tests write.
 */

class ZRT_API Variant : public CValue {
public:
    Variant() = default;
    Variant(const VARIANT &v) : CValue(v) {}	/* copies v */
    Variant(const CValue &v) : CValue(v) {}
    static Variant I4(LONG value);
    static Variant I2(SHORT value);
    static Variant R4(float value);
    static Variant R8(double value);
    static Variant Bool(bool value);
    static Variant Str(const std::string &utf8);
    static Variant Null();
};

/*
 * UTF-8 <-> BSTR helpers for the runtime's users (tests, server package),
 * over the whole length, embedded NULs included. BstrFromUtf8 also reads the
 * forms in which Tcl 8.6 stores text (NUL as C0 80, a character beyond
 * U+FFFF as its surrogates in three bytes each); Utf8FromBstr writes
 * standard UTF-8 (four bytes beyond U+FFFF), which Tcl 8.6 takes into its
 * own form only through its utf-8 encoding (Tcl_ExternalToUtfDString).
 */
ZRT_API BSTR BstrFromUtf8(const std::string &utf8);	/* caller frees */
ZRT_API std::string Utf8FromBstr(BSTR bstr);		/* whole length */

/*
 * FoldNameUnit, NameKey --
 *	The rule by which the runtime and the server package match names
 *	(NameRule.h): the case of ASCII letters alone.
 */

using ::FoldNameUnit;
using ::NameKey;

/*
 * Call, Handler --
 *	One invocation of a member as the standard dispatch hands it to the
 *	member's implementation (CMemberCall, Declarations.h), and that
 *	implementation (CHandler).
 */

typedef ::CMemberCall Call;
typedef ::CHandler Handler;

/*
 * RaiseException --
 *	Fills the call's EXCEPINFO (when there is one) and returns
 *	DISP_E_EXCEPTION. With deferred set, only pfnDeferredFillIn is stored
 *	and the texts are filled in when the caller runs it; dwHelpContext is
 *	helpContext either way.
 */

ZRT_API HRESULT RaiseException(Call &call, WORD wCode, SCODE scode,
	const std::string &source, const std::string &description,
	const std::string &helpFile = "", bool deferred = false,
	DWORD helpContext = 0);

/*
 * Documentation, TypeChain, Param, Function, Variable, TypeFaults,
 * ImplType, TypeDesc, LibraryDesc --
 *	A library's declaration (Declarations.h) under the runtime's names,
 *	each field as the runtime's type information hands it out: a
 *	library's TLIBATTR and GetDocumentation(-1), a type's TYPEATTR and
 *	GetDocumentation(MEMBERID_NIL), a member's FUNCDESC or VARDESC with
 *	its names and documentation. A zero GUID is made fresh by the
 *	runtime.
 */

typedef ::CDocumentation Documentation;
typedef ::CTypeChain TypeChain;
typedef ::CParamDecl Param;
typedef ::CFuncDecl Function;
typedef ::CVarDecl Variable;
typedef ::CTypeFaults TypeFaults;
typedef ::CImplDecl ImplType;
typedef ::CTypeDecl TypeDesc;
typedef ::CLibraryDecl LibraryDesc;

/*
 * CreateTypeLib --
 *	Builds a type library from its description. Returns it with one
 *	reference, which the caller owns. A type information holds a reference
 *	on its library while it has references of its own, and every object
 *	made over the library holds one, so the library goes with the last of
 *	them. Every TYPEATTR, FUNCDESC and VARDESC is a fresh block, counted
 *	until its Release call; releasing a block that is not outstanding
 *	frees nothing but still lowers the count, so the fault shows.
 */

/*
 * A TYPEATTR and the TLIBATTR give the declared version for the first
 * declaration of a guid in the process; a later declaration of the same
 * guid that declares another contract gets a minor version of its own,
 * the same declaration again the same one. Everything a library and its
 * type informations hand out is the contract (for a type, its whole
 * library's): attributes, documentation, names, ids, kinds, flags, types
 * with their chains, parameters with their flags and defaults, constants
 * with their values, implemented interfaces and faults; what objects do
 * when called (handlers, stored values, exactFlags) is not.
 */

ZRT_API ITypeLib *CreateTypeLib(const LibraryDesc &desc);

/*
 * RegisterTypeLibrary, UnregisterTypeLibrary, UnregisterAllTypeLibraries --
 *	The runtime's registry of type libraries, which LoadRegTypeLib reads:
 *	a live library under its GUID, version and lcid, replacing the one
 *	registered under the same three. The registry holds no reference on a
 *	runtime library: its registration lasts while it lives. Another
 *	library (one a user of the runtime implements) is held with a
 *	reference until it is unregistered. E_INVALIDARG for a library whose
 *	attributes cannot be read.
 */

ZRT_API HRESULT RegisterTypeLibrary(ITypeLib *lib);
ZRT_API void UnregisterTypeLibrary(ITypeLib *lib);
ZRT_API void UnregisterAllTypeLibraries();

/* Options of an object made by CreateObject. */
struct ObjectOptions {
    bool dispatch = true;	/* QueryInterface answers IID_IDispatch */
    bool typeInfo = true;	/* GetTypeInfoCount answers 1, else 0 */
    HRESULT getTypeInfoResult = S_OK;	/* GetTypeInfo answers this; on a
					 * failure it hands out nothing */
    int classIndex = -1;	/* a TKIND_COCLASS type of the library: the
				 * object's class, whose source interfaces
				 * it offers connection points for (see
				 * zrtcollections.h); -1: none */
    bool log = false;		/* it logs the calls it receives (see
				 * CallLog); off, a call costs no log */
    bool namedArgs = true;	/* it takes named arguments; else only a
				 * put's DISPID_PROPERTYPUT, and any other
				 * gets DISP_E_NONAMEDARGS */
    std::function<void(IDispatch *)> onLastRelease;
				/* run inside the Release that takes the
				 * count to zero, before the object goes;
				 * it must take no reference on it */
    bool localServer = false;	/* it stands for an object of a local
				 * server's process, reached through a
				 * proxy (see SetServerMessageFilter) */
};

/*
 * CreateObject --
 *	Makes an object with the standard dispatch over the dispatch interface
 *	at typeIndex of lib (which it keeps a reference on). Its GetIDsOfNames
 *	matches without regard to case whether or not it offers its type
 *	information. Returns its IUnknown with one reference; null when lib is
 *	no runtime library or the type at typeIndex is no dispatch interface.
 *	Invoke sets *pVarResult to VT_EMPTY before the call (it does not clear
 *	what was there) and checks, in order: a member that answers only
 *	other flags (its otherFlagsResult), the member and invoke kind
 *	(DISP_E_MEMBERNOTFOUND), named arguments (DISP_E_NONAMEDARGS only
 *	when the options refuse them; a named DISPID that is no parameter,
 *	one named twice, a put whose first named argument is not
 *	DISPID_PROPERTYPUT: DISP_E_PARAMNOTFOUND), the count of arguments against the declared
 *	and the required ones (DISP_E_BADPARAMCOUNT), a required argument
 *	missing or passed as missing (DISP_E_PARAMNOTOPTIONAL), then the
 *	coercion of each argument. Named arguments fill the parameters at
 *	their DISPIDs (positions), as on the platform; a parameter that no
 *	argument fills reaches the handler as missing.
 */

ZRT_API IUnknown *CreateObject(ITypeLib *lib, UINT typeIndex,
	const ObjectOptions &options = ObjectOptions());

/* Object-side state that implementations may use. E_INVALIDARG for
 * anything but a live runtime object. */
ZRT_API HRESULT GetStoredValue(IDispatch *self, MEMBERID memid,
	VARIANT *out);				/* copies into *out, which
						 * must hold a value and is
						 * cleared first; VT_EMPTY
						 * when nothing is stored */
ZRT_API HRESULT SetStoredValue(IDispatch *self, MEMBERID memid,
	const VARIANT *value);

/*
 * Class registry: ProgID -> class id -> class.
 */

typedef std::function<IUnknown *()> Factory;	/* a new reference; null
						 * or a throw makes
						 * CoCreateInstance answer
						 * CO_E_SERVER_EXEC_FAILURE */

struct ClassDesc {
    std::string progId;
    CLSID clsid = {};		/* zero: the runtime makes one */
    DWORD contexts = CLSCTX_LOCAL_SERVER;	/* where it is served */
    bool shared = false;	/* one object, handed out again while alive */
    Factory factory;
    std::string host;		/* the machine it lives on; empty: this one.
				 * Served only to remote activation
				 * (CoCreateInstanceEx naming the host, with
				 * CLSCTX_REMOTE_SERVER) and only as a local
				 * server; registering declares the host */
};

/*
 * RegisterClass --
 *	Registers a class, replacing any earlier one of the same ProgID or
 *	class id; returns its class id. The registry keeps no counted reference
 *	on a shared class's object: it hands the object out again only while
 *	that very object lives (a runtime object), so the object goes with its
 *	last user and nothing the registry does at exit is a late call. A
 *	factory's foreign object cannot be watched; the registry holds a
 *	reference on it until the class is unregistered or replaced.
 *	CoCreateInstance answers CO_E_NOTINITIALIZED on a thread that is not
 *	initialised, REGDB_E_CLASSNOTREG for an unknown class or a context it
 *	is not served in, CLASS_E_NOAGGREGATION for an outer object,
 *	CO_E_SERVER_EXEC_FAILURE when the factory makes nothing, and the
 *	object's QueryInterface answer when it lacks the interface asked for.
 */

ZRT_API CLSID RegisterClass(const ClassDesc &desc);
ZRT_API void UnregisterClass(const std::string &progId);
ZRT_API void UnregisterAllClasses();

/*
 * Hosts: the machines that remote activation reaches. CoCreateInstanceEx
 * naming a machine nobody declared answers
 * HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE); a declared machine without
 * the class, or with it only in-process, REGDB_E_CLASSNOTREG. Names match
 * without regard to the case of ASCII letters. UnregisterAllClasses forgets
 * the hosts too.
 */

ZRT_API void DeclareHost(const std::string &name);

/*
 * The running-object table: RegisterActiveObject, RevokeActiveObject and
 * GetActiveObject by class id, and objects registered under a display name
 * (as a running document is under its file's name), which CoGetObject finds
 * first. Every entry holds one reference on its object, weak or strong,
 * until it is revoked. RevokeAllRunning revokes every entry.
 */

ZRT_API DWORD RegisterRunningName(IUnknown *object, const std::string &name);
ZRT_API void RevokeAllRunning();

/*
 * Monikers a server declares: a display name that starts with prefix (ASCII
 * letters in any case; the longest declared prefix wins) is bound by the
 * binder, which answers an HRESULT and, on success, one reference in *out.
 * CoGetObject tries the running-object table's names first, then the
 * prefixes; a name that no prefix takes and that names no file answers
 * MK_E_SYNTAX, a file name without a running object MK_E_CANTOPENFILE when
 * the file does not exist, else MK_E_INVALIDEXTENSION (no class serves it).
 * An empty binder removes the prefix; ForgetMonikers removes them all.
 */

typedef std::function<HRESULT(const std::string &name, IUnknown **out)>
	Binder;
ZRT_API void DeclareMoniker(const std::string &prefix, const Binder &binder);
ZRT_API void ForgetMonikers();

/* Makes CLSIDFromProgID answer hr for progId ("" is the null ProgID);
 * S_OK gives the normal lookup back. Without a forced result,
 * CLSIDFromProgID answers E_INVALIDARG for a null ProgID and
 * CO_E_CLASSSTRING for an unknown one. UnregisterAllClasses forgets the
 * forced results too. */
ZRT_API void SetProgIdResult(const std::string &progId, HRESULT hr);

/*
 * SetDefaultLocales --
 *	Makes user and system the locales that GetUserDefaultLCID and
 *	GetSystemDefaultLCID answer, and that LOCALE_USER_DEFAULT (what
 *	VariantChangeType uses) and LOCALE_SYSTEM_DEFAULT name. The runtime
 *	knows the rules of English (United States, 0x409), German (0x407)
 *	and French (0x40c); any other locale converts as the user's. Until
 *	this is called, the environment variables ZRT_USER_LCID and
 *	ZRT_SYSTEM_LCID (in hexadecimal) give them, else both are 0x409.
 */

ZRT_API void SetDefaultLocales(LCID user, LCID system);

/*
 * Accounting.
 */

struct Counts {
    long strings;		/* live BSTRs */
    long objects;		/* live runtime objects (dispatch objects,
				 * type libraries, type informations) */
    long references;		/* references held on them in all */
    long typeAttrs;		/* TYPEATTRs handed out, not released */
    long funcDescs;		/* FUNCDESCs handed out, not released */
    long varDescs;		/* VARDESCs handed out, not released */
    long arrays;		/* live SAFEARRAY descriptors */
    long lateCalls;		/* calls into objects (any method of a
				 * dispatch object, type library or type
				 * information, AddRef and Release included)
				 * made after the last OleUninitialize of the
				 * process and before the next OleInitialize */
    long initDepth;		/* OleInitialize calls not yet balanced */
};

ZRT_API Counts GetCounts();

/*
 * GetCallCounts, ResetCallCounts --
 *	The calls that runtime objects received, by method of IDispatch,
 *	ITypeInfo and ITypeLib ("IDispatch::Invoke", AddRef and Release
 *	included), since the last reset: each method called at least once
 *	with its count, in the order of the method names. Benchmarks read them
 *	to count the platform calls of one operation exactly.
 */

struct CallCount {
    std::string method;		/* "INTERFACE::Method" */
    long count;			/* calls since the last reset */
};

ZRT_API std::vector<CallCount> GetCallCounts();
ZRT_API void ResetCallCounts();

/*
 * CountOutsideObjects, CountOutsideReferences, OutsideCallCounter,
 * NoteOutsideCall --
 *	Objects that a user of the runtime implements itself (the server
 *	package's dispatch objects, enumerators and type views) enter the
 *	accounts as the runtime's own do: live objects and references in
 *	Counts, their calls by method in GetCallCounts (summed with the
 *	runtime's methods of the same name), and calls after the last
 *	OleUninitialize as late ones. OutsideCallCounter gives the counter of
 *	a method name (one per name, kept for the life of the process);
 *	NoteOutsideCall of null counts a call as late only, when it is.
 */

ZRT_API void CountOutsideObjects(long delta);
ZRT_API void CountOutsideReferences(long delta);
ZRT_API void *OutsideCallCounter(const char *method);
ZRT_API void NoteOutsideCall(void *counter);

/* When the environment variable ZRT_EXIT_REPORT names a file, the process
 * writes its final counts there at exit, one "key value" line each (the
 * keys as in Counts), after Tcl's exit handlers and the static destructors
 * of the libraries that use the runtime. */

/* One call an object received, as it received it. */
struct LoggedCall {
    std::string method;		/* "QueryInterface", "AddRef", "Release",
				 * "GetTypeInfoCount", "GetTypeInfo",
				 * "GetIDsOfNames", "Invoke" */
    std::vector<std::string> names;	/* GetIDsOfNames: the names (UTF-8) */
    DISPID memid = 0;		/* Invoke */
    WORD flags = 0;		/* Invoke */
    std::vector<Variant> args;	/* Invoke: rgvarg in array order, copied
				 * before the call ran; an interface among
				 * them is held with a reference until the
				 * log is cleared or the object goes */
    std::vector<DISPID> named;	/* Invoke: rgdispidNamedArgs */
    bool resultWanted = false;	/* Invoke: pVarResult was not null */
    bool argErrGiven = false;	/* Invoke: puArgErr was not null */
    HRESULT hr = S_OK;		/* what the object answered */
};

ZRT_API bool IsObject(const void *p);	/* a live runtime dispatch object */

/* An object logs the calls it receives only when asked: from its creation
 * (ObjectOptions::log) or from SetCallLogging on; false for anything but a
 * live runtime dispatch object. */
ZRT_API bool SetCallLogging(IUnknown *object, bool on);
ZRT_API bool IsCallLogging(IUnknown *object);
ZRT_API std::vector<LoggedCall> CallLog(IUnknown *object);
ZRT_API void ClearCallLog(IUnknown *object);

/*
 * Local servers' objects (ObjectOptions::localServer) are called as the
 * platform calls an object in another process through its proxy, which
 * answers IClientSecurity (whose methods answer E_NOTIMPL here). Before
 * each Invoke, the message filter of the server's process (the one that
 * SetServerMessageFilter names; it holds a reference, null removes it)
 * is asked with HandleInComingCall whether it takes the call. A call it
 * turns away is put to the calling thread's filter (CoRegisterMessageFilter)
 * with RetryRejectedCall: -1 gives it up (RPC_E_CALL_REJECTED), below 100
 * retries at once, else after that many milliseconds; without a filter it
 * fails at once with RPC_E_CALL_REJECTED, or RPC_E_SERVERCALL_RETRYLATER
 * for a server that asked to be called later. A deferred exception is
 * filled in before the call returns (the fill-in is the server's code), so
 * the caller finds the texts and no pfnDeferredFillIn.
 *
 * ServerWait: the server keeps the call it runs waiting for ms (0xFFFFFFFF:
 * until the caller cancels it). Meanwhile a message arrives in the caller's
 * queue every 10 ms, and the caller's filter is asked with MessagePending
 * (the time since its call began; PENDINGTYPE_NESTED for a call made while
 * another runs on the thread); PENDINGMSG_CANCELCALL ends the wait, and the
 * call then answers RPC_E_CALL_CANCELED with no result, whatever the
 * server answers. A call into a local server made from inside the
 * filter's MessagePending fails at once with
 * RPC_E_CANTCALLOUT_INEXTERNALCALL, as the platform refuses to call out
 * while inside a message filter. Returns whether the call was cancelled.
 * Outside such a call it waits ms and asks no filter.
 */
ZRT_API void SetServerMessageFilter(IMessageFilter *filter);
ZRT_API bool ServerWait(DWORD ms);

/*
 * For objects made elsewhere than CreateObject (the server package's) that
 * stand for a local server's: InvokeLocalServer runs one Invoke of object
 * as a local server's object's is run (invoke does the work; a cancelled
 * call leaves no result; a deferred exception arrives filled in), and
 * CProxySecurity is the IClientSecurity such an object answers, its
 * references the owner's.
 */
ZRT_API HRESULT InvokeLocalServer(IDispatch *object, VARIANT *result,
	EXCEPINFO *excep, const std::function<HRESULT()> &invoke);

class ZRT_API CProxySecurity : public IClientSecurity {
public:
    explicit CProxySecurity(IUnknown *owner) : m_pOwner(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE QueryBlanket(IUnknown *, DWORD *, DWORD *,
	    OLECHAR **, DWORD *, DWORD *, void **, DWORD *) override;
    HRESULT STDMETHODCALLTYPE SetBlanket(IUnknown *, DWORD, DWORD,
	    OLECHAR *, DWORD, DWORD, void *, DWORD) override;
    HRESULT STDMETHODCALLTYPE CopyProxy(IUnknown *, IUnknown **) override;

private:
    IUnknown *m_pOwner;		/* the object; its references count */
};

/* AbandonCalls: the calls in progress on the calling thread will never
 * return (the process is exiting below them). An object that only such a
 * call keeps alive (its last reference gone) is destroyed now, and one whose
 * last reference goes later is destroyed at that Release, instead of when
 * the call returns. Nothing may return from those calls afterwards. */
ZRT_API void AbandonCalls();

/*
 * Apartments: a thread that OleInitialize or CoInitializeEx initialises
 * single-threaded has an apartment of its own (see apartments.h for the
 * platform's part, runtime/apartment.h for how calls are carried). Another
 * thread reaches its objects only through proxies, made by unmarshalling;
 * a class is served by the apartment of the thread that registered it. A
 * call carried to an apartment runs when its thread serves its Tcl event
 * loop, or waits for a carried call of its own, or calls ServeCalls, which
 * runs the calls carried to the calling thread's apartment so far (a turn
 * of a message loop, for threads that run no Tcl event loop) and answers
 * how many ran.
 */
ZRT_API size_t ServeCalls();
ZRT_API ULONG RefCount(IUnknown *object);	/* without changing it */

/* MessageBoxA writes "caption: text" and a line break to standard error
 * and answers 1 (IDOK). */

}  // namespace zrt

#endif /* ZEMBA_ZRT_H */
