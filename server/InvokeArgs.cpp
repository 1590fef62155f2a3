/*
 * InvokeArgs.cpp --
 *
 *	The arguments that zsrv::invoke passes: typed values in declaration
 *	order, turned into rgvarg (last first). A by-reference typed value
 *	({BYREF|TYPE TEXT}) gets storage of its own holding the value, which
 *	the argument refers to, so the object invoked may change it; after
 *	the call the storage tells what the object left there.
 */

#include "Server.h"

/*
 * CInvokeArgs::~CInvokeArgs --
 *	Clears the arguments and the storage of the by-reference ones.
 */

CInvokeArgs::~CInvokeArgs()
{
    KeepDecimalStores();
    for (VARIANT &arg : m_Args) {
	VariantClear(&arg);
    }
    for (auto &store : m_Stores) {
	if (store) {
	    VariantClear(store.get());
	}
    }
}

/*
 * CInvokeArgs::KeepDecimalStores --
 *	Marks the storage of each BYREF|DECIMAL argument as a DECIMAL again:
 *	a DECIMAL's first field overlays the type of the variant holding it,
 *	and the object may have written any DECIMAL there.
 */

void
CInvokeArgs::KeepDecimalStores()
{
    size_t n = m_Args.size();
    for (size_t a = 0; a < n; a++) {
	if (m_Stores[a] && m_Args[n - 1 - a].vt == (VT_BYREF | VT_DECIMAL)) {
	    m_Stores[a]->vt = VT_DECIMAL;
	}
    }
}

/*
 * ParseReference --
 *	Reads a by-reference typed value {BYREF|TYPE TEXT ...}: its value,
 *	read as {TYPE TEXT ...} (for BYREF|VARIANT, TEXT is itself a typed
 *	value), goes into *store, and *arg refers to it. Returns TCL_OK or
 *	TCL_ERROR.
 */

static int
ParseReference(Tcl_Interp *interp, Tcl_Obj *obj, VARTYPE vt,
	VARIANT *store, VARIANT *arg)
{
    VARTYPE base = (VARTYPE) (vt & ~VT_BYREF);
    Tcl_Obj *value;
    if (base == VT_VARIANT) {
	if (Tcl_ListObjIndex(interp, obj, 1, &value) != TCL_OK) {
	    return TCL_ERROR;
	}
	value = value != nullptr ? value
		: Tcl_NewStringObj("EMPTY", -1);	/* {BYREF|VARIANT} */
    } else {
	value = Tcl_DuplicateObj(obj);
	Tcl_Obj *name = Tcl_NewStringObj(VarTypeName(base).c_str(), -1);
	if (Tcl_ListObjReplace(interp, value, 0, 1, 1, &name) != TCL_OK) {
	    Tcl_DecrRefCount(value);
	    return TCL_ERROR;
	}
    }
    Tcl_IncrRefCount(value);
    int code = ParseTypedValue(interp, value, store);
    Tcl_DecrRefCount(value);
    if (code != TCL_OK) {
	return TCL_ERROR;
    }
    if (base != VT_VARIANT && store->vt != base) {
	VariantClear(store);
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"cannot make a value of type %s", VarTypeName(vt).c_str()));
	Tcl_SetErrorCode(interp, "ZSRV", "VALUE", (char *) NULL);
	return TCL_ERROR;
    }
    arg->vt = vt;
    if (base == VT_VARIANT) {
	arg->pvarVal = store;
    } else if (base == VT_DECIMAL) {
	arg->pdecVal = &store->decVal;
    } else {
	arg->byref = &store->llVal;	/* where every other value starts */
    }
    return TCL_OK;
}

/*
 * CInvokeArgs::Parse --
 *	Reads the typed values objv[0..objc-1], in declaration order, into
 *	rgvarg order. Returns TCL_OK, or TCL_ERROR with the message of the
 *	first bad value and its position.
 */

int
CInvokeArgs::Parse(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    m_Args.resize((size_t) objc);
    m_Stores.resize((size_t) objc);
    for (VARIANT &arg : m_Args) {
	VariantInit(&arg);
    }
    for (int a = 0; a < objc; a++) {
	VARIANT *slot = &m_Args[(size_t) (objc - 1 - a)];
	Tcl_Obj *type;
	VARTYPE vt = VT_EMPTY;
	if (Tcl_ListObjIndex(nullptr, objv[a], 0, &type) == TCL_OK &&
		type != nullptr &&
		ParseVarType(nullptr, type, &vt) == TCL_OK &&
		(vt & VT_BYREF) && !(vt & VT_VECTOR)) {
	    m_Stores[(size_t) a].reset(new VARIANT);
	    VariantInit(m_Stores[(size_t) a].get());
	    if (ParseReference(interp, objv[a], vt,
		    m_Stores[(size_t) a].get(), slot) != TCL_OK) {
		return TCL_ERROR;
	    }
	} else if (ParseTypedValue(interp, objv[a], slot) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/*
 * CInvokeArgs::Values --
 *	The arguments as typed values in declaration order as they are now:
 *	for a by-reference one the value its storage holds.
 */

Tcl_Obj *
CInvokeArgs::Values()
{
    KeepDecimalStores();
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    size_t n = m_Args.size();
    for (size_t a = 0; a < n; a++) {
	const VARIANT *value = m_Stores[a] ? m_Stores[a].get()
		: &m_Args[n - 1 - a];
	Tcl_ListObjAppendElement(nullptr, list, TypedValueObj(value));
    }
    return list;
}
