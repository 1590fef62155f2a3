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
 *	live type informations by index.
 */

class CTypeLib : public ITypeLib, public CRtObject {
public:
    explicit CTypeLib(const LibraryDesc &desc);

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

class CTypeInfo : public ITypeInfo, public CRtObject {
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

    /* The runtime's own use. */
    void InternalAddRef();
    void InternalRelease();

private:
    const TypeDesc &Desc() const { return m_pLib->m_Desc.types[m_Index]; }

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
