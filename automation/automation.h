/*
 * automation.h --
 *
 *	The automation platform as the rest of the system sees it: every type,
 *	constant, interface and function that the logic uses, under the
 *	platform's own names, signatures, argument orders and published values.
 *
 *	On Windows the system's own headers stand behind these names. Elsewhere
 *	this header declares them itself and the runtime library (runtime/)
 *	implements them. Code outside automation/ and runtime/ includes only this
 *	header and never asks which of the two it got.
 */

#ifndef ZEMBA_AUTOMATION_H
#define ZEMBA_AUTOMATION_H

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <ocidl.h>
#include <olectl.h>		/* the connection points' result codes */

#else /* !_WIN32: the runtime of this project stands behind the names */

#include <stddef.h>
#include <stdint.h>

#if defined(ZRT_BUILDING)
#define ZRT_API __attribute__((visibility("default")))
#else
#define ZRT_API
#endif

#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define WINAPI

/*
 * Fixed-width Windows types. LONG and ULONG are 32 bits on every platform
 * (LLP64), which is why they are not C's long here.
 */

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int INT;
typedef unsigned int UINT;
typedef int BOOL;
typedef char CHAR;
typedef float FLOAT;
typedef double DOUBLE;
typedef void *PVOID;
typedef void *LPVOID;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef BOOL *LPBOOL;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef const char *LPCCH;
typedef void *HWND;

typedef char16_t WCHAR;		/* one UTF-16 unit */
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef const WCHAR *LPCWCH;
typedef WCHAR OLECHAR;
typedef OLECHAR *LPOLESTR;
typedef const OLECHAR *LPCOLESTR;
typedef OLECHAR *BSTR;		/* length-prefixed, NUL-terminated */

typedef LONG HRESULT;
typedef LONG SCODE;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef DWORD LCID;
typedef DWORD HREFTYPE;
typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
typedef double DATE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef union tagCY {
    struct {
	ULONG Lo;
	LONG Hi;
    };
    LONGLONG int64;		/* the value times 10000 */
} CY;

typedef struct tagDEC {
    USHORT wReserved;
    BYTE scale;
    BYTE sign;
    ULONG Hi32;
    ULONGLONG Lo64;
} DECIMAL;

typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;

typedef GUID IID;
typedef GUID CLSID;
typedef CLSID *LPCLSID;
typedef const GUID &REFGUID;
typedef const IID &REFIID;
typedef const CLSID &REFCLSID;

inline bool
IsEqualGUID(REFGUID a, REFGUID b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
	return false;
    }
    for (int i = 0; i < 8; i++) {
	if (a.Data4[i] != b.Data4[i]) {
	    return false;
	}
    }
    return true;
}
#define IsEqualIID(a, b) IsEqualGUID((a), (b))
#define IsEqualCLSID(a, b) IsEqualGUID((a), (b))

inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

extern "C" {
extern ZRT_API const IID IID_NULL;
extern ZRT_API const IID IID_IUnknown;
extern ZRT_API const IID IID_IDispatch;
extern ZRT_API const IID IID_ITypeInfo;
extern ZRT_API const IID IID_ITypeLib;
extern ZRT_API const IID IID_IClassFactory;
}
#define GUID_NULL IID_NULL
#define CLSID_NULL IID_NULL

/*
 * Result codes.
 */

#define _HRESULT_TYPEDEF_(x) ((HRESULT)(uint32_t)(x))
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
#define SCODE_CODE(sc) ((sc) & 0xFFFF)

#define S_OK			_HRESULT_TYPEDEF_(0x00000000L)
#define S_FALSE			_HRESULT_TYPEDEF_(0x00000001L)
#define NOERROR			S_OK
#define E_NOTIMPL		_HRESULT_TYPEDEF_(0x80004001L)
#define E_NOINTERFACE		_HRESULT_TYPEDEF_(0x80004002L)
#define E_POINTER		_HRESULT_TYPEDEF_(0x80004003L)
#define E_ABORT			_HRESULT_TYPEDEF_(0x80004004L)
#define E_FAIL			_HRESULT_TYPEDEF_(0x80004005L)
#define E_UNEXPECTED		_HRESULT_TYPEDEF_(0x8000FFFFL)
#define E_ACCESSDENIED		_HRESULT_TYPEDEF_(0x80070005L)
#define E_OUTOFMEMORY		_HRESULT_TYPEDEF_(0x8007000EL)
#define E_INVALIDARG		_HRESULT_TYPEDEF_(0x80070057L)
#define RPC_E_CHANGED_MODE	_HRESULT_TYPEDEF_(0x80010106L)
#define CLASS_E_NOAGGREGATION	_HRESULT_TYPEDEF_(0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE _HRESULT_TYPEDEF_(0x80040111L)
#define REGDB_E_CLASSNOTREG	_HRESULT_TYPEDEF_(0x80040154L)
#define CO_E_NOTINITIALIZED	_HRESULT_TYPEDEF_(0x800401F0L)
#define CO_E_CLASSSTRING	_HRESULT_TYPEDEF_(0x800401F3L)
#define CO_E_SERVER_EXEC_FAILURE _HRESULT_TYPEDEF_(0x80080005L)

