/*
 * SoForeachCmd.cpp --
 *
 *	The commands that walk a collection: soforeach, which runs a script
 *	for each element, and soitems, which lists the elements. soforeach
 *	runs its body through NRE, as foreach and dict for do, so that a body
 *	inside a coroutine may yield.
 */

#include <string.h>

#include <memory>
#include <new>
#include <vector>

#include "package/Package.h"

#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "object/AutoInterface.h"
#include "object/Collection.h"
#include "object/ScriptObjectTable.h"

namespace {

/*
 * CForeachLoop --
 *	One soforeach between the turns of its body: the walk (which holds
 *	the collection and its enumerator), the element of the turn, and the
 *	variable's name and the body, each referenced. It goes, with all it
 *	holds, when the loop ends, however it ends: at the end of the walk,
 *	on a break, an error or a return of the body, and when a coroutine
 *	suspended in the body is deleted.
 */

struct CForeachLoop {
    CForeachLoop(CAutoInterface *collection, Tcl_Obj *varName,
	    Tcl_Obj *body, bool release)
	: m_Walk(collection), m_pVarName(varName), m_pBody(body),
	  m_Release(release) {
	Tcl_IncrRefCount(m_pVarName);
	Tcl_IncrRefCount(m_pBody);
    }
    ~CForeachLoop() {
	Tcl_DecrRefCount(m_pVarName);
	Tcl_DecrRefCount(m_pBody);
    }
    CForeachLoop(const CForeachLoop &) = delete;
    CForeachLoop &operator=(const CForeachLoop &) = delete;

    /* The element's turn is over: with -release its reference goes. */
    void EndTurn() {
	if (m_Release) {
	    m_Element.GiveBack();
	}
	m_Element.Drop();
    }

    CCollectionWalk m_Walk;
    CWalkElement m_Element;
    Tcl_Obj *m_pVarName;
    Tcl_Obj *m_pBody;
    bool m_Release;
};

}  // namespace

static int ForeachTurnDone(ClientData data[], Tcl_Interp *interp, int code);

/*
 *----------------------------------------------------------------------
 *
 * ForeachNextTurn --
 *
 *	Takes the next element, sets the variable and has the body run
 *	through NRE, with ForeachTurnDone to follow it.
 *
 * Results:
 *	TCL_OK with an empty result at the end of the walk; TCL_ERROR with
 *	the walk's message, or the variable's; else what Tcl_NREvalObj
 *	answers.
 *
 * Side effects:
 *	The loop is freed when it ends here.
 *
 *----------------------------------------------------------------------
 */

static int
ForeachNextTurn(
    Tcl_Interp *interp,		/* the loop's */
    CForeachLoop *loop)		/* the loop */
{
    bool done = false;
    if (loop->m_Element.Take(interp, loop->m_Walk, &done) != TCL_OK) {
	delete loop;
	return TCL_ERROR;
    }
    if (done) {
	delete loop;
	Tcl_ResetResult(interp);
	return TCL_OK;
    }
    if (Tcl_ObjSetVar2(interp, loop->m_pVarName, nullptr,
	    loop->m_Element.Value(), TCL_LEAVE_ERR_MSG) == nullptr) {
	loop->EndTurn();
	delete loop;
	return TCL_ERROR;
    }
    Tcl_NRAddCallback(interp, ForeachTurnDone, loop, nullptr, nullptr,
	    nullptr);
    return Tcl_NREvalObj(interp, loop->m_pBody, 0);
}

/*
 *----------------------------------------------------------------------
 *
 * ForeachTurnDone --
 *
 *	After the body: ends the element's turn, then goes on for an ok or
 *	a continue, and ends the loop for anything else.
 *
 * Results:
 *	As ForeachNextTurn; TCL_OK with an empty result after a break; the
 *	body's code and result for an error (with the body's line in
 *	errorInfo), a return or another exceptional code.
 *
 *----------------------------------------------------------------------
 */

