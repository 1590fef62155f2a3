/*
 * Library.cpp --
 *
 *	zsrv::library: reads a library's declarations (dispatch interfaces
 *	with their members, enumerations with their constants) into the
 *	runtime's declarative description and builds the type library.
 *
 *	A body is read as a script: each command is split into words as Tcl
 *	splits them, with variable and command substitution done in the
 *	caller's frame, so that both a script of one declaration per line and
 *	a flat list of declarations read the same.
 */

#include "Server.h"
#include "RuntimeHooks.h"
#include "TypeNames.h"

#include <limits>
#include <set>
#include <string.h>

/*
 * CObjRef --
 *	A counted reference to a Tcl object.
 */

class CObjRef {
public:
    explicit CObjRef(Tcl_Obj *obj) : m_pObj(obj) { Tcl_IncrRefCount(m_pObj); }
    CObjRef(const CObjRef &other) : m_pObj(other.m_pObj) {
	Tcl_IncrRefCount(m_pObj);
    }
    CObjRef &operator=(const CObjRef &other) {
	Tcl_IncrRefCount(other.m_pObj);
	Tcl_DecrRefCount(m_pObj);
	m_pObj = other.m_pObj;
	return *this;
    }
    ~CObjRef() { Tcl_DecrRefCount(m_pObj); }
    Tcl_Obj *get() const { return m_pObj; }
    const char *str() const { return Tcl_GetString(m_pObj); }
private:
    Tcl_Obj *m_pObj;		/* the object, one reference */
};

typedef std::vector<CObjRef> Words;

/*
 * SplitCommands --
 *	Splits a script into its commands and each command into its words,
 *	substituting in the interpreter's current frame; {*} words expand.
 *	Comments and empty commands are skipped. Returns TCL_OK, or TCL_ERROR
 *	with the parse or substitution error.
 */

