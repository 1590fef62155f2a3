/*
 * ObjectCmd.cpp --
 *
 *	The command procedure of every script object: reads the sub-command
 *	word, checks the number of words, answers wrong usage with a fixed
 *	text and hands the work to the operation that owns it. A word that is
 *	no sub-command is taken as a method name.
 */

#include <string.h>

#include "convert/AssertFatal.h"
#include "convert/Convert.h"
#include "convert/HotPath.h"
#include "convert/Utf16Text.h"
#include "object/AutoInterface.h"
#include "object/Call.h"
#include "object/Constants.h"
#include "object/Listings.h"
#include "object/ScriptObjectTable.h"

/* The text for the command word alone. */
static const char g_ObjectUsage[] =
    "Usage: OBJECT addref\n"
    "       OBJECT releaseref\n"
    "       OBJECT set PROPERTY VALUE\n"
    "       OBJECT get PROPERTY\n"
    "       OBJECT do  METHOD [ARGS]\n"
    "       OBJECT properties\n"
    "       OBJECT methods\n"
    "       OBJECT member\n"
    "       OBJECT constantgrps\n"
    "       OBJECT contants GROUP\n"
    "       OBJECT constant GROUP CONSTANT\n"
    "       OBJECT METHOD [ARGS]\n";

typedef int (SubCommandProc)(CAutoInterface *object, Tcl_Interp *interp,
	int objc, Tcl_Obj *const objv[]);

/* One sub-command word with the number of words it accepts. */
struct SubCommand {
    const char *m_Word;		/* the word, compared byte for byte */
    int m_MinWords;		/* fewest words, command word included */
    int m_MaxWords;		/* most words; -1 for no limit */
    const char *m_Usage;	/* text when the count does not fit */
    SubCommandProc *m_Proc;	/* the action */
};

/*
 *----------------------------------------------------------------------
 *
 * The actions of the sub-commands. Each takes the wrapper, the
 * interpreter and the words as ObjectCmd received them (objv[0] the
 * command word, objv[1] the sub-command), once their number was checked,
 * and returns what the operation returns; the operation sets the result.
 *
 *----------------------------------------------------------------------
 */

/*
 * CallAction --
 *	One call through the engine under the object command's rules: names
 *	from the member cache, the guess for the words, the result as text.
 */

static HOT_PATH int
CallAction(CAutoInterface *object, Tcl_Interp *interp, WORD flags,
	Tcl_Obj *member, int argc, Tcl_Obj *const argv[])
{
    CCall call;
    call.m_pObject = object;
    call.m_pMember = member;
    call.m_Flags = flags;
    call.m_Argc = argc;
    call.m_Argv = argv;
    call.m_Names = NAMES_CACHED;
    call.m_Words = WORDS_GUESS;
    call.m_Result = RESULT_TEXT;
    return CallMember(interp, call);
}

/* OBJECT set PROPERTY VALUE: sets a property; the value is the result. */

static HOT_PATH int
SetAction(CAutoInterface *object, Tcl_Interp *interp, int,
	Tcl_Obj *const objv[])
{
    return CallAction(object, interp, DISPATCH_PROPERTYPUT, objv[2], 1,
	    objv + 3);
}

/* OBJECT get PROPERTY: reads a property. */

static HOT_PATH int
GetAction(CAutoInterface *object, Tcl_Interp *interp, int,
	Tcl_Obj *const objv[])
{
    return CallAction(object, interp, DISPATCH_PROPERTYGET, objv[2], 0,
	    nullptr);
}

/* OBJECT do METHOD ?ARG ...?: calls a method. */

static HOT_PATH int
DoAction(CAutoInterface *object, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    return CallAction(object, interp, DISPATCH_METHOD, objv[2], objc - 3,
	    objv + 3);
}

/* OBJECT properties: lists the cached properties. */

static int
PropertiesAction(CAutoInterface *object, Tcl_Interp *interp, int,
	Tcl_Obj *const [])
{
    return ListMembers(interp, object, false);
}

