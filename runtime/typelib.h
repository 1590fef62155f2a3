/*
 * typelib.h --
 *
 *	The runtime's type libraries and type informations (typelib.cpp),
 *	as the dispatch objects of dispatch.cpp see them. Inside the runtime
 *	only.
 */

#ifndef ZEMBA_RUNTIME_TYPELIB_H
#define ZEMBA_RUNTIME_TYPELIB_H

#include "internal.h"

#include <string>
#include <vector>

namespace zrt {
namespace internal {

class CTypeInfo;

/*
 * CTypeLib --
 *	A library: its description, the names in UTF-16 for matching, and the
 *	live type informations by index. A library that CreateTypeLib2 made is
 *	also its own builder (ICreateTypeLib2, typebuild.cpp), and so is each
 *	of its type informations (ICreateTypeInfo2).
 */

class CTypeLib : public ITypeLib, public ICreateTypeLib2, public CRtObject {
public:
    explicit CTypeLib(const LibraryDesc &desc);
    CTypeLib(SYSKIND syskind);		/* an empty one to build */

    /* IUnknown */
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    /* ITypeLib */
    UINT STDMETHODCALLTYPE GetTypeInfoCount() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index,
	    ITypeInfo **ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index,
	    TYPEKIND *pTKind) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid,
	    ITypeInfo **ppTinfo) override;
    HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR **ppTLibAttr) override;
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp **ppTComp) override;
    HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR *pBstrName,
	    BSTR *pBstrDocString, DWORD *pdwHelpContext,
	    BSTR *pBstrHelpFile) override;
    HRESULT STDMETHODCALLTYPE IsName(LPOLESTR szNameBuf, ULONG lHashVal,
	    BOOL *pfName) override;
    HRESULT STDMETHODCALLTYPE FindName(LPOLESTR szNameBuf, ULONG lHashVal,
	    ITypeInfo **ppTInfo, MEMBERID *rgMemId,
	    USHORT *pcFound) override;
    void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR *pTLibAttr) override;

    /* ICreateTypeLib, ICreateTypeLib2 (typebuild.cpp) */
    HRESULT STDMETHODCALLTYPE CreateTypeInfo(LPOLESTR szName, TYPEKIND tkind,
	    ICreateTypeInfo **ppCTInfo) override;
    HRESULT STDMETHODCALLTYPE SetName(LPOLESTR szName) override;
    HRESULT STDMETHODCALLTYPE SetVersion(WORD wMajorVerNum,
	    WORD wMinorVerNum) override;
    HRESULT STDMETHODCALLTYPE SetGuid(REFGUID guid) override;
    HRESULT STDMETHODCALLTYPE SetDocString(LPOLESTR szDoc) override;
    HRESULT STDMETHODCALLTYPE SetHelpFileName(
	    LPOLESTR szHelpFileName) override;
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) override;
    HRESULT STDMETHODCALLTYPE SetLcid(LCID lcid) override;
    HRESULT STDMETHODCALLTYPE SetLibFlags(UINT uLibFlags) override;
    HRESULT STDMETHODCALLTYPE SaveAllChanges() override;
    HRESULT STDMETHODCALLTYPE DeleteTypeInfo(LPOLESTR szName) override;
    HRESULT STDMETHODCALLTYPE SetCustData(REFGUID guid,
	    VARIANT *pVarVal) override;
    HRESULT STDMETHODCALLTYPE SetHelpStringContext(
	    ULONG dwHelpStringContext) override;
    HRESULT STDMETHODCALLTYPE SetHelpStringDll(LPOLESTR szFileName) override;

    /*
     * The runtime's own use: references that count as no call, a type
     * information without the library's faults, a type's description
     * (null past the end), and GetIDsOfNames over one type.
     */
    static CTypeLib *Find(ITypeLib *lib);	/* a live runtime library,
						 * or null */
    void InternalAddRef() { AddRefCount(); }
    ULONG InternalRelease();
    HRESULT InfoAt(UINT index, ITypeInfo **ppTInfo);
    std::mutex m_InfoMutex;		/* guards m_Infos and the last
					 * release of each of them: any
					 * thread may use a library */
    const TypeDesc *Type(UINT index) const {
	return index < m_Desc.types.size() ? &m_Desc.types[index] : nullptr;
    }
    HRESULT LookupNames(UINT index, LPOLESTR *names, UINT cNames,
	    MEMBERID *ids) const;
    VARTYPE ValueType(VARTYPE vt, const TypeChain &chain,
	    bool result) const;		/* the type a declared one coerces
					 * to (typelib.cpp) */
    Documentation DocumentationOf(const Documentation &doc) const {
	/* A type's or member's documentation as handed out: a built
	 * library's members and types name the library's help file, as on
	 * the platform. */
	Documentation handedOut = doc;
	if (m_Built) {
	    handedOut.helpFile = m_Desc.doc.helpFile;
	}
	return handedOut;
    }

    /* The names of one type in UTF-16. */
    struct Names {
	std::u16string type;			/* the type's name */
	std::vector<std::u16string> funcs;	/* each function's name */
	std::vector<std::vector<std::u16string>> params;
						/* each function's parameters */
	std::vector<std::u16string> vars;	/* each variable's name */
    };

    LibraryDesc m_Desc;			/* the description, GUIDs filled in */
    std::u16string m_Name;		/* the library's name */
    std::vector<Names> m_Names;		/* per type index */
    std::vector<CTypeInfo *> m_Infos;	/* live type informations or null */
    std::vector<WORD> m_MinorVersions;	/* per type: the minor version
					 * it is published under (see
					 * PublishDeclaration) */
    WORD m_LibraryMinorVersion = 0;	/* the same for the library */
    bool m_Built = false;		/* made by CreateTypeLib2: it and its
					 * types answer the creation
					 * interfaces, and its versions are
					 * the ones set */
    SYSKIND m_Syskind;			/* TLIBATTR syskind */
};