static int
SplitCommands(Tcl_Interp *interp, Tcl_Obj *script,
	std::vector<Words> &commands)
{
    CObjRef hold(script);
    Tcl_Size length;
    const char *p = Tcl_GetStringFromObj(script, &length);
    const char *end = p + length;
    while (p < end) {
	Tcl_Parse parse;
	if (Tcl_ParseCommand(interp, p, (int) (end - p), 0, &parse)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	Words words;
	Tcl_Token *token = parse.tokenPtr;
	int code = TCL_OK;
	for (int w = 0; w < parse.numWords && code == TCL_OK; w++) {
	    if (token->type == TCL_TOKEN_SIMPLE_WORD) {
		words.emplace_back(Tcl_NewStringObj(token[1].start,
			token[1].size));
	    } else {
		code = Tcl_EvalTokensStandard(interp, token + 1,
			token->numComponents);
		if (code == TCL_OK) {
		    CObjRef value(Tcl_GetObjResult(interp));
		    Tcl_ResetResult(interp);
		    if (token->type == TCL_TOKEN_EXPAND_WORD) {
			Tcl_Size count;
			Tcl_Obj **elems;
			code = Tcl_ListObjGetElements(interp, value.get(),
				&count, &elems);
			for (int i = 0; code == TCL_OK && i < count; i++) {
			    words.emplace_back(elems[i]);
			}
		    } else {
			words.push_back(value);
		    }
		}
	    }
	    token += token->numComponents + 1;
	}
	p = parse.commandStart + parse.commandSize;
	Tcl_FreeParse(&parse);
	if (code != TCL_OK) {
	    return TCL_ERROR;
	}
	if (!words.empty()) {
	    commands.push_back(std::move(words));
	}
    }
    return TCL_OK;
}

/*
 * CInterfaceInfo::FindMember --
 *	Finds the DISPID of the first member declared with name, matched by
 *	NameKey (the case of ASCII letters only). Returns false when
 *	there is none.
 */

bool
CInterfaceInfo::FindMember(const std::string &name, MEMBERID *memid) const
{
    std::string key = NameKey(name);
    for (const auto &member : m_Members) {
	if (member.first == key) {
	    *memid = member.second;
	    return true;
	}
    }
    return false;
}

/*
 * CMemberOptions --
 *	The options of one member or constant line as written.
 */

class CMemberOptions {
public:
    bool m_HasMemid = false;		/* -memid given */
    MEMBERID m_Memid = 0;		/* -memid */
    bool m_HasType = false;		/* -type or -returns given */
    VARTYPE m_Type = VT_VARIANT;	/* -type, -returns */
    bool m_HasStored = false;		/* -stored given */
    VARTYPE m_Stored = VT_I4;		/* -stored */
    Tcl_Obj *m_pParams = nullptr;	/* -params, or null */
    SHORT m_Optional = 0;		/* -optional */
    int m_Names = -1;			/* -names */
    Tcl_Obj *m_pBody = nullptr;		/* -body, or null */
    Tcl_Obj *m_pValue = nullptr;	/* -value, or null */
    bool m_ReadOnly = false;		/* -readonly */
    Tcl_Obj *m_pItems = nullptr;	/* -items, or null */
    Tcl_Obj *m_pElement = nullptr;	/* -element, or null */
    int m_Count = -1;			/* -count, or -1 */
    CTypeChain m_Chain;		/* -type, -returns: beyond the VARTYPE */
    CAttributes m_Attrs;		/* -flags, -help, -helpcontext,
					 * -helpfile */
    WORD m_ExactFlags = 0;		/* -exactflags, 0 when not given */
    HRESULT m_Otherwise = E_NOTIMPL;	/* -otherwise */
};

/* The options each keyword takes; a trailing '!' marks a flag. */
static const struct {
    const char *keyword;
    const char *options;
} keywordOptions[] = {
    {"method", "-memid -returns -type -params -optional -names -body -value "
	    "-exactflags -otherwise -flags -help -helpcontext -helpfile "
	    "-items -count -element"},
    {"propget", "-memid -type -returns -params -optional -names -body -value "
	    "-exactflags -otherwise -flags -help -helpcontext -helpfile "
	    "-items -count -element"},
    {"propput", "-memid -type -params -optional -names -body -exactflags "
	    "-otherwise -flags -help -helpcontext -helpfile"},
    {"propputref", "-memid -type -params -optional -names -body "
	    "-exactflags -otherwise -flags -help -helpcontext -helpfile"},
    {"property", "-memid -type -readonly! -value -names"
	    " -flags -help -helpcontext -helpfile"},
    {"variable", "-memid -type -readonly! -value -names"
	    " -flags -help -helpcontext -helpfile"},
    {"const", "-memid -type -stored -value -names"
	    " -flags -help -helpcontext -helpfile"},
    {"var", "-memid -type -names -flags -help -helpcontext -helpfile"},
};

/*
 * ParseMemberOptions --
 *	Reads the options of the member beginning at words[*index] (its
 *	keyword and name already taken) up to the next word that is no
 *	option. Returns TCL_OK with *index past them, or TCL_ERROR.
 */

static int
ParseMemberOptions(Tcl_Interp *interp, const char *keyword,
	const Words &words, size_t *index, CMemberOptions &opts)
{
    const char *allowed = nullptr;
    for (const auto &entry : keywordOptions) {
	if (strcmp(entry.keyword, keyword) == 0) {
	    allowed = entry.options;
	}
    }
    const std::string allowedText = std::string(" ") + allowed + " ";
    size_t i = *index;
    while (i < words.size() && words[i].str()[0] == '-') {
	std::string option = words[i].str();
	bool isFlag = allowedText.find(" " + option + "! ") != std::string::npos;
	if (!isFlag && allowedText.find(" " + option + " ")
		== std::string::npos) {
	    std::string list = allowed;
	    for (size_t bang; (bang = list.find('!')) != std::string::npos;) {
		list.erase(bang, 1);
	    }
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "bad option \"%s\" for %s: must be one of %s",
		    option.c_str(), keyword, list.c_str()));
	    Tcl_SetErrorCode(interp, "ZSRV", "OPTION", (char *) NULL);
	    return TCL_ERROR;
	}
	if (isFlag) {
	    opts.m_ReadOnly = true;
	    i++;
	    continue;
	}
	if (i + 1 >= words.size()) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "%s: option \"%s\" needs a value", keyword,
		    option.c_str()));
	    Tcl_SetErrorCode(interp, "ZSRV", "OPTION", (char *) NULL);
	    return TCL_ERROR;
	}
	Tcl_Obj *value = words[i + 1].get();
	int number;
	bool taken;
	if (ParseAttribute(interp, option.c_str(), value, opts.m_Attrs, &taken)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	if (taken) {
	    /* -flags, -help, -helpcontext, -helpfile */
	} else if (option == "-memid") {
	    if (Tcl_GetIntFromObj(interp, value, &number) != TCL_OK) {
		return TCL_ERROR;
	    }
	    opts.m_HasMemid = true;
	    opts.m_Memid = (MEMBERID) number;
	} else if (option == "-type" || option == "-returns") {
	    if (ParseDeclaredType(interp, value, &opts.m_Type, &opts.m_Chain)
		    != TCL_OK) {
		return TCL_ERROR;
	    }
	    opts.m_HasType = true;
	} else if (option == "-stored") {
	    if (ReadTypeWord(interp, value, g_ServerHooks, &opts.m_Stored)
		    != TCL_OK) {
		return TCL_ERROR;
	    }
	    opts.m_HasStored = true;
	} else if (option == "-params") {
	    opts.m_pParams = value;
	} else if (option == "-optional") {
	    if (Tcl_GetIntFromObj(interp, value, &number) != TCL_OK) {
		return TCL_ERROR;
	    }
	    if (number < -1 || number > 0x7FFF) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"bad -optional %d: must be -1 or a count", number));
		return TCL_ERROR;
	    }
	    opts.m_Optional = (SHORT) number;
	} else if (option == "-names") {
	    if (Tcl_GetIntFromObj(interp, value, &number) != TCL_OK) {
		return TCL_ERROR;
	    }
	    opts.m_Names = number < 0 ? -1 : number;
	} else if (option == "-body") {
	    opts.m_pBody = value;
	} else if (option == "-value") {
	    opts.m_pValue = value;
	} else if (option == "-exactflags") {
	    if (ParseFlags(interp, value, &opts.m_ExactFlags) != TCL_OK) {
		return TCL_ERROR;
	    }
	} else if (option == "-otherwise") {
	    if (ReadHresultWord(interp, value, g_ServerHooks,
		    &opts.m_Otherwise) != TCL_OK) {
		return TCL_ERROR;
	    }
	} else if (option == "-items") {
	    opts.m_pItems = value;
	} else if (option == "-element") {
	    opts.m_pElement = value;
	} else if (option == "-count") {
	    if (Tcl_GetIntFromObj(interp, value, &number) != TCL_OK) {
		return TCL_ERROR;
	    }
	    if (number < 0) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"bad -count %d: must be a count", number));
		return TCL_ERROR;
	    }
	    opts.m_Count = number;
	}
	i += 2;
    }
    if (opts.m_pBody != nullptr && opts.m_pValue != nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"%s: -body and -value exclude each other", keyword));
	Tcl_SetErrorCode(interp, "ZSRV", "OPTION", (char *) NULL);
	return TCL_ERROR;
    }
    int behaviours = (opts.m_pBody != nullptr) + (opts.m_pValue != nullptr)
	    + (opts.m_pItems != nullptr) + (opts.m_pElement != nullptr);
    if (behaviours > 1 || (opts.m_pElement != nullptr) != (opts.m_Count >= 0)) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"%s: -items and -count with -element exclude each other and "
		"-body and -value", keyword));
	Tcl_SetErrorCode(interp, "ZSRV", "OPTION", (char *) NULL);
	return TCL_ERROR;
    }
    *index = i;
    return TCL_OK;
}

