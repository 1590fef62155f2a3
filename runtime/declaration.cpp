/*
 * declaration.cpp --
 *
 *	The identity of a declared type library and of its types: a text that
 *	writes out everything the library declares, and the version under
 *	which a declaration is published.
 *
 *	A guid names one contract. A client keeps what it read of a type or
 *	a library under its guid and version (the extension's member cache
 *	and its table of constant groups do), so a declaration of a guid that
 *	says anything else than an earlier one must be published under
 *	another version, and the same declaration again under the same one.
 *	"Anything" is what the library and its type informations hand out:
 *	attributes, documentation, names, ids, kinds, flags, types with their
 *	chains, parameters with their flags and default values, constants
 *	with their values, implemented interfaces and faults. What an object
 *	does when called (handlers, stored values, the flags a member
 *	answers) is not declared by the type information and is left out.
 *
 *	A type's identity includes its whole library: what a client learnt
 *	through one type (the library that holds it, and so the library's
 *	constants) must not outlive a change elsewhere in the library.
 */

#include "typelib.h"

#include "ValueSizes.h"

#include <stdint.h>
#include <string.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zrt {
namespace internal {

namespace {

/*
 * CDeclarationText --
 *	Writes the parts of a declaration one after another so that two texts
 *	are equal exactly when the parts are: numbers end with a comma, texts
 *	and byte runs carry their length.
 */

class CDeclarationText {
public:
    explicit CDeclarationText(const CTypeLib &lib) : m_Lib(lib) {}
    void Number(long long n) {
	m_Out += std::to_string(n);
	m_Out += ',';
    }
    void Bytes(const void *p, size_t size) {
	Number((long long) size);
	m_Out.append(static_cast<const char *>(p), size);
    }
    void Text(const std::string &text) { Bytes(text.data(), text.size()); }
    void Guid(const GUID &guid) { Bytes(&guid, sizeof(guid)); }
    void Pointer(const void *p) { Number((long long) (uintptr_t) p); }
    void Doc(const Documentation &doc);
    void Type(VARTYPE vt, const TypeChain &chain);
    void Value(const VARIANT &v);
    void Array(VARTYPE vt, const SAFEARRAY *psa);
    const std::string &Result() const { return m_Out; }

private:
    void TypeDescription(const TYPEDESC &td);

