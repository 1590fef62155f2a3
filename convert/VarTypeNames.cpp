/*
 * VarTypeNames.cpp --
 *
 *	The names of VARTYPEs: the table of the type names with the one
 *	function that writes them and the one that reads them, and the table
 *	of the member listings' words.
 */

#include <stdio.h>
#include <string.h>

#include "convert/VarTypeNames.h"

namespace {

/* A type name and its VARTYPE. */
struct CTypeNameEntry {
    const char *m_pName;
    VARTYPE m_Type;
};

/* Type names by VARTYPE; the gaps have none. */
const CTypeNameEntry g_TypeNames[] = {
    {"EMPTY", VT_EMPTY}, {"NULL", VT_NULL}, {"I2", VT_I2}, {"I4", VT_I4},
    {"R4", VT_R4}, {"R8", VT_R8}, {"CY", VT_CY}, {"DATE", VT_DATE},
    {"BSTR", VT_BSTR}, {"DISPATCH", VT_DISPATCH}, {"ERROR", VT_ERROR},
    {"BOOL", VT_BOOL}, {"VARIANT", VT_VARIANT}, {"UNKNOWN", VT_UNKNOWN},
    {"DECIMAL", VT_DECIMAL}, {"I1", VT_I1}, {"UI1", VT_UI1},
    {"UI2", VT_UI2}, {"UI4", VT_UI4}, {"I8", VT_I8}, {"UI8", VT_UI8},
    {"INT", VT_INT}, {"UINT", VT_UINT}, {"VOID", VT_VOID},
    {"HRESULT", VT_HRESULT}, {"PTR", VT_PTR}, {"SAFEARRAY", VT_SAFEARRAY},
    {"CARRAY", VT_CARRAY}, {"USERDEFINED", VT_USERDEFINED},
    {"LPSTR", VT_LPSTR}, {"LPWSTR", VT_LPWSTR}, {"RECORD", VT_RECORD},
};

/* The flags a type name may carry: ARRAY|I4, BYREF|VARIANT. */
const CTypeNameEntry g_FlagNames[] = {
    {"ARRAY", VT_ARRAY}, {"BYREF", VT_BYREF},
};

/*
 * The listings' words by VARTYPE. Only the values 0 to 14 have a word of
 * their own; every other value, the modifier bits included, reads
 * "Variant". The value 14 is listed as "Unsigned_char" as the listings
 * have always shown it.
 */

const char *const g_ListingNames[] = {
    "Unspecified",		/* 0 VT_EMPTY */
    "Null",			/* 1 VT_NULL */
    "Int2",			/* 2 VT_I2 */
    "Int4",			/* 3 VT_I4 */
    "Real4",			/* 4 VT_R4 */
    "Real8",			/* 5 VT_R8 */
    "Currency",			/* 6 VT_CY */
    "Date",			/* 7 VT_DATE */
    "Binary_string",		/* 8 VT_BSTR */
    "IDispatch",		/* 9 VT_DISPATCH */
    "Result_code",		/* 10 VT_ERROR */
    "Boolean",			/* 11 VT_BOOL */
    "Variant",			/* 12 VT_VARIANT */
    "IUnknown",			/* 13 VT_UNKNOWN */
    "Unsigned_char"		/* 14 */
};

/*
 *----------------------------------------------------------------------
 *
 * NameOf, FindName --
 *
 *	The name of a plain type; the entry of a table that a part of a name
 *	names, without regard to the case of a to z.
 *
 * Results:
 *	The name or the entry, or null for none.
 *
 *----------------------------------------------------------------------
 */

const char *
NameOf(
    VARTYPE vt)			/* the type, no flags */
{
    for (const CTypeNameEntry &entry : g_TypeNames) {
	if (entry.m_Type == vt) {
	    return entry.m_pName;
	}
    }
    return nullptr;
}

template <size_t N>
const CTypeNameEntry *
FindName(
    const CTypeNameEntry (&table)[N],	/* the names */
    const char *part,		/* the part */
    size_t length)		/* its bytes */
{
    for (const CTypeNameEntry &entry : table) {
	if (SameLetters(part, length, entry.m_pName)) {
	    return &entry;
	}
    }
    return nullptr;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * SameLetters --
 *
 *	Compares length bytes of a text with a word, without regard to the
 *	case of a to z (and of no other byte, whatever the locale).
 *
 * Results:
 *	True when they are equal so and the word has length bytes.
 *
 *----------------------------------------------------------------------
 */

bool
SameLetters(
    const char *text,		/* the text */
    size_t length,		/* its bytes to compare */
    const char *word)		/* the word */
{
    for (size_t i = 0; i < length; i++) {
	unsigned char a = (unsigned char) text[i];
	unsigned char b = (unsigned char) word[i];
	if (a >= 'a' && a <= 'z') {
	    a = (unsigned char) (a - 'a' + 'A');
	}
	if (b >= 'a' && b <= 'z') {
	    b = (unsigned char) (b - 'a' + 'A');
	}
	if (a != b || b == '\0') {
	    return false;
	}
    }
    return word[length] == '\0';
}

/*
 *----------------------------------------------------------------------
 *
 * TypeName, TypeNameObj --
 *
 *	The name of a type: NAME, ARRAY|NAME, or 0x%04x.
 *
 * Results:
 *	A name that lives as the program, or the number written into
 *	buffer; TypeNameObj a new object.
 *
 *----------------------------------------------------------------------
 */

const char *
TypeName(
    VARTYPE vt,			/* the type */
    char *buffer,		/* room for a name with a flag */
    size_t size)		/* its size; TYPE_NAME_SIZE holds every one */
{
    const char *name = NameOf((VARTYPE) (vt & ~VT_ARRAY));
    if (name != nullptr && !(vt & VT_ARRAY)) {
	return name;
    }
    if (name != nullptr) {
	snprintf(buffer, size, "ARRAY|%s", name);
    } else {
	snprintf(buffer, size, "0x%04x", (unsigned) vt);
    }
    return buffer;
}

Tcl_Obj *
TypeNameObj(
    VARTYPE vt)			/* the type */
{
    char buffer[TYPE_NAME_SIZE];
    return Tcl_NewStringObj(TypeName(vt, buffer, sizeof(buffer)), -1);
}

/*
 *----------------------------------------------------------------------
 *
 * ParseTypeName --
 *
 *	Reads a type name with its flags, or a VARTYPE number.
 *
 * Results:
 *	True with *vt set; false when the word is neither.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

/*
 * A type word that a script passes again and again (the first word of a
 * typed value in a loop body) keeps the type it was read as in its
 * internal form, so that the next reading makes no search; its text is
 * never changed.
 */

static void
DupTypeRep(Tcl_Obj *src, Tcl_Obj *dup)
{
    dup->internalRep = src->internalRep;
    dup->typePtr = src->typePtr;
}

static const Tcl_ObjType g_TypeWordType = {
    "zemba1 type word",		/* name */
    nullptr,			/* freeIntRepProc: owns nothing */
    DupTypeRep,			/* dupIntRepProc */
    nullptr,			/* updateStringProc: the text is kept */
    nullptr,			/* setFromAnyProc */
    TCL_OBJTYPE_V0
};

static bool ReadTypeName(Tcl_Obj *word, VARTYPE *vt);

bool
ParseTypeName(
    Tcl_Obj *word,		/* the type word */
    VARTYPE *vt)		/* receives the type */
{
    if (word->typePtr == &g_TypeWordType) {
	*vt = (VARTYPE) word->internalRep.wideValue;
	return true;
    }
    if (!ReadTypeName(word, vt)) {
	return false;
    }
    (void) Tcl_GetString(word);		/* the text stays the word's form */
    if (word->typePtr != nullptr && word->typePtr->freeIntRepProc) {
	word->typePtr->freeIntRepProc(word);
    }
    word->internalRep.wideValue = *vt;
    word->typePtr = &g_TypeWordType;
    return true;
}

/* ParseTypeName's reading of the text. */

static bool
ReadTypeName(
    Tcl_Obj *word,		/* the type word */
    VARTYPE *vt)		/* receives the type */
{
    const char *text = Tcl_GetString(word);
    VARTYPE result = 0;
    bool haveBase = false;
    for (const char *part = text; ; ) {
	const char *bar = strchr(part, '|');
	size_t length = bar != nullptr ? (size_t) (bar - part) : strlen(part);
	const CTypeNameEntry *flag = FindName(g_FlagNames, part, length);
	const CTypeNameEntry *base = FindName(g_TypeNames, part, length);
	if (flag != nullptr && !(result & flag->m_Type)) {
	    result |= flag->m_Type;
	} else if (base != nullptr && !haveBase) {
	    result |= base->m_Type;
	    haveBase = true;
	} else {
	    haveBase = false;
	    break;
	}
	if (bar == nullptr) {
	    break;
	}
	part = bar + 1;
    }
    if (haveBase) {
	*vt = result;
	return true;
    }
    Tcl_WideInt number;
    if (Tcl_GetWideIntFromObj(nullptr, word, &number) == TCL_OK
	    && number >= 0 && number <= 0xFFFF) {
	*vt = (VARTYPE) number;
	return true;
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * ListingTypeName --
 *
 *	The listings' word of a VARTYPE.
 *
 * Results:
 *	A word that lives as the program.
 *
 *----------------------------------------------------------------------
 */

const char *
ListingTypeName(
    VARTYPE vt)			/* the type */
{
    size_t count = sizeof(g_ListingNames) / sizeof(g_ListingNames[0]);
    return vt < count ? g_ListingNames[vt] : "Variant";
}