/*
 * ParseMemberHead --
 *	Reads the name and the options that follow the keyword of a member or
 *	constant at words[*index] in the declarations of type. Returns TCL_OK
 *	with *index past them, or TCL_ERROR.
 */

static int
ParseMemberHead(Tcl_Interp *interp, const CTypeDecl &type,
	const std::string &keyword, const Words &words, size_t *index,
	std::string *name, CMemberOptions &opts)
{
    size_t i = *index;
    if (i + 1 >= words.size()) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"%s in %s: needs a name", keyword.c_str(), type.name.c_str()));
	Tcl_SetErrorCode(interp, "ZSRV", "DECLARATION", (char *) NULL);
	return TCL_ERROR;
    }
    *name = words[i + 1].str();
    i += 2;
    if (ParseMemberOptions(interp, keyword.c_str(), words, &i, opts)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    *index = i;
    return TCL_OK;
}

/*
 * CTypeBuilder --
 *	Gives the members of one type their DISPIDs as they are declared.
 */

class CTypeBuilder {
public:
    explicit CTypeBuilder(std::shared_ptr<CInterfaceInfo> info)
	: m_Info(std::move(info)) {}

    /* The DISPID of a new member: the one given, else that of an earlier
     * member of the same name in any case, else the lowest free from 1. */
    MEMBERID Assign(const std::string &name, const CMemberOptions &opts) {
	MEMBERID memid;
	if (opts.m_HasMemid) {
	    memid = opts.m_Memid;
	} else if (!m_Info->FindMember(name, &memid)) {
	    memid = 1;
	    while (m_Used.count(memid) != 0) {
		memid++;
	    }
	}
	m_Used.insert(memid);
	m_Info->m_Members.emplace_back(NameKey(name), memid);
	return memid;
    }

    std::shared_ptr<CInterfaceInfo> m_Info;	/* the type's record */
    std::set<MEMBERID> m_Used;			/* DISPIDs taken so far */
};

/*
 * ParseParamFlags --
 *	Reads a parameter's FLAGS, a list of in, out, lcid, retval, opt and
 *	hascustdata (or numbers), into its wParamFlags; hasdefault is left to
 *	-default, which gives the value it stands for. Returns TCL_OK or
 *	TCL_ERROR.
 */

