/*
 * Constants.cpp --
 *
 *	The three constant sub-commands of an object's command:
 *	"constantgrps" lists the enumerations (the constant groups) of the
 *	object's type library, "constants GROUP" lists one group's constants
 *	with their values and "constant GROUP NAME" gives one value as text.
 *	The wrapper's CConstantGroups (members/) reads and keeps what they
 *	list; here are their texts, and the line on standard output that
 *	tells of each variable of an enumeration that is no constant. The
 *	sub-commands find the wrapper again by the word under which the
 *	script invoked the object's command.
 */

#include "object/Constants.h"

#include <stdio.h>

#include "automation/Holders.h"
#include "convert/Convert.h"
#include "members/ConstantGroups.h"
#include "object/AutoInterface.h"
#include "object/ScriptObjectTable.h"

/*
 *----------------------------------------------------------------------
 *
 * ValueText --
 *
 *	Converts a stored constant value to text through a temporary copy.
 *
 * Results:
 *	A new text, or null when the value has no text form.
 *
 *----------------------------------------------------------------------
 */

static std::unique_ptr<char[]>
ValueText(
    VARIANT *value)		/* the stored value; left as it was */
{
    CVariant text;

    if (VariantCopy(text.Get(), value) != S_OK
	    || CoerceValue(text.Get(), text.Get(), VT_BSTR) != S_OK
	    || text->vt != VT_BSTR) {
	return nullptr;
    }
    return BstrToAnsi(text->bstrVal);
}

/*
 *----------------------------------------------------------------------
 *
 * Report --
 *
 *	Tells what a request of the view met: each variable that a first
 *	read found to be no constant on standard output, as
 *	"Couldn't get constant index:N." with no line break, and a failure
 *	as the message and errorCode of the command.
 *
 * Results:
 *	TCL_ERROR when the request failed, else TCL_OK.
 *
 *----------------------------------------------------------------------
 */

static int
Report(
    Tcl_Interp *interp,		/* the object's interpreter */
    bool done,			/* the request succeeded */
    const CConstantReport &report,	/* what it met */
    const char *group,		/* the group it named, or null */
    const char *constant)	/* the constant it named, or null */
{
    for (USHORT index : report.m_NotConstants) {
	printf("Couldn't get constant index:%hu.", index);
    }
    if (!report.m_NotConstants.empty()) {
	fflush(stdout);
    }
    if (done) {
	return TCL_OK;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(report.m_Message.c_str(), -1));
    CFailure failure(report.m_pReason, report.m_Hr);
    if (report.m_NamesGroup) {
	failure.Add("group", group);
    }
    if (report.m_NamesConstant) {
	failure.Add("constant", constant);
    }
    SetErrorCode(interp, failure);
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * FindWrapper --
 *
 *	Checks that the word under which the script invoked an object's
 *	command names that command's own wrapper, after resetting the result.
 *	A command renamed to another name, or onto the id of another object,
 *	is refused: the word must not lead to an object the command does not
 *	carry.
 *
 * Results:
 *	The wrapper, or null when the word is no id of it; then the result
 *	holds the word followed by ": not a script object.".
 *
 *----------------------------------------------------------------------
 */

static CAutoInterface *
FindWrapper(
    Tcl_Interp *interp,		/* interpreter of the command */
    CAutoInterface *own,	/* the wrapper the command carries */
    const char *name)		/* the command word as the script wrote it */
{
    Tcl_ResetResult(interp);

    CAutoInterface *object = CScriptObjectTable::Find(interp, name,
	    ID_LENIENT);
    if (object != nullptr && object != own) {
	NotAnObject(interp, name);
	object = nullptr;
    }
    return object;
}

/*
 *----------------------------------------------------------------------
 *
 * ConstantGroupsCmd --
 *
 *	"OBJECT constantgrps": lists the enumerations of the object's type
 *	library, each followed by one blank: in library order on the call
 *	that reads them, in the group table's walk order afterwards.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR when the first read cannot reach the library.
 *	Without type information the result is empty and TCL_OK.
 *
 *----------------------------------------------------------------------
 */

int
ConstantGroupsCmd(Tcl_Interp *interp, CAutoInterface *own, const char *name)
{
    CAutoInterface *object = FindWrapper(interp, own, name);
    if (object == nullptr) {
	return TCL_ERROR;
    }
    std::vector<const char *> names;
    CConstantReport report;
    bool done = object->GetConstants()->GroupNames(&names, &report);
    if (done) {
	for (const char *group : names) {
	    Tcl_AppendResult(interp, group, " ", (char *) nullptr);
	}
    }
    return Report(interp, done, report, nullptr, nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * ConstantsCmd --
 *
 *	"OBJECT constants GROUP": lists one enumeration's constants as
 *	"{NAME VALUE} " items, name and value text written as they are,
 *	without list quoting: in declaration order on the call that reads
 *	them, in the constant table's walk order afterwards. A value without
 *	a text form is left out without a message.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with "Enumerator does not exist." when there is
 *	no type information or no such group, or with the message of a first
 *	read that failed.
 *
 *----------------------------------------------------------------------
 */

int
ConstantsCmd(Tcl_Interp *interp, CAutoInterface *own, const char *name,
	const char *group)
{
    CAutoInterface *object = FindWrapper(interp, own, name);
    if (object == nullptr) {
	return TCL_ERROR;
    }
    std::vector<CConstantItem> items;
    CConstantReport report;
    bool done = object->GetConstants()->Constants(group, &items, &report);
    for (const CConstantItem &item : items) {
	std::unique_ptr<char[]> text = ValueText(item.m_pValue);
	if (text != nullptr) {
	    Tcl_AppendResult(interp, "{", item.m_pName, " ", text.get(),
		    "} ", (char *) nullptr);
	}
    }
    return Report(interp, done, report, group, nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * ConstantCmd --
 *
 *	"OBJECT constant GROUP NAME": gives one constant's value as text.
 *
 * Results:
 *	TCL_OK with the value text as the result, or TCL_ERROR with the
 *	message of the step that failed, "Constant found but could not
 *	convert." for a value without a text form.
 *
 *----------------------------------------------------------------------
 */

int
ConstantCmd(Tcl_Interp *interp, CAutoInterface *own, const char *name,
	const char *group, const char *constant)
{
    CAutoInterface *object = FindWrapper(interp, own, name);
    if (object == nullptr) {
	return TCL_ERROR;
    }
    CConstantReport report;
    VARIANT *value = object->GetConstants()->Constant(group, constant,
	    &report);
    std::unique_ptr<char[]> text;
    if (value != nullptr) {
	text = ValueText(value);
	if (text == nullptr) {
	    report.Fail(false, "Constant found but could not convert.",
		    "NOTEXT", S_OK, true, true);
	}
    }
    if (Report(interp, text != nullptr, report, group, constant) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_SetResult(interp, text.get(), TCL_VOLATILE);
    return TCL_OK;
}
