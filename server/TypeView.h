/*
 * TypeView.h --
 *
 *	A declared library as its clients see it (TypeView.cpp): the type
 *	library that the platform built (TypeLibBuild.cpp) behind a library
 *	and type informations of the package's own, which answer what the
 *	platform's builder cannot hold: the faults a declaration asks for,
 *	GetNames limited to the count declared, a type's and a member's own
 *	help file (the platform gives every member the library's), and the
 *	identity of the view's objects (GetContainingTypeLib, GetRefTypeInfo
 *	and the library's GetTypeInfo answer views, never the built
 *	objects). Everything else is the built library's answer.
 *
 *	Lifetimes are the platform's: the library lives while it has
 *	references; a type information is made when first handed out, holds
 *	a reference on the library while it has references of its own, and
 *	while it lives every request of its index gives the same object. The
 *	built library's type informations are held as long as the view.
 *
 *	Calls the view answers itself are counted under the method's name
 *	(Accounts.h); those it passes on are counted where they arrive.
 */

#ifndef ZEMBA_SERVER_TYPEVIEW_H
#define ZEMBA_SERVER_TYPEVIEW_H

#include "Accounts.h"
#include "Declaration.h"
#include "Holders.h"
#include "Text.h"

#include <memory>
#include <vector>

class CTypeInfoView;

/* The names of one type in UTF-16, for matching. */
struct CTypeNames {
    std::vector<COleText> funcs;		/* each function's */
    std::vector<std::vector<COleText>> params;	/* each function's params */
    std::vector<COleText> vars;			/* each variable's */
};

class CTypeLibView : public ITypeLib, public CCounted {
public:
    /*
     * Make --
     *	A view, with one reference, over a built library (one reference
     *	taken over) of decl, whose types the hrefs of hrefs name (index
     *	order). Null, with *hr, when a type of the built library cannot be
     *	read.
     */
    static CTypeLibView *Make(std::shared_ptr<const CLibraryDecl> decl,
	    ITypeLib *built, std::vector<HREFTYPE> hrefs, HRESULT *hr);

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
     * The package's own use: the view of a type with a reference (no
     * fault applies), references that are no calls, the declaration, the
     * built type information of an index, the index of the type an href
     * names (-1 for none of the library's), and the count of functions
     * that the platform lists before a type's declared ones (IDispatch's
     * where the platform lists them).
     */
    HRESULT InfoAt(UINT index, ITypeInfo **ppTInfo);
    void InternalAddRef() { AddRefCount(); }
    void InternalRelease();
    void InfoGone(UINT index) { m_Views[index] = nullptr; }
    const CLibraryDecl &Decl() const { return *m_Decl; }
    ITypeInfo *Built(UINT index) const { return m_Infos[index].Get(); }
    ITypeLib *BuiltLibrary() const { return m_Built.Get(); }
    int IndexOfHref(HREFTYPE href) const;
    UINT FuncsBefore(UINT index) const { return m_FuncsBefore[index]; }
    const CTypeNames &Names(UINT index) const { return m_Names[index]; }
    bool Renamed(UINT index) const { return m_Renamed[index]; }

private:
    CTypeLibView(std::shared_ptr<const CLibraryDecl> decl, ITypeLib *built,
	    std::vector<HREFTYPE> hrefs);

    std::shared_ptr<const CLibraryDecl> m_Decl;
    CInterfaceRef<ITypeLib> m_Built;	/* the platform's library */
    std::vector<CInterfaceRef<ITypeInfo>> m_Infos;
					/* its type informations, held */
    std::vector<HREFTYPE> m_Hrefs;	/* each type's href */
    std::vector<UINT> m_FuncsBefore;	/* per type, see above */
    std::vector<CTypeNames> m_Names;	/* per type */
    std::vector<bool> m_Renamed;	/* built under another name */
    std::vector<CTypeInfoView *> m_Views;	/* live views, or null */
};

class CTypeInfoView : public ITypeInfo, public CCounted {
public:
    CTypeInfoView(CTypeLibView *lib, UINT index);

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

    void InternalAddRef();		/* the first takes the library's */
    void InternalRelease();		/* the last gives it back */

private:
    const CTypeDecl &Decl() const { return m_pLib->Decl().types[m_Index]; }
    ITypeInfo *Built() const { return m_pLib->Built(m_Index); }

    CTypeLibView *m_pLib;		/* referenced while this has refs */
    UINT m_Index;
};

/*
 * FindMember --
 *	The declared function with memid (the first), else the variable,
 *	of a type; both null when the type declares none.
 */

void FindMember(const CTypeDecl &type, MEMBERID memid,
	const CFuncDecl **func, const CVarDecl **var);

#endif /* ZEMBA_SERVER_TYPEVIEW_H */
