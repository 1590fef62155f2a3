/*
 * CallArguments.cpp --
 *
 *	The making of a call's arguments: a word under a word policy (see
 *	WordPolicy in Call.h), the by-reference slots and the argument array.
 */

#include "object/CallArguments.h"

#include <string.h>

#include <new>

#include "automation/Holders.h"
#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "convert/HotPath.h"
#include "convert/Values.h"
#include "object/AutoInterface.h"
#include "object/Call.h"
#include "object/ScriptObjectTable.h"

/*
 * CByRefSlot --
 *	The value that a by-reference argument points to, and the variable
 *	that receives it after the call.
 */

struct CByRefSlot {
    CVariant m_Value;		/* the value; its type is m_Type */
    VARTYPE m_Type;		/* the value's type, VT_ARRAY included */
    Tcl_Obj *m_pVarName;	/* the script variable; a reference held */

    CByRefSlot(VARTYPE type, Tcl_Obj *name) : m_Type(type), m_pVarName(name) {
	Tcl_IncrRefCount(m_pVarName);
    }
    ~CByRefSlot() { Tcl_DecrRefCount(m_pVarName); }
    CByRefSlot(const CByRefSlot &) = delete;
    CByRefSlot &operator=(const CByRefSlot &) = delete;
};

/*
 *----------------------------------------------------------------------
 *
 * ObjectArgument --
 *
 *	Fills an argument with an object, adding the reference it holds.
 *
 *----------------------------------------------------------------------
 */

static void
ObjectArgument(
    IDispatch *dispatch,	/* the object, or null for none */
    VARIANT *out)		/* an empty argument */
{
    if (dispatch != nullptr) {
	dispatch->AddRef();
    }
    V_VT(out) = VT_DISPATCH;
    V_DISPATCH(out) = dispatch;
}

/*
 *----------------------------------------------------------------------
 *
 * TypedArgument --
 *
 *	A typed value {TYPE TEXT}, or by reference {BYREF|TYPE VARNAME}
 *	through a slot.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the message of the value.
 *
 *----------------------------------------------------------------------
 */

static HOT_PATH int
TypedArgument(
    Tcl_Interp *interp,		/* for messages and variables */
    Tcl_Obj *word,		/* the typed value */
    CByRefSlots *slots,		/* receives a by-reference value */
    VARIANT *out)		/* receives the argument */
{
    CTypeForm form;
    Tcl_Obj *varName = nullptr;

    if (ParseTypedValue(interp, word, g_ObjectHooks, &form, &varName)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    if (!form.m_ByRef) {
	/* What TypedToVariant makes of it, the words read once. */
	if (varName != nullptr) {
	    return ValueOfType(interp, form, varName, g_ObjectHooks, out);
	}
	Tcl_Obj *empty = Tcl_NewObj();
	Tcl_IncrRefCount(empty);
	int code = ValueOfType(interp, form, empty, g_ObjectHooks, out);
	Tcl_DecrRefCount(empty);
	return code;
    }
    if (varName == nullptr) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"a reference needs a variable's name", -1));
	return TCL_ERROR;
    }
    return slots->Make(interp, form, varName, out);
}

