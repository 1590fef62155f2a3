/*
 * SoForeachCmd.cpp --
 *
 *	The commands that walk a collection: soforeach, which runs a script
 *	for each element, and soitems, which lists the elements.
 */

#include <string.h>

#include <memory>
#include <vector>

#include "package/Package.h"

#include "automation/Holders.h"
#include "convert/Convert.h"
#include "convert/Values.h"
#include "object/AutoInterface.h"
#include "object/Collection.h"
#include "object/ScriptObjectTable.h"

/*
 *----------------------------------------------------------------------
 *
 * CElement --
 *
 *	One element of a walk converted as the call commands convert a
 *	result (objects become script objects), with what is needed to give
 *	back the reference that the conversion took on its script object.
 *	That script object is pinned while the element lives: a body that
 *	destroys it and wraps the same object again makes a new script
 *	object, which a freed one's address could otherwise be taken for.
 *
 *----------------------------------------------------------------------
 */

struct CElement {
    Tcl_Obj *m_pValue = nullptr;	/* the converted value; referenced */
    IDispatch *m_pDispatch = nullptr;	/* the element's object, or null */
    CAutoInterface *m_pWrapper = nullptr;	/* its script object then */
    std::unique_ptr<CObjectPin> m_pPin;	/* holds m_pWrapper, or null */

    CElement() = default;
    CElement(const CElement &) = delete;
    CElement &operator=(const CElement &) = delete;
    ~CElement() {
	if (m_pValue != nullptr) {
	    Tcl_DecrRefCount(m_pValue);
	}
    }

    /* Takes the next element of walk. TCL_OK with *done at the end. */
    int Take(Tcl_Interp *interp, CCollectionWalk &walk, bool *done) {
	CVariant element;
	if (walk.Next(interp, done, element.Get()) != TCL_OK || *done) {
	    return *done ? TCL_OK : TCL_ERROR;
	}
	m_pValue = VariantToObj(interp, element.Get(), g_ObjectHooks);
	if (m_pValue == nullptr) {
	    SetErrorCode(interp, CFailure("NOTEXT"));
	    return TCL_ERROR;
	}
	Tcl_IncrRefCount(m_pValue);
	if (V_VT(element.Get()) == VT_DISPATCH
		&& V_DISPATCH(element.Get()) != nullptr) {
	    m_pDispatch = V_DISPATCH(element.Get());
	    m_pWrapper = CScriptObjectTable::Of(interp)->Lookup(m_pDispatch);
	    if (m_pWrapper != nullptr) {
		m_pPin.reset(new CObjectPin(m_pWrapper));
	    }
	}
	return TCL_OK;
    }

    /* Gives back the reference that the conversion took on the element's
     * script object, when that script object still lives. At zero it is
     * destroyed; one the body destroyed is not touched. */
    void Release() {
	if (m_pPin && !m_pPin->IsDestroyed()) {
	    m_pWrapper->Release();
	}
	m_pDispatch = nullptr;
    }
};

/*
 *----------------------------------------------------------------------
 *
 * SoForeachCmd --
 *
 *	soforeach ?-release? VARNAME ID BODY: sets VARNAME to each element of
 *	the collection ID in turn and runs BODY, as foreach does for a list.
 *	With -release, the reference that an element's conversion took on
 *	its script object is given back when its iteration ends, so a walk
 *	over objects does not keep them; one the body kept with addref
 *	stays.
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
SoForeachCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    bool release = objc == 5 && strcmp(Tcl_GetString(objv[1]), "-release") == 0;
    int first = release ? 2 : 1;
    if (objc - first != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "?-release? VARNAME ID BODY");
	SetUsageErrorCode(interp);
	return TCL_ERROR;
    }
    Tcl_Obj *varName = objv[first];
    Tcl_Obj *body = objv[first + 2];
    CAutoInterface *collection = CScriptObjectTable::Find(interp, objv[first + 1],
	    ID_LENIENT);
    if (collection == nullptr) {
	return TCL_ERROR;
    }
    CCollectionWalk walk(collection);
    if (walk.Open(interp, collection) != TCL_OK) {
	return TCL_ERROR;
    }
    for (;;) {
	bool done;
	CElement element;
	if (element.Take(interp, walk, &done) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (done) {
	    break;
	}
	if (Tcl_ObjSetVar2(interp, varName, nullptr, element.m_pValue,
		TCL_LEAVE_ERR_MSG) == nullptr) {
	    if (release) {
		element.Release();
	    }
	    return TCL_ERROR;
	}
	int code = Tcl_EvalObjEx(interp, body, 0);
	if (release) {
	    element.Release();
	}
	if (code == TCL_CONTINUE || code == TCL_OK) {
	    continue;
	}
	if (code == TCL_BREAK) {
	    break;
	}
	if (code == TCL_ERROR) {
	    Tcl_AppendObjToErrorInfo(interp, Tcl_ObjPrintf(
		    "\n    (\"soforeach\" body line %d)",
		    Tcl_GetErrorLine(interp)));
	}
	return code;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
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
	SetUsageErrorCode(interp);
	return TCL_ERROR;
    }
    CAutoInterface *collection = CScriptObjectTable::Find(interp, objv[1], ID_LENIENT);
    if (collection == nullptr) {
	return TCL_ERROR;
    }
    CCollectionWalk walk(collection);
    if (walk.Open(interp, collection) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Obj *items = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(items);
    std::vector<std::unique_ptr<CElement>> objects;
    for (;;) {
	bool done;
	std::unique_ptr<CElement> element(new CElement);
	if (element->Take(interp, walk, &done) != TCL_OK) {
	    /* No list comes out: the references its objects took go. */
	    for (const auto &object : objects) {
		object->Release();
	    }
	    Tcl_DecrRefCount(items);
	    return TCL_ERROR;
	}
	if (done) {
	    break;
	}
	Tcl_ListObjAppendElement(nullptr, items, element->m_pValue);
	if (element->m_pDispatch != nullptr) {
	    objects.push_back(std::move(element));
	}
    }
    Tcl_SetObjResult(interp, items);
    Tcl_DecrRefCount(items);
    return TCL_OK;
}