#define DISP_E_UNKNOWNINTERFACE	_HRESULT_TYPEDEF_(0x80020001L)
#define DISP_E_MEMBERNOTFOUND	_HRESULT_TYPEDEF_(0x80020003L)
#define DISP_E_PARAMNOTFOUND	_HRESULT_TYPEDEF_(0x80020004L)
#define DISP_E_TYPEMISMATCH	_HRESULT_TYPEDEF_(0x80020005L)
#define DISP_E_UNKNOWNNAME	_HRESULT_TYPEDEF_(0x80020006L)
#define DISP_E_NONAMEDARGS	_HRESULT_TYPEDEF_(0x80020007L)
#define DISP_E_BADVARTYPE	_HRESULT_TYPEDEF_(0x80020008L)
#define DISP_E_EXCEPTION	_HRESULT_TYPEDEF_(0x80020009L)
#define DISP_E_OVERFLOW		_HRESULT_TYPEDEF_(0x8002000AL)
#define DISP_E_BADINDEX		_HRESULT_TYPEDEF_(0x8002000BL)
#define DISP_E_UNKNOWNLCID	_HRESULT_TYPEDEF_(0x8002000CL)
#define DISP_E_ARRAYISLOCKED	_HRESULT_TYPEDEF_(0x8002000DL)
#define DISP_E_BADPARAMCOUNT	_HRESULT_TYPEDEF_(0x8002000EL)
#define DISP_E_PARAMNOTOPTIONAL	_HRESULT_TYPEDEF_(0x8002000FL)
#define DISP_E_BADCALLEE	_HRESULT_TYPEDEF_(0x80020010L)
#define DISP_E_NOTACOLLECTION	_HRESULT_TYPEDEF_(0x80020011L)
#define TYPE_E_LIBNOTREGISTERED	_HRESULT_TYPEDEF_(0x8002801DL)
#define TYPE_E_ELEMENTNOTFOUND	_HRESULT_TYPEDEF_(0x8002802BL)

/*
 * Variants.
 */

enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_ILLEGAL = 0xffff,
    VT_ILLEGALMASKED = 0x0fff,
    VT_TYPEMASK = 0x0fff
};

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

/* Flags of VariantChangeType. */
#define VARIANT_NOVALUEPROP	0x01
#define VARIANT_ALPHABOOL	0x02
#define VARIANT_NOUSEROVERRIDE	0x04
#define VARIANT_LOCALBOOL	0x10

struct IUnknown;
struct IDispatch;
struct ITypeInfo;
struct ITypeLib;
struct ITypeComp;
struct IRecordInfo;
struct tagSAFEARRAY;
typedef struct tagSAFEARRAY SAFEARRAY;

typedef struct tagVARIANT VARIANT;
typedef VARIANT VARIANTARG;
typedef VARIANT *LPVARIANT;
typedef VARIANT *LPVARIANTARG;

struct tagVARIANT {
    union {
	struct {
	    VARTYPE vt;
	    WORD wReserved1;
	    WORD wReserved2;
	    WORD wReserved3;
	    union {
		LONGLONG llVal;
		LONG lVal;
		BYTE bVal;
		SHORT iVal;
		FLOAT fltVal;
		DOUBLE dblVal;
		VARIANT_BOOL boolVal;
		SCODE scode;
		CY cyVal;
		DATE date;
		BSTR bstrVal;
		IUnknown *punkVal;
		IDispatch *pdispVal;
		SAFEARRAY *parray;
		BYTE *pbVal;
		SHORT *piVal;
		LONG *plVal;
		LONGLONG *pllVal;
		FLOAT *pfltVal;
		DOUBLE *pdblVal;
		VARIANT_BOOL *pboolVal;
		SCODE *pscode;
		CY *pcyVal;
		DATE *pdate;
		BSTR *pbstrVal;
		IUnknown **ppunkVal;
		IDispatch **ppdispVal;
		SAFEARRAY **pparray;
		VARIANT *pvarVal;
		PVOID byref;
		CHAR cVal;
		USHORT uiVal;
		ULONG ulVal;
		ULONGLONG ullVal;
		INT intVal;
		UINT uintVal;
		DECIMAL *pdecVal;
		CHAR *pcVal;
		USHORT *puiVal;
		ULONG *pulVal;
		ULONGLONG *pullVal;
		INT *pintVal;
		UINT *puintVal;
	    };
	};
	DECIMAL decVal;
    };
};

