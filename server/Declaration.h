/*
 * Declaration.h --
 *
 *	What the server package knows of a declared library, needing no Tcl:
 *	the declaration (Declarations.h), the versions it is published under
 *	and the exceptions its members raise. The package builds the
 *	platform's type library from it (TypeLibBuild.cpp), presents that
 *	library to clients with what the platform's builder cannot hold
 *	(TypeView.cpp), and dispatches the calls of its objects over it
 *	(ServerObject.cpp, Invoke.cpp), alike on every platform.
 *
 *	Names: members, parameters and ProgIDs match without regard to the
 *	case of ASCII letters and of nothing else (NameRule.h).
 */

#ifndef ZEMBA_SERVER_DECLARATION_H
#define ZEMBA_SERVER_DECLARATION_H

#include "automation.h"
#include "Declarations.h"
#include "NameRule.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

/*
 * RaiseException --
 *	Fills the call's EXCEPINFO (when there is one) and returns
 *	DISP_E_EXCEPTION. With deferred set, only pfnDeferredFillIn is stored
 *	and the texts are filled in when the caller runs it (in the process
 *	of the object); dwHelpContext is helpContext either way.
 */

HRESULT RaiseException(CMemberCall &call, WORD wCode, SCODE scode,
	const std::string &source, const std::string &description,
	const std::string &helpFile = "", bool deferred = false,
	DWORD helpContext = 0);

/*
 * CPublished --
 *	The versions under which a declaration is published (Publish.cpp): a
 *	guid names one contract, so a library or type declared again under a
 *	guid with anything else than before gets a minor version of its own.
 */

struct CPublished {
    WORD libraryMinor = 0;
    std::vector<WORD> typeMinors;	/* per type, index order */
};

CPublished PublishDeclaration(const CLibraryDecl &decl);

/*
 * BuildTypeLibrary --
 *	The platform's type library of a declaration (TypeLibBuild.cpp),
 *	built with CreateTypeLib2 under the published versions, its null
 *	GUIDs replaced in decl by fresh ones. Returns S_OK with *built (one
 *	reference) and *hrefs (the href under which each type is referred to,
 *	index order), or the failing call's HRESULT with *step naming it.
 */

HRESULT BuildTypeLibrary(CLibraryDecl &decl, const CPublished &published,
	ITypeLib **built, std::vector<HREFTYPE> *hrefs, std::string *step);

/*
 * BuiltTypeNames --
 *	The names under which the builder makes a declaration's types: the
 *	declared one, but for a name an earlier type has already (the
 *	platform refuses two types of one name in any letter case) that name
 *	followed by _ and a number. The views answer the declared names.
 */

std::vector<std::string> BuiltTypeNames(const CLibraryDecl &decl);

#endif /* ZEMBA_SERVER_DECLARATION_H */
