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

#include "IdentityText.h"

#include <stdint.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

/*
 * CDeclIdentity --
 *	The identity text of a declaration (CIdentityText), its types written
 *	as their TYPEDESCs with the library's indexes as hrefs.
 */

class CDeclIdentity : public CIdentityText {
public:
    explicit CDeclIdentity(const CLibraryDecl &decl)
	: m_Descs([&decl](const std::string &name) {
	    int index = decl.TypeIndex(name);
	    return index < 0 || name.empty() ? NO_HREF : (HREFTYPE) index;
	  }) {}

    void Doc(const CDocumentation &doc) {
	Text(doc.help);
	Number(doc.helpContext);
	Text(doc.helpFile);
    }
    void Type(VARTYPE vt, const CTypeChain &chain) {
	Description(m_Descs.Describe(vt, chain));
    }

private:
    CTypeDescs m_Descs;
};

/* A function's part of the identity. */
void
WriteFunction(CDeclIdentity &out, const CFuncDecl &f)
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
WriteType(CDeclIdentity &out, const CLibraryDecl &decl, const CTypeDecl &t)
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
    CDeclIdentity out(decl);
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