/*
 * HrefOfName, NewTypeChain --
 *	The href of a type of lib by name (its index, 0xFFFFFFFE for a name
 *	it lacks), and the TYPEDESC of a declared type as type informations
 *	hand it out (FreeTypeDesc gives back what NewTypeChain allocated).
 */

HREFTYPE HrefOfName(const CTypeLib *lib, const std::string &name);
void NewTypeChain(const CTypeLib *lib, VARTYPE vt, const TypeChain &chain,
	TYPEDESC *out);

/*
 * PublishDeclaration --
 *	The minor versions under which the library lib (its description as
 *	declared, before the runtime made the GUIDs it lacks) and each of its
 *	types are published (declaration.cpp): a type or library keeps its
 *	declared version the first time its guid is declared with that major
 *	version in the process, and always when its GUID is null; a
 *	declaration that differs from every earlier one of the guid in
 *	anything the library hands out gets a version no earlier one has, and
 *	the same declaration again gets the version it got before. A type's
 *	declaration is its whole library's, so a change anywhere in a library
 *	gives every type of it a new version.
 */

void PublishDeclaration(const CTypeLib &lib, WORD *libraryMinor,
	std::vector<WORD> *typeMinors);

/*
 * CTypeInfo --
 *	One type of a library.
 */

class CTypeInfo : public ITypeInfo, public ICreateTypeInfo2,
	public CRtObject {
public:
    CTypeInfo(CTypeLib *lib, UINT index);

    /* IUnknown */
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    /* ITypeInfo */
    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR **ppTypeAttr) override;
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp **ppTComp) override;
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index,
	    FUNCDESC **ppFuncDesc) override;
    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index,
	    VARDESC **ppVarDesc) override;
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR *rgBstrNames,
	    UINT cMaxNames, UINT *pcNames) override;
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index,
	    HREFTYPE *pRefType) override;
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index,
	    INT *pImplTypeFlags) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR *rgszNames,
	    UINT cNames, MEMBERID *pMemId) override;
    HRESULT STDMETHODCALLTYPE Invoke(PVOID pvInstance, MEMBERID memid,
	    WORD wFlags, DISPPARAMS *pDispParams, VARIANT *pVarResult,
	    EXCEPINFO *pExcepInfo, UINT *puArgErr) override;
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid,
	    BSTR *pBstrName, BSTR *pBstrDocString, DWORD *pdwHelpContext,
	    BSTR *pBstrHelpFile) override;
    HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID memid, INVOKEKIND invKind,
	    BSTR *pBstrDllName, BSTR *pBstrName, WORD *pwOrdinal) override;
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType,
	    ITypeInfo **ppTInfo) override;
    HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID memid,
	    INVOKEKIND invKind, PVOID *ppv) override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *pUnkOuter,
	    REFIID riid, PVOID *ppvObj) override;
    HRESULT STDMETHODCALLTYPE GetMops(MEMBERID memid,
	    BSTR *pBstrMops) override;
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib **ppTLib,
	    UINT *pIndex) override;
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR *pTypeAttr) override;
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC *pFuncDesc) override;
    void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC *pVarDesc) override;

    /* ICreateTypeInfo, ICreateTypeInfo2 (typebuild.cpp) */
    HRESULT STDMETHODCALLTYPE SetGuid(REFGUID guid) override;
    HRESULT STDMETHODCALLTYPE SetTypeFlags(UINT uTypeFlags) override;
    HRESULT STDMETHODCALLTYPE SetDocString(LPOLESTR pStrDoc) override;
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) override;
    HRESULT STDMETHODCALLTYPE SetVersion(WORD wMajorVerNum,
	    WORD wMinorVerNum) override;
    HRESULT STDMETHODCALLTYPE AddRefTypeInfo(ITypeInfo *pTInfo,
	    HREFTYPE *phRefType) override;
    HRESULT STDMETHODCALLTYPE AddFuncDesc(UINT index,
	    FUNCDESC *pFuncDesc) override;
    HRESULT STDMETHODCALLTYPE AddImplType(UINT index,
	    HREFTYPE hRefType) override;
    HRESULT STDMETHODCALLTYPE SetImplTypeFlags(UINT index,
	    INT implTypeFlags) override;
    HRESULT STDMETHODCALLTYPE SetAlignment(WORD cbAlignment) override;
    HRESULT STDMETHODCALLTYPE SetSchema(LPOLESTR pStrSchema) override;
    HRESULT STDMETHODCALLTYPE AddVarDesc(UINT index,
	    VARDESC *pVarDesc) override;
    HRESULT STDMETHODCALLTYPE SetFuncAndParamNames(UINT index,
	    LPOLESTR *rgszNames, UINT cNames) override;
    HRESULT STDMETHODCALLTYPE SetVarName(UINT index,
	    LPOLESTR szName) override;
    HRESULT STDMETHODCALLTYPE SetTypeDescAlias(
	    TYPEDESC *pTDescAlias) override;
    HRESULT STDMETHODCALLTYPE DefineFuncAsDllEntry(UINT index,
	    LPOLESTR szDllName, LPOLESTR szProcName) override;
    HRESULT STDMETHODCALLTYPE SetFuncDocString(UINT index,
	    LPOLESTR szDocString) override;
    HRESULT STDMETHODCALLTYPE SetVarDocString(UINT index,
	    LPOLESTR szDocString) override;
    HRESULT STDMETHODCALLTYPE SetFuncHelpContext(UINT index,
	    DWORD dwHelpContext) override;
    HRESULT STDMETHODCALLTYPE SetVarHelpContext(UINT index,
	    DWORD dwHelpContext) override;
    HRESULT STDMETHODCALLTYPE SetMops(UINT index, BSTR bstrMops) override;
    HRESULT STDMETHODCALLTYPE SetTypeIdldesc(IDLDESC *pIdlDesc) override;
    HRESULT STDMETHODCALLTYPE LayOut() override;
    HRESULT STDMETHODCALLTYPE DeleteFuncDesc(UINT index) override;
    HRESULT STDMETHODCALLTYPE DeleteFuncDescByMemId(MEMBERID memid,
	    INVOKEKIND invKind) override;
    HRESULT STDMETHODCALLTYPE DeleteVarDesc(UINT index) override;
    HRESULT STDMETHODCALLTYPE DeleteVarDescByMemId(MEMBERID memid) override;
    HRESULT STDMETHODCALLTYPE DeleteImplType(UINT index) override;
    HRESULT STDMETHODCALLTYPE SetCustData(REFGUID guid,
	    VARIANT *pVarVal) override;
    HRESULT STDMETHODCALLTYPE SetFuncCustData(UINT index, REFGUID guid,
	    VARIANT *pVarVal) override;
    HRESULT STDMETHODCALLTYPE SetParamCustData(UINT indexFunc,
	    UINT indexParam, REFGUID guid, VARIANT *pVarVal) override;
    HRESULT STDMETHODCALLTYPE SetVarCustData(UINT index, REFGUID guid,
	    VARIANT *pVarVal) override;
    HRESULT STDMETHODCALLTYPE SetImplTypeCustData(UINT index, REFGUID guid,
	    VARIANT *pVarVal) override;
    HRESULT STDMETHODCALLTYPE SetHelpStringContext(
	    ULONG dwHelpStringContext) override;
    HRESULT STDMETHODCALLTYPE SetFuncHelpStringContext(UINT index,
	    ULONG dwHelpStringContext) override;
    HRESULT STDMETHODCALLTYPE SetVarHelpStringContext(UINT index,
	    ULONG dwHelpStringContext) override;
    HRESULT STDMETHODCALLTYPE Invalidate() override;
    HRESULT STDMETHODCALLTYPE SetName(LPOLESTR szName) override;

    /* The runtime's own use. */
    void InternalAddRef();
    void InternalRelease();
    CTypeLib *Library() const { return m_pLib; }
    UINT Index() const { return m_Index; }

private:
    const TypeDesc &Desc() const { return m_pLib->m_Desc.types[m_Index]; }
    TypeDesc &Edit() { return m_pLib->m_Desc.types[m_Index]; }
    CTypeLib::Names &EditNames() { return m_pLib->m_Names[m_Index]; }

    CTypeLib *m_pLib;			/* the library (referenced while this
					 * object has references) */
    UINT m_Index;			/* its index in the library */
};

/* The href of the library's type of that name (its index), or 0xFFFFFFFE
 * when it has none (typelib.cpp). */
HREFTYPE HrefOfName(const CTypeLib *lib, const std::string &name);

}  // namespace internal
}  // namespace zrt

#endif /* ZEMBA_RUNTIME_TYPELIB_H */