static int
ParseParamFlags(Tcl_Interp *interp, Tcl_Obj *list, USHORT *flags)
{
    unsigned bits;
    if (ParseFlagWords(interp, list, g_ParamFlagNames, "parameter", &bits)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    *flags = (USHORT) (bits & 0xFFFF & ~PARAMFLAG_FHASDEFAULT);
    return TCL_OK;
}

/*
 * ParseParams --
 *	Reads -params {{PNAME TYPE FLAGS ?-default TYPEDVALUE?} ...} (a
 *	missing TYPE is VARIANT, missing FLAGS are in, and out too for a
 *	BYREF type, FLAGS "none" are no flags at all; -default gives a
 *	default value) into the function's parameters. Returns TCL_OK or
 *	TCL_ERROR.
 */

static int
ParseParams(Tcl_Interp *interp, Tcl_Obj *list, CFuncDecl &func)
{
    Tcl_Size count;
    Tcl_Obj **elems;
    if (list == nullptr) {
	return TCL_OK;
    }
    if (Tcl_ListObjGetElements(interp, list, &count, &elems) != TCL_OK) {
	return TCL_ERROR;
    }
    for (int i = 0; i < count; i++) {
	Tcl_Size parts;
	Tcl_Obj **part;
	if (Tcl_ListObjGetElements(interp, elems[i], &parts, &part) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (parts < 1 || parts > 5 || parts == 4 || (parts == 5 &&
		strcmp(Tcl_GetString(part[3]), "-default") != 0)) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "bad parameter \"%s\": must be {NAME ?TYPE? ?FLAGS? "
		    "?-default TYPEDVALUE?}",
		    Tcl_GetString(elems[i])));
	    Tcl_SetErrorCode(interp, "ZSRV", "PARAM", (char *) NULL);
	    return TCL_ERROR;
	}
	CParamDecl param;
	param.name = Tcl_GetString(part[0]);
	if (parts >= 2 && ParseDeclaredType(interp, part[1], &param.vt,
		&param.chain) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (parts == 5 && TakeTypedValue(interp, part[4], param.defaultValue)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	param.hasDefault = parts == 5;
	if (parts >= 3 && strcmp(Tcl_GetString(part[2]), "none") == 0) {
	    /* No flags at all, as a library may describe a parameter. */
	    param.exactFlags = true;
	    param.flags = param.hasDefault ? PARAMFLAG_FHASDEFAULT : 0;
	} else if (parts >= 3 && ParseParamFlags(interp, part[2],
		&param.flags) != TCL_OK) {
	    return TCL_ERROR;
	}
	func.params.push_back(param);
    }
    return TCL_OK;
}

/*
 * ApplyMemberAttributes --
 *	Gives a function or a variable the type chain, flags (FUNCFLAG_ or
 *	VARFLAG_ words, the latter ORed with the read-only bit already set)
 *	and documentation of its member's options. Returns TCL_OK or
 *	TCL_ERROR for bad flags.
 */

static int
ApplyMemberAttributes(Tcl_Interp *interp, const CMemberOptions &opts,
	CFuncDecl &func)
{
    unsigned flags;
    if (AttributeFlags(interp, opts.m_Attrs, g_FuncFlagNames, "function",
	    &flags) != TCL_OK) {
	return TCL_ERROR;
    }
    func.retChain = opts.m_Chain;
    func.funcFlags = (WORD) flags;
    func.doc = opts.m_Attrs.m_Doc;
    return TCL_OK;
}

static int
ApplyMemberAttributes(Tcl_Interp *interp, const CMemberOptions &opts,
	CVarDecl &var)
{
    unsigned flags;
    int code = AttributeFlags(interp, opts.m_Attrs, g_VarFlagNames,
	    "variable", &flags);
    var.chain = opts.m_Chain;
    var.flags = (WORD) (var.flags | flags);
    var.doc = opts.m_Attrs.m_Doc;
    return code;
}

/*
 * AddFunction --
 *	Adds one function description of the given invoke kind with the
 *	member's options. Returns TCL_OK or TCL_ERROR.
 */

static int
AddFunction(Tcl_Interp *interp, CTypeDecl &type, CTypeBuilder &builder,
	const std::string &name, INVOKEKIND kind, const CMemberOptions &opts,
	MEMBERID memid)
{
    CFuncDecl func;
    func.name = name;
    func.memid = memid;
    func.invkind = kind;
    func.retType = opts.m_HasType ? opts.m_Type
	    : (kind == INVOKE_FUNC ? (VARTYPE) VT_VOID : (VARTYPE) VT_VARIANT);
    func.cParamsOpt = opts.m_Optional;
    func.namesDelivered = opts.m_Names;
    func.exactFlags = opts.m_ExactFlags;
    func.otherFlagsResult = opts.m_Otherwise;
    if (ApplyMemberAttributes(interp, opts, func) != TCL_OK ||
	    ParseParams(interp, opts.m_pParams, func) != TCL_OK) {
	return TCL_ERROR;
    }
    if (opts.m_pBody != nullptr) {
	func.handler = ScriptHandler(Tcl_GetString(opts.m_pBody), kind,
		func.retType, builder.m_Info);
    } else if (opts.m_pValue != nullptr) {
	CValue value;
	if (TakeTypedValue(interp, opts.m_pValue, value) != TCL_OK) {
	    return TCL_ERROR;
	}
	func.handler = FixedValueHandler(value);
    } else if (opts.m_pItems != nullptr) {
	std::vector<CValue> items;
	Tcl_Size count;
	Tcl_Obj **elems;
	if (Tcl_ListObjGetElements(interp, opts.m_pItems, &count, &elems)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	for (int i = 0; i < count; i++) {
	    CValue item;
	    if (TakeTypedValue(interp, elems[i], item) != TCL_OK) {
		return TCL_ERROR;
	    }
	    items.push_back(item);
	}
	func.handler = ItemsHandler(items);
    } else if (opts.m_pElement != nullptr) {
	func.handler = ElementsHandler((ULONG) opts.m_Count,
		ScriptHandler(Tcl_GetString(opts.m_pElement), INVOKE_FUNC,
		VT_VARIANT, builder.m_Info));
    }
    type.funcs.push_back(std::move(func));
    return TCL_OK;
}

/*
 * ParseMembers --
 *	Reads the members of a dispatch interface into its description.
 *	Returns TCL_OK or TCL_ERROR.
 */

static int
ParseMembers(Tcl_Interp *interp, Tcl_Obj *members, CTypeDecl &type,
	CTypeBuilder &builder)
{
    std::vector<Words> commands;
    if (SplitCommands(interp, members, commands) != TCL_OK) {
	return TCL_ERROR;
    }
    for (const Words &words : commands) {
	size_t i = 0;
	while (i < words.size()) {
	    std::string keyword = words[i].str();
	    INVOKEKIND kind;
	    bool isFunction = true;
	    if (keyword == "method") {
		kind = INVOKE_FUNC;
	    } else if (keyword == "propget") {
		kind = INVOKE_PROPERTYGET;
	    } else if (keyword == "propput") {
		kind = INVOKE_PROPERTYPUT;
	    } else if (keyword == "propputref") {
		kind = INVOKE_PROPERTYPUTREF;
	    } else if (keyword == "property" || keyword == "variable") {
		kind = INVOKE_PROPERTYGET;
		isFunction = false;
	    } else {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"bad member \"%s\" in %s: must be method, propget, "
			"propput, propputref, property or variable",
			keyword.c_str(), type.name.c_str()));
		Tcl_SetErrorCode(interp, "ZSRV", "DECLARATION", (char *) NULL);
		return TCL_ERROR;
	    }
	    std::string name;
	    CMemberOptions opts;
	    if (ParseMemberHead(interp, type, keyword, words, &i, &name, opts)
		    != TCL_OK) {
		return TCL_ERROR;
	    }
	    MEMBERID memid = builder.Assign(name, opts);
	    if (isFunction) {
		if (AddFunction(interp, type, builder, name, kind, opts, memid)
			!= TCL_OK) {
		    return TCL_ERROR;
		}
	    } else if (keyword == "property") {
		/* A stored value behind a get and, unless read-only, a put. */
		CFuncDecl get;
		get.name = name;
		get.memid = memid;
		get.invkind = INVOKE_PROPERTYGET;
		get.retType = opts.m_HasType ? opts.m_Type : (VARTYPE) VT_VARIANT;
		get.namesDelivered = opts.m_Names;
		if (ApplyMemberAttributes(interp, opts, get) != TCL_OK ||
			(opts.m_pValue != nullptr && TakeTypedValue(interp,
			opts.m_pValue, get.initial) != TCL_OK)) {
		    return TCL_ERROR;
		}
		type.funcs.push_back(get);
		if (!opts.m_ReadOnly) {
		    CFuncDecl put = get;
		    put.invkind = INVOKE_PROPERTYPUT;
		    type.funcs.push_back(put);
		}
	    } else {
		CVarDecl var;
		var.name = name;
		var.memid = memid;
		var.vt = opts.m_HasType ? opts.m_Type : (VARTYPE) VT_VARIANT;
		var.kind = VAR_DISPATCH;
		var.flags = opts.m_ReadOnly ? VARFLAG_FREADONLY : 0;
		var.namesDelivered = opts.m_Names;
		if (ApplyMemberAttributes(interp, opts, var) != TCL_OK ||
			(opts.m_pValue != nullptr && TakeTypedValue(interp,
			opts.m_pValue, var.value) != TCL_OK)) {
		    return TCL_ERROR;
		}
		type.vars.push_back(var);
	    }
	}
    }
    return TCL_OK;
}