/* OBJECT methods: lists the cached methods. */

static int
MethodsAction(CAutoInterface *object, Tcl_Interp *interp, int,
	Tcl_Obj *const [])
{
    return ListMembers(interp, object, true);
}

/*
 * OBJECT constantgrps: lists the enumerations; the wrapper is found again
 *	from the command word, and must be the command's own.
 */

static int
ConstantGroupsAction(CAutoInterface *object, Tcl_Interp *interp, int,
	Tcl_Obj *const objv[])
{
    return ConstantGroupsCmd(interp, object, Tcl_GetString(objv[0]));
}

/*
 * OBJECT constants GROUP: lists one enumeration's constants; the wrapper
 *	is found again from the command word, and must be the command's own.
 */

static int
ConstantsAction(CAutoInterface *object, Tcl_Interp *interp, int,
	Tcl_Obj *const objv[])
{
    return ConstantsCmd(interp, object, Tcl_GetString(objv[0]),
	    Tcl_GetString(objv[2]));
}

/*
 * OBJECT constant GROUP CONSTANT: one constant's value; the wrapper is
 *	found again from the command word, and must be the command's own.
 */

static int
ConstantAction(CAutoInterface *object, Tcl_Interp *interp, int,
	Tcl_Obj *const objv[])
{
    return ConstantCmd(interp, object, Tcl_GetString(objv[0]),
	    Tcl_GetString(objv[2]), Tcl_GetString(objv[3]));
}

/* OBJECT member MEMBERNAME: describes one member. */

static int
MemberAction(CAutoInterface *object, Tcl_Interp *interp, int,
	Tcl_Obj *const objv[])
{
    return DescribeMember(interp, object, Tcl_GetString(objv[2]));
}

/*
 * SetCount --
 *	Leaves a reference count as the decimal result; TCL_OK.
 */

static int
SetCount(Tcl_Interp *interp, int count)
{
    Tcl_SetObjResult(interp, Tcl_NewIntObj(count));
    return TCL_OK;
}

/* OBJECT releaseref: drops a reference; the new count is the result. */

static int
ReleaseRefAction(CAutoInterface *object, Tcl_Interp *interp, int,
	Tcl_Obj *const [])
{
    /* At 0 the wrapper and this command are gone: only interp is used. */
    return SetCount(interp, object->Release());
}

/* OBJECT addref: adds a reference; the new count is the result. */

static int
AddRefAction(CAutoInterface *object, Tcl_Interp *interp, int,
	Tcl_Obj *const [])
{
    return SetCount(interp, object->AddRef());
}

/*
 * SameWord --
 *	Whether two words are equal byte for byte. The first letters differ
 *	for most rows, so most comparisons end at once.
 */

static inline bool
SameWord(const char *a, const char *b)
{
    while (*a == *b) {
	if (*a == '\0') {
	    return true;
	}
	a++;
	b++;
    }
    return false;
}

/* The sub-commands, those with the same first letter next to each other. */
static constexpr SubCommand g_SubCommands[] = {
    {"addref", 2, 2, "Usage: OBJECT addref\n", AddRefAction},
    {"constantgrps", 2, 2, "Usage: OBJECT constantgrps\n",
	    ConstantGroupsAction},
    {"constants", 3, 3, "Usage: OBJECT constants GROUP\n", ConstantsAction},
    {"constant", 4, 4, "Usage: OBJECT constant GROUP CONSTANT\n",
	    ConstantAction},
    {"do", 3, -1, "Usage: OBJECT do METHOD [ARGS]\n", DoAction},
    {"get", 3, 3, "Usage: OBJECT get PROPERTY\n", GetAction},
    {"member", 3, 3, "Usage: OBJECT member MEMBERNAME\n", MemberAction},
    {"methods", 2, 2, "Usage: OBJECT methods\n", MethodsAction},
    {"properties", 2, 2, "Usage: OBJECT properties\n", PropertiesAction},
    {"releaseref", 2, 2, "Usage: OBJECT releaseref\n", ReleaseRefAction},
    {"set", 4, 4, "Usage: OBJECT set PROPERTY VALUE\n", SetAction},
};

