/*
 * Publish.cpp --
 *
 *	The identity of a declared library and of its types, and the versions
 *	under which a declaration is published.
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
 *	does when called (behaviours, stored values, the flags a member
 *	answers) is not, and is left out.
 *
 *	A type's identity includes its whole library: what a client learnt
 *	through one type (the library that holds it, and so the library's
 *	constants) must not outlive a change elsewhere in the library.
 */

#include "Declaration.h"
#include "TypeDescs.h"

#include "ValueSizes.h"

#include <stdint.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

/*
 * CIdentityText --
 *	Writes the parts of a declaration one after another so that two texts
 *	are equal exactly when the parts are: numbers end with a comma, texts
 *	and byte runs carry their length. A type is written as its TYPEDESC
 *	with the library's indexes as hrefs, so that two spellings of one
 *	description (BYREF|I4, or PTR over I4) write the same.
 */

class CIdentityText {
public:
    explicit CIdentityText(const CLibraryDecl &decl)
	: m_Descs([&decl](const std::string &name) {
	    int index = decl.TypeIndex(name);
	    return index < 0 || name.empty() ? NO_HREF : (HREFTYPE) index;
	  }) {}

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
    void Doc(const CDocumentation &doc) {
	Text(doc.help);
	Number(doc.helpContext);
	Text(doc.helpFile);
    }
    void Type(VARTYPE vt, const CTypeChain &chain) {
	Description(m_Descs.Describe(vt, chain));
    }
    void Value(const VARIANT &v);
    const std::string &Result() const { return m_Out; }

private:
    void Description(const TYPEDESC &td) {
	Number(td.vt);
	if ((td.vt == VT_PTR || td.vt == VT_SAFEARRAY) && td.lptdesc) {
	    Description(*td.lptdesc);
	} else if (td.vt == VT_USERDEFINED) {
	    Number(td.hreftype);
	}
    }
    void Array(VARTYPE vt, const SAFEARRAY *psa);

    CTypeDescs m_Descs;
    std::string m_Out;
};

/*
 * CIdentityText::Value --
 *	A value as stored: its type, then the bytes that hold it (a string's
 *	characters, an array's shape and elements); an object, a record or a
 *	reference by its address.
 */

void
CIdentityText::Value(const VARIANT &v)
{
    VARTYPE vt = v.vt;
    Number(vt);
    if (vt & VT_BYREF) {
	Pointer(v.byref);
    } else if (vt & VT_ARRAY) {
	Array((VARTYPE) (vt & VT_TYPEMASK), v.parray);
    } else if (vt == VT_BSTR) {
	if (v.bstrVal == nullptr) {
	    Number(-1);
	} else {
	    Bytes(v.bstrVal, SysStringByteLen(v.bstrVal));
	}
    } else if (vt == VT_DECIMAL) {
	Number(v.decVal.scale);
	Number(v.decVal.sign);
	Number(v.decVal.Hi32);
	Number((long long) v.decVal.Lo64);
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
	Pointer(v.punkVal);
    } else if (vt != VT_EMPTY && vt != VT_NULL) {
	/* A number: the bytes of the union's member of its size, which all
	 * start where the union does. */
	size_t size = VarTypeSize(vt);
	if (size > 0 && size <= sizeof(v.llVal)) {
	    Bytes(&v.llVal, size);
	} else {
	    Pointer(v.byref);
	}
    }
}

/*
 * CIdentityText::Array --
 *	An array of element type vt: its bounds, then its elements as Value
 *	writes them (strings and variants) or as their bytes.
 */

void
CIdentityText::Array(VARTYPE vt, const SAFEARRAY *psa)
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
    } else if (vt == VT_VARIANT) {
	for (size_t i = 0; i < count; i++) {
	    Value(static_cast<const VARIANT *>(psa->pvData)[i]);
	}
    } else if (vt == VT_BSTR) {
	for (size_t i = 0; i < count; i++) {
	    VARIANT element;
	    VariantInit(&element);
	    element.vt = VT_BSTR;
	    element.bstrVal = static_cast<BSTR *>(psa->pvData)[i];
	    Value(element);
	}
    } else {
	Bytes(psa->pvData, count * psa->cbElements);
    }
}

