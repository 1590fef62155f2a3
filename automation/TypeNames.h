/*
 * TypeNames.h --
 *
 *	The words in which scripts write the parts of type descriptions: the
 *	names of the flag bits of libraries, types, functions, variables,
 *	parameters and implemented interfaces, and the texts of GUIDs
 *	(GuidText.h) and versions; the names of VARTYPEs are the codec's
 *	(convert/VarTypeNames.h). The extension writes a type library's
 *	description in these words and the server package reads declarations
 *	in them, so that one can be fed to the other.
 */

#ifndef ZEMBA_TYPENAMES_H
#define ZEMBA_TYPENAMES_H

#include "automation.h"
#include "GuidText.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* A flag word and its bit. */
struct FlagNameEntry {
    const char *name;
    unsigned bit;
};

/* A table of flag words, with its length. */
struct FlagNameTable {
    const FlagNameEntry *entries;
    size_t count;
};

/* TLIBATTR wLibFlags. */
inline constexpr FlagNameEntry g_LibFlagEntries[] = {
    {"restricted", 0x1}, {"control", 0x2}, {"hidden", 0x4},
    {"hasdiskimage", 0x8},
};

/* TYPEATTR wTypeFlags. */
inline constexpr FlagNameEntry g_TypeFlagEntries[] = {
    {"appobject", 0x1}, {"cancreate", 0x2}, {"licensed", 0x4},
    {"predeclid", 0x8}, {"hidden", 0x10}, {"control", 0x20},
    {"dual", 0x40}, {"nonextensible", 0x80}, {"oleautomation", 0x100},
    {"restricted", 0x200}, {"aggregatable", 0x400}, {"replaceable", 0x800},
    {"dispatchable", 0x1000}, {"reversebind", 0x2000}, {"proxy", 0x4000},
};

/* FUNCDESC wFuncFlags. */
inline constexpr FlagNameEntry g_FuncFlagEntries[] = {
    {"restricted", 0x1}, {"source", 0x2}, {"bindable", 0x4},
    {"requestedit", 0x8}, {"displaybind", 0x10}, {"defaultbind", 0x20},
    {"hidden", 0x40}, {"usesgetlasterror", 0x80},
    {"defaultcollelem", 0x100}, {"uidefault", 0x200},
    {"nonbrowsable", 0x400}, {"replaceable", 0x800},
    {"immediatebind", 0x1000},
};

/* VARDESC wVarFlags. */
inline constexpr FlagNameEntry g_VarFlagEntries[] = {
    {"readonly", 0x1}, {"source", 0x2}, {"bindable", 0x4},
    {"requestedit", 0x8}, {"displaybind", 0x10}, {"defaultbind", 0x20},
    {"hidden", 0x40}, {"restricted", 0x80}, {"defaultcollelem", 0x100},
    {"uidefault", 0x200}, {"nonbrowsable", 0x400}, {"replaceable", 0x800},
    {"immediatebind", 0x1000},
};

/* PARAMDESC wParamFlags. */
inline constexpr FlagNameEntry g_ParamFlagEntries[] = {
    {"in", 0x1}, {"out", 0x2}, {"lcid", 0x4}, {"retval", 0x8},
    {"opt", 0x10}, {"hasdefault", 0x20}, {"hascustdata", 0x40},
};

/* GetImplTypeFlags. */
inline constexpr FlagNameEntry g_ImplFlagEntries[] = {
    {"default", 0x1}, {"source", 0x2}, {"restricted", 0x4},
    {"defaultvtable", 0x8},
};

#define ZEMBA_FLAG_TABLE(entries) \
    FlagNameTable{entries, sizeof(entries) / sizeof(entries[0])}

inline constexpr FlagNameTable g_LibFlagNames = ZEMBA_FLAG_TABLE(g_LibFlagEntries);
inline constexpr FlagNameTable g_TypeFlagNames = ZEMBA_FLAG_TABLE(g_TypeFlagEntries);
inline constexpr FlagNameTable g_FuncFlagNames = ZEMBA_FLAG_TABLE(g_FuncFlagEntries);
inline constexpr FlagNameTable g_VarFlagNames = ZEMBA_FLAG_TABLE(g_VarFlagEntries);
inline constexpr FlagNameTable g_ParamFlagNames = ZEMBA_FLAG_TABLE(g_ParamFlagEntries);
inline constexpr FlagNameTable g_ImplFlagNames = ZEMBA_FLAG_TABLE(g_ImplFlagEntries);

#undef ZEMBA_FLAG_TABLE

/*
 * ParseVersionText --
 *	Reads a version written MAJOR.MINOR, each part at most 65535. Returns
 *	false when the text is no version.
 */

inline bool
ParseVersionText(const char *text, WORD *major, WORD *minor)
{
    unsigned a = 0, b = 0;
    char extra;
    if (sscanf(text, "%u.%u%c", &a, &b, &extra) != 2 || a > 0xFFFF ||
	    b > 0xFFFF || text[0] < '0' || text[0] > '9') {
	return false;
    }
    *major = (WORD) a;
    *minor = (WORD) b;
    return true;
}

#endif /* ZEMBA_TYPENAMES_H */
