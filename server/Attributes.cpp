/*
 * Attributes.cpp --
 *
 *	What a declaration may say about a library, a type or a member beyond
 *	its shape, so that a described library can be declared again exactly:
 *	GUIDs, versions, lcids, flag words, help strings, help contexts and
 *	files, and type chains ({PTR TYPE}, {SAFEARRAY TYPE},
 *	{USERDEFINED NAME}). The words are those of
 *	automation/TypeNames.h, in which the extension describes a library.
 */

#include "Server.h"
#include "TypeNames.h"

#include <string.h>

/*
 * ParseDeclaredType --
 *	Reads a type: a type name or VARTYPE number (see ParseTypeName), or a
 *	list {PTR TYPE}, {SAFEARRAY TYPE} or {USERDEFINED NAME}. *vt gets the
 *	outermost VARTYPE and *chain the rest. Returns TCL_OK or TCL_ERROR.
 */

int
ParseDeclaredType(Tcl_Interp *interp, Tcl_Obj *obj, VARTYPE *vt,
	CTypeChain *chain)
{
    chain->inner.clear();
    chain->userType.clear();
    Tcl_Obj *current = obj;
    for (int depth = 0;; depth++) {
	Tcl_Size count;
	Tcl_Obj **elems;
	if (Tcl_ListObjGetElements(interp, current, &count, &elems) != TCL_OK) {
	    return TCL_ERROR;
	}
	VARTYPE here;
	if (count < 1 || count > 2 || ReadTypeWord(interp,
		count == 1 ? current : elems[0], g_ServerHooks, &here)
		!= TCL_OK) {
	    if (count != 1) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad type \"%s\": must "
			"be a type, {PTR TYPE}, {SAFEARRAY TYPE} or "
			"{USERDEFINED NAME}", Tcl_GetString(obj)));
		Tcl_SetErrorCode(interp, "ZSRV", "TYPE", (char *) NULL);
	    }
	    return TCL_ERROR;
	}
	bool pointsOn = here == VT_PTR || here == VT_SAFEARRAY;
	if (count == 2 && !pointsOn && here != VT_USERDEFINED) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad type \"%s\": only PTR, "
		    "SAFEARRAY and USERDEFINED take a second element",
		    Tcl_GetString(obj)));
	    Tcl_SetErrorCode(interp, "ZSRV", "TYPE", (char *) NULL);
	    return TCL_ERROR;
	}
	if (depth == 0) {
	    *vt = here;
	} else {
	    chain->inner.push_back(here);
	}
	if (count == 1) {
	    return TCL_OK;
	}
	if (here == VT_USERDEFINED) {
	    chain->userType = Tcl_GetString(elems[1]);
	    return TCL_OK;
	}
	current = elems[1];
    }
}

/*
 * ParseFlagWords --
 *	Reads flags written as a list of the table's words and numbers, or
 *	one number, ORing them together. Returns TCL_OK with *flags set, or
 *	TCL_ERROR naming the words allowed.
 */

int
ParseFlagWords(Tcl_Interp *interp, Tcl_Obj *obj, const FlagNameTable &table,
	const char *what, unsigned *flags)
{
    Tcl_Size count;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(interp, obj, &count, &elems) != TCL_OK) {
	return TCL_ERROR;
    }
    unsigned bits = 0;
    for (int i = 0; i < count; i++) {
	const char *word = Tcl_GetString(elems[i]);
	bool found = false;
	for (size_t k = 0; k < table.count && !found; k++) {
	    if (strcmp(word, table.entries[k].name) == 0) {
		bits |= table.entries[k].bit;
		found = true;
	    }
	}
	Tcl_WideInt number;
	if (!found && Tcl_GetWideIntFromObj(nullptr, elems[i], &number)
		== TCL_OK && number >= 0 && number <= 0xFFFFFFFF) {
	    bits |= (unsigned) number;
	    found = true;
	}
	if (!found) {
	    std::string words;
	    for (size_t k = 0; k < table.count; k++) {
		words += std::string(k == 0 ? "" : " ") + table.entries[k].name;
	    }
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad %s flag \"%s\": must "
		    "be a number or one of %s", what, word, words.c_str()));
	    Tcl_SetErrorCode(interp, "ZSRV", "FLAG", (char *) NULL);
	    return TCL_ERROR;
	}
    }
    *flags = bits;
    return TCL_OK;
}

