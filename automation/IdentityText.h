/*
 * IdentityText.h --
 *
 *	The identity of a declared library, as the runtime and the server
 *	package publish their declarations: CIdentityText writes the parts
 *	of a declaration one after another so that two texts are equal
 *	exactly when the parts are (numbers end with a comma, texts and byte
 *	runs carry their length), WriteDeclaration writes a whole declaration
 *	through them, and PublishVersions chooses the versions under which it
 *	is published. Each side writes its own declarations' documentation
 *	and types.
 *	Needs no Tcl, so that the runtime can use it.
 */

#ifndef ZEMBA_IDENTITYTEXT_H
#define ZEMBA_IDENTITYTEXT_H

#include "automation.h"
#include "ValueSizes.h"

#include <stdint.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CIdentityText {
public:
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
    const std::string &Result() const { return m_Out; }

    /* A type as its TYPEDESC gives it: the vt of each link of the chain,
     * and the href that ends a VT_USERDEFINED one, so that two spellings
     * of one description (BYREF|I4, or PTR over I4) write the same. */
    void Description(const TYPEDESC &td) {
	Number(td.vt);
	if ((td.vt == VT_PTR || td.vt == VT_SAFEARRAY) && td.lptdesc) {
	    Description(*td.lptdesc);
	} else if (td.vt == VT_USERDEFINED) {
	    Number(td.hreftype);
	}
    }

    /* A value as stored: its type, then the bytes that hold it (a
     * string's characters, an array's shape and elements); an object, a
     * record or a reference by its address. */
    void Value(const VARIANT &v) {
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
	    /* A number: the bytes of the union's member of its size, which
	     * all start where the union does. */
	    size_t size = VarTypeSize(vt);
	    if (size > 0 && size <= sizeof(v.llVal)) {
		Bytes(&v.llVal, size);
	    } else {
		Pointer(v.byref);
	    }
	}
    }

    /* An array of element type vt: its bounds, then its elements as Value
     * writes them (strings and variants) or as their bytes. */
    void Array(VARTYPE vt, const SAFEARRAY *psa) {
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

private:
    std::string m_Out;
};

/*
 * PublishedMinorVersion --
 *	The minor version under which identity is published, among those
 *	given out already (minor version -> identity) for its guid, scope and
 *	major version: the one given to the same identity before, else the
 *	declared one when free, else the next free one after it (wrapping
 *	past 0xFFFF).
 */

inline WORD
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

/*
 * WriteDeclaration --
 *	Everything a library's declaration desc says, in the order of its
 *	fields, as the library and its type informations hand it out:
 *	attributes, documentation, names, ids, kinds, flags, types with their
 *	chains, parameters with their flags and default values, constants
 *	with their values, implemented interfaces and faults. out is a
 *	CIdentityText that also writes a declaration's Doc and Type;
 *	implIndex(name) answers the href of an implemented interface's name,
 *	paramFlags(f, i) the flags a parameter is handed out with.
 */

template <class Out, class D, class ImplIndex, class ParamFlags>
void
WriteDeclaration(Out &out, const D &desc, ImplIndex implIndex,
	ParamFlags paramFlags)
{
    out.Text(desc.name);
    out.Guid(desc.guid);
    out.Number(desc.majorVersion);
    out.Number(desc.minorVersion);
    out.Number((long long) desc.lcid);
    out.Number(desc.libFlags);
    out.Doc(desc.doc);
    out.Number((long long) desc.types.size());
    for (const auto &t : desc.types) {
	out.Text(t.name);
	out.Number(t.kind);
	out.Guid(t.guid);
	out.Number(t.majorVersion);
	out.Number(t.minorVersion);
	out.Number(t.typeFlags);
	out.Doc(t.doc);
	out.Number((long long) t.impls.size());
	for (const auto &impl : t.impls) {
	    out.Number(implIndex(impl.name));
	    out.Number(impl.flags);
	}
	out.Number((long long) t.funcs.size());
	for (const auto &f : t.funcs) {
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
		const auto &p = f.params[i];
		out.Text(p.name);
		out.Type(p.vt, p.chain);
		out.Number(paramFlags(f, i));
		if (p.hasDefault) {
		    out.Value(*p.defaultValue.get());
		}
	    }
	}
	out.Number((long long) t.vars.size());
	for (const auto &v : t.vars) {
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
	const auto &x = t.faults;
	out.Number(x.getContainingTypeLib);
	out.Number(x.getTypeAttr);
	out.Number(x.libGetTypeInfo);
	out.Number(x.getIDsOfNames);
	for (const auto *indexes : {&x.funcDesc, &x.varDesc}) {
	    out.Number((long long) indexes->size());
	    for (UINT i : *indexes) {
		out.Number(i);
	    }
	}
    }
}

/*
 * PublishVersions --
 *	The minor versions under which the library's declaration desc and
 *	each of its types are published (before the GUIDs it lacks are
 *	made): a library or type keeps its declared version the first time
 *	its guid is declared with that major version in the process, and
 *	always when its GUID is null; a declaration that differs from every
 *	earlier one of the guid gets a version no earlier one has, and the
 *	same declaration again the version it got before. identityOf()
 *	answers the declaration's identity text (WriteDeclaration), asked
 *	only when a GUID is declared. Each distinct text is kept once for
 *	the life of the process; an identity is the address of its kept text
 *	(and a type's index), so the table of versions stays small.
 */

template <class D, class IdentityOf>
void
PublishVersions(const D &desc, IdentityOf identityOf, WORD *libraryMinor,
	std::vector<WORD> *typeMinors)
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

    *libraryMinor = desc.minorVersion;
    typeMinors->clear();
    bool declaredGuid = !IsEqualGUID(desc.guid, IID_NULL);
    for (const auto &t : desc.types) {
	typeMinors->push_back(t.minorVersion);
	declaredGuid = declaredGuid || !IsEqualGUID(t.guid, IID_NULL);
    }
    if (!declaredGuid) {
	return;		/* only made GUIDs: nothing another declaration
			 * can share */
    }
    std::string text = identityOf();
    std::lock_guard<std::mutex> lock(*mutex);
    const std::string &kept = *texts->insert(std::move(text)).first;
    std::string identity = std::to_string((uintptr_t) &kept);
    if (!IsEqualGUID(desc.guid, IID_NULL)) {
	*libraryMinor = PublishedMinorVersion(
		versionsOf(desc.guid, 'L', desc.majorVersion),
		desc.minorVersion, identity);
    }
    for (size_t i = 0; i < desc.types.size(); i++) {
	const auto &t = desc.types[i];
	if (!IsEqualGUID(t.guid, IID_NULL)) {
	    (*typeMinors)[i] = PublishedMinorVersion(
		    versionsOf(t.guid, 'T', t.majorVersion), t.minorVersion,
		    identity + ":" + std::to_string(i));
	}
    }
}

#endif /* ZEMBA_IDENTITYTEXT_H */