#define V_VT(X) ((X)->vt)
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_ISARRAY(X) (V_VT(X) & VT_ARRAY)
#define V_I2(X) ((X)->iVal)
#define V_I4(X) ((X)->lVal)
#define V_R4(X) ((X)->fltVal)
#define V_R8(X) ((X)->dblVal)
#define V_CY(X) ((X)->cyVal)
#define V_DATE(X) ((X)->date)
#define V_BSTR(X) ((X)->bstrVal)
#define V_DISPATCH(X) ((X)->pdispVal)
#define V_ERROR(X) ((X)->scode)
#define V_BOOL(X) ((X)->boolVal)
#define V_UNKNOWN(X) ((X)->punkVal)
#define V_UI1(X) ((X)->bVal)

/*
 * Dispatch calls.
 */

typedef struct tagDISPPARAMS {
    VARIANTARG *rgvarg;		/* arguments, the last one first */
    DISPID *rgdispidNamedArgs;	/* ids of the named arguments */
    UINT cArgs;
    UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT (STDMETHODCALLTYPE *pfnDeferredFillIn)(struct tagEXCEPINFO *);
    SCODE scode;
} EXCEPINFO, *LPEXCEPINFO;

#define DISPATCH_METHOD		0x1
#define DISPATCH_PROPERTYGET	0x2
#define DISPATCH_PROPERTYPUT	0x4
#define DISPATCH_PROPERTYPUTREF	0x8

#define DISPID_UNKNOWN		(-1)
#define DISPID_VALUE		0
#define DISPID_PROPERTYPUT	(-3)
#define DISPID_NEWENUM		(-4)
#define DISPID_EVALUATE		(-5)
#define DISPID_CONSTRUCTOR	(-6)
#define DISPID_DESTRUCTOR	(-7)
#define DISPID_COLLECT		(-8)
#define MEMBERID_NIL		DISPID_UNKNOWN

/*
 * Type information.
 */

typedef enum tagTYPEKIND {
    TKIND_ENUM = 0,
    TKIND_RECORD,
    TKIND_MODULE,
    TKIND_INTERFACE,
    TKIND_DISPATCH,
    TKIND_COCLASS,
    TKIND_ALIAS,
    TKIND_UNION,
    TKIND_MAX
} TYPEKIND;

typedef enum tagINVOKEKIND {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8
} INVOKEKIND;

typedef enum tagVARKIND {
    VAR_PERINSTANCE = 0,
    VAR_STATIC,
    VAR_CONST,
    VAR_DISPATCH
} VARKIND;

typedef enum tagFUNCKIND {
    FUNC_VIRTUAL = 0,
    FUNC_PUREVIRTUAL,
    FUNC_NONVIRTUAL,
    FUNC_STATIC,
    FUNC_DISPATCH
} FUNCKIND;

typedef enum tagCALLCONV {
    CC_FASTCALL = 0,
    CC_CDECL = 1,
    CC_MSCPASCAL,
    CC_PASCAL = CC_MSCPASCAL,
    CC_MACPASCAL,
    CC_STDCALL,
    CC_FPFASTCALL,
    CC_SYSCALL,
    CC_MPWCDECL,
    CC_MPWPASCAL,
    CC_MAX
} CALLCONV;

typedef enum tagSYSKIND {
    SYS_WIN16 = 0,
    SYS_WIN32,
    SYS_MAC,
    SYS_WIN64
} SYSKIND;

enum VARFLAGS {
    VARFLAG_FREADONLY = 0x1,
    VARFLAG_FSOURCE = 0x2,
    VARFLAG_FBINDABLE = 0x4,
    VARFLAG_FREQUESTEDIT = 0x8,
    VARFLAG_FDISPLAYBIND = 0x10,
    VARFLAG_FDEFAULTBIND = 0x20,
    VARFLAG_FHIDDEN = 0x40
};

#define PARAMFLAG_NONE		0x00
#define PARAMFLAG_FIN		0x01
#define PARAMFLAG_FOUT		0x02
#define PARAMFLAG_FLCID		0x04
#define PARAMFLAG_FRETVAL	0x08
#define PARAMFLAG_FOPT		0x10
#define PARAMFLAG_FHASDEFAULT	0x20

