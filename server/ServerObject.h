/*
 * ServerObject.h --
 *
 *	An object of a declared class (ServerObject.cpp, Invoke.cpp): an
 *	IDispatch whose Invoke is the package's own, over the declaration of
 *	its dispatch interface, checking and coercing each call as the
 *	platform's standard dispatch does and handing it to the member's
 *	behaviour; it keeps its properties' stored values, logs the calls it
 *	receives when asked, and, when its class names a coclass, offers that
 *	class's information and a connection point per source interface
 *	(Connections.cpp).
 *
 *	The checks of Invoke, in order:
 *	  riid other than IID_NULL		DISP_E_UNKNOWNINTERFACE
 *	  a member that answers only one combination of flags called with
 *	  another				its otherFlagsResult
 *	  no member with the memid and a matching kind (a variable answers
 *	  get and put, a read-only one get)	DISP_E_MEMBERNOTFOUND
 *	  named arguments to an object that takes none but a put's value
 *						DISP_E_NONAMEDARGS
 *	  a put without the named DISPID_PROPERTYPUT, a named DISPID that is
 *	  no parameter or names one twice	DISP_E_PARAMNOTFOUND
 *	  more positional arguments than declared (none too many for a
 *	  variable list), or fewer in all than the required ones
 *						DISP_E_BADPARAMCOUNT
 *	  a required parameter without an argument, or passed as missing
 *						DISP_E_PARAMNOTOPTIONAL
 *	  an argument that does not coerce	the coercion's HRESULT, with
 *						*puArgErr its rgvarg position
 *	A by-reference parameter takes a reference of its type as it is, a
 *	value converted into a temporary that it refers to, and, declared
 *	VT_BYREF|VT_VARIANT, any argument by a reference to it. A variable
 *	list (cParamsOpt -1) takes no named arguments (DISP_E_NONAMEDARGS);
 *	when its last parameter is a SAFEARRAY of VARIANT, the arguments
 *	after the fixed ones reach it as a vector of copies.
 *	The result is converted to the declared type unless that is VARIANT,
 *	VOID or HRESULT; no value at all for DISPATCH or UNKNOWN is a null
 *	object of that type.
 */

#ifndef ZEMBA_SERVER_SERVEROBJECT_H
#define ZEMBA_SERVER_SERVEROBJECT_H

#include "Accounts.h"
#include "Declaration.h"
#include "Text.h"
#include "TypeView.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/* What an object offers, from its class's options. */
struct CObjectOptions {
    bool dispatch = true;	/* QueryInterface answers IID_IDispatch */
    bool typeInfo = true;	/* GetTypeInfoCount answers 1, else 0 */
    HRESULT getTypeInfoResult = S_OK;	/* a failure GetTypeInfo answers */
    int classIndex = -1;	/* the coclass of the library it is, or -1 */
    bool log = false;		/* it logs its calls from its creation */
    bool namedArgs = true;	/* it takes named arguments */
    bool localServer = false;	/* it is called as an object of another
				 * process is, through its proxy (where
				 * the project's runtime stands in for the
				 * platform; see RuntimeHooks.h) */
    std::function<void(IDispatch *)> onLastRelease;
				/* runs inside the Release that takes the
				 * count to zero, before the object goes; it
				 * must take no reference on it */
};

/* One call an object received, as it received it. */
struct CLoggedCall {
    std::string method;		/* "QueryInterface", "AddRef", "Release",
				 * "GetTypeInfoCount", "GetTypeInfo",
				 * "GetIDsOfNames", "Invoke" */
    std::vector<COleText> names;	/* GetIDsOfNames */
    DISPID memid = 0;		/* Invoke */
    WORD flags = 0;
    std::vector<CValue> args;	/* rgvarg in array order, copied before
				 * the call ran */
    std::vector<DISPID> named;	/* rgdispidNamedArgs */
    bool resultWanted = false;
    bool argErrGiven = false;
    HRESULT hr = S_OK;		/* what the object answered */
};

class CConnections;

class CServerObject : public IDispatch, public CCounted {
public:
    /* An object over the dispatch type at typeIndex of lib, with one
     * reference; null when the type is no dispatch interface or the
     * options' class is no coclass of lib. */
    static CServerObject *Make(CTypeLibView *lib, UINT typeIndex,
	    const CObjectOptions &options);
    /* The live object at p, or null. */
    static CServerObject *Find(const void *p);
    /* Calls in progress on this thread will never return (the process
     * exits below them): see the file Invoke.cpp. */
    static void AbandonCalls();

    /* IUnknown */
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    /* IDispatch */
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid,
	    ITypeInfo **ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames,
	    UINT cNames, LCID lcid, DISPID *rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid,
	    LCID lcid, WORD wFlags, DISPPARAMS *pDispParams,
	    VARIANT *pVarResult, EXCEPINFO *pExcepInfo,
	    UINT *puArgErr) override;

    /* The package's own use. */
    const CTypeDecl &Type() const { return *m_pType; }
    CTypeLibView *Library() const { return m_pLib; }
    CConnections *Events() const { return m_pEvents.get(); }
    HRESULT GetStored(MEMBERID memid, VARIANT *out) const;
    void SetStored(MEMBERID memid, const VARIANT &value);
    bool Logging() const { return m_Log; }
    void SetLogging(bool on) { m_Log = on; }
    std::vector<CLoggedCall> CallLog() const;
    void ClearCallLog();

    /* Whether a stored value of the object is the object at p. */
    bool StoresObject(const void *p) const;

private:
    struct CLogMute {			/* see ServerObject.cpp */
	CLogMute() { s_Depth++; }
	~CLogMute() { s_Depth--; }
	static thread_local int s_Depth;	/* the thread's */
    };

    CServerObject(CTypeLibView *lib, UINT typeIndex,
	    const CObjectOptions &options);
    ~CServerObject() override;
    size_t LogCall(const char *method);	/* an entry's index, or none */
    void LogResult(size_t entry, HRESULT hr);
    size_t LogInvoke(DISPID memid, WORD flags, const DISPPARAMS *params,
	    bool result, bool argErr);
    HRESULT DoInvoke(DISPID memid, WORD wFlags, DISPPARAMS *params,
	    VARIANT *result, EXCEPINFO *excep, UINT *argErr);
    void Destroy();

    CTypeLibView *m_pLib;		/* referenced */
    UINT m_TypeIndex;
    const CTypeDecl *m_pType;		/* the interface's declaration */
    CObjectOptions m_Options;
    bool m_Log;				/* it logs its calls */
    std::vector<CLoggedCall> m_Calls;	/* what it logged, oldest first */
    std::map<MEMBERID, CValue> m_Stored;	/* property values */
    int m_CallDepth = 0;		/* Invoke calls running on it */
    bool m_Abandoned = false;		/* they will never return */
    std::unique_ptr<CConnections> m_pEvents;	/* or null without a
						 * class */
    std::shared_ptr<IClientSecurity> m_pSecurity;
					/* a local server's, or null */
};

#endif /* ZEMBA_SERVER_SERVEROBJECT_H */
