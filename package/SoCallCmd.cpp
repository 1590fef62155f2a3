/*
 * SoCallCmd.cpp --
 *
 *	The call commands: socall, which makes one Invoke of any kind on a
 *	script object's member with positional, named, typed and
 *	by-reference arguments, and its short forms soget, soput and
 *	soputref. Their arguments never change a word's text on the way (see
 *	ExactGuessToVariant), objects cross as objects, and arrays as lists.
 */

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/Holders.h"
#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "convert/Utf16Text.h"
#include "convert/Values.h"
#include "members/AutoMember.h"
#include "members/AutoMemberList.h"
#include "object/AutoInterface.h"
#include "object/ScriptObjectTable.h"
#include "package/Package.h"

namespace {

/*
 * CCallRequest --
 *	One call as the command words describe it.
 */

struct CCallRequest {
    WORD m_Flags = 0;		/* DISPATCH_*; 0 until an option says */
    Tcl_Obj *m_pNamed = nullptr;	/* -named list, or null */
    bool m_TypedArgs = false;	/* arguments are typed values */
    bool m_TypedResult = false;	/* the result is a typed value */
    CAutoInterface *m_pObject = nullptr;	/* the object called */
    const char *m_pMember = nullptr;	/* member name; "" for the
					 * default member */
    int m_Argc = 0;		/* positional words, a put's value last */
    Tcl_Obj *const *m_Argv = nullptr;
};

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
 * CCallArguments --
 *	The argument array of one Invoke, its named DISPIDs and the
 *	by-reference slots; everything is released when it goes.
 */

struct CCallArguments {
    std::vector<CVariant> m_Values;	/* rgvarg */
    std::vector<DISPID> m_Named;	/* rgdispidNamedArgs */
    std::vector<std::unique_ptr<CByRefSlot>> m_Slots;
};

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * ArgumentError --
 *
 *	Puts the argument's name in front of the message in the interpreter
 *	result: "argument N: ..." for a positional word (the first is 1),
 *	"argument NAME: ..." for a named one.
 *
 * Results:
 *	TCL_ERROR.
 *
 * Side effects:
 *	Replaces the interpreter result; errorCode ZEMBA BADVALUE {member
 *	MEMBER argument N-or-NAME}.
 *
 *----------------------------------------------------------------------
 */

static int
ArgumentError(
    Tcl_Interp *interp,		/* holds the message */
    const char *member,		/* the member called */
    int position,		/* positional word from 1, or 0 */
    const char *name)		/* a named argument's name, for position 0 */
{
    std::string message = Tcl_GetStringResult(interp);
    CFailure failure("BADVALUE");
    failure.Add("member", member);
    if (position > 0) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("argument %d: %s", position,
		message.c_str()));
	failure.Add("argument", (long) position);
    } else {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("argument %s: %s", name,
		message.c_str()));
	failure.Add("argument", name);
    }
    SetErrorCode(interp, failure);
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * MakeByRef --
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
 *	Adds a slot to args; fills *out.
 *
 *----------------------------------------------------------------------
 */