typedef struct tagARRAYDESC ARRAYDESC;

typedef struct tagTYPEDESC {
    union {
	struct tagTYPEDESC *lptdesc;	/* VT_PTR, VT_SAFEARRAY */
	ARRAYDESC *lpadesc;		/* VT_CARRAY */
	HREFTYPE hreftype;		/* VT_USERDEFINED */
    };
    VARTYPE vt;
} TYPEDESC;

typedef struct tagIDLDESC {
    ULONG_PTR dwReserved;
    USHORT wIDLFlags;
} IDLDESC;

typedef struct tagPARAMDESCEX {
    ULONG cBytes;
    VARIANTARG varDefaultValue;
} PARAMDESCEX, *LPPARAMDESCEX;

typedef struct tagPARAMDESC {
    LPPARAMDESCEX pparamdescex;
    USHORT wParamFlags;
} PARAMDESC;

typedef struct tagELEMDESC {
    TYPEDESC tdesc;
    union {
	IDLDESC idldesc;
	PARAMDESC paramdesc;
    };
} ELEMDESC;

typedef struct tagTYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
} TYPEATTR;

typedef struct tagFUNCDESC {
    MEMBERID memid;
    SCODE *lprgscode;
    ELEMDESC *lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;		/* -1: a variable argument list */
    SHORT oVft;
    SHORT cScodes;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
} FUNCDESC;

typedef struct tagVARDESC {
    MEMBERID memid;
    LPOLESTR lpstrSchema;
    union {
	ULONG oInst;		/* VAR_PERINSTANCE, VAR_DISPATCH */
	VARIANT *lpvarValue;	/* VAR_CONST */
    };
    ELEMDESC elemdescVar;
    WORD wVarFlags;
    VARKIND varkind;
} VARDESC;

typedef struct tagTLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
} TLIBATTR;

/*
 * Interfaces, with the platform's method names in its slot order.
 */

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

struct IDispatch : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *pctinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid,
	    ITypeInfo **ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid,
	    LPOLESTR *rgszNames, UINT cNames, LCID lcid,
	    DISPID *rgDispId) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember,
	    REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pDispParams,
	    VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr) = 0;
};

struct ITypeInfo : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR **ppTypeAttr) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp **ppTComp) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index,
	    FUNCDESC **ppFuncDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index,
	    VARDESC **ppVarDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid,
	    BSTR *rgBstrNames, UINT cMaxNames, UINT *pcNames) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index,
	    HREFTYPE *pRefType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index,
	    INT *pImplTypeFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR *rgszNames,
	    UINT cNames, MEMBERID *pMemId) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(PVOID pvInstance,
	    MEMBERID memid, WORD wFlags, DISPPARAMS *pDispParams,
	    VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid,
	    BSTR *pBstrName, BSTR *pBstrDocString, DWORD *pdwHelpContext,
	    BSTR *pBstrHelpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID memid,
	    INVOKEKIND invKind, BSTR *pBstrDllName, BSTR *pBstrName,
	    WORD *pwOrdinal) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType,
	    ITypeInfo **ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID memid,
	    INVOKEKIND invKind, PVOID *ppv) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *pUnkOuter,
	    REFIID riid, PVOID *ppvObj) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMops(MEMBERID memid,
	    BSTR *pBstrMops) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib **ppTLib,
	    UINT *pIndex) = 0;
    virtual void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR *pTypeAttr) = 0;
    virtual void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC *pFuncDesc) = 0;
    virtual void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC *pVarDesc) = 0;
};

struct ITypeLib : public IUnknown {
    virtual UINT STDMETHODCALLTYPE GetTypeInfoCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index,
	    ITypeInfo **ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index,
	    TYPEKIND *pTKind) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid,
	    ITypeInfo **ppTinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR **ppTLibAttr) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp **ppTComp) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDocumentation(INT index,
	    BSTR *pBstrName, BSTR *pBstrDocString, DWORD *pdwHelpContext,
	    BSTR *pBstrHelpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsName(LPOLESTR szNameBuf,
	    ULONG lHashVal, BOOL *pfName) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindName(LPOLESTR szNameBuf,
	    ULONG lHashVal, ITypeInfo **ppTInfo, MEMBERID *rgMemId,
	    USHORT *pcFound) = 0;
    virtual void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR *pTLibAttr) = 0;
};

struct IClassFactory : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *pUnkOuter,
	    REFIID riid, void **ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};

/*
 * Contexts, locales, code pages and message boxes.
 */