/*
 * ParseConstants --
 *	Reads the constants and variables of an enumeration into its
 *	description. A constant without -value stores, as C does, the value
 *	after the one of the constant before it (an integer), or 0 for the
 *	first; after the largest integer there is none, and such a constant
 *	is an error. Returns TCL_OK or TCL_ERROR.
 */

static int
ParseConstants(Tcl_Interp *interp, Tcl_Obj *constants, CTypeDecl &type,
	CTypeBuilder &builder)
{
    std::vector<Words> commands;
    Tcl_WideInt nextValue = 0;		/* a constant's value by default */
    bool haveNext = true;		/* false after the largest integer */
    if (SplitCommands(interp, constants, commands) != TCL_OK) {
	return TCL_ERROR;
    }
    for (const Words &words : commands) {
	size_t i = 0;
	while (i < words.size()) {
	    std::string keyword = words[i].str();
	    if (keyword != "const" && keyword != "var") {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"bad constant \"%s\" in %s: must be const or var",
			keyword.c_str(), type.name.c_str()));
		Tcl_SetErrorCode(interp, "ZSRV", "DECLARATION", (char *) NULL);
		return TCL_ERROR;
	    }
	    std::string name;
	    CMemberOptions opts;
	    opts.m_Type = VT_I4;
	    if (ParseMemberHead(interp, type, keyword, words, &i, &name, opts)
		    != TCL_OK) {
		return TCL_ERROR;
	    }
	    CVarDecl var;
	    var.name = name;
	    var.memid = builder.Assign(name, opts);
	    var.vt = opts.m_Type;
	    var.namesDelivered = opts.m_Names;
	    var.flags = 0;
	    if (ApplyMemberAttributes(interp, opts, var) != TCL_OK) {
		return TCL_ERROR;
	    }
	    if (keyword == "const") {
		var.kind = VAR_CONST;
		VARTYPE stored = opts.m_HasStored ? opts.m_Stored : opts.m_Type;
		if (opts.m_pValue == nullptr && !haveNext) {
		    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			    "constant %s of %s needs a -value: the constant "
			    "before it holds the largest integer",
			    name.c_str(), type.name.c_str()));
		    Tcl_SetErrorCode(interp, "ZSRV", "DECLARATION",
			    (char *) NULL);
		    return TCL_ERROR;
		}
		Tcl_Obj *text = opts.m_pValue != nullptr ? opts.m_pValue
			: Tcl_NewWideIntObj(nextValue);
		CObjRef hold(text);
		Tcl_WideInt written;
		if (Tcl_GetWideIntFromObj(nullptr, text, &written) == TCL_OK) {
		    /* No integer follows the largest one. */
		    haveNext = written < std::numeric_limits<Tcl_WideInt>::max();
		    if (haveNext) {
			nextValue = written + 1;
		    }
		}
		VARIANT value;
		if (ValueOfVarType(interp, stored, text, g_ServerHooks, &value)
			!= TCL_OK) {
		    Tcl_AppendResult(interp, " (constant ", name.c_str(),
			    " of ", type.name.c_str(), ")", (char *) NULL);
		    return TCL_ERROR;
		}
		var.value = CValue(value);
		VariantClear(&value);
	    } else {
		var.kind = VAR_PERINSTANCE;
	    }
	    type.vars.push_back(var);
	}
    }
    return TCL_OK;
}