static int
MakeByRef(
    Tcl_Interp *interp,		/* for the variable and a message */
    CTypeSpec spec,		/* the type, by reference */
    Tcl_Obj *name,		/* the variable's name */
    CCallArguments &args,	/* receives the slot */
    VARIANT *out)		/* receives the argument */
{
    spec.m_ByRef = false;
    bool isArray = !spec.m_Lower.empty();
    VARTYPE type = spec.m_Type;
    if (isArray) {
	type |= VT_ARRAY;
    }
    auto slot = std::make_unique<CByRefSlot>(type, name);
    VARIANT *value = slot->m_Value.Get();
    Tcl_Obj *current = Tcl_ObjGetVar2(interp, name, nullptr, 0);
    if (current != nullptr) {
	if (ValueOfType(interp, spec, current, g_ObjectHooks, value) != TCL_OK) {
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
    if (spec.m_Type == VT_VARIANT && !isArray) {
	out->pvarVal = value;
    } else if (spec.m_Type == VT_DECIMAL && !isArray) {
	out->pdecVal = &value->decVal;
    } else {
	out->byref = &value->llVal;
    }
    args.m_Slots.push_back(std::move(slot));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * MakeCallArgument --
 *
 *	Makes one argument of a call. A typed argument is read as a typed
 *	value, by reference through MakeByRef. An untyped word goes to the
 *	type its parameter declares when that type takes a text; else a
 *	word that is a live script object's id goes as that object; else
 *	the guess that never changes the text. A put by reference takes an
 *	object's id, or the empty word for no object.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with a message naming the argument.
 *
 * Side effects:
 *	Fills *out; may add a by-reference slot to args.
 *
 *----------------------------------------------------------------------
 */

static int
MakeCallArgument(
    Tcl_Interp *interp,		/* for messages */
    const CCallRequest &request,	/* the call */
    Tcl_Obj *word,		/* the argument */
    VARTYPE declared,		/* declared type, or VT_EMPTY */
    bool putRefValue,		/* the value of a put by reference */
    int position,		/* positional word from 1, or 0 */
    const char *name,		/* named argument's name */
    CCallArguments &args,	/* by-reference slots */
    VARIANT *out)		/* receives the argument */
{
    VariantInit(out);
    const char *text = Tcl_GetString(word);
    if (request.m_TypedArgs) {
	CTypeSpec spec;
	Tcl_Obj *varName;
	if (ParseTypedValue(interp, word, g_ObjectHooks, &spec, &varName)
		!= TCL_OK) {
	    return ArgumentError(interp, request.m_pMember, position, name);
	}
	int code = TCL_OK;
	if (!spec.m_ByRef) {
	    code = TypedToVariant(interp, word, g_ObjectHooks, out);
	} else if (varName == nullptr) {
	    Tcl_SetObjResult(interp, Tcl_NewStringObj(
		    "a reference needs a variable's name", -1));
	    code = TCL_ERROR;
	} else {
	    code = MakeByRef(interp, spec, varName, args, out);
	}
	if (code != TCL_OK) {
	    return ArgumentError(interp, request.m_pMember, position, name);
	}
	return TCL_OK;
    }

    if (putRefValue) {
	CAutoInterface *found = text[0] == '\0' ? nullptr
		: CScriptObjectTable::Find(interp, text, ID_LENIENT);
	if (text[0] != '\0' && found == nullptr) {
	    return ArgumentError(interp, request.m_pMember, position, name);
	}
	IDispatch *object = found != nullptr ? found->GetDispatch() : nullptr;
	if (object != nullptr) {
	    object->AddRef();
	}
	V_VT(out) = VT_DISPATCH;
	V_DISPATCH(out) = object;
	return TCL_OK;
    }
    if (DeclaredTypeToVariant(out, text, declared)) {
	return TCL_OK;
    }
    CScriptObjectTable *table = CScriptObjectTable::Of(interp);
    CAutoInterface *found = table != nullptr
	    ? table->Lookup(text, ID_AS_WRITTEN) : nullptr;
    if (found != nullptr) {
	IDispatch *object = found->GetDispatch();
	object->AddRef();
	V_VT(out) = VT_DISPATCH;
	V_DISPATCH(out) = object;
	return TCL_OK;
    }
    ExactGuessToVariant(out, text);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * FindCachedMember --
 *
 *	The member record of the object's cache for the call: among the
 *	methods for a call that may be a method, else (or when none is
 *	found) among the properties; by DISPID_VALUE for the default member.
 *
 * Results:
 *	The record, or null for an object without a cache or a member it
 *	does not hold.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static CAutoMember *
FindCachedMember(
    CAutoInterface *object,	/* the object */
    const char *name,		/* member name, "" for the default */
    WORD flags)			/* the kind of call */
{
    CAutoMemberList *lists[2] = {nullptr, nullptr};
    if (flags & DISPATCH_METHOD) {
	lists[0] = object->GetMethods();
    }
    if (flags & ~DISPATCH_METHOD) {
	lists[1] = object->GetProperties();
    }
    for (CAutoMemberList *list : lists) {
	if (list == nullptr) {
	    continue;
	}
	CAutoMember *member = name[0] == '\0'
		? list->FindByDispId(DISPID_VALUE) : list->FindByName(name);
	if (member != nullptr) {
	    return member;
	}
    }
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * LookUpNames --
 *
 *	Asks the object for the DISPIDs of the member and of the named
 *	arguments in one GetIDsOfNames.
 *
 * Results:
 *	TCL_OK with ids filled (the member's first); TCL_ERROR with
 *	'unknown member "NAME"', 'unknown argument name "ARG" of "NAME"' or
 *	'cannot look up "NAME": 0xHRESULT', and errorCode ZEMBA REASON
 *	HRESULT {member NAME ?argument ARG?}.
 *
 * Side effects:
 *	One GetIDsOfNames.
 *
 *----------------------------------------------------------------------
 */

static int
LookUpNames(
    Tcl_Interp *interp,		/* for a message */
    IDispatch *dispatch,	/* the object */
    const std::vector<const char *> &names,	/* member, then arguments */
    std::vector<DISPID> &ids)	/* receives the DISPIDs */
{
    std::vector<CBstr> wide;
    std::vector<BSTR> pointers;
    for (const char *name : names) {
	wide.emplace_back(AnsiToBstr(name));
	ASSERT_FATAL(wide.back());
	pointers.push_back(wide.back().Get());
    }
    ids.assign(names.size(), DISPID_UNKNOWN);
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, pointers.data(),
	    (UINT) names.size(), LOCALE_SYSTEM_DEFAULT, ids.data());
    if (hr == S_OK) {
	return TCL_OK;
    }
    if (hr == DISP_E_UNKNOWNNAME) {
	for (size_t i = 1; i < names.size(); i++) {
	    if (ids[0] != DISPID_UNKNOWN && ids[i] == DISPID_UNKNOWN) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"unknown argument name \"%s\" of \"%s\"", names[i],
			names[0]));
		SetErrorCode(interp, CFailure(hr).Add("member", names[0])
			.Add("argument", names[i]));
		return TCL_ERROR;
	    }
	}
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("unknown member \"%s\"",
		names[0]));
	SetErrorCode(interp, CFailure(hr).Add("member", names[0]));
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("cannot look up \"%s\": 0x%08X",
	    names[0], (unsigned) (ULONG) hr));
    SetErrorCode(interp, CFailure(hr).Add("member", names[0]));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * ParamType --
 *
 *	The declared type of a method's parameter, by position or by name
 *	(without regard to case).
 *
 * Results:
 *	The type, or VT_EMPTY when the record is no method, has no such
 *	parameter, or is null.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static VARTYPE
ParamType(
    const CAutoMember *member,	/* cache record, or null */
    int position,		/* parameter from 0, or -1 to go by name */
    const char *name)		/* parameter name when position is -1 */
{
    if (member == nullptr || !member->IsMethod()) {
	return VT_EMPTY;
    }
    for (SHORT i = 0; i < member->GetParamCount(); i++) {
	VARTYPE type;
	const char *paramName;
	if (!member->GetParam(i, &type, &paramName)) {
	    continue;
	}
	if (position >= 0 ? i == position : (paramName != nullptr
		&& Tcl_UtfNcasecmp(paramName, name, Tcl_NumUtfChars(name, -1) + 1) == 0)) {
	    return type;
	}
    }
    return VT_EMPTY;
}

/*
 *----------------------------------------------------------------------
 *
 * StoreByRefs --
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

static int
StoreByRefs(
    Tcl_Interp *interp,		/* the caller */
    CCallArguments &args,	/* the slots */
    bool typed,			/* values as typed values */
    const char *member)		/* the member called */
{
    for (auto &slot : args.m_Slots) {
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
 * MakeCall --
 *
 *	Runs one call: resolves the member (and the named arguments),
 *	makes the arguments, invokes, stores the by-reference values and
 *	sets the result.
 *
 * Results:
 *	TCL_OK with the value (empty for a put) or TCL_ERROR with a message.
 *
 * Side effects:
 *	The Invoke, and at most one GetIDsOfNames before it; returned
 *	objects become script objects.
 *
 *----------------------------------------------------------------------
 */

static int
MakeCall(
    Tcl_Interp *interp,		/* the caller */
    CCallRequest &request)	/* the call */
{
    CAutoInterface *object = request.m_pObject;
    IDispatch *dispatch = object->GetDispatch();
    WORD flags = request.m_Flags != 0 ? request.m_Flags
	    : (WORD) (DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;

    Tcl_Size namedCount = 0;
    Tcl_Obj **named = nullptr;
    if (request.m_pNamed != nullptr && (Tcl_ListObjGetElements(interp,
	    request.m_pNamed, &namedCount, &named) != TCL_OK
	    || namedCount % 2 != 0)) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"-named takes a list of NAME VALUE pairs", -1));
	SetUsageErrorCode(interp);
	return TCL_ERROR;
    }
    namedCount /= 2;
    if (put && request.m_Argc < 1) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj("a put needs a value", -1));
	SetUsageErrorCode(interp);
	return TCL_ERROR;
    }

    /* The member and the named arguments' DISPIDs. */
    CAutoMember *member = FindCachedMember(object, request.m_pMember, flags);
    DISPID dispId = DISPID_VALUE;
    std::vector<DISPID> ids;
    if (member != nullptr) {
	dispId = member->GetDispId();
    }
    if (namedCount > 0 || (member == nullptr && request.m_pMember[0] != '\0')) {
	const char *memberName = request.m_pMember;
	if (memberName[0] == '\0') {
	    if (member == nullptr) {
		Tcl_SetObjResult(interp, Tcl_NewStringObj(
			"named arguments need the member's name", -1));
		SetErrorCode(interp, CFailure("NOMEMBER").Add("member", ""));
		return TCL_ERROR;
	    }
	    memberName = member->GetName();
	}
	std::vector<const char *> names{memberName};
	for (int i = 0; i < namedCount; i++) {
	    names.push_back(Tcl_GetString(named[2 * i]));
	}
	if (LookUpNames(interp, dispatch, names, ids) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (member == nullptr) {
	    dispId = ids[0];
	}
    }

    /*
     * rgvarg: a put's value first (named DISPID_PROPERTYPUT), then the
     * named arguments in their order, then the positional ones last to
     * first.
     */

    int positional = request.m_Argc - (put ? 1 : 0);
    size_t total = (size_t) request.m_Argc + (size_t) namedCount;
    CCallArguments args;
    args.m_Values.resize(total);
    size_t slot = 0;
    if (put) {
	args.m_Named.push_back(DISPID_PROPERTYPUT);
	VARTYPE declared = member != nullptr && !member->IsMethod()
		? member->GetVarType() : (VARTYPE) VT_EMPTY;
	if (MakeCallArgument(interp, request, request.m_Argv[positional],
		declared, (flags & DISPATCH_PROPERTYPUTREF) != 0,
		positional + 1, nullptr, args, args.m_Values[slot++].Get())
		!= TCL_OK) {
	    return TCL_ERROR;
	}
    }
    for (int i = 0; i < namedCount; i++) {
	const char *name = Tcl_GetString(named[2 * i]);
	args.m_Named.push_back(ids[(size_t) i + 1]);
	if (MakeCallArgument(interp, request, named[2 * i + 1],
		ParamType(member, -1, name), false, 0, name, args,
		args.m_Values[slot++].Get()) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    for (int i = positional - 1; i >= 0; i--) {
	if (MakeCallArgument(interp, request, request.m_Argv[i],
		ParamType(member, i, nullptr), false, i + 1, nullptr, args,
		args.m_Values[slot++].Get()) != TCL_OK) {
	    return TCL_ERROR;
	}
    }

    /* CVariant holds exactly one VARIANT, so the holders are the array. */
    static_assert(sizeof(CVariant) == sizeof(VARIANT),
	    "a vector of CVariant is an array of VARIANT");
    DISPPARAMS params = {
	total > 0 ? args.m_Values[0].Get() : nullptr,
	args.m_Named.empty() ? nullptr : args.m_Named.data(),
	(UINT) total, (UINT) args.m_Named.size()};
    CVariant result;
    CExcepInfo excepInfo;
    UINT argError = 0;
    HRESULT hr = dispatch->Invoke(dispId, IID_NULL, LOCALE_SYSTEM_DEFAULT,
	    flags, &params, put ? nullptr : result.Get(), excepInfo.Get(),
	    &argError);
    if (hr != S_OK) {
	/* Positions count from argError only without named arguments. */
	ReportDispatchError(hr, interp, excepInfo.Get(), request.m_pMember,
		namedCount == 0 ? &argError : nullptr, (UINT) total);
	return TCL_ERROR;
    }

    if (StoreByRefs(interp, args, request.m_TypedResult, request.m_pMember)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    if (put) {
	Tcl_ResetResult(interp);
	return TCL_OK;
    }
    Tcl_Obj *value = request.m_TypedResult
	    ? VariantToTyped(interp, result.Get(), g_ObjectHooks)
	    : VariantToObj(interp, result.Get(), g_ObjectHooks);
    if (value == nullptr) {
	SetErrorCode(interp, CFailure("NOTEXT").Add("member",
		request.m_pMember));
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, value);
    return TCL_OK;
}

/*
 * The options of the call commands, and which of them the short forms,
 * whose kind of call is fixed, accept.
 */

static const char *const g_CallOptions[] = {
    "-method", "-get", "-put", "-putref", "-named", "-typedargs",
    "-typedresult", "--", nullptr
};
enum { OPT_METHOD, OPT_GET, OPT_PUT, OPT_PUTREF, OPT_NAMED, OPT_TYPEDARGS,
    OPT_TYPEDRESULT, OPT_END };

/*
 *----------------------------------------------------------------------
 *
 * CallCommand --
 *
 *	The common body of the four commands: reads the options, the object
 *	and the member, and makes the call. fixedFlags is the kind of call
 *	of a short form (0 for socall, which takes it from its options);
 *	minWords is the least number of words after the member.
 *
 * Results:
 *	What MakeCall returns, or TCL_ERROR with the usage text or
 *	"ID: not a script object.".
 *
 * Side effects:
 *	Those of MakeCall.
 *
 *----------------------------------------------------------------------
 */

static int
CallCommand(
    Tcl_Interp *interp,		/* the caller */
    int objc,			/* words */
    Tcl_Obj *const objv[],
    WORD fixedFlags,		/* kind of call of a short form, or 0 */
    int minWords,		/* fewest words after the member */
    const char *usage)		/* the usage text */
{
    if (CheckWordsText(interp, objc, objv) != TCL_OK) {
	return TCL_ERROR;
    }
    CCallRequest request;
    request.m_Flags = fixedFlags;
    int i = 1;
    for (; i < objc; i++) {
	const char *word = Tcl_GetString(objv[i]);
	if (word[0] != '-') {
	    break;
	}
	int option;
	if (Tcl_GetIndexFromObj(interp, objv[i], g_CallOptions, "option", 0,
		&option) != TCL_OK) {
	    SetUsageErrorCode(interp);
	    return TCL_ERROR;
	}
	if (option == OPT_END) {
	    i++;
	    break;
	}
	if (option <= OPT_PUTREF && fixedFlags != 0) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "%s: the kind of call is fixed", word));
	    SetUsageErrorCode(interp);
	    return TCL_ERROR;
	}
	switch (option) {
	case OPT_METHOD:
	    request.m_Flags |= DISPATCH_METHOD;
	    break;
	case OPT_GET:
	    request.m_Flags |= DISPATCH_PROPERTYGET;
	    break;
	case OPT_PUT:
	    request.m_Flags |= DISPATCH_PROPERTYPUT;
	    break;
	case OPT_PUTREF:
	    request.m_Flags |= DISPATCH_PROPERTYPUTREF;
	    break;
	case OPT_NAMED:
	    if (++i >= objc) {
		Tcl_SetObjResult(interp, Tcl_NewStringObj(usage, -1));
		SetUsageErrorCode(interp);
		return TCL_ERROR;
	    }
	    request.m_pNamed = objv[i];
	    break;
	case OPT_TYPEDARGS:
	    request.m_TypedArgs = true;
	    break;
	case OPT_TYPEDRESULT:
	    request.m_TypedResult = true;
	    break;
	}
    }
    if (objc - i < 2 + minWords) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(usage, -1));
	SetUsageErrorCode(interp);
	return TCL_ERROR;
    }
    request.m_pObject = CScriptObjectTable::Find(interp, objv[i], ID_LENIENT);
    if (request.m_pObject == nullptr) {
	return TCL_ERROR;
    }
    request.m_pMember = Tcl_GetString(objv[i + 1]);
    request.m_Argc = objc - i - 2;
    request.m_Argv = objv + i + 2;

    /* A destruction during the call takes effect when the call ends. */
    CObjectPin pin(request.m_pObject);
    return MakeCall(interp, request);
}

