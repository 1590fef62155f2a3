/*
 * typelib.cpp --
 *
 *	Type libraries and type informations built from a LibraryDesc, shaped as
 *	the platform's are.
 *
 *	Lifetimes: a library lives while it has references. A type information
 *	is made when it is first handed out and holds one reference on its
 *	library while it has references of its own; when its last one goes it
 *	is destroyed (and its library reference dropped), and the next request
 *	makes a fresh one. While it lives, every request for the same index
 *	gives the same object, as on the platform.
 *
 *	Description blocks: every TYPEATTR, FUNCDESC and VARDESC is a fresh
 *	block, counted (Counts::typeAttrs, funcDescs, varDescs) until its
 *	Release call. A Release of a block that is not outstanding (released
 *	twice, or never handed out) frees nothing but still lowers the count,
 *	so that the fault shows as a count below zero.
 *
 *	Put functions: as on the platform, the value put is the last parameter
 *	of the FUNCDESC (cParams is the index parameters plus one, the last
 *	lprgelemdescParam entry has the value's type), and GetNames delivers no
 *	name for it. Unlike the platform, elemdescFunc.tdesc.vt of a put is the
 *	value's type too (Function::retType) rather than VT_VOID, so that a
 *	property met through its put function first is typed.
 *
 *	Versions: a type or library declared with a guid that an earlier
 *	declaration in the process used, but with another contract, gets a
 *	minor version of its own in its attribute block (see
 *	PublishDeclaration), so that a client's cache keyed by guid and
 *	version never serves the old members or constants.
 *
 *	Names: GetIDsOfNames and IsName match ASCII letters in either case. An
 *	unknown name gets MEMBERID_NIL in its slot and DISP_E_UNKNOWNNAME.
 */

#include "typelib.h"
#include "DispatchArguments.h"