/*
 * ParseFaults --
 *	Reads a -faults list of fault words into the type's faults. Returns
 *	TCL_OK or TCL_ERROR.
 */

static int
ParseFaults(Tcl_Interp *interp, Tcl_Obj *list, CTypeFaults &faults)
{
    Tcl_Size count;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(interp, list, &count, &elems) != TCL_OK) {
	return TCL_ERROR;
    }
    for (int i = 0; i < count; i++) {
	std::string word = Tcl_GetString(elems[i]);
	if (word == "getContainingTypeLib") {
	    faults.getContainingTypeLib = true;
	} else if (word == "getTypeAttr") {
	    faults.getTypeAttr = true;
	} else if (word == "libGetTypeInfo") {
	    faults.libGetTypeInfo = true;
	} else if (word == "getIDsOfNames") {
	    faults.getIDsOfNames = true;
	} else if (word == "funcDesc" || word == "varDesc") {
	    int index;
	    if (i + 1 >= count) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"fault \"%s\" needs an index", word.c_str()));
		Tcl_SetErrorCode(interp, "ZSRV", "FAULT", (char *) NULL);
		return TCL_ERROR;
	    }
	    if (Tcl_GetIntFromObj(interp, elems[++i], &index) != TCL_OK) {
		return TCL_ERROR;
	    }
	    if (index < 0) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"bad index %d for fault \"%s\"", index, word.c_str()));
		Tcl_SetErrorCode(interp, "ZSRV", "FAULT", (char *) NULL);
		return TCL_ERROR;
	    }
	    (word == "funcDesc" ? faults.funcDesc : faults.varDesc)
		    .insert((UINT) index);
	} else {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "bad fault \"%s\": must be getContainingTypeLib, "
		    "getTypeAttr, libGetTypeInfo, getIDsOfNames, funcDesc N "
		    "or varDesc N", word.c_str()));
	    Tcl_SetErrorCode(interp, "ZSRV", "FAULT", (char *) NULL);
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/*
 * ParseCoclass --
 *	Reads the interfaces of a coclass, each one line
 *	`interface NAME ?-flags FLAGS?` (IMPLTYPEFLAG_ words), into its
 *	description. Returns TCL_OK or TCL_ERROR.
 */