/*
 *----------------------------------------------------------------------
 *
 * MakeArgument --
 *
 *	One argument from a word under a word policy (see Call.h).
 *
 * Results:
 *	TCL_OK with *out filled (the caller clears it), or TCL_ERROR with
 *	the message and *out empty; TCL_CONTINUE, with nothing said and *out
 *	empty, for a word that its declared type refuses
 *	(DeclaredTypeRefuses).
 *
 * Side effects:
 *	WORDS_TYPED may read a variable into a slot of slots, which must not
 *	be null then. A string that cannot be allocated ends the process
 *	through ASSERT_FATAL.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
MakeArgument(
    Tcl_Interp *interp,		/* for messages and the object table */
    WordPolicy policy,		/* how the word is read */
    Tcl_Obj *word,		/* the script's word */
    VARTYPE declared,		/* its parameter's type, or VT_EMPTY */
    CByRefSlots *slots,		/* by-reference slots, or null */
    VARIANT *out)		/* receives the argument */
{
    V_VT(out) = VT_EMPTY;
    if (policy == WORDS_TYPED) {
	/* Read as a list first: its text may be much larger. */
	return TypedArgument(interp, word, slots, out);
    }
    Tcl_Size length;
    const char *text = Tcl_GetStringFromObj(word, &length);
    /* An id as written has eight digits at least. */
    CScriptObjectTable *table = length >= 8 ? CScriptObjectTable::Of(interp)
	    : nullptr;
    if (policy == WORDS_GUESS) {
	CAutoInterface *object = table != nullptr
		&& (declared == VT_DISPATCH || declared == VT_UNKNOWN)
		? table->Lookup(word, ID_AS_WRITTEN) : nullptr;
	if (object != nullptr) {
	    ObjectArgument(object->GetDispatch(), out);
	    return TCL_OK;
	}
	return WordToArgument(out, text, declared) ? TCL_OK : TCL_CONTINUE;
    }
    if (policy == WORDS_OBJECT) {
	CAutoInterface *object = nullptr;
	if (text[0] != '\0') {
	    object = CScriptObjectTable::Find(interp, text, ID_LENIENT);
	    if (object == nullptr) {
		return TCL_ERROR;
	    }
	}
	ObjectArgument(object != nullptr ? object->GetDispatch() : nullptr,
		out);
	return TCL_OK;
    }
    if (IsTextConvertible(declared)
	    && DeclaredTypeToVariant(out, text, declared)) {
	return TCL_OK;
    }
    CAutoInterface *object = table != nullptr
	    ? table->Lookup(word, ID_AS_WRITTEN) : nullptr;
    if (object != nullptr) {
	ObjectArgument(object->GetDispatch(), out);
	return TCL_OK;
    }
    ExactGuessToVariant(out, text);
    if (DeclaredTypeRefuses(out, declared)) {
	VariantClear(out);
	return TCL_CONTINUE;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CByRefSlots::FreeAll --
 *
 *	Every slot goes with its value and its reference on the variable's
 *	name.
 *
 *----------------------------------------------------------------------
 */

void
CByRefSlots::FreeAll()
{
    for (CByRefSlot *slot : m_Slots) {
	delete slot;
    }
    m_Slots.clear();
}

/*
 *----------------------------------------------------------------------
 *
 * CByRefSlots::Make --
 *
 *	Makes a by-reference argument {BYREF|TYPE VARNAME}: a slot holding the
 *	variable's value as the type's text (a VARIANT takes it as a string;
 *	an unset variable gives EMPTY for a VARIANT, no array for an array,
 *	and the type's zero otherwise), and the argument pointing to it.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with a message.
 *
 * Side effects:
 *	Reads the variable (its traces run); adds a slot; fills *out.
 *
 *----------------------------------------------------------------------
 */

int
CByRefSlots::Make(
    Tcl_Interp *interp,		/* for the variable and a message */
    const CTypeForm &byRef,	/* the type, by reference */
    Tcl_Obj *name,		/* the variable's name */
    VARIANT *out)		/* receives the argument */
{
    CTypeForm form = byRef;
    form.m_ByRef = false;
    bool isArray = !form.m_Lower.empty();
    VARTYPE type = form.m_Type;
    if (isArray) {
	type |= VT_ARRAY;
    }
    auto slot = std::make_unique<CByRefSlot>(type, name);
    VARIANT *value = slot->m_Value.Get();
    Tcl_Obj *current = Tcl_ObjGetVar2(interp, name, nullptr, 0);
    if (current != nullptr) {
	if (ValueOfType(interp, form, current, g_ObjectHooks, value)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
    } else if (type != VT_VARIANT) {
	/* Zero, an empty string, or a null pointer of the type. */
	memset(value, 0, sizeof(*value));
	V_VT(value) = type;
	if (type == VT_BSTR) {
	    V_BSTR(value) = SysAllocStringLen(nullptr, 0);
	    ASSERT_FATAL(V_BSTR(value) != nullptr);
	}
    }

    VariantInit(out);
    V_VT(out) = (VARTYPE) (VT_BYREF | type);
    if (form.m_Type == VT_VARIANT && !isArray) {
	out->pvarVal = value;
    } else if (form.m_Type == VT_DECIMAL && !isArray) {
	out->pdecVal = &value->decVal;
    } else {
	out->byref = &value->llVal;
    }
    m_Slots.push_back(nullptr);		/* a failure here leaks nothing */
    m_Slots.back() = slot.release();
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CByRefSlots::StoreAll --
 *
 *	After a call: each by-reference variable receives the value that
 *	the object left in its slot, as the result would give it.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with a message when a value has no form or a
 *	variable cannot be set (errorCode ZEMBA NOTEXT or ZEMBA BADVARIABLE,
 *	with the member and the variable as the argument).
 *
 * Side effects:
 *	Sets the variables; objects become script objects.
 *
 *----------------------------------------------------------------------
 */

int
CByRefSlots::StoreAll(
    Tcl_Interp *interp,		/* the caller */
    bool typed,			/* values as typed values */
    const char *member)		/* the member called */
{
    for (CByRefSlot *slot : m_Slots) {
	VARIANT *value = slot->m_Value.Get();
	if (slot->m_Type != VT_VARIANT) {
	    /* A decimal written over the slot overwrote its type too. */
	    V_VT(value) = slot->m_Type;
	}
	Tcl_Obj *obj = typed ? VariantToTyped(interp, value, g_ObjectHooks)
		: VariantToObj(interp, value, g_ObjectHooks);
	if (obj == nullptr || Tcl_ObjSetVar2(interp, slot->m_pVarName,
		nullptr, obj, TCL_LEAVE_ERR_MSG) == nullptr) {
	    SetErrorCode(interp, CFailure(obj == nullptr ? "NOTEXT"
		    : "BADVARIABLE").Add("member", member)
		    .Add("argument", slot->m_pVarName));
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CCallArguments::Reserve --
 *
 *	The arrays for more values or named DISPIDs than fit inline.
 *
 *----------------------------------------------------------------------
 */

void
CCallArguments::Reserve()
{
    UINT count = m_Params.cArgs;
    UINT named = m_Params.cNamedArgs;
    if (count > ON_STACK) {
	m_Heap.reset(new (std::nothrow) VARIANT[count]);
	ASSERT_FATAL(m_Heap != nullptr);
	m_pValues = m_Heap.get();
    }
    if (named > ON_STACK) {
	m_NamedHeap.reset(new (std::nothrow) DISPID[named]);
	ASSERT_FATAL(m_NamedHeap != nullptr);
	m_pNamed = m_NamedHeap.get();
    }
}