    const CTypeLib &m_Lib;
    std::string m_Out;
};

void
CDeclarationText::Doc(const Documentation &doc)
{
    Text(doc.help);
    Number(doc.helpContext);
    Text(doc.helpFile);
}

/*
 * CDeclarationText::Type --
 *	A declared type as its TYPEDESC gives it: the vt of each link of the
 *	chain, and the href that ends a VT_USERDEFINED one. Declarations that
 *	spell one description in two ways (VT_BYREF|VT_I4, or VT_PTR over
 *	VT_I4) write the same.
 */

void
CDeclarationText::Type(VARTYPE vt, const TypeChain &chain)
{
    TYPEDESC td;
    NewTypeChain(&m_Lib, vt, chain, &td);
    TypeDescription(td);
    FreeTypeDesc(&td);
}

void
CDeclarationText::TypeDescription(const TYPEDESC &td)
{
    Number(td.vt);
    if ((td.vt == VT_PTR || td.vt == VT_SAFEARRAY) && td.lptdesc != nullptr) {
	TypeDescription(*td.lptdesc);
    } else if (td.vt == VT_USERDEFINED) {
	Number(td.hreftype);
    }
}

/*
 * CDeclarationText::Value --
 *	A value as stored: its type, then the bytes that hold it (a string's
 *	characters, an array's shape and elements); an object, a record or a
 *	reference by its address.
 */

void
CDeclarationText::Value(const VARIANT &v)
{
    VARTYPE vt = v.vt;
    Number(vt);
    if (vt & VT_BYREF) {
	Pointer(v.byref);
	return;
    }
    if (vt & VT_ARRAY) {
	Array((VARTYPE) (vt & VT_TYPEMASK), v.parray);
	return;
    }
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
	break;
    case VT_BSTR:
	if (v.bstrVal == nullptr) {
	    Number(-1);
	} else {
	    Bytes(v.bstrVal, SysStringByteLen(v.bstrVal));
	}
	break;
    case VT_DECIMAL:
	Number(v.decVal.scale);
	Number(v.decVal.sign);
	Number(v.decVal.Hi32);
	Number((long long) v.decVal.Lo64);
	break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
	Pointer(v.punkVal);
	break;
    default:
	/* A number: the bytes of the union's member of its size, which
	 * all start where the union does. */
	if (VarTypeSize(vt) > 0 && VarTypeSize(vt) <= sizeof(v.llVal)) {
	    Bytes(&v.llVal, VarTypeSize(vt));
	} else {
	    Pointer(v.byref);
	}
	break;
    }
}

/*
 * CDeclarationText::Array --
 *	An array of element type vt: its bounds, then its elements as Value
 *	writes them (strings and variants) or as their bytes.
 */

void
CDeclarationText::Array(VARTYPE vt, const SAFEARRAY *psa)
{
    if (psa == nullptr) {
	Number(-1);
	return;
    }
    Number(psa->cDims);
    size_t count = 1;
    for (USHORT d = 0; d < psa->cDims; d++) {
	Number(psa->rgsabound[d].lLbound);
	Number(psa->rgsabound[d].cElements);
	count *= psa->rgsabound[d].cElements;
    }
    if (psa->pvData == nullptr) {
	Number(-1);
	return;
    }
    if (vt == VT_BSTR || vt == VT_VARIANT) {
	for (size_t i = 0; i < count; i++) {
	    if (vt == VT_BSTR) {
		VARIANT element;
		VariantInit(&element);
		element.vt = VT_BSTR;
		element.bstrVal = static_cast<BSTR *>(psa->pvData)[i];
		Value(element);
	    } else {
		Value(static_cast<const VARIANT *>(psa->pvData)[i]);
	    }
	}
	return;
    }
    Bytes(psa->pvData, count * psa->cbElements);
}

/*
 * DeclarationText --
 *	Everything lib declares, in the order of its description's fields,
 *	each as the library or its type informations hand it out.
 */

std::string
DeclarationText(const CTypeLib &lib)
{
    const LibraryDesc &desc = lib.m_Desc;
    CDeclarationText out(lib);
    out.Text(desc.name);
    out.Guid(desc.guid);
    out.Number(desc.majorVersion);
    out.Number(desc.minorVersion);
    out.Number((long long) desc.lcid);
    out.Number(desc.libFlags);
    out.Doc(desc.doc);
    out.Number((long long) desc.types.size());
    for (const TypeDesc &t : desc.types) {
	out.Text(t.name);
	out.Number(t.kind);
	out.Guid(t.guid);
	out.Number(t.majorVersion);
	out.Number(t.minorVersion);
	out.Number(t.typeFlags);
	out.Doc(t.doc);
	out.Number((long long) t.impls.size());
	for (const ImplType &impl : t.impls) {
	    out.Number(HrefOfName(&lib, impl.name));
	    out.Number(impl.flags);
	}
	out.Number((long long) t.funcs.size());
	for (const Function &f : t.funcs) {
	    out.Text(f.name);
	    out.Number(f.memid);
	    out.Number(f.invkind);
	    out.Type(f.retType, f.retChain);
	    out.Number(f.cParamsOpt);
	    out.Number(f.namesDelivered);
	    out.Number(f.funcFlags);
	    out.Doc(f.doc);
	    out.Number((long long) f.params.size());
	    for (size_t i = 0; i < f.params.size(); i++) {
		const Param &p = f.params[i];
		out.Text(p.name);
		out.Type(p.vt, p.chain);
		out.Number(HandedOutParamFlags(f, i));
		if (p.hasDefault) {
		    out.Value(*p.defaultValue.get());
		}
	    }
	}
	out.Number((long long) t.vars.size());
	for (const Variable &v : t.vars) {
	    out.Text(v.name);
	    out.Number(v.memid);
	    out.Type(v.vt, v.chain);
	    out.Number(v.kind);
	    out.Number(v.flags);
	    out.Number(v.namesDelivered);
	    out.Doc(v.doc);
	    if (v.kind == VAR_CONST) {
		out.Value(*v.value.get());
	    }
	}
	const TypeFaults &x = t.faults;
	out.Number(x.getContainingTypeLib);
	out.Number(x.getTypeAttr);
	out.Number(x.libGetTypeInfo);
	out.Number(x.getIDsOfNames);
	out.Number((long long) x.funcDesc.size());
	for (UINT i : x.funcDesc) {
	    out.Number(i);
	}
	out.Number((long long) x.varDesc.size());
	for (UINT i : x.varDesc) {
	    out.Number(i);
	}
    }
    return out.Result();
}

/*
 * PublishedMinorVersion --
 *	The minor version under which the declaration identity of guid is
 *	published, among those already given out (minor version -> identity)
 *	for that guid, scope and major version: the one given to the same
 *	identity before, else the declared minor version when it is free,
 *	else the next free one after it (wrapping around past 0xFFFF).
 */

WORD
PublishedMinorVersion(std::map<WORD, std::string> &published,
	WORD declaredMinor, const std::string &identity)
{
    for (const auto &entry : published) {
	if (entry.second == identity) {
	    return entry.first;
	}
    }
    WORD minor = declaredMinor;
    for (unsigned tries = 0; tries <= 0xFFFF; tries++, minor++) {
	if (published.find(minor) == published.end()) {
	    published[minor] = identity;
	    return minor;
	}
    }
    return declaredMinor;	/* every minor version is taken */
}

}  // namespace