static int
ForeachTurnDone(
    ClientData data[],		/* the loop */
    Tcl_Interp *interp,		/* the loop's */
    int code)			/* the body's */
{
    CForeachLoop *loop = static_cast<CForeachLoop *>(data[0]);
    loop->EndTurn();
    if (code == TCL_OK || code == TCL_CONTINUE) {
	return ForeachNextTurn(interp, loop);
    }
    delete loop;
    if (code == TCL_BREAK) {
	Tcl_ResetResult(interp);
	return TCL_OK;
    }
    if (code == TCL_ERROR) {
	Tcl_AppendObjToErrorInfo(interp, Tcl_ObjPrintf(
		"\n    (\"soforeach\" body line %d)", Tcl_GetErrorLine(interp)));
    }
    return code;
}

/*
 *----------------------------------------------------------------------
 *
 * SoForeachCmd, SoForeachNRCmd --
 *
 *	soforeach ?-release? VARNAME ID BODY: sets VARNAME to each element of
 *	the collection ID in turn and runs BODY, as foreach does for a list.
 *	With -release, the reference that an element's conversion took on
 *	its script object is given back when its turn ends, so a walk over
 *	objects does not keep them; one the body kept with addref stays.
 *	SoForeachCmd runs the NRE form for a caller that does not use NRE.
 *
 * Results:
 *	TCL_OK with an empty result at the end or after a break; the code
 *	and result of the body for an error, a return or another exceptional
 *	code; TCL_ERROR with the usage text, "ID: not a script object.", or
 *	the walk's message when the collection cannot be walked or its
 *	enumerator fails (the elements before stay done).
 *
 * Side effects:
 *	Those of the body. The enumerator and the reference held on the
 *	collection are released on every way out.
 *
 *----------------------------------------------------------------------
 */

int
SoForeachCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    return Tcl_NRCallObjProc(interp, SoForeachNRCmd, clientData, objc, objv);
}

int
SoForeachNRCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    static const char *const options[] = {"-release", nullptr};
    bool release = false;
    if (objc == 5) {
	/* Four words: the first is the option. */
	int index;
	if (Tcl_GetIndexFromObj(interp, objv[1], options, "option",
		TCL_EXACT, &index) != TCL_OK) {
	    SetUsageErrorCode(interp);
	    return TCL_ERROR;
	}
	release = true;
    }
    int first = release ? 2 : 1;
    if (objc - first != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "?-release? VARNAME ID BODY");
	return TCL_ERROR;
    }
    CAutoInterface *collection = CScriptObjectTable::Find(interp,
	    objv[first + 1], ID_LENIENT);
    if (collection == nullptr) {
	return TCL_ERROR;
    }
    CForeachLoop *loop = new (std::nothrow) CForeachLoop(collection,
	    objv[first], objv[first + 2], release);
    ASSERT_FATAL(loop != nullptr);
    if (loop->m_Walk.Open(interp, collection) != TCL_OK) {
	delete loop;
	return TCL_ERROR;
    }
    return ForeachNextTurn(interp, loop);
}

/*
 *----------------------------------------------------------------------
 *
 * SoItemsCmd --
 *
 *	soitems ID: the elements of the collection ID as a list, each
 *	converted as soforeach converts it (an object becomes a script
 *	object, with a reference for the list).
 *
 * Results:
 *	TCL_OK with the list; TCL_ERROR with the usage text, "ID: not a
 *	script object." or the walk's message, after giving back the
 *	references that the elements before took.
 *
 *----------------------------------------------------------------------
 */

int
SoItemsCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "ID");
	return TCL_ERROR;
    }
    CAutoInterface *collection = CScriptObjectTable::Find(interp, objv[1],
	    ID_LENIENT);
    if (collection == nullptr) {
	return TCL_ERROR;
    }
    CCollectionWalk walk(collection);
    if (walk.Open(interp, collection) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Obj *items = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(items);
    std::vector<std::unique_ptr<CWalkElement>> objects;
    for (;;) {
	bool done;
	std::unique_ptr<CWalkElement> element(new CWalkElement);
	if (element->Take(interp, walk, &done) != TCL_OK) {
	    /* No list comes out: the references its objects took go. */
	    for (const auto &object : objects) {
		object->GiveBack();
	    }
	    Tcl_DecrRefCount(items);
	    return TCL_ERROR;
	}
	if (done) {
	    break;
	}
	Tcl_ListObjAppendElement(nullptr, items, element->Value());
	if (element->IsObject()) {
	    objects.push_back(std::move(element));
	}
    }
    Tcl_SetObjResult(interp, items);
    Tcl_DecrRefCount(items);
    return TCL_OK;
}
