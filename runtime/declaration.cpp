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

#include "IdentityText.h"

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
 *	The identity text of a library's declaration (CIdentityText), its
 *	types written as the library's TYPEDESCs give them.
 */

class CDeclarationText : public CIdentityText {
public:
    explicit CDeclarationText(const CTypeLib &lib) : m_Lib(lib) {}
    void Doc(const Documentation &doc) {
	Text(doc.help);
	Number(doc.helpContext);
	Text(doc.helpFile);
    }
    void Type(VARTYPE vt, const TypeChain &chain) {
	TYPEDESC td;
	NewTypeChain(&m_Lib, vt, chain, &td);
	Description(td);
	FreeTypeDesc(&td);
    }

private:
    const CTypeLib &m_Lib;
};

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
