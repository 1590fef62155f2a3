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

}  // namespace

/*
 * PublishDeclaration --
 *	The minor versions of a declaration as declared, before the package
 *	makes the GUIDs it lacks (PublishVersions).
 */

CPublished
PublishDeclaration(const CLibraryDecl &decl)
{
    CPublished published;
    PublishVersions(decl, [&decl]() {
	CDeclIdentity out(decl);
	WriteDeclaration(out, decl, [&decl](const std::string &name) {
	    return decl.TypeIndex(name);
	}, [](const CFuncDecl &f, size_t i) {
	    return HandedOutParamFlags(f, i);
	});
	return out.Result();
    }, &published.libraryMinor, &published.typeMinors);
    return published;
}
