/*
 * Listings.cpp --
 *
 *	The member listings of an object's command: "properties", "methods"
 *	and "member NAME", functions over the wrapper. They read only the
 *	member cache that was built from the object's type information and
 *	never call the object.
 */

#include <stdio.h>

#include "convert/Convert.h"
#include "convert/VarTypeNames.h"
#include "members/AutoMember.h"
#include "members/AutoMemberList.h"
#include "object/Listings.h"

#include "object/AutoInterface.h"

/*
 *----------------------------------------------------------------------
 *
 * AccessName --
 *
 *	Gives the listing text of a property's access.
 *
 * Results:
 *	"ReadOnly" for a non-zero flag, "ReadWrite" for zero; constant texts.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static const char *
AccessName(
    LONG readOnly)		/* non-zero when the property cannot be set */
{
    return readOnly ? "ReadOnly" : "ReadWrite";
}

/*
 *----------------------------------------------------------------------
 *
 * AppendMethodSignature --
 *
 *	Appends a method's signature: "{REQUIRED OPTIONAL RETURNTYPE" and one
 *	" {NAME TYPE}" per parameter slot, then "}". A slot whose name the type
 *	information did not give is written with the empty name "{}", so that
 *	every parameter stays a two-element list.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Appends to the result of the wrapper's interpreter.
 *
 *----------------------------------------------------------------------
 */

static void
AppendMethodSignature(
    Tcl_Interp *interp,	/* the wrapper's interpreter */
    CAutoMember *member)	/* a method record */
{
    char required[8];		/* a SHORT in "%hd" with its NUL */
    char optional[8];

    SHORT paramCount = member->GetParamCount();
    SHORT optionalCount = member->GetOptionalCount();

    snprintf(required, sizeof(required), "%hd",
	    (short) (paramCount - optionalCount));
    snprintf(optional, sizeof(optional), "%hd", (short) optionalCount);

    Tcl_AppendResult(interp, "{", required, " ", optional, " ",
	    ListingTypeName(member->GetVarType()), (char *) nullptr);

    for (SHORT i = 0; i < paramCount; i++) {
	VARTYPE type = VT_EMPTY;
	const char *name = nullptr;

	member->GetParam(i, &type, &name);
	if (name == nullptr || name[0] == '\0') {
	    name = "{}";
	}
	Tcl_AppendResult(interp, " {", name, " ", ListingTypeName(type), "}",
		(char *) nullptr);
    }
    Tcl_AppendResult(interp, "}", (char *) nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * AppendMemberItem --
 *
 *	Appends one listing item: "{NAME SIGNATURE} " for a method,
 *	"{NAME TYPE ACCESS} " for a property.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Appends to the result of the wrapper's interpreter.
 *
 *----------------------------------------------------------------------
 */

static void
AppendMemberItem(
    Tcl_Interp *interp,	/* the wrapper's interpreter */
    CAutoMember *member)	/* the record to list */
{
    Tcl_AppendResult(interp, "{", member->GetName(), " ",
	    (char *) nullptr);
    if (member->IsMethod()) {
	AppendMethodSignature(interp, member);
    } else {
	Tcl_AppendResult(interp, ListingTypeName(member->GetVarType()), " ",
		AccessName(member->IsReadOnly()), (char *) nullptr);
    }
    Tcl_AppendResult(interp, "} ", (char *) nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * AppendMemberList --
 *
 *	Appends one item per member of a cached list, in type-information
 *	order.
 *
 * Results:
 *	TCL_OK. A null list (no type information) appends nothing.
 *
 * Side effects:
 *	Appends to the result of the wrapper's interpreter.
 *
 *----------------------------------------------------------------------
 */

static int
AppendMemberList(
    Tcl_Interp *interp,		/* the wrapper's interpreter */
    CAutoMemberList *list)	/* its properties or its methods, or null */
{
    if (list == nullptr) {
	return TCL_OK;
    }
    for (CAutoMember *member = list->First(); member != nullptr;
	    member = member->m_pNext) {
	AppendMemberItem(interp, member);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ListMembers --
 *
 *	"OBJECT properties" and "OBJECT methods": lists the cached properties
 *	or methods through AppendMemberList.
 *
 *----------------------------------------------------------------------
 */

int
ListMembers(
    Tcl_Interp *interp,		/* the object's interpreter */
    CAutoInterface *object,	/* the object */
    bool methods)		/* the methods, else the properties */
{
    return AppendMemberList(interp, methods ? object->GetMethods()
	    : object->GetProperties());
}

/*
 *----------------------------------------------------------------------
 *
 * DescribeMember --
 *
 *	"OBJECT member NAME": describes the member that the script named,
 *	looked up without regard to case among the properties and the
 *	methods: its type and access as a property, its signature as a
 *	method, or both.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR when the name is neither a property nor a method.
 *	Without type information nothing is appended and the result is
 *	TCL_OK.
 *
 * Side effects:
 *	Appends the description or the error message to the result.
 *
 *----------------------------------------------------------------------
 */

int
DescribeMember(
    Tcl_Interp *interp,		/* the object's interpreter */
    CAutoInterface *object,	/* the object */
    const char *name)		/* member name as the script wrote it */
{
    if (object->GetMembers() == nullptr) {
	return TCL_OK;
    }

    CAutoMember *property = object->GetProperties()->FindByName(name);
    CAutoMember *method = object->GetMethods()->FindByName(name);

    if (property == nullptr && method == nullptr) {
	/*
	 * Appended in pieces, so a name of any length goes into the
	 * message whole.
	 */

	Tcl_AppendResult(interp, "Object does not contain member ", name,
		(char *) nullptr);
	SetErrorCode(interp, CFailure("NOMEMBER").Add("member", name));
	return TCL_ERROR;
    }

    if (property == nullptr) {
	Tcl_AppendResult(interp, "{METHOD ", (char *) nullptr);
	AppendMethodSignature(interp, method);
	Tcl_AppendResult(interp, "}", (char *) nullptr);
    } else if (method == nullptr) {
	Tcl_AppendResult(interp, "{PROPERTY {",
		ListingTypeName(property->GetVarType()), " ",
		AccessName(property->IsReadOnly()), "}}", (char *) nullptr);
    } else {
	Tcl_AppendResult(interp, "{PROPERTY/METHOD {",
		ListingTypeName(property->GetVarType()), " ",
		AccessName(property->IsReadOnly()), "} {", (char *) nullptr);
	AppendMethodSignature(interp, method);
	Tcl_AppendResult(interp, "}}", (char *) nullptr);
    }
    return TCL_OK;
}
