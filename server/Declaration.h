/*
 * Declaration.h --
 *
 *	What the server package knows of a declared library, needing no Tcl:
 *	its types with their members, parameters and constants as declared,
 *	each member's behaviour, and the calls that behaviour serves. The
 *	package builds the platform's type library from it (TypeLibBuild.cpp),
 *	presents that library to clients with what the platform's builder
 *	cannot hold (TypeView.cpp), and dispatches the calls of its objects
 *	over it (ServerObject.cpp, Invoke.cpp), alike on every platform.
 *
 *	Names: members, parameters and ProgIDs match without regard to the
 *	case of ASCII letters and of nothing else (NameRule.h).
 */

#ifndef ZEMBA_SERVER_DECLARATION_H
#define ZEMBA_SERVER_DECLARATION_H

#include "automation.h"
#include "NameRule.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

/*
 * Source --
 *	A value a platform call reads: some platform headers take the
 *	source of VariantCopy and VariantChangeType as not const.
 */

inline VARIANT *
Source(const VARIANT *v)
{
    return const_cast<VARIANT *>(v);
}

/*
 * CValue --
 *	A VARIANT that owns its value: copies with VariantCopy, clears on
 *	destruction. What a declaration keeps (stored values, defaults,
 *	constants, fixed answers) and what a log records.
 */

class CValue {
public:
    CValue() { VariantInit(&m_Value); }
    explicit CValue(const VARIANT &v) {
	VariantInit(&m_Value);
	VariantCopy(&m_Value, Source(&v));
    }
    CValue(const CValue &other) : CValue(other.m_Value) {}
    CValue &operator=(const CValue &other) {
	if (this != &other) {
	    VARIANT copy;
	    VariantInit(&copy);
	    VariantCopy(&copy, Source(&other.m_Value));
	    VariantClear(&m_Value);
	    m_Value = copy;
	}
	return *this;
    }
    ~CValue() { VariantClear(&m_Value); }
    VARIANT *get() { return &m_Value; }
    const VARIANT *get() const { return &m_Value; }

private:
    VARIANT m_Value;
};

/*
 * CCall --
 *	One invocation of a member as the package's dispatch hands it to the
 *	member's behaviour, after it checked the member, the kind, the
 *	argument count and the named arguments and coerced each argument to
 *	its declared type.
 */

struct CCall {
    IDispatch *self;		/* the object invoked (no reference added) */
    MEMBERID memid;		/* the member invoked */
    WORD flags;			/* wFlags as received */
    std::vector<VARIANT> args;	/* the arguments in declaration order, each
				 * coerced to its declared type (VARIANT
				 * parameters as received); an omitted
				 * optional one is VT_ERROR holding
				 * DISP_E_PARAMNOTFOUND, or its default
				 * value when it has one. A put's value is
				 * the last one. Owned by the dispatch,
				 * valid during the call only. */
    VARIANT *result;		/* where the member's value goes; null when
				 * the caller asked for none */
    EXCEPINFO *excep;		/* the caller's record, or null */
};

/*
 * CHandler --
 *	A member's behaviour: S_OK, DISP_E_EXCEPTION after RaiseException,
 *	or any other HRESULT, which the dispatch hands back (clearing the
 *	result on a failure). A C++ exception thrown out of it is answered
 *	with E_OUTOFMEMORY (std::bad_alloc) or E_UNEXPECTED.
 */

typedef std::function<HRESULT(CCall &)> CHandler;

/*
 * RaiseException --
 *	Fills the call's EXCEPINFO (when there is one) and returns
 *	DISP_E_EXCEPTION. With deferred set, only pfnDeferredFillIn is stored
 *	and the texts are filled in when the caller runs it (in the process
 *	of the object); dwHelpContext is helpContext either way.
 */

HRESULT RaiseException(CCall &call, WORD wCode, SCODE scode,
	const std::string &source, const std::string &description,
	const std::string &helpFile = "", bool deferred = false,
	DWORD helpContext = 0);

/*
 * CDocumentation --
 *	What GetDocumentation answers besides a name: an empty text is
 *	answered as a null BSTR.
 */

struct CDocumentation {
    std::string help;		/* pBstrDocString */
    DWORD helpContext = 0;	/* pdwHelpContext */
    std::string helpFile;	/* pBstrHelpFile */
};

/*
 * CTypeChain --
 *	The rest of a declared type beyond its vt: for VT_PTR and
 *	VT_SAFEARRAY the types pointed to, outermost first; for a
 *	VT_USERDEFINED at the end the name of the library's type it refers
 *	to (a name the library lacks refers to nothing).
 */

struct CTypeChain {
    std::vector<VARTYPE> inner;
    std::string userType;
};

struct CParamDecl {
    std::string name;		/* as GetNames delivers it */
    VARTYPE vt = VT_VARIANT;	/* declared type; VT_BYREF and VT_ARRAY
				 * are described as VT_PTR and VT_SAFEARRAY
				 * over the type */
    USHORT flags = 0;		/* wParamFlags as declared; 0: PARAMFLAG_FIN,
				 * with PARAMFLAG_FOUT for VT_BYREF. FOPT
				 * makes it optional even before the
				 * trailing optional ones */
    CTypeChain chain;		/* for a vt without VT_BYREF or VT_ARRAY */
    bool hasDefault = false;	/* defaultValue is its default */
    CValue defaultValue;
    bool exactFlags = false;	/* flags are handed out as they are (no
				 * default, no PARAMFLAG_FOPT added) */
};