enum { SUBCOMMANDS = sizeof(g_SubCommands) / sizeof(g_SubCommands[0]) };

/*
 * CLetterIndex --
 *	For each letter a to z, the rows of g_SubCommands that start with it:
 *	the first and how many. A word is compared with those rows alone, so
 *	a method name costs a look at its first letter.
 */

struct CLetterIndex {
    unsigned char m_First[26];
    unsigned char m_Count[26];
};

static constexpr CLetterIndex
MakeLetterIndex()
{
    CLetterIndex index{};
    for (int row = 0; row < SUBCOMMANDS; row++) {
	int letter = g_SubCommands[row].m_Word[0] - 'a';
	if (index.m_Count[letter]++ == 0) {
	    index.m_First[letter] = (unsigned char) row;
	}
    }
    return index;
}

static constexpr CLetterIndex g_ByLetter = MakeLetterIndex();

/*
 * FindSubCommand --
 *	The row of a sub-command word, or null for any other word.
 */

static HOT_PATH const SubCommand *
FindSubCommand(const char *word)
{
    unsigned letter = (unsigned char) word[0] - (unsigned) 'a';
    if (letter >= 26) {
	return nullptr;
    }
    int first = g_ByLetter.m_First[letter];
    for (int row = first; row < first + g_ByLetter.m_Count[letter]; row++) {
	if (SameWord(word, g_SubCommands[row].m_Word)) {
	    return &g_SubCommands[row];
	}
    }
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjectCmd --
 *
 *	OBJECT SUBCOMMAND ?ARG ...?, or OBJECT METHOD ?ARG ...?: the command
 *	of a script object; clientData is its wrapper.
 *
 * Results:
 *	TCL_ERROR with "NAME: not a script object." when the wrapper is
 *	being destroyed (a delete trace of the command ran a script that
 *	calls it), with the overall usage text for the command word alone, or
 *	with the sub-command's usage text when its number of words does not
 *	fit (the object is then not touched); otherwise what the operation
 *	returns.
 *
 * Side effects:
 *	Those of the operation. The wrapper is pinned for the whole command
 *	(see "Calls in progress" in AutoInterface.h): releaseref, or a script
 *	that a member call lets run, may destroy the wrapper and this very
 *	command, and the command still completes with its own result.
 *
 *----------------------------------------------------------------------
 */

HOT_PATH int
ObjectCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    CAutoInterface *object = (CAutoInterface *) clientData;

    ASSERT_FATAL(object != NULL);
    if (object->IsDestroyed()) {
	/* Entered from a delete trace while the wrapper is being destroyed. */
	NotAnObject(interp, Tcl_GetString(objv[0]));
	return TCL_ERROR;
    }
    if (objc < 2) {
	Tcl_SetResult(interp, (char *) g_ObjectUsage, TCL_STATIC);
	SetUsageErrorCode(interp);
	return TCL_ERROR;
    }
    if (CheckWordsText(interp, objc, objv) != TCL_OK) {
	return TCL_ERROR;
    }
    CObjectPin pin(object);
    const char *word = objv[1]->bytes != NULL ? objv[1]->bytes
	    : Tcl_GetString(objv[1]);
    const SubCommand *row = FindSubCommand(word);
    if (row != nullptr) {
	if (objc < row->m_MinWords
		|| (row->m_MaxWords >= 0 && objc > row->m_MaxWords)) {
	    Tcl_SetResult(interp, (char *) row->m_Usage, TCL_STATIC);
	    SetUsageErrorCode(interp);
	    return TCL_ERROR;
	}
	return row->m_Proc(object, interp, objc, objv);
    }
    return CallAction(object, interp, DISPATCH_METHOD, objv[1], objc - 2,
	    objv + 2);
}
