/*
 * ValueFaults.cpp --
 *
 *	The words of the codec's refusals, one row per refusal with the
 *	extension's words and the server package's: the same values are
 *	refused by both packages, each in the words its scripts have always
 *	read. A row's texts are formats whose %N$s stands for the refusal's
 *	N-th text.
 */

#include <vector>

#include "convert/ValueFaults.h"

namespace {

struct CFaultWords {
    const char *m_pExtension;	/* the extension's format */
    const char *m_pServer;	/* the server package's format, or null
				 * for the same words */
    const char *m_pServerCode;	/* errorCode {ZSRV CODE ?TEXT?}; null
				 * leaves the errorCode as it is */
    int m_CodeText;		/* the text that follows CODE, from 1;
				 * 0 for none */
};

#define SHAPES "{TYPE TEXT ?-dims N? ?-lbounds LIST?}"

/* By ValueFault, in its order. */
const CFaultWords g_FaultWords[] = {
    /* FAULT_TYPE */
    {"bad type \"%1$s\"",
	"bad type \"%1$s\": must be a type name or a VARTYPE number",
	"TYPE", 1},
    /* FAULT_MAKE */
    {"bad type \"%1$s\"", "cannot make a value of type %2$s", "VALUE", 0},
    /* FAULT_NOREF */
    {"bad type \"%1$s\": no reference here",
	"cannot make a value of type %2$s", "VALUE", 0},
    /* FAULT_SHAPE */
    {"bad typed value \"%1$s\": must be {TYPE TEXT}, for an array " SHAPES,
	"bad typed value \"%1$s\": must be {TYPE TEXT}", "VALUE", 0},
    /* FAULT_ARRAYSHAPE */
    {"bad typed value \"%1$s\": must be {TYPE TEXT}, for an array " SHAPES,
	"bad typed value \"%1$s\": must be " SHAPES, "VALUE", 0},
    /* FAULT_CONVERT */
    {"cannot convert \"%1$s\" to %2$s",
	"cannot convert \"%1$s\" to %2$s: %3$s", "VALUE", 3},
    /* FAULT_HRESULT */
    {"cannot convert \"%1$s\" to ERROR",
	"bad HRESULT \"%1$s\": must be a number or a name such as E_FAIL",
	"HRESULT", 1},
    /* FAULT_DIMS */
    {"bad -dims \"%1$s\": must be 1 to 64",
	"bad -dims %1$s: must be 1 to 64", "VALUE", 0},
    /* FAULT_LBOUNDS */
    {"bad -lbounds \"%1$s\": must be a list of integers", nullptr,
	"VALUE", 0},
    /* FAULT_BOUNDCOUNT */
    {"-lbounds gives %1$s bounds for %2$s dimensions", nullptr, "VALUE", 0},
    /* FAULT_PASTINDEX */
    {"-lbounds %1$s: %2$s elements in dimension %3$s go past index %4$s",
	nullptr, "VALUE", 0},
    /* FAULT_ROWS */
    {"rows of different lengths in dimension %1$s",
	"rows of unequal length: %2$s entries where %3$s were expected "
	"(at index %4$s)", "VALUE", 0},
    /* FAULT_ELEMENT */
    {"element %1$s: %2$s", "%2$s (element %1$s)", nullptr, 0},
    /* FAULT_MAKEARRAY */
    {"cannot make an array of %1$s",
	"cannot make a value of type ARRAY|%1$s", "VALUE", 0},
    /* FAULT_FILL */
    {"cannot fill the array", "cannot store element %1$s: %2$s",
	"VALUE", 0},
    /* FAULT_NOTEXT */
    {"no text for a value of type %1$s", nullptr, "VALUE", 0},
    /* FAULT_READARRAY */
    {"cannot read the array", nullptr, "VALUE", 0},
    /* FAULT_DATERANGE */
    {"the date %1$s is out of range: dates run from 0100-01-01 to "
	"9999-12-31", nullptr, "VALUE", 0},
    /* FAULT_NODISPATCH */
    {"an object without IDispatch has no script object", nullptr, "VALUE",
	0},
};

#undef SHAPES

static_assert(sizeof(g_FaultWords) / sizeof(g_FaultWords[0])
	== FAULT_NODISPATCH + 1, "one row for each refusal");

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * RefuseValue --
 *
 *	Words a refusal as the package that asked words it.
 *
 * Results:
 *	TCL_ERROR.
 *
 * Side effects:
 *	Sets the interpreter result, and for the server package's words
 *	errorCode, when interp is not null.
 *
 *----------------------------------------------------------------------
 */

int
RefuseValue(
    Tcl_Interp *interp,		/* for the message, or null */
    const CObjectHooks &hooks,	/* whose words */
    ValueFault fault,		/* what was refused */
    std::initializer_list<std::string> texts)	/* its texts, in order */
{
    if (interp == nullptr) {
	return TCL_ERROR;
    }
    const CFaultWords &words = g_FaultWords[fault];
    bool server = hooks.m_Wording == WORDS_SERVER;
    std::vector<Tcl_Obj *> objv;
    for (const std::string &text : texts) {
	objv.push_back(Tcl_NewStringObj(text.data(), (int) text.size()));
	Tcl_IncrRefCount(objv.back());
    }
    Tcl_Obj *message = Tcl_NewObj();
    Tcl_AppendFormatToObj(nullptr, message,
	    server && words.m_pServer != nullptr ? words.m_pServer
	    : words.m_pExtension, (int) objv.size(), objv.data());
    Tcl_SetObjResult(interp, message);
    if (server && words.m_pServerCode != nullptr) {
	Tcl_Obj *code[3] = {Tcl_NewStringObj("ZSRV", -1),
		Tcl_NewStringObj(words.m_pServerCode, -1), nullptr};
	int count = 2;
	if (words.m_CodeText > 0 && (size_t) words.m_CodeText <= objv.size()) {
	    code[count++] = objv[(size_t) words.m_CodeText - 1];
	}
	Tcl_SetObjErrorCode(interp, Tcl_NewListObj(count, code));
    }
    for (Tcl_Obj *obj : objv) {
	Tcl_DecrRefCount(obj);
    }
    return TCL_ERROR;
}
