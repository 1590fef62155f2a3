/*
 * Call.cpp --
 *
 *	The call engine (see Call.h): CallMember resolves the member, makes
 *	the arguments, makes the one Invoke, reports its failure, gives the
 *	by-reference values back and makes the result.
 *
 *	rgvarg holds a put's value first (named DISPID_PROPERTYPUT), then the
 *	named arguments in their order, then the positional ones last to
 *	first, as the platform takes them.
 */

#include "object/Call.h"

#include <stdio.h>

#include <new>
#include <string>
#include <vector>

#include "automation/Holders.h"
#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "convert/HotPath.h"
#include "convert/Values.h"
#include "members/AutoMember.h"
#include "members/AutoMemberList.h"
#include "object/AutoInterface.h"
#include "object/CallArguments.h"
#include "object/CallWait.h"
#include "object/ScriptObjectTable.h"

namespace {

/*
 * The object command's messages of name resolution, one set for each kind
 * of call.
 */

struct CNameMessages {
    const char *m_pNotInList;	/* the cache has no such member */
    const char *m_pUnknownName;	/* GetIDsOfNames: DISP_E_UNKNOWNNAME */
    const char *m_pQueryFailed;	/* GetIDsOfNames: any other failure */
};

const CNameMessages g_SetMessages = {
    "Cannot Find Property.",
    "Cannot Find Property.",
    "The call to identify the property name failed.",
};

const CNameMessages g_GetMessages = {
    "Property not found.",
    "Cannot Find Property.",
    "The call to identify the property name failed.",
};

const CNameMessages g_MethodMessages = {
    "Method not found.",
    "Cannot Find Method.",
    "The call to identify the method name failed.",
};

const WORD PUT_FLAGS = DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;

/*
 * CInvocation --
 *	One call on its way through the engine: what the resolution found,
 *	and the words of the named arguments, each referenced, so that a
 *	script that a variable's trace runs cannot free them meanwhile.
 */

class CInvocation {
public:
    explicit CInvocation(const CCall &call)
	: m_Call(call), m_pMember(nullptr), m_DispId(call.m_DispId),
	  m_Put((call.m_Flags & PUT_FLAGS) != 0), m_pNamed(nullptr),
	  m_NamedCount(0), m_pNamedIds(m_NamedIdsInline),
	  m_pNamedTypes(m_NamedTypesInline), m_NamedTypesKnown(false) {}
    ~CInvocation() {
	for (int i = 0; i < 2 * m_NamedCount; i++) {
	    Tcl_DecrRefCount(m_pNamed[i]);
	}
    }
    CInvocation(const CInvocation &) = delete;
    CInvocation &operator=(const CInvocation &) = delete;

    int Run(Tcl_Interp *interp);

private:
    const char *Name() const {
	return m_Call.m_pMember != nullptr ? Tcl_GetString(m_Call.m_pMember)
		: m_Call.m_pLabel;
    }
    int NamedCount() const { return m_NamedCount; }
    OTHER_STEP int ReadWords(Tcl_Interp *interp);
    int ResolveCached(Tcl_Interp *interp);
    OTHER_STEP int AskForName(Tcl_Interp *interp);
    FAILURE_STEP int NotInCache(Tcl_Interp *interp);
    int CheckDeclared(Tcl_Interp *interp);
    FAILURE_STEP int DeclaredOtherwise(Tcl_Interp *interp);
    OTHER_STEP int ResolveAny(Tcl_Interp *interp);
    OTHER_STEP int LookUpNames(Tcl_Interp *interp, const char *member);
    bool NamesRemembered();
    void RememberNames();
    VARTYPE ParamType(int position, const char *name) const;
    VARTYPE ValueType() const;
    bool AsksArgError() const {
	return m_Call.m_Names == NAMES_ANY || (m_Call.m_Argc > 0
		&& m_Call.m_Flags == DISPATCH_METHOD);
    }
    FAILURE_STEP int Refused(Tcl_Interp *interp, UINT index);
    FAILURE_STEP int ArgumentFailed(Tcl_Interp *interp, int position,
	    const char *name);
    int MakeWord(Tcl_Interp *interp, WordPolicy policy, Tcl_Obj *word,
	    VARTYPE declared, CCallArguments &args);
    int Build(Tcl_Interp *interp, CCallArguments &args);
    int Invoke(Tcl_Interp *interp, CCallArguments *args, VARIANT *result);
    FAILURE_STEP int InvokeFailed(Tcl_Interp *interp, HRESULT hr,
	    EXCEPINFO *excepInfo, const UINT *argError, UINT count);
    const CNameMessages &Messages() const;
    int Finish(Tcl_Interp *interp, VARIANT *result);
    OTHER_STEP int ValueResult(Tcl_Interp *interp, VARIANT *result);