static int
ParseCoclass(Tcl_Interp *interp, Tcl_Obj *interfaces, CTypeDecl &type)
{
    std::vector<Words> commands;
    if (SplitCommands(interp, interfaces, commands) != TCL_OK) {
	return TCL_ERROR;
    }
    for (const Words &words : commands) {
	size_t i = 0;
	while (i < words.size()) {
	    if (strcmp(words[i].str(), "interface") != 0 ||
		    i + 1 >= words.size()) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad interface \"%s\" "
			"in %s: must be interface NAME ?-flags FLAGS?",
			words[i].str(), type.name.c_str()));
		Tcl_SetErrorCode(interp, "ZSRV", "DECLARATION", (char *) NULL);
		return TCL_ERROR;
	    }
	    CImplDecl impl;
	    impl.name = words[i + 1].str();
	    i += 2;
	    if (i + 1 < words.size() && strcmp(words[i].str(), "-flags") == 0) {
		unsigned flags;
		if (ParseFlagWords(interp, words[i + 1].get(), g_ImplFlagNames,
			"interface", &flags) != TCL_OK) {
		    return TCL_ERROR;
		}
		impl.flags = (INT) flags;
		i += 2;
	    }
	    type.impls.push_back(impl);
	}
    }
    return TCL_OK;
}

/*
 * ParseTypeOptions --
 *	Reads the options of a dispatch, enum or coclass declaration between
 *	its name and its body: -faults (not for a coclass) and the type
 *	attributes -guid, -version, -flags, -help, -helpcontext, -helpfile.
 *	Returns TCL_OK with *index at the body, or TCL_ERROR.
 */

static int
ParseTypeOptions(Tcl_Interp *interp, const Words &words, size_t *index,
	CTypeDecl &type)
{
    CAttributes attrs;
    size_t i = *index;
    while (i + 1 < words.size() && words[i].str()[0] == '-') {
	const char *option = words[i].str();
	bool taken = false;
	if (strcmp(option, "-faults") == 0 && type.kind == TKIND_COCLASS) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("coclass %s: -faults is "
		    "for dispatch and enum types", type.name.c_str()));
	    Tcl_SetErrorCode(interp, "ZSRV", "OPTION", (char *) NULL);
	    return TCL_ERROR;
	}
	if (strcmp(option, "-faults") == 0) {
	    if (ParseFaults(interp, words[i + 1].get(), type.faults)
		    != TCL_OK) {
		return TCL_ERROR;
	    }
	    taken = true;
	} else if (strcmp(option, "-lcid") != 0 && ParseAttribute(interp,
		option, words[i + 1].get(), attrs, &taken) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (!taken) {
	    break;
	}
	i += 2;
    }
    *index = i;
    return ApplyTypeAttributes(interp, attrs, type);
}

/*
 * BuildLibrary --
 *	Builds the platform's type library of a declaration, under the
 *	versions it is published under, and the view clients get of it.
 *	Returns TCL_OK with library.m_TypeLib set, or TCL_ERROR with the step
 *	that failed and its HRESULT.
 */

static int
BuildLibrary(Tcl_Interp *interp, CLibraryDecl &desc, CServerLibrary &library)
{
    CPublished published = PublishDeclaration(desc);
    ITypeLib *built = nullptr;
    std::vector<HREFTYPE> hrefs;
    std::string step;
    HRESULT hr = BuildTypeLibrary(desc, published, &built, &hrefs, &step);
    CTypeLibView *view = nullptr;
    if (SUCCEEDED(hr)) {
	step = "GetTypeInfo";
	view = CTypeLibView::Make(std::make_shared<const CLibraryDecl>(desc),
		built, std::move(hrefs), &hr);
    }
    if (view == nullptr) {
	CHresultText text(hr);
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"cannot build the type library \"%s\": %s %s",
		desc.name.c_str(), step.c_str(), text.Get()));
	Tcl_SetErrorCode(interp, "ZSRV", "LIBRARY", text.Get(), (char *) NULL);
	return TCL_ERROR;
    }
    library.m_TypeLib = HoldView(view);
    view->InternalRelease();
    return TCL_OK;
}