#define CLSCTX_INPROC_SERVER	0x1
#define CLSCTX_INPROC_HANDLER	0x2
#define CLSCTX_LOCAL_SERVER	0x4
#define CLSCTX_REMOTE_SERVER	0x10
#define CLSCTX_INPROC		(CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER \
    (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | \
    CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define LANG_NEUTRAL		0x00
#define SUBLANG_DEFAULT		0x01
#define LOCALE_SYSTEM_DEFAULT	((LCID)0x0800)
#define LOCALE_USER_DEFAULT	((LCID)0x0400)
#define LOCALE_NEUTRAL		((LCID)0x0000)
#define LOCALE_INVARIANT	((LCID)0x007F)
#define LOCALE_NOUSEROVERRIDE	0x80000000

#define CP_ACP			0
#define CP_OEMCP		1
#define CP_UTF8			65001
#define MB_PRECOMPOSED		0x00000001
#define MB_COMPOSITE		0x00000002
#define MB_USEGLYPHCHARS	0x00000004
#define MB_ERR_INVALID_CHARS	0x00000008
#define WC_ERR_INVALID_CHARS	0x00000080

#define MB_OK			0x00000000L
#define MB_ICONERROR		0x00000010L
#define MB_ICONHAND		MB_ICONERROR
#define MB_ICONSTOP		MB_ICONERROR

/*
 * Functions.
 */

extern "C" {

ZRT_API HRESULT STDAPICALLTYPE OleInitialize(LPVOID pvReserved);
ZRT_API void STDAPICALLTYPE OleUninitialize(void);
ZRT_API HRESULT STDAPICALLTYPE CLSIDFromProgID(LPCOLESTR lpszProgID,
	LPCLSID lpclsid);
ZRT_API HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID rclsid,
	IUnknown *pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID *ppv);

ZRT_API BSTR STDAPICALLTYPE SysAllocString(const OLECHAR *psz);
ZRT_API BSTR STDAPICALLTYPE SysAllocStringLen(const OLECHAR *strIn,
	UINT ui);
ZRT_API UINT STDAPICALLTYPE SysStringLen(BSTR pbstr);
ZRT_API UINT STDAPICALLTYPE SysStringByteLen(BSTR bstr);
ZRT_API void STDAPICALLTYPE SysFreeString(BSTR bstrString);

ZRT_API void STDAPICALLTYPE VariantInit(VARIANTARG *pvarg);
ZRT_API HRESULT STDAPICALLTYPE VariantClear(VARIANTARG *pvarg);
ZRT_API HRESULT STDAPICALLTYPE VariantCopy(VARIANTARG *pvargDest,
	const VARIANTARG *pvargSrc);
ZRT_API HRESULT STDAPICALLTYPE VariantChangeType(VARIANTARG *pvargDest,
	const VARIANTARG *pvarSrc, USHORT wFlags, VARTYPE vt);
ZRT_API HRESULT STDAPICALLTYPE VariantChangeTypeEx(VARIANTARG *pvargDest,
	const VARIANTARG *pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt);

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;		/* 0 for Sunday */
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

ZRT_API INT STDAPICALLTYPE SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime,
	DOUBLE *pvtime);
ZRT_API INT STDAPICALLTYPE VariantTimeToSystemTime(DOUBLE vtime,
	LPSYSTEMTIME lpSystemTime);

ZRT_API LCID WINAPI GetUserDefaultLCID(void);
ZRT_API LCID WINAPI GetSystemDefaultLCID(void);

ZRT_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags,
	LPCCH lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
	int cchWideChar);
ZRT_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags,
	LPCWCH lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
	int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar);

ZRT_API int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption,
	UINT uType);

}

#include "activation.h"
#include "arrays.h"		/* SAFEARRAY and reading through references */
#include "typelibs.h"
#include "collections.h"	/* enumerators, connection points */
#include "typebuild.h"		/* building type libraries */
#include "registry.h"		/* keys and values of the registry */
#include "apartments.h"		/* threading models, marshalling */
#include "classobjects.h"	/* class objects a process offers */
#include "crossprocess.h"	/* calls turned away, waits for answers */

#endif /* !_WIN32 */

/*
 * The code page of the interpreter's text. Tcl hands commands UTF-8 and takes
 * UTF-8 back on every platform, so every conversion between interpreter text
 * and automation strings uses this code page and no flags (the platform
 * refuses MB_PRECOMPOSED together with CP_UTF8).
 */

#define AUTOMATION_TEXT_CP	CP_UTF8

#endif /* ZEMBA_AUTOMATION_H */