struct CFuncDecl {
    std::string name;
    MEMBERID memid = 0;
    INVOKEKIND invkind = INVOKE_FUNC;
    VARTYPE retType = VT_VOID;	/* for a put, the type of the value put */
    std::vector<CParamDecl> params;	/* a put's index parameters */
    SHORT cParamsOpt = 0;	/* trailing optional ones; -1: variable */
    int namesDelivered = -1;	/* GetNames gives at most this many names
				 * for the memid (-1: all; 0: it fails) */
    CHandler handler;		/* empty: a get answers the stored value, a
				 * put stores it, a method answers EMPTY */
    CValue initial;		/* a property's stored value in a new object */
    CTypeChain retChain;
    WORD funcFlags = 0;		/* wFuncFlags */
    CDocumentation doc;
    WORD exactFlags = 0;	/* non-zero: only calls with exactly these
				 * kind flags reach it; others of its memid
				 * get otherFlagsResult */
    HRESULT otherFlagsResult = E_NOTIMPL;
};

struct CVarDecl {
    std::string name;
    MEMBERID memid = 0;
    VARTYPE vt = VT_I4;		/* declared type */
    VARKIND kind = VAR_DISPATCH;	/* VAR_CONST in an enumeration */
    WORD flags = 0;		/* wVarFlags */
    CValue value;		/* VAR_CONST: as stored (its vt may differ
				 * from the declared one); otherwise a new
				 * object's stored value */
    int namesDelivered = -1;
    CTypeChain chain;
    CDocumentation doc;
};

/* Faults a type's information can be made to show: each failing call
 * answers E_FAIL and hands out nothing. */
struct CTypeFaults {
    bool getContainingTypeLib = false;
    bool getTypeAttr = false;
    bool libGetTypeInfo = false;	/* the library's GetTypeInfo */
    bool getIDsOfNames = false;		/* ITypeInfo::GetIDsOfNames */
    std::set<UINT> funcDesc;		/* GetFuncDesc at these declared
					 * indexes */
    std::set<UINT> varDesc;
};

/* One interface a coclass implements: a type of the library by name. */
struct CImplDecl {
    std::string name;
    INT flags = 0;		/* IMPLTYPEFLAG_ bits */
};

struct CTypeDecl {
    std::string name;
    TYPEKIND kind = TKIND_DISPATCH;	/* DISPATCH, ENUM or COCLASS */
    GUID guid = {};		/* zero: the package makes one */
    std::vector<CFuncDecl> funcs;
    std::vector<CVarDecl> vars;
    CTypeFaults faults;
    WORD majorVersion = 1;
    WORD minorVersion = 0;
    WORD typeFlags = 0;		/* TYPEFLAG_ bits */
    CDocumentation doc;
    std::vector<CImplDecl> impls;	/* a coclass's interfaces */
};

struct CLibraryDecl {
    std::string name;
    GUID guid = {};		/* zero: the package makes one */
    std::vector<CTypeDecl> types;	/* index order */
    WORD majorVersion = 1;
    WORD minorVersion = 0;
    LCID lcid = 0;
    WORD libFlags = 0;		/* LIBFLAG_ bits */
    CDocumentation doc;

    /* The index of the type of that name, or -1. */
    int TypeIndex(const std::string &typeName) const {
	for (size_t i = 0; i < types.size(); i++) {
	    if (types[i].name == typeName) {
		return (int) i;
	    }
	}
	return -1;
    }
};

/*
 * CPublished --
 *	The versions under which a declaration is published (Publish.cpp): a
 *	guid names one contract, so a library or type declared again under a
 *	guid with anything else than before gets a minor version of its own.
 */

struct CPublished {
    WORD libraryMinor = 0;
    std::vector<WORD> typeMinors;	/* per type, index order */
};

CPublished PublishDeclaration(const CLibraryDecl &decl);

/*
 * BuildTypeLibrary --
 *	The platform's type library of a declaration (TypeLibBuild.cpp),
 *	built with CreateTypeLib2 under the published versions, its null
 *	GUIDs replaced in decl by fresh ones. Returns S_OK with *built (one
 *	reference) and *hrefs (the href under which each type is referred to,
 *	index order), or the failing call's HRESULT with *step naming it.
 */

HRESULT BuildTypeLibrary(CLibraryDecl &decl, const CPublished &published,
	ITypeLib **built, std::vector<HREFTYPE> *hrefs, std::string *step);

/*
 * BuiltTypeNames --
 *	The names under which the builder makes a declaration's types: the
 *	declared one, but for a name an earlier type has already (the
 *	platform refuses two types of one name in any letter case) that name
 *	followed by _ and a number. The views answer the declared names.
 */

std::vector<std::string> BuiltTypeNames(const CLibraryDecl &decl);

#endif /* ZEMBA_SERVER_DECLARATION_H */