/*
 * LibraryCmd --
 *	zsrv::library LIBNAME ?option value ...? BODY: declares (or replaces)
 *	a type library; the options are -guid, -version, -lcid, -flags,
 *	-help, -helpcontext and -helpfile. Result: empty. Side effects: the
 *	package keeps the built library under LIBNAME, registered for
 *	LoadRegTypeLib; an earlier one of that name is dropped and its
 *	registration forgotten (classes registered on it keep it until they
 *	are replaced).
 */

int
LibraryCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc < 3 || objc % 2 == 0) {
	Tcl_WrongNumArgs(interp, 1, objv, "LIBNAME ?option value ...? BODY");
	return TCL_ERROR;
    }
    CLibraryDecl desc;
    desc.name = Tcl_GetString(objv[1]);
    CServerLibrary library;
    CAttributes attrs;
    for (int k = 2; k + 1 < objc; k += 2) {
	bool taken;
	const char *option = Tcl_GetString(objv[k]);
	if (ParseAttribute(interp, option, objv[k + 1], attrs, &taken)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	if (!taken) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad option \"%s\": must "
		    "be -guid, -version, -lcid, -flags, -help, -helpcontext "
		    "or -helpfile", option));
	    Tcl_SetErrorCode(interp, "ZSRV", "OPTION", (char *) NULL);
	    return TCL_ERROR;
	}
    }
    if (ApplyLibraryAttributes(interp, attrs, desc) != TCL_OK) {
	return TCL_ERROR;
    }

    std::vector<Words> commands;
    if (SplitCommands(interp, objv[objc - 1], commands) != TCL_OK) {
	return TCL_ERROR;
    }
    for (const Words &words : commands) {
	size_t i = 0;
	while (i < words.size()) {
	    std::string keyword = words[i].str();
	    if (keyword != "dispatch" && keyword != "enum" &&
		    keyword != "coclass") {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"bad declaration \"%s\": must be dispatch, enum or "
			"coclass", keyword.c_str()));
		Tcl_SetErrorCode(interp, "ZSRV", "DECLARATION", (char *) NULL);
		return TCL_ERROR;
	    }
	    CTypeDecl type;
	    type.kind = keyword == "dispatch" ? TKIND_DISPATCH
		    : keyword == "enum" ? TKIND_ENUM : TKIND_COCLASS;
	    if (i + 1 < words.size()) {
		type.name = words[i + 1].str();
	    }
	    i += 2;
	    if (ParseTypeOptions(interp, words, &i, type) != TCL_OK) {
		return TCL_ERROR;
	    }
	    if (i >= words.size()) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"wrong # args: should be \"%s NAME ?-faults FAULTS? %s\"",
			keyword.c_str(), type.kind == TKIND_DISPATCH ? "MEMBERS"
			: type.kind == TKIND_ENUM ? "CONSTANTS" : "INTERFACES"));
		Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", (char *) NULL);
		return TCL_ERROR;
	    }
	    auto info = std::make_shared<CInterfaceInfo>();
	    info->m_Name = type.name;
	    info->m_Index = (UINT) desc.types.size();
	    info->m_IsDispatch = type.kind == TKIND_DISPATCH;
	    info->m_IsClass = type.kind == TKIND_COCLASS;
	    CTypeBuilder builder(info);
	    int code = type.kind == TKIND_DISPATCH
		    ? ParseMembers(interp, words[i].get(), type, builder)
		    : type.kind == TKIND_ENUM
		    ? ParseConstants(interp, words[i].get(), type, builder)
		    : ParseCoclass(interp, words[i].get(), type);
	    if (code != TCL_OK) {
		return TCL_ERROR;
	    }
	    i++;
	    desc.types.push_back(std::move(type));
	    library.m_Types.push_back(info);
	}
    }

    if (BuildLibrary(interp, desc, library) != TCL_OK) {
	return TCL_ERROR;
    }
    auto earlier = g_Server.m_Libraries.find(desc.name);
    if (earlier != g_Server.m_Libraries.end()) {
	UnregisterLibraryForLoad(earlier->second.m_TypeLib.get());
    }
    HoldApartment();
    RegisterLibraryForLoad(library.m_TypeLib.get());
    g_Server.m_Libraries[desc.name] = std::move(library);
    KeepExitHandlerNewest();
    Tcl_ResetResult(interp);
    return TCL_OK;
}