/* A function's part of the identity. */
void
WriteFunction(CIdentityText &out, const CFuncDecl &f)
{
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
	const CParamDecl &p = f.params[i];
	out.Text(p.name);
	out.Type(p.vt, p.chain);
	out.Number(HandedOutParamFlags(f, i));
	if (p.hasDefault) {
	    out.Value(*p.defaultValue.get());
	}
    }
}

/* A type's part of the identity. */
void
WriteType(CIdentityText &out, const CLibraryDecl &decl, const CTypeDecl &t)
{
    out.Text(t.name);
    out.Number(t.kind);
    out.Guid(t.guid);
    out.Number(t.majorVersion);
    out.Number(t.minorVersion);
    out.Number(t.typeFlags);
    out.Doc(t.doc);
    out.Number((long long) t.impls.size());
    for (const CImplDecl &impl : t.impls) {
	out.Number(decl.TypeIndex(impl.name));
	out.Number(impl.flags);
    }
    out.Number((long long) t.funcs.size());
    for (const CFuncDecl &f : t.funcs) {
	WriteFunction(out, f);
    }
    out.Number((long long) t.vars.size());
    for (const CVarDecl &v : t.vars) {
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
    const CTypeFaults &x = t.faults;
    out.Number(x.getContainingTypeLib);
    out.Number(x.getTypeAttr);
    out.Number(x.libGetTypeInfo);
    out.Number(x.getIDsOfNames);
    for (const std::set<UINT> *indexes : {&x.funcDesc, &x.varDesc}) {
	out.Number((long long) indexes->size());
	for (UINT i : *indexes) {
	    out.Number(i);
	}
    }
}

/* Everything a declaration says, in the order of its fields. */
std::string
IdentityText(const CLibraryDecl &decl)
{
    CIdentityText out(decl);
    out.Text(decl.name);
    out.Guid(decl.guid);
    out.Number(decl.majorVersion);
    out.Number(decl.minorVersion);
    out.Number((long long) decl.lcid);
    out.Number(decl.libFlags);
    out.Doc(decl.doc);
    out.Number((long long) decl.types.size());
    for (const CTypeDecl &t : decl.types) {
	WriteType(out, decl, t);
    }
    return out.Result();
}

/*
 * PublishedMinorVersion --
 *	The minor version under which identity is published, among those
 *	given out already (minor version -> identity) for its guid, scope and
 *	major version: the one given to the same identity before, else the
 *	declared one when free, else the next free one after it (wrapping
 *	past 0xFFFF).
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

bool
IsNullGuid(const GUID &g)
{
    return IsEqualGUID(g, GUID_NULL);
}

}  // namespace

/*
 * PublishDeclaration --
 *	The minor versions of a declaration as declared (before the package
 *	makes the GUIDs it lacks): a library or type keeps its declared
 *	version the first time its guid is declared with that major version
 *	in the process, and always when its GUID is null; a declaration that
 *	differs from every earlier one of the guid gets a version no earlier
 *	one has, and the same declaration again the version it got before.
 *	Each distinct identity text is kept once for the life of the process;
 *	an identity is the address of its kept text (and a type's index), so
 *	the table of versions stays small.
 */

CPublished
PublishDeclaration(const CLibraryDecl &decl)
{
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

    CPublished published;
    published.libraryMinor = decl.minorVersion;
    bool declaredGuid = !IsNullGuid(decl.guid);
    for (const CTypeDecl &t : decl.types) {
	published.typeMinors.push_back(t.minorVersion);
	declaredGuid = declaredGuid || !IsNullGuid(t.guid);
    }
    if (!declaredGuid) {
	return published;	/* only made GUIDs: nothing to share */
    }
    std::string text = IdentityText(decl);
    std::lock_guard<std::mutex> lock(*mutex);
    const std::string &kept = *texts->insert(std::move(text)).first;
    std::string identity = std::to_string((uintptr_t) &kept);
    if (!IsNullGuid(decl.guid)) {
	published.libraryMinor = PublishedMinorVersion(
		versionsOf(decl.guid, 'L', decl.majorVersion),
		decl.minorVersion, identity);
    }
    for (size_t i = 0; i < decl.types.size(); i++) {
	const CTypeDecl &t = decl.types[i];
	if (!IsNullGuid(t.guid)) {
	    published.typeMinors[i] = PublishedMinorVersion(
		    versionsOf(t.guid, 'T', t.majorVersion), t.minorVersion,
		    identity + ":" + std::to_string(i));
	}
    }
    return published;
}
