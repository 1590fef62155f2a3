/*
 * typebuild.h --
 *
 *	Building type libraries at run time, for hosts without the platform:
 *	CreateTypeLib2 and the creation interfaces of a library and of its
 *	types (ICreateTypeLib, ICreateTypeLib2, ICreateTypeInfo,
 *	ICreateTypeInfo2), with the platform's names, slot orders, published
 *	interface ids and result codes, and CoCreateGuid for the GUIDs a
 *	builder gives its library and types. Included from automation.h's
 *	block for those hosts; on Windows the system's headers declare all of
 *	this.
 *
 *	As on the platform, the object CreateTypeLib2 answers is the library
 *	itself: it answers QueryInterface for ITypeLib, and each
 *	ICreateTypeInfo it makes answers for ITypeInfo, so what is built can
 *	be read while it is being built.
 */

#ifndef ZEMBA_TYPEBUILD_H
#define ZEMBA_TYPEBUILD_H

#ifndef ZEMBA_AUTOMATION_H
#error "include automation.h, not typebuild.h"
#endif

#define TYPE_E_AMBIGUOUSNAME	_HRESULT_TYPEDEF_(0x8002802CL)
#define TYPE_E_NAMECONFLICT	_HRESULT_TYPEDEF_(0x8002802DL)
#define TYPE_E_WRONGTYPEKIND	_HRESULT_TYPEDEF_(0x8002802AL)

struct ICreateTypeInfo;

extern "C" {
extern ZRT_API const IID IID_ICreateTypeLib;
extern ZRT_API const IID IID_ICreateTypeLib2;
extern ZRT_API const IID IID_ICreateTypeInfo;
extern ZRT_API const IID IID_ICreateTypeInfo2;
extern ZRT_API const GUID IID_StdOle;	/* the standard OLE types' library */
}

struct ICreateTypeLib : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateTypeInfo(LPOLESTR szName,
	    TYPEKIND tkind, ICreateTypeInfo **ppCTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetName(LPOLESTR szName) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVersion(WORD wMajorVerNum,
	    WORD wMinorVerNum) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGuid(REFGUID guid) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDocString(LPOLESTR szDoc) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpFileName(
	    LPOLESTR szHelpFileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLcid(LCID lcid) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLibFlags(UINT uLibFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveAllChanges() = 0;
};

struct ICreateTypeLib2 : public ICreateTypeLib {
    virtual HRESULT STDMETHODCALLTYPE DeleteTypeInfo(LPOLESTR szName) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCustData(REFGUID guid,
	    VARIANT *pVarVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpStringContext(
	    ULONG dwHelpStringContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpStringDll(
	    LPOLESTR szFileName) = 0;
};

struct ICreateTypeInfo : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetGuid(REFGUID guid) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTypeFlags(UINT uTypeFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDocString(LPOLESTR pStrDoc) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVersion(WORD wMajorVerNum,
	    WORD wMinorVerNum) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddRefTypeInfo(ITypeInfo *pTInfo,
	    HREFTYPE *phRefType) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddFuncDesc(UINT index,
	    FUNCDESC *pFuncDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddImplType(UINT index,
	    HREFTYPE hRefType) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetImplTypeFlags(UINT index,
	    INT implTypeFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAlignment(WORD cbAlignment) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSchema(LPOLESTR pStrSchema) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddVarDesc(UINT index,
	    VARDESC *pVarDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFuncAndParamNames(UINT index,
	    LPOLESTR *rgszNames, UINT cNames) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVarName(UINT index,
	    LPOLESTR szName) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTypeDescAlias(
	    TYPEDESC *pTDescAlias) = 0;
    virtual HRESULT STDMETHODCALLTYPE DefineFuncAsDllEntry(UINT index,
	    LPOLESTR szDllName, LPOLESTR szProcName) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFuncDocString(UINT index,
	    LPOLESTR szDocString) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVarDocString(UINT index,
	    LPOLESTR szDocString) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFuncHelpContext(UINT index,
	    DWORD dwHelpContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVarHelpContext(UINT index,
	    DWORD dwHelpContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMops(UINT index, BSTR bstrMops) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTypeIdldesc(IDLDESC *pIdlDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE LayOut() = 0;
};

struct ICreateTypeInfo2 : public ICreateTypeInfo {
    virtual HRESULT STDMETHODCALLTYPE DeleteFuncDesc(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteFuncDescByMemId(MEMBERID memid,
	    INVOKEKIND invKind) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteVarDesc(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteVarDescByMemId(
	    MEMBERID memid) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteImplType(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCustData(REFGUID guid,
	    VARIANT *pVarVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFuncCustData(UINT index,
	    REFGUID guid, VARIANT *pVarVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParamCustData(UINT indexFunc,
	    UINT indexParam, REFGUID guid, VARIANT *pVarVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVarCustData(UINT index,
	    REFGUID guid, VARIANT *pVarVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetImplTypeCustData(UINT index,
	    REFGUID guid, VARIANT *pVarVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpStringContext(
	    ULONG dwHelpStringContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFuncHelpStringContext(UINT index,
	    ULONG dwHelpStringContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVarHelpStringContext(UINT index,
	    ULONG dwHelpStringContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invalidate() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetName(LPOLESTR szName) = 0;
};

extern "C" {

/*
 * CreateTypeLib2 --
 *	A new, empty library to build, with one reference. szFile names the
 *	file that SaveAllChanges would write; the runtime keeps libraries in
 *	memory only, and its SaveAllChanges answers E_NOTIMPL.
 */
ZRT_API HRESULT STDAPICALLTYPE CreateTypeLib2(SYSKIND syskind,
	LPCOLESTR szFile, ICreateTypeLib2 **ppctlib);

ZRT_API HRESULT STDAPICALLTYPE CoCreateGuid(GUID *pguid);

}

#endif /* ZEMBA_TYPEBUILD_H */