#include <string.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zrt {
namespace internal {

/*
 * HrefOfName --
 *	The href under which a type of the library is referred to: its index,
 *	or 0xFFFFFFFE when the library has no type of that name.
 */

HREFTYPE
HrefOfName(const CTypeLib *lib, const std::string &name)
{
    if (name.empty()) {
	return 0xFFFFFFFEu;		/* refers to nothing */
    }
    for (size_t i = 0; i < lib->m_Desc.types.size(); i++) {
	if (lib->m_Desc.types[i].name == name) {
	    return (HREFTYPE) i;
	}
    }
    return 0xFFFFFFFEu;
}

namespace {

/* The kinds of block handed out. */
enum BlockKind { BLOCK_TYPEATTR, BLOCK_FUNCDESC, BLOCK_VARDESC,
    BLOCK_TLIBATTR };

/* The blocks handed out and not released, by address. */
std::mutex g_BlockMutex;
std::unordered_map<const void *, BlockKind> *g_pBlocks =
	new std::unordered_map<const void *, BlockKind>;

/*
 * NoteBlock --
 *	Remembers p as an outstanding block of the kind.
 */

void
NoteBlock(const void *p, BlockKind kind)
{
    std::lock_guard<std::mutex> lock(g_BlockMutex);
    (*g_pBlocks)[p] = kind;
}

/*
 * TakeBlock --
 *	Whether p is an outstanding block of the kind; forgets it if so.
 */

bool
TakeBlock(const void *p, BlockKind kind)
{
    std::lock_guard<std::mutex> lock(g_BlockMutex);
    auto it = g_pBlocks->find(p);
    if (it == g_pBlocks->end() || it->second != kind) {
	return false;
    }
    g_pBlocks->erase(it);
    return true;
}

/*
 * BlockCount --
 *	The account of a kind of block, or null for TLIBATTRs, which are not
 *	counted.
 */

std::atomic<long> *
BlockCount(BlockKind kind)
{
    switch (kind) {
    case BLOCK_TYPEATTR:
	return &TheAccounts().typeAttrs;
    case BLOCK_FUNCDESC:
	return &TheAccounts().funcDescs;
    case BLOCK_VARDESC:
	return &TheAccounts().varDescs;
    case BLOCK_TLIBATTR:
	break;
    }
    return nullptr;
}

/*
 * HandOut --
 *	The end of every Get call of a block: remembers it as outstanding,
 *	counts it and stores it in *out. Returns S_OK.
 */

template <typename T>
HRESULT
HandOut(T *block, BlockKind kind, T **out)
{
    NoteBlock(block, kind);
    if (std::atomic<long> *count = BlockCount(kind)) {
	(*count)++;
    }
    *out = block;
    return S_OK;
}

/*
 * GiveBack --
 *	The start of every Release call of a block: a non-null block lowers
 *	its count whether or not it is outstanding (so that a double release
 *	shows as a count below zero). Returns whether it was outstanding, and
 *	so is the caller's to free; it is forgotten.
 */

bool
GiveBack(const void *block, BlockKind kind)
{
    if (block == nullptr) {
	return false;
    }
    if (std::atomic<long> *count = BlockCount(kind)) {
	(*count)--;
    }
    return TakeBlock(block, kind);
}

/* Sets *p to null when p is not null. */
template <typename T>
void
Clear(T **p)
{
    if (p != nullptr) {
	*p = nullptr;
    }
}

/*
 * FindMemid --
 *	The index of the first of a type's functions (or variables) with
 *	memid, or -1.
 */

template <typename T>
int
FindMemid(const std::vector<T> &members, MEMBERID memid)
{
    for (size_t i = 0; i < members.size(); i++) {
	if (members[i].memid == memid) {
	    return (int) i;
	}
    }
    return -1;
}

/*
 * CheckDescIndex --
 *	The checks that GetFuncDesc and GetVarDesc make before building a
 *	block: the out pointer, which is cleared, the index against the count
 *	of members, and the type's fault at that index. Returns S_OK,
 *	E_INVALIDARG, TYPE_E_ELEMENTNOTFOUND or E_FAIL.
 */

template <typename T>
HRESULT
CheckDescIndex(T **out, UINT index, size_t count,
	const std::set<UINT> &faults)
{
    if (out == nullptr) {
	return E_INVALIDARG;
    }
    *out = nullptr;
    if (index >= count) {
	return TYPE_E_ELEMENTNOTFOUND;
    }
    if (faults.count(index) != 0) {
	return E_FAIL;
    }
    return S_OK;
}

/*
 * DocText --
 *	A documentation text as GetDocumentation hands it out: null for an
 *	empty one. Sets *failed when a non-empty one cannot be allocated.
 */

BSTR
DocText(const std::string &text, bool *failed)
{
    if (text.empty()) {
	return nullptr;
    }
    BSTR b = AllocBstr(Utf16FromUtf8(text));
    if (b == nullptr) {
	*failed = true;
    }
    return b;
}

/*
 * FillDocumentation --
 *	What both GetDocumentation calls answer once the name is known: the
 *	name, the documentation string, help context and help file, each
 *	when asked for (empty texts as null). Every out argument may be null.
 *	Returns S_OK, or E_OUTOFMEMORY with every string freed and cleared.
 */

HRESULT
FillDocumentation(const std::u16string &name, const Documentation &doc,
	BSTR *pBstrName, BSTR *pBstrDocString, DWORD *pdwHelpContext,
	BSTR *pBstrHelpFile)
{
    bool failed = false;
    BSTR texts[3] = {nullptr, nullptr, nullptr};
    if (pBstrName != nullptr) {
	texts[0] = AllocBstr(name);
	failed = texts[0] == nullptr;
    }
    if (pBstrDocString != nullptr) {
	texts[1] = DocText(doc.help, &failed);
    }
    if (pBstrHelpFile != nullptr) {
	texts[2] = DocText(doc.helpFile, &failed);
    }
    if (failed) {
	for (BSTR b : texts) {
	    SysFreeString(b);
	}
	texts[0] = texts[1] = texts[2] = nullptr;
    }
    BSTR *outs[3] = {pBstrName, pBstrDocString, pBstrHelpFile};
    for (int i = 0; i < 3; i++) {
	if (outs[i] != nullptr) {
	    *outs[i] = texts[i];
	}
    }
    if (pdwHelpContext != nullptr) {
	*pdwHelpContext = failed ? 0 : doc.helpContext;
    }
    return failed ? E_OUTOFMEMORY : S_OK;
}

}  // namespace

/*
 * NewTypeChain --
 *	Fills the TYPEDESC of a declared type: a vt with VT_BYREF or VT_ARRAY
 *	as FillTypeDesc does; else vt, then for VT_PTR and VT_SAFEARRAY a new
 *	TYPEDESC for each type of the chain, and for VT_USERDEFINED the href
 *	of the named type (its index in the library, 0xFFFFFFFE for a name it
 *	lacks). FreeTypeDesc gives back what this allocated.
 */

void
NewTypeChain(const CTypeLib *lib, VARTYPE vt, const TypeChain &chain,
	TYPEDESC *out)
{
    if (vt & (VT_BYREF | VT_ARRAY)) {
	FillTypeDesc(out, vt);
	return;
    }
    TYPEDESC *d = out;
    d->vt = vt;
    d->lptdesc = nullptr;
    for (VARTYPE inner : chain.inner) {
	if (d->vt != VT_PTR && d->vt != VT_SAFEARRAY) {
	    break;
	}
	d->lptdesc = new TYPEDESC();
	d = d->lptdesc;
	d->vt = inner;
	d->lptdesc = nullptr;
    }
    if (d->vt == VT_USERDEFINED) {
	d->hreftype = HrefOfName(lib, chain.userType);
    } else if (d->vt == VT_PTR || d->vt == VT_SAFEARRAY) {
	/* A chain that ends early points to a VARIANT. */
	d->lptdesc = new TYPEDESC();
	d->lptdesc->vt = VT_VARIANT;
	d->lptdesc->lptdesc = nullptr;
    }
}


/*
 * CTypeLib::CTypeLib --
 *	Copies the description, publishes it (its versions), makes the GUIDs
 *	it lacks and the UTF-16 names. The versions are chosen before the
 *	GUIDs are made: a GUID the runtime made is no part of what was
 *	declared, and the same declaration again is the same contract.
 */

CTypeLib::CTypeLib(const LibraryDesc &desc)
    : CRtObject(KIND_TYPELIB, static_cast<ITypeLib *>(this)), m_Desc(desc),
      m_Syskind(sizeof(void *) == 8 ? SYS_WIN64 : SYS_WIN32)
{
    PublishDeclaration(*this, &m_LibraryMinorVersion, &m_MinorVersions);
    if (IsNullGuid(m_Desc.guid)) {
	m_Desc.guid = MakeGuid();
    }
    m_Name = Utf16FromUtf8(m_Desc.name);
    for (TypeDesc &t : m_Desc.types) {
	if (IsNullGuid(t.guid)) {
	    t.guid = MakeGuid();
	}
	Names n;
	n.type = Utf16FromUtf8(t.name);
	for (const Function &f : t.funcs) {
	    n.funcs.push_back(Utf16FromUtf8(f.name));
	    std::vector<std::u16string> params;
	    for (const Param &p : f.params) {
		params.push_back(Utf16FromUtf8(p.name));
	    }
	    n.params.push_back(params);
	}
	for (const Variable &v : t.vars) {
	    n.vars.push_back(Utf16FromUtf8(v.name));
	}
	m_Names.push_back(n);
    }
    m_Infos.assign(m_Desc.types.size(), nullptr);
}

/*
 * CTypeLib::CTypeLib --
 *	An empty library for CreateTypeLib2 to answer: no name, GUID_NULL,
 *	version 0.0, and nothing published (what is built is what it says).
 */

CTypeLib::CTypeLib(SYSKIND syskind)
    : CRtObject(KIND_TYPELIB, static_cast<ITypeLib *>(this)),
      m_Built(true), m_Syskind(syskind)
{
    m_Desc.majorVersion = 0;
    m_Desc.minorVersion = 0;
}

/*
 * CTypeLib::InternalRelease --
 *	Drops one reference; frees the library with the last. Returns the new
 *	count.
 */

ULONG
CTypeLib::InternalRelease()
{
    ULONG n = ReleaseCount();
    if (n == 0) {
	delete this;
    }
    return n;
}

/*
 * CTypeLib::QueryInterface, AddRef, Release --
 *	IUnknown: the library answers IUnknown and ITypeLib (and, when
 *	CreateTypeLib2 made it, ICreateTypeLib and ICreateTypeLib2); the last
 *	Release frees it.
 */

HRESULT
CTypeLib::QueryInterface(REFIID riid, void **ppvObject)
{
    static CCallCounter s_calls("ITypeLib::QueryInterface");
    NoteCall(s_calls);
    if (ppvObject == nullptr) {
	return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_ITypeLib) {
	*ppvObject = static_cast<ITypeLib *>(this);
	AddRefCount();
	return S_OK;
    }
    if (m_Built && (riid == IID_ICreateTypeLib ||
	    riid == IID_ICreateTypeLib2)) {
	*ppvObject = static_cast<ICreateTypeLib2 *>(this);
	AddRefCount();
	return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG
CTypeLib::AddRef()
{
    static CCallCounter s_calls("ITypeLib::AddRef");
    NoteCall(s_calls);
    return AddRefCount();
}

ULONG
CTypeLib::Release()
{
    static CCallCounter s_calls("ITypeLib::Release");
    NoteCall(s_calls);
    return InternalRelease();
}

/*
 * CTypeLib::InfoAt --
 *	The type information at index, made if none lives, with a new
 *	reference. No fault applies here.
 */

HRESULT
CTypeLib::InfoAt(UINT index, ITypeInfo **ppTInfo)
{
    if (index >= m_Infos.size()) {
	*ppTInfo = nullptr;
	return TYPE_E_ELEMENTNOTFOUND;
    }
    std::lock_guard<std::mutex> lock(m_InfoMutex);
    if (m_Infos[index] == nullptr) {
	m_Infos[index] = new CTypeInfo(this, index);
    }
    m_Infos[index]->InternalAddRef();
    *ppTInfo = m_Infos[index];
    return S_OK;
}

/*
 * CTypeLib::GetTypeInfoCount, GetTypeInfo, GetTypeInfoType,
 * GetTypeInfoOfGuid --
 *	The types by index (TYPE_E_ELEMENTNOTFOUND past the end) or by GUID;
 *	GetTypeInfo answers E_FAIL for a type with the libGetTypeInfo fault.
 */

UINT
CTypeLib::GetTypeInfoCount()
{
    static CCallCounter s_calls("ITypeLib::GetTypeInfoCount");
    NoteCall(s_calls);
    return (UINT) m_Desc.types.size();
}

HRESULT
CTypeLib::GetTypeInfo(UINT index, ITypeInfo **ppTInfo)
{
    static CCallCounter s_calls("ITypeLib::GetTypeInfo");
    NoteCall(s_calls);
    if (ppTInfo == nullptr) {
	return E_INVALIDARG;
    }
    if (index < m_Desc.types.size() &&
	    m_Desc.types[index].faults.libGetTypeInfo) {
	*ppTInfo = nullptr;
	return E_FAIL;
    }
    return InfoAt(index, ppTInfo);
}

HRESULT
CTypeLib::GetTypeInfoType(UINT index, TYPEKIND *pTKind)
{
    static CCallCounter s_calls("ITypeLib::GetTypeInfoType");
    NoteCall(s_calls);
    if (pTKind == nullptr) {
	return E_INVALIDARG;
    }
    if (index >= m_Desc.types.size()) {
	return TYPE_E_ELEMENTNOTFOUND;
    }
    *pTKind = m_Desc.types[index].kind;
    return S_OK;
}

HRESULT
CTypeLib::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo **ppTinfo)
{
    static CCallCounter s_calls("ITypeLib::GetTypeInfoOfGuid");
    NoteCall(s_calls);
    if (ppTinfo == nullptr) {
	return E_INVALIDARG;
    }
    for (UINT i = 0; i < m_Desc.types.size(); i++) {
	if (m_Desc.types[i].guid == guid) {
	    return InfoAt(i, ppTinfo);
	}
    }
    *ppTinfo = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
}

/*
 * CTypeLib::GetLibAttr, ReleaseTLibAttr --
 *	A fresh TLIBATTR (GUID, lcid, version and flags as declared) and its
 *	release.
 */

HRESULT
CTypeLib::GetLibAttr(TLIBATTR **ppTLibAttr)
{
    static CCallCounter s_calls("ITypeLib::GetLibAttr");
    NoteCall(s_calls);
    if (ppTLibAttr == nullptr) {
	return E_INVALIDARG;
    }
    TLIBATTR *a = new TLIBATTR();
    a->guid = m_Desc.guid;
    a->lcid = m_Desc.lcid;
    a->syskind = m_Syskind;
    a->wMajorVerNum = m_Desc.majorVersion;
    a->wMinorVerNum = m_LibraryMinorVersion;
    a->wLibFlags = m_Desc.libFlags;
    return HandOut(a, BLOCK_TLIBATTR, ppTLibAttr);
}

void
CTypeLib::ReleaseTLibAttr(TLIBATTR *pTLibAttr)
{
    static CCallCounter s_calls("ITypeLib::ReleaseTLibAttr");
    NoteCall(s_calls);
    if (GiveBack(pTLibAttr, BLOCK_TLIBATTR)) {
	delete pTLibAttr;
    }
}

/*
 * CTypeLib::GetTypeComp --
 *	Not offered: E_NOTIMPL.
 */

HRESULT
CTypeLib::GetTypeComp(ITypeComp **ppTComp)
{
    static CCallCounter s_calls("ITypeLib::GetTypeComp");
    NoteCall(s_calls);
    Clear(ppTComp);
    return E_NOTIMPL;
}

/*
 * CTypeLib::GetDocumentation --
 *	The name and documentation of the type at index, or of the library
 *	for index -1. Every out argument may be null.
 */

HRESULT
CTypeLib::GetDocumentation(INT index, BSTR *pBstrName, BSTR *pBstrDocString,
	DWORD *pdwHelpContext, BSTR *pBstrHelpFile)
{
    static CCallCounter s_calls("ITypeLib::GetDocumentation");
    NoteCall(s_calls);
    if (index < -1 || (index >= 0 && (size_t) index >= m_Desc.types.size())) {
	return TYPE_E_ELEMENTNOTFOUND;
    }
    return FillDocumentation(index == -1 ? m_Name : m_Names[index].type,
	    index == -1 ? m_Desc.doc : DocumentationOf(m_Desc.types[index].doc),
	    pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
}

/*
 * CTypeLib::IsName --
 *	Whether any type, member or parameter of the library has the name; when
 *	one has, the buffer gets the name as the library spells it.
 */

HRESULT
CTypeLib::IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL *pfName)
{
    static CCallCounter s_calls("ITypeLib::IsName");
    NoteCall(s_calls);
    (void) lHashVal;
    if (szNameBuf == nullptr || pfName == nullptr) {
	return E_INVALIDARG;
    }
    auto found = [&](const std::u16string &name) {
	if (!NamesEqual(name, szNameBuf)) {
	    return false;
	}
	memcpy(szNameBuf, name.data(), name.size() * sizeof(OLECHAR));
	return true;
    };
    *pfName = FALSE;
    for (const Names &n : m_Names) {
	bool hit = found(n.type);
	for (size_t i = 0; !hit && i < n.funcs.size(); i++) {
	    hit = found(n.funcs[i]);
	    for (size_t j = 0; !hit && j < n.params[i].size(); j++) {
		hit = found(n.params[i][j]);
	    }
	}
	for (size_t i = 0; !hit && i < n.vars.size(); i++) {
	    hit = found(n.vars[i]);
	}
	if (hit) {
	    *pfName = TRUE;
	    break;
	}
    }
    return S_OK;
}

/*
 * CTypeLib::FindName --
 *	The types that have the name, as their own (MEMBERID_NIL) or as a
 *	member's (the first such member's id), up to *pcFound of them; each
 *	type information is handed out with a reference. *pcFound becomes the
 *	number found.
 */

HRESULT
CTypeLib::FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo **ppTInfo,
	MEMBERID *rgMemId, USHORT *pcFound)
{
    static CCallCounter s_calls("ITypeLib::FindName");
    NoteCall(s_calls);
    (void) lHashVal;
    if (szNameBuf == nullptr || ppTInfo == nullptr || rgMemId == nullptr ||
	    pcFound == nullptr) {
	return E_INVALIDARG;
    }
    USHORT room = *pcFound, found = 0;
    for (UINT t = 0; t < m_Names.size() && found < room; t++) {
	const Names &n = m_Names[t];
	const TypeDesc &d = m_Desc.types[t];
	bool hit = false;
	MEMBERID memid = MEMBERID_NIL;
	if (NamesEqual(n.type, szNameBuf)) {
	    hit = true;
	}
	for (size_t i = 0; !hit && i < n.funcs.size(); i++) {
	    if (NamesEqual(n.funcs[i], szNameBuf)) {
		hit = true;
		memid = d.funcs[i].memid;
	    }
	}
	for (size_t i = 0; !hit && i < n.vars.size(); i++) {
	    if (NamesEqual(n.vars[i], szNameBuf)) {
		hit = true;
		memid = d.vars[i].memid;
	    }
	}
	if (hit) {
	    InfoAt(t, &ppTInfo[found]);
	    rgMemId[found] = memid;
	    found++;
	}
    }
    *pcFound = found;
    return S_OK;
}

/*
 * CTypeInfo::CTypeInfo --
 *	A type information starts without references; the library keeps it in
 *	its table while it lives.
 */

CTypeInfo::CTypeInfo(CTypeLib *lib, UINT index)
    : CRtObject(KIND_TYPEINFO, static_cast<ITypeInfo *>(this)),
      m_pLib(lib), m_Index(index)
{
}

/*
 * CTypeInfo::InternalAddRef, InternalRelease --
 *	The first reference takes one on the library; the last destroys the
 *	type information and gives the library's back.
 */

void
CTypeInfo::InternalAddRef()
{
    if (AddRefCount() == 1) {
	m_pLib->InternalAddRef();
    }
}

void
CTypeInfo::InternalRelease()
{
    CTypeLib *lib = m_pLib;
    {
	/* Under the library's lock, so that InfoAt hands out no
	 * information that is going. */
	std::lock_guard<std::mutex> lock(lib->m_InfoMutex);
	if (Count() == 0 || ReleaseCount() != 0) {
	    return;
	}
	lib->m_Infos[m_Index] = nullptr;
    }
    delete this;
    lib->InternalRelease();
}

/*
 * CTypeInfo::QueryInterface, AddRef, Release --
 *	IUnknown: the type information answers IUnknown and ITypeInfo (and
 *	the creation interfaces in a library that CreateTypeLib2 made); the
 *	last Release destroys it (see InternalRelease).
 */

HRESULT
CTypeInfo::QueryInterface(REFIID riid, void **ppvObject)
{
    static CCallCounter s_calls("ITypeInfo::QueryInterface");
    NoteCall(s_calls);
    if (ppvObject == nullptr) {
	return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
	*ppvObject = static_cast<ITypeInfo *>(this);
	InternalAddRef();
	return S_OK;
    }
    if (m_pLib->m_Built && (riid == IID_ICreateTypeInfo ||
	    riid == IID_ICreateTypeInfo2)) {
	*ppvObject = static_cast<ICreateTypeInfo2 *>(this);
	InternalAddRef();
	return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG
CTypeInfo::AddRef()
{
    static CCallCounter s_calls("ITypeInfo::AddRef");
    NoteCall(s_calls);
    InternalAddRef();
    return Count();
}

ULONG
CTypeInfo::Release()
{
    static CCallCounter s_calls("ITypeInfo::Release");
    NoteCall(s_calls);
    ULONG n = Count() == 0 ? 0 : Count() - 1;
    InternalRelease();
    return n;
}

/*
 * CTypeInfo::GetTypeAttr --
 *	A fresh TYPEATTR: GUID, kind, counts of functions, variables and (for a
 *	coclass) implemented interfaces, version and type flags.
 */

HRESULT
CTypeInfo::GetTypeAttr(TYPEATTR **ppTypeAttr)
{
    static CCallCounter s_calls("ITypeInfo::GetTypeAttr");
    NoteCall(s_calls);
    if (ppTypeAttr == nullptr) {
	return E_INVALIDARG;
    }
    const TypeDesc &t = Desc();
    if (t.faults.getTypeAttr) {
	*ppTypeAttr = nullptr;
	return E_FAIL;
    }
    TYPEATTR *a = new TYPEATTR();
    bool disp = t.kind == TKIND_DISPATCH;
    a->guid = t.guid;
    a->lcid = 0;
    a->memidConstructor = MEMBERID_NIL;
    a->memidDestructor = MEMBERID_NIL;
    a->lpstrSchema = nullptr;
    a->cbSizeInstance = disp ? sizeof(void *) : sizeof(LONG);
    a->typekind = t.kind;
    a->cFuncs = (WORD) t.funcs.size();
    a->cVars = (WORD) t.vars.size();
    a->cImplTypes = (WORD) t.impls.size();
    a->cbSizeVft = disp ? (WORD) (7 * sizeof(void *)) : 0;
    a->cbAlignment = disp ? (WORD) sizeof(void *) : (WORD) sizeof(LONG);
    a->wTypeFlags = t.typeFlags;
    a->wMajorVerNum = t.majorVersion;
    a->wMinorVerNum = m_pLib->m_MinorVersions[m_Index];
    a->tdescAlias.vt = VT_EMPTY;
    return HandOut(a, BLOCK_TYPEATTR, ppTypeAttr);
}

/*
 * CTypeInfo::ReleaseTypeAttr --
 *	Gives a TYPEATTR back (see the file header for blocks not handed out).
 */

void
CTypeInfo::ReleaseTypeAttr(TYPEATTR *pTypeAttr)
{
    static CCallCounter s_calls("ITypeInfo::ReleaseTypeAttr");
    NoteCall(s_calls);
    if (GiveBack(pTypeAttr, BLOCK_TYPEATTR)) {
	delete pTypeAttr;
    }
}

/*
 * CTypeInfo::GetFuncDesc --
 *	A fresh FUNCDESC for the function at index (see the header comment for
 *	put functions). A parameter with a default value has
 *	PARAMFLAG_FHASDEFAULT and a PARAMDESCEX holding a copy of it.
 */

HRESULT
CTypeInfo::GetFuncDesc(UINT index, FUNCDESC **ppFuncDesc)
{
    static CCallCounter s_calls("ITypeInfo::GetFuncDesc");
    NoteCall(s_calls);
    const TypeDesc &t = Desc();
    HRESULT hr = CheckDescIndex(ppFuncDesc, index, t.funcs.size(),
	    t.faults.funcDesc);
    if (hr != S_OK) {
	return hr;
    }
    const Function &f = t.funcs[index];
    bool put = f.invkind == INVOKE_PROPERTYPUT ||
	    f.invkind == INVOKE_PROPERTYPUTREF;
    size_t n = f.params.size() + (put ? 1 : 0);
    FUNCDESC *d = new FUNCDESC();
    d->memid = f.memid;
    d->lprgscode = nullptr;
    d->lprgelemdescParam = n == 0 ? nullptr : new ELEMDESC[n]();
    d->funckind = FUNC_DISPATCH;
    d->invkind = f.invkind;
    d->callconv = CC_STDCALL;
    d->cParams = (SHORT) n;
    d->cParamsOpt = f.cParamsOpt;
    d->oVft = 0;
    d->cScodes = 0;
    NewTypeChain(m_pLib, f.retType, f.retChain, &d->elemdescFunc.tdesc);
    d->wFuncFlags = f.funcFlags;
    for (size_t i = 0; i < f.params.size(); i++) {
	const Param &p = f.params[i];
	ELEMDESC &e = d->lprgelemdescParam[i];
	NewTypeChain(m_pLib, p.vt, p.chain, &e.tdesc);
	e.paramdesc.wParamFlags = HandedOutParamFlags(f, i);
	e.paramdesc.pparamdescex = nullptr;
	if (p.hasDefault) {
	    e.paramdesc.pparamdescex = new PARAMDESCEX();
	    e.paramdesc.pparamdescex->cBytes = sizeof(PARAMDESCEX);
	    VariantInit(&e.paramdesc.pparamdescex->varDefaultValue);
	    VariantCopy(&e.paramdesc.pparamdescex->varDefaultValue,
		    p.defaultValue.get());
	}
    }
    if (put) {
	NewTypeChain(m_pLib, f.retType, f.retChain,
		&d->lprgelemdescParam[n - 1].tdesc);
	d->lprgelemdescParam[n - 1].paramdesc.wParamFlags = PARAMFLAG_FIN;
    }
    return HandOut(d, BLOCK_FUNCDESC, ppFuncDesc);
}

/*
 * CTypeInfo::ReleaseFuncDesc --
 *	Gives a FUNCDESC back with its parameter array, their type chains and
 *	default values.
 */

void
CTypeInfo::ReleaseFuncDesc(FUNCDESC *pFuncDesc)
{
    static CCallCounter s_calls("ITypeInfo::ReleaseFuncDesc");
    NoteCall(s_calls);
    if (GiveBack(pFuncDesc, BLOCK_FUNCDESC)) {
	FreeTypeDesc(&pFuncDesc->elemdescFunc.tdesc);
	for (SHORT i = 0; i < pFuncDesc->cParams; i++) {
	    ELEMDESC &e = pFuncDesc->lprgelemdescParam[i];
	    FreeTypeDesc(&e.tdesc);
	    if ((e.paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT) &&
		    e.paramdesc.pparamdescex != nullptr) {
		VariantClear(&e.paramdesc.pparamdescex->varDefaultValue);
		delete e.paramdesc.pparamdescex;
	    }
	}
	delete[] pFuncDesc->lprgelemdescParam;
	delete pFuncDesc;
    }
}

/*
 * CTypeInfo::GetVarDesc --
 *	A fresh VARDESC for the variable at index; a constant's lpvarValue is a
 *	copy of its stored value, exactly as stored.
 */

HRESULT
CTypeInfo::GetVarDesc(UINT index, VARDESC **ppVarDesc)
{
    static CCallCounter s_calls("ITypeInfo::GetVarDesc");
    NoteCall(s_calls);
    const TypeDesc &t = Desc();
    HRESULT hr = CheckDescIndex(ppVarDesc, index, t.vars.size(),
	    t.faults.varDesc);
    if (hr != S_OK) {
	return hr;
    }
    const Variable &v = t.vars[index];
    VARDESC *d = new VARDESC();
    d->memid = v.memid;
    d->lpstrSchema = nullptr;
    if (v.kind == VAR_CONST) {
	d->lpvarValue = new VARIANT;
	VariantInit(d->lpvarValue);
	VariantCopy(d->lpvarValue, v.value.get());
    } else {
	d->oInst = 0;
    }
    NewTypeChain(m_pLib, v.vt, v.chain, &d->elemdescVar.tdesc);
    d->wVarFlags = v.flags;
    d->varkind = v.kind;
    return HandOut(d, BLOCK_VARDESC, ppVarDesc);
}

/*
 * CTypeInfo::ReleaseVarDesc --
 *	Gives a VARDESC back with its type chain and a constant's copied
 *	value.
 */

void
CTypeInfo::ReleaseVarDesc(VARDESC *pVarDesc)
{
    static CCallCounter s_calls("ITypeInfo::ReleaseVarDesc");
    NoteCall(s_calls);
    if (GiveBack(pVarDesc, BLOCK_VARDESC)) {
	if (pVarDesc->varkind == VAR_CONST && pVarDesc->lpvarValue != nullptr) {
	    VariantClear(pVarDesc->lpvarValue);
	    delete pVarDesc->lpvarValue;
	}
	FreeTypeDesc(&pVarDesc->elemdescVar.tdesc);
	delete pVarDesc;
    }
}

/*
 * CTypeInfo::GetNames --
 *	For the first function (else variable) with memid: its name, then its
 *	parameters' names (not the value of a put), at most cMaxNames and at
 *	most the member's namesDelivered. A member that delivers none, and an
 *	unknown memid, give TYPE_E_ELEMENTNOTFOUND.
 */

HRESULT
CTypeInfo::GetNames(MEMBERID memid, BSTR *rgBstrNames, UINT cMaxNames,
	UINT *pcNames)
{
    static CCallCounter s_calls("ITypeInfo::GetNames");
    NoteCall(s_calls);
    if (rgBstrNames == nullptr || pcNames == nullptr) {
	return E_INVALIDARG;
    }
    *pcNames = 0;
    const TypeDesc &t = Desc();
    const CTypeLib::Names &names = m_pLib->m_Names[m_Index];
    std::vector<const std::u16string *> list;
    int limit;
    int fi = FindMemid(t.funcs, memid);
    if (fi >= 0) {
	list.push_back(&names.funcs[fi]);
	for (const std::u16string &p : names.params[fi]) {
	    list.push_back(&p);
	}
	limit = t.funcs[fi].namesDelivered;
    } else {
	int vi = FindMemid(t.vars, memid);
	if (vi < 0) {
	    return TYPE_E_ELEMENTNOTFOUND;
	}
	list.push_back(&names.vars[vi]);
	limit = t.vars[vi].namesDelivered;
    }
    if (limit == 0) {
	return TYPE_E_ELEMENTNOTFOUND;
    }
    size_t n = list.size();
    if (limit > 0 && (size_t) limit < n) {
	n = (size_t) limit;
    }
    if (cMaxNames < n) {
	n = cMaxNames;
    }
    for (size_t i = 0; i < n; i++) {
	rgBstrNames[i] = AllocBstr(*list[i]);
	if (rgBstrNames[i] == nullptr) {
	    for (size_t j = 0; j < i; j++) {
		SysFreeString(rgBstrNames[j]);
		rgBstrNames[j] = nullptr;
	    }
	    return E_OUTOFMEMORY;
	}
    }
    *pcNames = (UINT) n;
    return S_OK;
}

/*
 * CTypeInfo::GetRefTypeOfImplType, GetImplTypeFlags --
 *	A coclass's implemented interfaces: the href of the one at index (see
 *	HrefOfName) and its IMPLTYPEFLAG_ bits; E_INVALIDARG for a null out
 *	pointer, TYPE_E_ELEMENTNOTFOUND past cImplTypes. Other types describe
 *	none: E_NOTIMPL.
 */

/* The checks both make: E_NOTIMPL, E_INVALIDARG or TYPE_E_ELEMENTNOTFOUND,
 * else S_OK with the implemented interface at index. */
static HRESULT
FindImplType(const TypeDesc &t, UINT index, const void *out,
	const ImplType **impl)
{
    if (t.kind != TKIND_COCLASS) {
	return E_NOTIMPL;
    }
    if (out == nullptr) {
	return E_INVALIDARG;
    }
    if (index >= t.impls.size()) {
	return TYPE_E_ELEMENTNOTFOUND;
    }
    *impl = &t.impls[index];
    return S_OK;
}

HRESULT
CTypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE *pRefType)
{
    static CCallCounter s_calls("ITypeInfo::GetRefTypeOfImplType");
    NoteCall(s_calls);
    const ImplType *impl = nullptr;
    HRESULT hr = FindImplType(Desc(), index, pRefType, &impl);
    if (hr == S_OK) {
	*pRefType = HrefOfName(m_pLib, impl->name);
    }
    return hr;
}

HRESULT
CTypeInfo::GetImplTypeFlags(UINT index, INT *pImplTypeFlags)
{
    static CCallCounter s_calls("ITypeInfo::GetImplTypeFlags");
    NoteCall(s_calls);
    const ImplType *impl = nullptr;
    HRESULT hr = FindImplType(Desc(), index, pImplTypeFlags, &impl);
    if (hr == S_OK) {
	*pImplTypeFlags = impl->flags;
    }
    return hr;
}

/*
 * CTypeInfo::GetIDsOfNames --
 *	See LookupNames; E_FAIL, writing nothing, with the getIDsOfNames
 *	fault.
 */

HRESULT
CTypeInfo::GetIDsOfNames(LPOLESTR *rgszNames, UINT cNames, MEMBERID *pMemId)
{
    static CCallCounter s_calls("ITypeInfo::GetIDsOfNames");
    NoteCall(s_calls);
    if (Desc().faults.getIDsOfNames) {
	return E_FAIL;
    }
    return m_pLib->LookupNames(m_Index, rgszNames, cNames, pMemId);
}

/*
 * CTypeInfo::Invoke --
 *	Not offered (objects invoke through their own IDispatch): E_NOTIMPL.
 */

HRESULT
CTypeInfo::Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags,
	DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *pExcepInfo,
	UINT *puArgErr)
{
    static CCallCounter s_calls("ITypeInfo::Invoke");
    NoteCall(s_calls);
    (void) pvInstance;
    (void) memid;
    (void) wFlags;
    (void) pDispParams;
    (void) pVarResult;
    (void) pExcepInfo;
    (void) puArgErr;
    return E_NOTIMPL;
}

/*
 * CTypeInfo::GetDocumentation --
 *	The name and documentation of the type (MEMBERID_NIL) or of the first
 *	function, else variable, with memid.
 */

HRESULT
CTypeInfo::GetDocumentation(MEMBERID memid, BSTR *pBstrName,
	BSTR *pBstrDocString, DWORD *pdwHelpContext, BSTR *pBstrHelpFile)
{
    static CCallCounter s_calls("ITypeInfo::GetDocumentation");
    NoteCall(s_calls);
    const TypeDesc &t = Desc();
    const CTypeLib::Names &names = m_pLib->m_Names[m_Index];
    const std::u16string *name = nullptr;
    const Documentation *doc = nullptr;
    int fi = -1, vi = -1;
    if (memid == MEMBERID_NIL) {
	name = &names.type;
	doc = &t.doc;
    } else if ((fi = FindMemid(t.funcs, memid)) >= 0) {
	name = &names.funcs[fi];
	doc = &t.funcs[fi].doc;
    } else if ((vi = FindMemid(t.vars, memid)) >= 0) {
	name = &names.vars[vi];
	doc = &t.vars[vi].doc;
    } else {
	return TYPE_E_ELEMENTNOTFOUND;
    }
    return FillDocumentation(*name, m_pLib->DocumentationOf(*doc),
	    pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
}

/*
 * CTypeInfo::GetRefTypeInfo --
 *	The type information that an href of this library names (from
 *	GetRefTypeOfImplType or a VT_USERDEFINED type), with a reference;
 *	E_INVALIDARG for a null out pointer, TYPE_E_ELEMENTNOTFOUND for an
 *	href that names no type of the library.
 */

HRESULT
CTypeInfo::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo **ppTInfo)
{
    static CCallCounter s_calls("ITypeInfo::GetRefTypeInfo");
    NoteCall(s_calls);
    if (ppTInfo == nullptr) {
	return E_INVALIDARG;
    }
    return m_pLib->InfoAt((UINT) hRefType, ppTInfo);
}

/*
 * CTypeInfo::GetDllEntry, AddressOfMember, CreateInstance, GetMops,
 * GetTypeComp --
 *	Not offered: E_NOTIMPL, with every out pointer cleared.
 */

HRESULT
CTypeInfo::GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR *pBstrDllName,
	BSTR *pBstrName, WORD *pwOrdinal)
{
    static CCallCounter s_calls("ITypeInfo::GetDllEntry");
    NoteCall(s_calls);
    (void) memid;
    (void) invKind;
    (void) pwOrdinal;
    Clear(pBstrDllName);
    Clear(pBstrName);
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::AddressOfMember(MEMBERID memid, INVOKEKIND invKind, PVOID *ppv)
{
    static CCallCounter s_calls("ITypeInfo::AddressOfMember");
    NoteCall(s_calls);
    (void) memid;
    (void) invKind;
    Clear(ppv);
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::CreateInstance(IUnknown *pUnkOuter, REFIID riid, PVOID *ppvObj)
{
    static CCallCounter s_calls("ITypeInfo::CreateInstance");
    NoteCall(s_calls);
    (void) pUnkOuter;
    (void) riid;
    Clear(ppvObj);
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::GetMops(MEMBERID memid, BSTR *pBstrMops)
{
    static CCallCounter s_calls("ITypeInfo::GetMops");
    NoteCall(s_calls);
    (void) memid;
    Clear(pBstrMops);
    return E_NOTIMPL;
}

HRESULT
CTypeInfo::GetTypeComp(ITypeComp **ppTComp)
{
    static CCallCounter s_calls("ITypeInfo::GetTypeComp");
    NoteCall(s_calls);
    Clear(ppTComp);
    return E_NOTIMPL;
}

/*
 * CTypeInfo::GetContainingTypeLib --
 *	The library, with a new reference, and this type's index (pIndex may be
 *	null).
 */

HRESULT
CTypeInfo::GetContainingTypeLib(ITypeLib **ppTLib, UINT *pIndex)
{
    static CCallCounter s_calls("ITypeInfo::GetContainingTypeLib");
    NoteCall(s_calls);
    if (ppTLib == nullptr) {
	return E_INVALIDARG;
    }
    if (Desc().faults.getContainingTypeLib) {
	*ppTLib = nullptr;
	return E_FAIL;
    }
    m_pLib->InternalAddRef();
    *ppTLib = m_pLib;
    if (pIndex != nullptr) {
	*pIndex = m_Index;
    }
    return S_OK;
}

/*
 * Internal interface for the dispatch objects.
 */

/*
 * CTypeLib::Find --
 *	The live runtime library behind a pointer, or null.
 */

CTypeLib *
CTypeLib::Find(ITypeLib *lib)
{
    CRtObject *o = FindObject(lib);
    if (o == nullptr || o->Kind() != KIND_TYPELIB) {
	return nullptr;
    }
    return static_cast<CTypeLib *>(o);
}

/*
 * CTypeLib::ValueType --
 *	The type that the standard dispatch coerces a value of a declared type
 *	to (CoercedType), the library's types found by their exact names.
 */

VARTYPE
CTypeLib::ValueType(VARTYPE vt, const TypeChain &chain, bool result) const
{
    return CoercedType(vt, chain, result, [this](const std::string &name) {
	for (const TypeDesc &t : m_Desc.types) {
	    if (t.name == name) {
		return (int) t.kind;
	    }
	}
	return -1;
    });
}

/*
 * CTypeLib::LookupNames --
 *	GetIDsOfNames over the type at index (MatchNames).
 */

HRESULT
CTypeLib::LookupNames(UINT index, LPOLESTR *names, UINT cNames,
	MEMBERID *ids) const
{
    return MatchNames(m_Names[index], m_Desc.types[index], names, cNames,
	    ids);
}

}  // namespace internal

using namespace internal;

/*
 * CreateTypeLib --
 *	A library built from desc, with one reference for the caller.
 */

ITypeLib *
CreateTypeLib(const LibraryDesc &desc)
{
    CTypeLib *lib = new CTypeLib(desc);
    lib->InternalAddRef();
    return lib;
}

}  // namespace zrt