/*
 *----------------------------------------------------------------------
 *
 * SoCallCmd --
 *
 *	socall ?-method? ?-get? ?-put? ?-putref? ?-named {NAME VALUE ...}?
 *	       ?-typedargs? ?-typedresult? ?--? ID MEMBER ?ARG ...?
 *	Calls MEMBER ({} for the default member) of the script object ID
 *	with the kinds of call given (by default method or property get
 *	together); a put's value is the last ARG.
 *
 * Results:
 *	The value the member answers (empty for a put), typed with
 *	-typedresult; TCL_ERROR with a message.
 *
 * Side effects:
 *	One Invoke; by-reference variables receive what the object left.
 *
 *----------------------------------------------------------------------
 */

static int
SoCallCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return CallCommand(interp, objc, objv, 0, 0,
	    "Usage: socall ?options? OBJECT MEMBER ?ARG ...?");
}

/*
 *----------------------------------------------------------------------
 *
 * SoGetCmd, SoPutCmd, SoPutRefCmd --
 *
 *	soget ?options? ID PROPERTY ?INDEX ...?
 *	soput ?options? ID PROPERTY ?INDEX ...? VALUE
 *	soputref ?options? ID PROPERTY ?INDEX ...? OBJECT
 *	socall with the kind of call fixed to a property get, a put, or a
 *	put by reference (OBJECT an id, or {} for no object); the other
 *	options are socall's.
 *
 * Results:
 *	As socall.
 *
 * Side effects:
 *	As socall.
 *
 *----------------------------------------------------------------------
 */

static int
SoGetCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return CallCommand(interp, objc, objv, DISPATCH_PROPERTYGET, 0,
	    "Usage: soget ?options? OBJECT PROPERTY ?INDEX ...?");
}

static int
SoPutCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return CallCommand(interp, objc, objv, DISPATCH_PROPERTYPUT, 1,
	    "Usage: soput ?options? OBJECT PROPERTY ?INDEX ...? VALUE");
}

static int
SoPutRefCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return CallCommand(interp, objc, objv, DISPATCH_PROPERTYPUTREF, 1,
	    "Usage: soputref ?options? OBJECT PROPERTY ?INDEX ...? OBJECT");
}

/*
 *----------------------------------------------------------------------
 *
 * RegisterCallCommands --
 *
 *	Creates socall, soget, soput and soputref in interp.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Four commands.
 *
 *----------------------------------------------------------------------
 */

void
RegisterCallCommands(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "socall", SoCallCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "soget", SoGetCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "soput", SoPutCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "soputref", SoPutRefCmd, nullptr, nullptr);
}