    const CCall &m_Call;
    CAutoMember *m_pMember;		/* the cache's record, or null */
    DISPID m_DispId;			/* the member's */
    bool m_Put;				/* a put or a put by reference */
    enum { NAMED_INLINE = 8 };		/* pairs held without the heap */
    Tcl_Obj **m_pNamed;			/* NAME VALUE ...; each referenced;
					 * null without -named */
    int m_NamedCount;			/* NAME VALUE pairs */
    Tcl_Obj *m_NamedInline[2 * NAMED_INLINE];
    std::unique_ptr<Tcl_Obj *[]> m_pNamedHeap;
    DISPID *m_pNamedIds;		/* the member's, then each named
					 * argument's (NAMES_ANY) */
    DISPID m_NamedIdsInline[NAMED_INLINE + 1];
    std::unique_ptr<DISPID[]> m_pNamedIdsHeap;
    VARTYPE *m_pNamedTypes;		/* each named argument's declared
					 * type, once resolved */
    VARTYPE m_NamedTypesInline[NAMED_INLINE];
    std::unique_ptr<VARTYPE[]> m_pNamedTypesHeap;
    bool m_NamedTypesKnown;		/* m_pNamedTypes filled */
};

}  // namespace

/* Resets the interpreter result, then sets a constant message. */

static void
SetStaticResult(Tcl_Interp *interp, const char *message)
{
    Tcl_ResetResult(interp);
    Tcl_SetResult(interp, const_cast<char *>(message), TCL_STATIC);
}