/*
 * ParseAttribute --
 *	Reads one attribute option of a library, type or member, when option
 *	is one: -guid, -version, -lcid, -flags (kept as written, for the
 *	caller's table), -help, -helpcontext, -helpfile. Returns TCL_OK with
 *	*taken telling whether it was, or TCL_ERROR for a bad value.
 */

int
ParseAttribute(Tcl_Interp *interp, const char *option, Tcl_Obj *value,
	CAttributes &attrs, bool *taken)
{
    *taken = true;
    Tcl_WideInt number;
    if (strcmp(option, "-guid") == 0) {
	if (!ParseGuidText(Tcl_GetString(value), &attrs.m_Guid)) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad GUID \"%s\"",
		    Tcl_GetString(value)));
	    Tcl_SetErrorCode(interp, "ZSRV", "GUID", (char *) NULL);
	    return TCL_ERROR;
	}
    } else if (strcmp(option, "-version") == 0) {
	if (!ParseVersionText(Tcl_GetString(value), &attrs.m_Major,
		&attrs.m_Minor)) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "bad version \"%s\": must be MAJOR.MINOR",
		    Tcl_GetString(value)));
	    Tcl_SetErrorCode(interp, "ZSRV", "VERSION", (char *) NULL);
	    return TCL_ERROR;
	}
	attrs.m_HasVersion = true;
    } else if (strcmp(option, "-lcid") == 0 ||
	    strcmp(option, "-helpcontext") == 0) {
	if (Tcl_GetWideIntFromObj(interp, value, &number) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (number < 0 || number > 0xFFFFFFFF) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad %s %s: must be a "
		    "32-bit unsigned number", option, Tcl_GetString(value)));
	    Tcl_SetErrorCode(interp, "ZSRV", "OPTION", (char *) NULL);
	    return TCL_ERROR;
	}
	(option[1] == 'l' ? attrs.m_Lcid : attrs.m_Doc.helpContext) =
		(DWORD) number;
    } else if (strcmp(option, "-flags") == 0) {
	attrs.m_pFlags = value;
    } else if (strcmp(option, "-help") == 0) {
	attrs.m_Doc.help = Tcl_GetString(value);
    } else if (strcmp(option, "-helpfile") == 0) {
	attrs.m_Doc.helpFile = Tcl_GetString(value);
    } else {
	*taken = false;
    }
    return TCL_OK;
}

/*
 * AttributeFlags --
 *	The -flags of attrs read with the table (0 when none were given).
 *	Returns TCL_OK or TCL_ERROR.
 */

int
AttributeFlags(Tcl_Interp *interp, const CAttributes &attrs,
	const FlagNameTable &table, const char *what, unsigned *flags)
{
    *flags = 0;
    if (attrs.m_pFlags == nullptr) {
	return TCL_OK;
    }
    return ParseFlagWords(interp, attrs.m_pFlags, table, what, flags);
}

/*
 * ApplyAttributes --
 *	Gives a type or a library the GUID, version, flags (read with the
 *	table) and documentation of its declaration. Returns TCL_OK or
 *	TCL_ERROR for bad flags.
 */

template <typename Desc>
static int
ApplyAttributes(Tcl_Interp *interp, const CAttributes &attrs,
	const FlagNameTable &table, const char *what, Desc &desc, WORD *flags)
{
    unsigned bits;
    if (AttributeFlags(interp, attrs, table, what, &bits) != TCL_OK) {
	return TCL_ERROR;
    }
    desc.guid = attrs.m_Guid;
    if (attrs.m_HasVersion) {
	desc.majorVersion = attrs.m_Major;
	desc.minorVersion = attrs.m_Minor;
    }
    *flags = (WORD) bits;
    desc.doc = attrs.m_Doc;
    return TCL_OK;
}

/*
 * ApplyTypeAttributes, ApplyLibraryAttributes --
 *	ApplyAttributes for a type, and for a library, which has an lcid too.
 */

int
ApplyTypeAttributes(Tcl_Interp *interp, const CAttributes &attrs,
	CTypeDecl &type)
{
    return ApplyAttributes(interp, attrs, g_TypeFlagNames, "type", type,
	    &type.typeFlags);
}

int
ApplyLibraryAttributes(Tcl_Interp *interp, const CAttributes &attrs,
	CLibraryDecl &lib)
{
    lib.lcid = attrs.m_Lcid;
    return ApplyAttributes(interp, attrs, g_LibFlagNames, "library", lib,
	    &lib.libFlags);
}
