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
 *	Makes the storage of a by-reference typed value {BYREF|TYPE TEXT
 *	...}: its value, read as {TYPE TEXT ...} (for BYREF|VARIANT, TEXT is
 *	itself a typed value, EMPTY when none is given), goes into *store,
 *	and *arg refers to it. Returns TCL_OK or TCL_ERROR.
 */

static int
ParseReference(Tcl_Interp *interp, const CTypeForm &form, Tcl_Obj *text,
	VARIANT *store, VARIANT *arg)
{
    bool isArray = !form.m_Lower.empty();
    CTypeForm value = form;
    value.m_ByRef = false;
    int code = TCL_OK;
    if (form.m_Type == VT_VARIANT && !isArray) {
	if (text != nullptr) {
	    code = TypedToVariant(interp, text, g_ServerHooks, store);
	}
    } else {
	Tcl_Obj *empty = Tcl_NewObj();
	Tcl_IncrRefCount(empty);
	code = ValueOfType(interp, value, text != nullptr ? text : empty,
		g_ServerHooks, store);
	Tcl_DecrRefCount(empty);
    }
    if (code != TCL_OK) {
	return TCL_ERROR;
    }
    arg->vt = (VARTYPE) (VT_BYREF | form.m_Type | (isArray ? VT_ARRAY : 0));
    if (form.m_Type == VT_VARIANT && !isArray) {
	arg->pvarVal = store;
    } else if (form.m_Type == VT_DECIMAL && !isArray) {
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
 *	first bad value.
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
	CTypeForm form;
	Tcl_Obj *text;
	if (ParseTypedValue(interp, objv[a], g_ServerHooks, &form, &text)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	if (form.m_ByRef) {
	    m_Stores[(size_t) a].reset(new VARIANT);
	    VariantInit(m_Stores[(size_t) a].get());
	    if (ParseReference(interp, form, text, m_Stores[(size_t) a].get(),
		    slot) != TCL_OK) {
		return TCL_ERROR;
	    }
	    continue;
	}
	Tcl_Obj *empty = Tcl_NewObj();
	Tcl_IncrRefCount(empty);
	int code = ValueOfType(interp, form, text != nullptr ? text : empty,
		g_ServerHooks, slot);
	Tcl_DecrRefCount(empty);
	if (code != TCL_OK) {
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
	Tcl_ListObjAppendElement(nullptr, list,
		TypedValueObj(value, g_ServerHooks));
    }
    return list;
}