/*
 *----------------------------------------------------------------------
 *
 * CInvocation::ReadWords --
 *
 *	Reads the -named list.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with "-named takes a list of NAME VALUE pairs"
 *	(errorCode TCL WRONGARGS).
 *
 * Side effects:
 *	m_pNamed holds the named words with a reference each.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
CInvocation::ReadWords(Tcl_Interp *interp)
{
    Tcl_Size count = 0;
    Tcl_Obj **words = nullptr;
    if (Tcl_ListObjGetElements(interp, m_Call.m_pNamed, &count, &words)
	    != TCL_OK || count % 2 != 0) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"-named takes a list of NAME VALUE pairs", -1));
	SetUsageErrorCode(interp);
	return TCL_ERROR;
    }
    if (count == 0) {
	return TCL_OK;
    }
    m_pNamed = m_NamedInline;
    if (count > 2 * NAMED_INLINE) {
	m_pNamedHeap.reset(new (std::nothrow) Tcl_Obj *[count]);
	m_pNamedIdsHeap.reset(new (std::nothrow) DISPID[count / 2 + 1]);
	m_pNamedTypesHeap.reset(new (std::nothrow) VARTYPE[count / 2]);
	ASSERT_FATAL(m_pNamedHeap != nullptr && m_pNamedIdsHeap != nullptr
		&& m_pNamedTypesHeap != nullptr);
	m_pNamed = m_pNamedHeap.get();
	m_pNamedIds = m_pNamedIdsHeap.get();
	m_pNamedTypes = m_pNamedTypesHeap.get();
    }
    for (Tcl_Size i = 0; i < count; i++) {
	m_pNamed[i] = words[i];
	Tcl_IncrRefCount(words[i]);
    }
    m_NamedCount = (int) (count / 2);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CInvocation::ResolveCached, NotInCache, AskForName, Messages --
 *
 *	NAMES_CACHED: the member in the cache's list for the kind of call
 *	when the object has a cache (a name missing there is refused), else
 *	by asking the object with one GetIDsOfNames; the object command's
 *	messages for the kind of call.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the object command's message.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
CInvocation::ResolveCached(Tcl_Interp *interp)
{
    CAutoInterface *object = m_Call.m_pObject;
    CAutoMemberList *list = (m_Call.m_Flags & DISPATCH_METHOD)
	    ? object->GetMethods() : object->GetProperties();

    if (list == nullptr) {
	return AskForName(interp);
    }
    m_pMember = list->FindByName(m_Call.m_pMember);
    if (m_pMember == nullptr) {
	return NotInCache(interp);
    }
    m_DispId = m_pMember->GetDispId();
    return CheckDeclared(interp);
}

int
CInvocation::NotInCache(Tcl_Interp *interp)
{
    SetStaticResult(interp, Messages().m_pNotInList);
    SetErrorCode(interp, CFailure("NOMEMBER").Add("member", Name()));
    return TCL_ERROR;
}

int
CInvocation::AskForName(Tcl_Interp *interp)
{
    CBstr wideName(AnsiToBstr(Name()));
    ASSERT_FATAL(wideName);
    BSTR names[1] = {wideName.Get()};
    HRESULT hr = HoldsNul(Name()) ? DISP_E_UNKNOWNNAME
	    : m_Call.m_pObject->GetDispatch()->GetIDsOfNames(IID_NULL, names,
		1, LOCALE_SYSTEM_DEFAULT, &m_DispId);
    if (hr != S_OK) {
	SetStaticResult(interp, hr == DISP_E_UNKNOWNNAME
		? Messages().m_pUnknownName : Messages().m_pQueryFailed);
	SetErrorCode(interp, CFailure(hr).Add("member", Name()));
	return TCL_ERROR;
    }
    return TCL_OK;
}

const CNameMessages &
CInvocation::Messages() const
{
    return m_Put ? g_SetMessages : (m_Call.m_Flags & DISPATCH_METHOD)
	    ? g_MethodMessages : g_GetMessages;
}

/*
 *----------------------------------------------------------------------
 *
 * CInvocation::CheckDeclared, DeclaredOtherwise --
 *
 *	NAMES_CACHED with a cache: a read-only property is not set, and a
 *	method whose argument list is not variable takes no more arguments
 *	than it declares; the refusal.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with "Property is read-only." or "Parameter
 *	count exceeds number defined for 'NAME' method.".
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
CInvocation::CheckDeclared(Tcl_Interp *interp)
{
    if ((m_Put && m_pMember->IsReadOnly()) || (!m_Put
	    && (m_Call.m_Flags & DISPATCH_METHOD)
	    && m_pMember->GetOptionalCount() != -1
	    && m_Call.m_Argc > m_pMember->GetParamCount())) {
	return DeclaredOtherwise(interp);
    }
    return TCL_OK;
}

int
CInvocation::DeclaredOtherwise(Tcl_Interp *interp)
{
    if (m_Put) {
	SetStaticResult(interp, "Property is read-only.");
	SetErrorCode(interp, CFailure("READONLY").Add("member", Name()));
	return TCL_ERROR;
    }
    /* The name is an argument of the message, never its format. */
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, "Parameter count exceeds number defined for '",
	    Name(), "' method.", (char *) nullptr);
    SetErrorCode(interp, CFailure("BADPARAMCOUNT").Add("member", Name()));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * CInvocation::ResolveAny --
 *
 *	NAMES_ANY: the member in the cache (among the methods for a call
 *	that may be a method, else or then among the properties; by
 *	DISPID_VALUE for the empty name), and the DISPIDs of the named
 *	arguments, or of a member the cache lacks, from the object.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with a message (see LookUpNames; "named
 *	arguments need the member's name" for the default member without a
 *	cache).
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
CInvocation::ResolveAny(Tcl_Interp *interp)
{
    CAutoInterface *object = m_Call.m_pObject;
    const char *name = Name();
    CAutoMemberList *lists[2] = {
	(m_Call.m_Flags & DISPATCH_METHOD) ? object->GetMethods() : nullptr,
	(m_Call.m_Flags & ~DISPATCH_METHOD) ? object->GetProperties()
		: nullptr,
    };
    for (CAutoMemberList *list : lists) {
	if (list != nullptr && m_pMember == nullptr) {
	    m_pMember = name[0] == '\0' ? list->FindByDispId(DISPID_VALUE)
		    : list->FindByName(m_Call.m_pMember);
	}
    }
    m_DispId = m_pMember != nullptr ? m_pMember->GetDispId() : DISPID_VALUE;
    if (NamedCount() == 0 && (m_pMember != nullptr || name[0] == '\0')) {
	return TCL_OK;
    }
    if (name[0] == '\0') {
	if (m_pMember == nullptr) {
	    Tcl_SetObjResult(interp, Tcl_NewStringObj(
		    "named arguments need the member's name", -1));
	    SetErrorCode(interp, CFailure("NOMEMBER").Add("member", ""));
	    return TCL_ERROR;
	}
	name = m_pMember->GetName();
    }
    if (m_pMember != nullptr && NamesRemembered()) {
	m_NamedTypesKnown = true;
	return TCL_OK;
    }
    if (LookUpNames(interp, name) != TCL_OK) {
	return TCL_ERROR;
    }
    if (m_pMember == nullptr) {
	m_DispId = m_pNamedIds[0];
    } else {
	RememberNames();
	m_NamedTypesKnown = true;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CInvocation::NamesRemembered, RememberNames --
 *
 *	The DISPIDs and declared types of the named arguments from the
 *	cache's record, when every name was asked before with this member;
 *	after a look-up, the answers and types kept in the record for the
 *	next calls.
 *
 * Results:
 *	NamesRemembered: true with m_pNamedIds filled after the member's,
 *	and m_pNamedTypes; false when a name must be asked.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH bool
CInvocation::NamesRemembered()
{
    for (int i = 0; i < NamedCount(); i++) {
	const CAutoMember::CNamedArgument *named = m_pMember->FindNamedArgument(
		Tcl_GetString(m_pNamed[2 * i]));
	if (named == nullptr) {
	    return false;
	}
	m_pNamedIds[i + 1] = named->m_DispId;
	m_pNamedTypes[i] = named->m_Type;
    }
    return true;
}

void
CInvocation::RememberNames()
{
    for (int i = 0; i < NamedCount(); i++) {
	const char *name = Tcl_GetString(m_pNamed[2 * i]);
	m_pNamedTypes[i] = ParamType(-1, name);
	m_pMember->RememberNamedArgument(name, m_pNamedIds[i + 1],
		m_pNamedTypes[i]);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CInvocation::LookUpNames --
 *
 *	Asks the object for the DISPIDs of the member and of the named
 *	arguments in one GetIDsOfNames.
 *
 * Results:
 *	TCL_OK with m_pNamedIds filled (the member's first); TCL_ERROR with
 *	'unknown member "NAME"', 'unknown argument name "ARG" of "NAME"' or
 *	'cannot look up "NAME": 0xHRESULT', and errorCode ZEMBA REASON
 *	HRESULT {member NAME ?argument ARG?}.
 *
 *----------------------------------------------------------------------
 */

int
CInvocation::LookUpNames(Tcl_Interp *interp, const char *member)
{
    std::vector<const char *> names{member};
    for (int i = 0; i < NamedCount(); i++) {
	names.push_back(Tcl_GetString(m_pNamed[2 * i]));
    }
    std::vector<CBstr> wide;
    std::vector<BSTR> pointers;
    for (const char *name : names) {
	wide.emplace_back(AnsiToBstr(name));
	ASSERT_FATAL(wide.back());
	pointers.push_back(wide.back().Get());
    }
    for (size_t i = 0; i < names.size(); i++) {
	m_pNamedIds[i] = DISPID_UNKNOWN;
    }
    HRESULT hr = m_Call.m_pObject->GetDispatch()->GetIDsOfNames(IID_NULL,
	    pointers.data(), (UINT) names.size(), LOCALE_SYSTEM_DEFAULT,
	    m_pNamedIds);
    for (size_t i = 0; i < names.size(); i++) {
	/* The object read only the name's start: it names nothing. */
	if (HoldsNul(names[i]) && (hr == S_OK || hr == DISP_E_UNKNOWNNAME)) {
	    m_pNamedIds[i] = DISPID_UNKNOWN;
	    hr = DISP_E_UNKNOWNNAME;
	}
    }
    if (hr == S_OK) {
	return TCL_OK;
    }
    if (hr != DISP_E_UNKNOWNNAME) {
	/* Tcl_ObjPrintf would widen the HRESULT's sign: written here. */
	char code[16];
	snprintf(code, sizeof(code), "0x%08X", (unsigned) (ULONG) hr);
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("cannot look up \"%s\": %s",
		member, code));
	SetErrorCode(interp, CFailure(hr).Add("member", member));
	return TCL_ERROR;
    }
    for (size_t i = 1; i < names.size(); i++) {
	if (m_pNamedIds[0] != DISPID_UNKNOWN
		&& m_pNamedIds[i] == DISPID_UNKNOWN) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "unknown argument name \"%s\" of \"%s\"", names[i], member));
	    SetErrorCode(interp, CFailure(hr).Add("member", member)
		    .Add("argument", names[i]));
	    return TCL_ERROR;
	}
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("unknown member \"%s\"", member));
    SetErrorCode(interp, CFailure(hr).Add("member", member));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * CInvocation::ParamType, ValueType --
 *
 *	The declared type of a parameter of the member, by position or by
 *	name (without regard to case); of a put's value. A pointer to an
 *	interface of a library is VT_DISPATCH: it takes an object.
 *
 * Results:
 *	The type, or VT_EMPTY when the member is unknown or no method (no
 *	property for ValueType), or has no such parameter.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH VARTYPE
CInvocation::ParamType(
    int position,		/* parameter from 0, or -1 to go by name */
    const char *name) const	/* parameter name when position is -1 */
{
    VARTYPE type = VT_EMPTY;
    const char *paramName = nullptr;
    if (m_pMember == nullptr || !m_pMember->IsMethod()) {
	return VT_EMPTY;
    }
    if (position >= 0) {
	if (position >= m_pMember->GetParamCount()
		|| !m_pMember->GetParam((SHORT) position, &type, &paramName)) {
	    return VT_EMPTY;
	}
	return m_pMember->TakesObject((SHORT) position) ? (VARTYPE) VT_DISPATCH
		: type;
    }
    for (SHORT i = 0; i < m_pMember->GetParamCount(); i++) {
	if (m_pMember->GetParam(i, &type, &paramName) && paramName != nullptr
		&& Tcl_UtfNcasecmp(paramName, name,
		    Tcl_NumUtfChars(name, -1) + 1) == 0) {
	    return m_pMember->TakesObject(i) ? (VARTYPE) VT_DISPATCH : type;
	}
    }
    return VT_EMPTY;
}

HOT_PATH VARTYPE
CInvocation::ValueType() const
{
    if (m_pMember == nullptr || m_pMember->IsMethod()) {
	return VT_EMPTY;
    }
    return m_pMember->TakesObject(-1) ? (VARTYPE) VT_DISPATCH
	    : m_pMember->GetVarType();
}

/*
 *----------------------------------------------------------------------
 *
 * CInvocation::ArgumentFailed --
 *
 *	Puts the argument's name in front of the message in the interpreter
 *	result: "argument N: ..." for a positional word (the first is 1),
 *	"argument NAME: ..." for a named one.
 *
 * Results:
 *	TCL_ERROR, with errorCode ZEMBA BADVALUE {member MEMBER argument
 *	N-or-NAME}.
 *
 *----------------------------------------------------------------------
 */

int
CInvocation::ArgumentFailed(
    Tcl_Interp *interp,		/* holds the message */
    int position,		/* positional word from 1, or 0 */
    const char *name)		/* a named argument's name, for position 0 */
{
    std::string message = Tcl_GetStringResult(interp);
    CFailure failure("BADVALUE");
    failure.Add("member", Name());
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

HOT_PATH inline int
CInvocation::MakeWord(
    Tcl_Interp *interp,		/* for messages */
    WordPolicy policy,		/* how the word is read */
    Tcl_Obj *word,		/* the word */
    VARTYPE declared,		/* its parameter's type, or VT_EMPTY */
    CCallArguments &args)	/* receives the argument */
{
    VARIANT *out = args.Next();
    if (policy == WORDS_GUESS && declared != VT_DISPATCH
	    && declared != VT_UNKNOWN) {
	return WordToArgument(out, Tcl_GetString(word), declared) ? TCL_OK
		: TCL_CONTINUE;
    }
    return MakeArgument(interp, policy, word, declared, &args.m_Slots, out);
}

/*
 *----------------------------------------------------------------------
 *
 * CInvocation::MakeWord, Build --
 *
 *	The next argument from a word (see MakeArgument; the object
 *	command's guess of a word that takes no object straight); all the
 *	arguments into args, in the order of the head of this file, each
 *	with the type its parameter declares. A put by reference of untyped
 *	words takes an object for its value.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with a message naming the argument, or with the
 *	object's refusal of a word that its declared type refuses (MakeWord:
 *	TCL_CONTINUE, nothing said yet).
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
CInvocation::Build(Tcl_Interp *interp, CCallArguments &args)
{
    int positional = m_Call.m_Argc - (m_Put ? 1 : 0);
    if (m_Put) {
	WordPolicy policy = m_Call.m_Words;
	if ((m_Call.m_Flags & DISPATCH_PROPERTYPUTREF)
		&& policy == WORDS_EXACT) {
	    policy = WORDS_OBJECT;
	}
	if (m_NamedCount == 0) {
	    args.NameThePutValue();
	} else {
	    *args.Named(0) = DISPID_PROPERTYPUT;
	}
	int code = MakeWord(interp, policy, m_Call.m_Argv[positional],
		ValueType(), args);
	if (code != TCL_OK) {
	    return code == TCL_CONTINUE ? Refused(interp, 0)
		    : ArgumentFailed(interp, positional + 1, nullptr);
	}
    }
    for (int i = 0; i < NamedCount(); i++) {
	const char *name = Tcl_GetString(m_pNamed[2 * i]);
	*args.Named((m_Put ? 1 : 0) + (UINT) i) = m_pNamedIds[i + 1];
	VARTYPE declared = m_NamedTypesKnown ? m_pNamedTypes[i]
		: ParamType(-1, name);
	int code = MakeWord(interp, m_Call.m_Words, m_pNamed[2 * i + 1],
		declared, args);
	if (code != TCL_OK) {
	    return code == TCL_CONTINUE ? Refused(interp, args.Made() - 1)
		    : ArgumentFailed(interp, 0, name);
	}
    }
    for (int i = positional - 1; i >= 0; i--) {
	int code = MakeWord(interp, m_Call.m_Words, m_Call.m_Argv[i],
		ParamType(i, nullptr), args);
	if (code != TCL_OK) {
	    return code == TCL_CONTINUE ? Refused(interp, args.Made() - 1)
		    : ArgumentFailed(interp, i + 1, nullptr);
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CInvocation::Refused --
 *
 *	A word that its declared type refuses before any call (see
 *	DeclaredTypeRefuses): the call fails as the object fails a value of
 *	the wrong type, with the message and errorCode of DISP_E_TYPEMISMATCH
 *	for the argument at rgvarg[index].
 *
 * Results:
 *	TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */

int
CInvocation::Refused(Tcl_Interp *interp, UINT index)
{
    UINT count = (UINT) m_Call.m_Argc + (UINT) m_NamedCount;
    ReportDispatchError(DISP_E_TYPEMISMATCH, interp, nullptr, Name(),
	    AsksArgError() && m_NamedCount == 0 ? &index : nullptr, count);
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * CInvocation::Invoke --
 *
 *	The one Invoke, with an EXCEPINFO of its own. The argument values
 *	are cleared right after it returns, before its outcome is examined
 *	(the slots they point to stay for the write-back). Only S_OK counts
 *	as success; a value that the object delivered with any other code is
 *	given back unread.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the message and errorCode of
 *	ReportDispatchError. Argument positions are reported from puArgErr
 *	only when the call has no named arguments but a put's value; the
 *	object command asks for puArgErr only for a method with arguments.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
CInvocation::Invoke(
    Tcl_Interp *interp,		/* for a failure */
    CCallArguments *args,	/* the arguments; null for none */
    VARIANT *result)		/* initialised; receives the value */
{
    static DISPPARAMS none = {nullptr, nullptr, 0, 0};
    DISPPARAMS *params = args != nullptr ? args->Params() : &none;
    CExcepInfo excepInfo;
    /* Past every argument: an object that names none leaves it so. */
    UINT argError = (UINT) -1;
    UINT *argErrorPtr = AsksArgError() ? &argError : nullptr;
    CCallWait wait;
    if (wait.TooDeep()) {
	if (args != nullptr) {
	    args->ClearValues();
	}
	return TooDeepError(interp);
    }
    HRESULT hr;
    do {
	/* A call turned away ran nothing: it is made again as it was. */
	hr = m_Call.m_pObject->GetDispatch()->Invoke(m_DispId, IID_NULL,
		m_Call.m_Lcid, m_Call.m_Flags, params,
		m_Put ? nullptr : result, excepInfo.Get(), argErrorPtr);
    } while ((hr == RPC_E_CALL_REJECTED || hr == RPC_E_SERVERCALL_RETRYLATER)
	    && wait.Retry());
    if (args != nullptr) {
	args->ClearValues();
    }
    if (hr == S_OK) {
	return TCL_OK;
    }
    VariantClear(result);
    return InvokeFailed(interp, hr, excepInfo.Get(),
	    NamedCount() == 0 ? argErrorPtr : nullptr, params->cArgs);
}

/*
 * InOtherProcess --
 *	Whether an object is reached through a proxy to another process:
 *	only a proxy answers IClientSecurity.
 */

static bool
InOtherProcess(
    IDispatch *dispatch)	/* the object */
{
    CInterfaceRef<IUnknown> security;
    if (dispatch->QueryInterface(IID_IClientSecurity, security.OutVoid())
	    != S_OK) {
	security.Detach();
	return false;
    }
    return security.Get() != nullptr;
}

int
CInvocation::InvokeFailed(Tcl_Interp *interp, HRESULT hr,
	EXCEPINFO *excepInfo, const UINT *argError, UINT count)
{
    /*
     * A deferred fill-in is code of the object's own process: the proxy
     * of one in another process hands over its address there, which
     * means nothing here (the platform runs it in the server before the
     * reply). It is run only for an object in this process.
     */

    if (hr == DISP_E_EXCEPTION && excepInfo->pfnDeferredFillIn != nullptr
	    && InOtherProcess(m_Call.m_pObject->GetDispatch())) {
	excepInfo->pfnDeferredFillIn = nullptr;
    }
    ReportDispatchError(hr, interp, excepInfo, Name(), argError, count);
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * ResultText --
 *
 *	RESULT_TEXT: sets the interpreter result from a value that the
 *	object returned, and takes the variant over:
 *	- an object becomes a script object, and its id is the result (the
 *	  variant's reference goes with the pointer);
 *	- a VT_DISPATCH holding no object gives an empty result;
 *	- VT_NULL gives "NULL", VT_EMPTY an empty result;
 *	- integers and booleans are written in decimal and strings converted
 *	  straight into the result, as the platform's conversion to a string
 *	  writes them (PlainText); an array becomes the list that the call
 *	  commands give; every other type goes through that conversion
 *	  (PlatformText).
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with "Error coercing Get return to String."
 *	when the value has no text.
 *
 *----------------------------------------------------------------------
 */

/*
 * PlainResult --
 *	The result of an integer, boolean or string value (PlainText), the
 *	value taken over; false, leaving it, for any other type.
 */

static HOT_PATH bool
PlainResult(
    Tcl_Interp *interp,		/* receives the result */
    VARIANT *variant)		/* returned value */
{
    Tcl_Obj *text = PlainText(variant);
    if (text == nullptr) {
	return false;
    }
    if (V_VT(variant) == VT_BSTR) {
	VariantClear(variant);		/* the others hold nothing */
    }
    Tcl_SetObjResult(interp, text);
    return true;
}

/*
 * ConvertedText --
 *	ResultText of a type without a text of its own: the platform's text
 *	in the one locale, a real's with every digit it needs
 *	(PlatformText); an array as the call commands give it.
 */

static OTHER_STEP int
ConvertedText(
    Tcl_Interp *interp,		/* receives the result */
    VARIANT *variant)		/* returned value; taken over */
{
    CVariant value;
    *value.Get() = *variant;		/* cleared when it goes */
    V_VT(variant) = VT_EMPTY;
    if (V_ISARRAY(value.Get())) {
	Tcl_Obj *list = VariantToObj(interp, value.Get(), g_ObjectHooks);
	if (list == nullptr) {
	    SetErrorCode(interp, CFailure("NOTEXT"));
	    return TCL_ERROR;
	}
	Tcl_SetObjResult(interp, list);
	return TCL_OK;
    }
    Tcl_Obj *text = nullptr;
    HRESULT hr = PlatformText(value.Get(), &text);
    /* Before the result is set: giving an object back may run scripts. */
    value.Clear();
    if (hr != S_OK) {
	SetStaticResult(interp, "Error coercing Get return to String.");
	SetErrorCode(interp, CFailure(hr));
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, text);
    return TCL_OK;
}

static HOT_PATH int
ResultText(
    Tcl_Interp *interp,		/* receives the result */
    VARIANT *variant)		/* returned value; taken over */
{
    switch (V_VT(variant)) {
    case VT_DISPATCH:
	Tcl_ResetResult(interp);
	if (V_DISPATCH(variant) != nullptr) {
	    Tcl_SetObjResult(interp, CScriptObjectTable::Wrap(interp,
		    V_DISPATCH(variant)));
	    V_VT(variant) = VT_EMPTY;
	}
	return TCL_OK;
    case VT_NULL:
	SetStaticResult(interp, "NULL");
	return TCL_OK;
    case VT_EMPTY:
	Tcl_ResetResult(interp);
	return TCL_OK;
    default:
	break;
    }
    return PlainResult(interp, variant) ? TCL_OK
	    : ConvertedText(interp, variant);
}

/*
 *----------------------------------------------------------------------
 *
 * CInvocation::Finish --
 *
 *	After a call that succeeded: the result under the call's result
 *	policy, taking the returned value over.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR when a variable or the value cannot be made
 *	(errorCode ZEMBA NOTEXT for a value without a form).
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
CInvocation::Finish(Tcl_Interp *interp, VARIANT *result)
{
    if (m_Call.m_Result != RESULT_TEXT) {
	return ValueResult(interp, result);
    }
    if (m_Put) {
	Tcl_SetObjResult(interp, m_Call.m_Argv[m_Call.m_Argc - 1]);
	return TCL_OK;
    }
    return ResultText(interp, result);
}

HOT_PATH int
CInvocation::ValueResult(Tcl_Interp *interp, VARIANT *result)
{
    if (m_Call.m_Result == RESULT_VARIANT) {
	*m_Call.m_pVariant = *result;
	return TCL_OK;
    }
    if (m_Put) {
	Tcl_ResetResult(interp);
	return TCL_OK;
    }
    if (m_Call.m_Result == RESULT_VALUE && PlainResult(interp, result)) {
	return TCL_OK;
    }
    CVariant value;
    *value.Get() = *result;		/* cleared when it goes */
    Tcl_Obj *obj = m_Call.m_Result == RESULT_TYPED
	    ? VariantToTyped(interp, value.Get(), g_ObjectHooks)
	    : VariantToObj(interp, value.Get(), g_ObjectHooks);
    if (obj == nullptr) {
	SetErrorCode(interp, CFailure("NOTEXT").Add("member", Name()));
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, obj);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CInvocation::Run --
 *
 *	The steps in order; the first that fails ends the call.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
CInvocation::Run(Tcl_Interp *interp)
{
    if (m_Call.m_pNamed != nullptr && ReadWords(interp) != TCL_OK) {
	return TCL_ERROR;
    }
    if (m_Put && m_Call.m_Argc < 1) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj("a put needs a value", -1));
	SetUsageErrorCode(interp);
	return TCL_ERROR;
    }
    if (m_Call.m_pMember != nullptr && (m_Call.m_Names == NAMES_CACHED
	    ? ResolveCached(interp) : ResolveAny(interp)) != TCL_OK) {
	return TCL_ERROR;
    }
    VARIANT result;
    VariantInit(&result);
    UINT count = (UINT) m_Call.m_Argc + (UINT) m_NamedCount;
    CCallArguments args(count, (m_Put ? 1 : 0) + (UINT) m_NamedCount);
    if (count > 0 && Build(interp, args) != TCL_OK) {
	return TCL_ERROR;
    }
    if (Invoke(interp, count > 0 ? &args : nullptr, &result) != TCL_OK) {
	return TCL_ERROR;
    }
    if (!args.m_Slots.Empty() && args.m_Slots.StoreAll(interp,
	    m_Call.m_Result == RESULT_TYPED, Name()) != TCL_OK) {
	VariantClear(&result);
	return TCL_ERROR;
    }
    return Finish(interp, &result);
}

/*
 *----------------------------------------------------------------------
 *
 * CallMember --
 *
 *	See Call.h.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
CallMember(
    Tcl_Interp *interp,		/* the caller */
    const CCall &call)		/* the call */
{
    CInvocation invocation(call);
    return invocation.Run(interp);
}
