/*
 * Declarations.h --
 *
 *	A declared library, as the runtime's declarative objects and the
 *	server package's both describe theirs: its types with their members,
 *	parameters and constants as declared, each member's behaviour, and
 *	the call that behaviour serves. The runtime names these types in its
 *	own namespace (zrt.h: LibraryDesc, TypeDesc, Function, Param, ...).
 *	Needs no Tcl, so that the runtime can use it.
 */

#ifndef ZEMBA_DECLARATIONS_H
#define ZEMBA_DECLARATIONS_H

#include "automation.h"

#include <functional>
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
 * CMemberCall --
 *	One invocation of a member as a standard dispatch hands it to the
 *	member's behaviour, after it checked the member, the kind, the
 *	argument count and the named arguments and coerced each argument to
 *	its declared type.
 */

struct CMemberCall {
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

typedef std::function<HRESULT(CMemberCall &)> CHandler;

/*
 * CDocumentation --
 *	What GetDocumentation answers for a library, a type or a member
 *	besides its name: an empty text is answered as a null BSTR.
 */

struct CDocumentation {
    std::string help;		/* pBstrDocString */
    DWORD helpContext = 0;	/* pdwHelpContext */
    std::string helpFile;	/* pBstrHelpFile */
};

/*
 * CTypeChain --
 *	The rest of a TYPEDESC beyond its vt: for VT_PTR and VT_SAFEARRAY the
 *	types pointed to, outermost first (each of them VT_PTR or VT_SAFEARRAY
 *	but the last); for a VT_USERDEFINED at the end of the chain the name of
 *	the type of the same library it refers to, which GetRefTypeInfo hands
 *	out (a name the library lacks gives an href that GetRefTypeInfo
 *	refuses with TYPE_E_ELEMENTNOTFOUND).
 */

struct CTypeChain {
    std::vector<VARTYPE> inner;	/* lptdesc->vt, lptdesc->lptdesc->vt, ... */
    std::string userType;	/* VT_USERDEFINED: the referenced type */
};

struct CParamDecl {
    CParamDecl(const std::string &n = std::string(), VARTYPE v = VT_VARIANT,
	    USHORT f = 0)
	: name(n), vt(v), flags(f) {}
    std::string name;		/* as GetNames delivers it */
    VARTYPE vt = VT_VARIANT;	/* declared type; the FUNCDESC describes
				 * VT_BYREF as VT_PTR and VT_ARRAY as
				 * VT_SAFEARRAY over lptdesc, as the
				 * platform does */
    USHORT flags = 0;		/* wParamFlags (PARAMFLAG_FOPT is added
				 * for the trailing optional ones); 0:
				 * PARAMFLAG_FIN, with PARAMFLAG_FOUT for a
				 * VT_BYREF type. PARAMFLAG_FOPT makes a
				 * parameter before them optional too: it
				 * may be passed as missing */
    CTypeChain chain;		/* the rest of a TYPEDESC whose vt has no
				 * VT_BYREF or VT_ARRAY flag */
    bool hasDefault = false;	/* pparamdescex holds defaultValue, and
				 * PARAMFLAG_FHASDEFAULT is added */
    CValue defaultValue;	/* varDefaultValue */
    bool exactFlags = false;	/* flags are handed out as they are
				 * (PARAMFLAG_FOPT and FHASDEFAULT
				 * included, 0 too): a parameter that
				 * ICreateTypeInfo::AddFuncDesc gave */
};

struct CFuncDecl {
    std::string name;
    MEMBERID memid = 0;
    INVOKEKIND invkind = INVOKE_FUNC;
    VARTYPE retType = VT_VOID;	/* elemdescFunc.tdesc.vt; for a put, the
				 * type of the value put */
    std::vector<CParamDecl> params;	/* for a put: none needed, the value is
				 * typed by retType */
    SHORT cParamsOpt = 0;	/* trailing optional parameters; -1 makes
				 * the list variable (any count after the
				 * fixed ones) */
    int namesDelivered = -1;	/* how many names GetNames gives for this
				 * memid (member name first): -1 all of them,
				 * 0 makes GetNames fail with
				 * TYPE_E_ELEMENTNOTFOUND. GetNames answers
				 * for the first function of a memid, else
				 * the first variable. */
    CHandler handler;		/* empty: a get returns the object's stored
				 * value for memid, a put stores it, a method
				 * returns VT_EMPTY */
    CValue initial;		/* a property's stored value in a new object */
    CTypeChain retChain;		/* the rest of elemdescFunc.tdesc */
    WORD funcFlags = 0;		/* wFuncFlags */
    CDocumentation doc;		/* GetDocumentation of its memid (that of
				 * the first function with it) */
    WORD exactFlags = 0;	/* non-zero: the member answers only a call
				 * whose kind flags (the DISPATCH_* bits of
				 * wFlags) are exactly these, as some objects
				 * answer only DISPATCH_METHOD |
				 * DISPATCH_PROPERTYGET; any other call of
				 * its memid gets otherFlagsResult */
    HRESULT otherFlagsResult = E_NOTIMPL;
};

struct CVarDecl {
    std::string name;
    MEMBERID memid = 0;
    VARTYPE vt = VT_I4;		/* declared type, elemdescVar.tdesc.vt */
    VARKIND kind = VAR_DISPATCH;/* VAR_CONST in an enumeration */
    WORD flags = 0;		/* wVarFlags: VARFLAG_FREADONLY */
    CValue value;		/* VAR_CONST: *lpvarValue exactly as stored,
				 * whose vt may differ from the declared one;
				 * otherwise a new object's stored value */
    int namesDelivered = -1;	/* as for CFuncDecl */
    CTypeChain chain;		/* the rest of elemdescVar.tdesc */
    CDocumentation doc;		/* GetDocumentation of its memid */
};

/* Faults a type's information can be made to show; each failing call
 * answers E_FAIL and hands out nothing. */
struct CTypeFaults {
    bool getContainingTypeLib = false;	/* fails */
    bool getTypeAttr = false;		/* fails */
    bool libGetTypeInfo = false;	/* ITypeLib::GetTypeInfo fails for it */
    bool getIDsOfNames = false;		/* ITypeInfo::GetIDsOfNames fails */
    std::set<UINT> funcDesc;		/* GetFuncDesc fails at these indexes */
    std::set<UINT> varDesc;		/* GetVarDesc fails at these indexes */
};

/*
 * CImplDecl --
 *	One interface a coclass implements (cImplTypes, GetRefTypeOfImplType,
 *	GetImplTypeFlags): a type of the same library by name, and its
 *	IMPLTYPEFLAG_ bits (FDEFAULT, FSOURCE, ...).
 */

struct CImplDecl {
    std::string name;		/* the interface; one the library lacks
				 * gives an href that GetRefTypeInfo
				 * refuses */
    INT flags = 0;		/* GetImplTypeFlags */
};

struct CTypeDecl {
    std::string name;		/* as the library's GetDocumentation gives */
    TYPEKIND kind = TKIND_DISPATCH;	/* TKIND_DISPATCH, TKIND_ENUM or
					 * TKIND_COCLASS */
    GUID guid = {};		/* zero: one is made */
    std::vector<CFuncDecl> funcs;	/* FUNCDESC order */
    std::vector<CVarDecl> vars;		/* VARDESC order */
    CTypeFaults faults;
    WORD majorVersion = 1;	/* TYPEATTR wMajorVerNum */
    WORD minorVersion = 0;	/* TYPEATTR wMinorVerNum */
    WORD typeFlags = 0;		/* TYPEATTR wTypeFlags (TYPEFLAG_) */
    CDocumentation doc;		/* GetDocumentation(MEMBERID_NIL) and the
				 * library's GetDocumentation(index) */
    std::vector<CImplDecl> impls;	/* a coclass's interfaces */
};

struct CLibraryDecl {
    std::string name;
    GUID guid = {};		/* zero: one is made */
    std::vector<CTypeDecl> types;	/* ITypeLib index order */
    WORD majorVersion = 1;	/* TLIBATTR wMajorVerNum */
    WORD minorVersion = 0;	/* TLIBATTR wMinorVerNum */
    LCID lcid = 0;		/* TLIBATTR lcid */
    WORD libFlags = 0;		/* TLIBATTR wLibFlags (LIBFLAG_) */
    CDocumentation doc;		/* GetDocumentation(-1) */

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

#endif /* ZEMBA_DECLARATIONS_H */