/*
 * PublishDeclaration --
 *	See typelib.h. Each distinct declaration text is kept once for the
 *	life of the process; an identity is the address of its kept text (and
 *	a type's index in it), so the table of versions given out stays small.
 *	A null GUID (the runtime makes a fresh one) is written as declared:
 *	what it names is new, and it shares nothing with other declarations.
 */

void
PublishDeclaration(const CTypeLib &lib, WORD *libraryMinor,
	std::vector<WORD> *typeMinors)
{
    const LibraryDesc &desc = lib.m_Desc;
    static std::mutex *mutex = new std::mutex;
    static auto *texts = new std::set<std::string>;
    static auto *versions =
	    new std::map<std::string, std::map<WORD, std::string>>;
    auto versionsOf = [](const GUID &guid, char scope, WORD major)
	    -> std::map<WORD, std::string> & {
	std::string key(reinterpret_cast<const char *>(&guid), sizeof(guid));
	key += scope;
	key.append(reinterpret_cast<const char *>(&major), sizeof(major));
	return (*versions)[key];
    };

    *libraryMinor = desc.minorVersion;
    typeMinors->clear();
    bool declaredGuid = !IsNullGuid(desc.guid);
    for (const TypeDesc &t : desc.types) {
	typeMinors->push_back(t.minorVersion);
	declaredGuid = declaredGuid || !IsNullGuid(t.guid);
    }
    if (!declaredGuid) {
	return;		/* only made GUIDs: nothing another declaration
			 * can share */
    }

    std::string text = DeclarationText(lib);
    std::lock_guard<std::mutex> lock(*mutex);
    const std::string &kept = *texts->insert(std::move(text)).first;
    std::string identity = std::to_string((uintptr_t) &kept);
    if (!IsNullGuid(desc.guid)) {
	*libraryMinor = PublishedMinorVersion(
		versionsOf(desc.guid, 'L', desc.majorVersion),
		desc.minorVersion, identity);
    }
    for (size_t i = 0; i < desc.types.size(); i++) {
	const TypeDesc &t = desc.types[i];
	if (!IsNullGuid(t.guid)) {
	    (*typeMinors)[i] = PublishedMinorVersion(
		    versionsOf(t.guid, 'T', t.majorVersion), t.minorVersion,
		    identity + ":" + std::to_string(i));
	}
    }
}

}  // namespace internal
}  // namespace zrt
