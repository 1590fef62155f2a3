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

#include <string>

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

}  // namespace

/*
 * PublishDeclaration --
 *	See typelib.h; the versions as PublishVersions chooses them. A null
 *	GUID (the runtime makes a fresh one) is written as declared: what it
 *	names is new, and it shares nothing with other declarations.
 */

void
PublishDeclaration(const CTypeLib &lib, WORD *libraryMinor,
	std::vector<WORD> *typeMinors)
{
    PublishVersions(lib.m_Desc, [&lib]() {
	CDeclarationText out(lib);
	WriteDeclaration(out, lib.m_Desc, [&lib](const std::string &name) {
	    return HrefOfName(&lib, name);
	}, [](const Function &f, size_t i) {
	    return HandedOutParamFlags(f, i);
	});
	return out.Result();
    }, libraryMinor, typeMinors);
}

}  // namespace internal
}  // namespace zrt
