/*
 * ClassCommands.cpp --
 *
 *	zsrv::class, which offers a declared class while the process runs
 *	(Classes.cpp), and zsrv::progidresult, which forces the answer of a
 *	ProgID's lookup on hosts without the platform.
 */

#include "Server.h"

#include "GuidText.h"
#include "RuntimeHooks.h"

#include <string.h>

/*
 * ParseContexts --
 *	Reads a list of the server contexts local and inproc into CLSCTX bits
 *	(an empty list gives none). Returns TCL_OK with *contexts set, or
 *	TCL_ERROR.
 */

int
ParseContexts(Tcl_Interp *interp, Tcl_Obj *list, DWORD *contexts)
{
    static const char *const words[] = {"local", "inproc", nullptr};
    Tcl_Size count;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(interp, list, &count, &elems) != TCL_OK) {
	return TCL_ERROR;
    }
    DWORD bits = 0;
    for (Tcl_Size c = 0; c < count; c++) {
	int which;
	if (Tcl_GetIndexFromObj(interp, elems[c], words, "context", 0, &which)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	bits |= which == 0 ? CLSCTX_LOCAL_SERVER : CLSCTX_INPROC_SERVER;
    }
    *contexts = bits;
    return TCL_OK;
}

namespace {

/* What zsrv::class names besides the class's declaration. */
struct CClassWords {
    const char *library = nullptr;	/* -library */
    const char *iface = nullptr;	/* -interface */
    const char *coclass = nullptr;	/* -coclass */
    const char *host = nullptr;		/* -host */
};

/*
 * ParseClassValue --
 *	Reads the value of the option index of zsrv::class into the
 *	declaration or the words. Returns TCL_OK or TCL_ERROR.
 */

enum { O_LIBRARY, O_INTERFACE, O_CONTEXT, O_SHARED, O_NOTYPEINFO,
    O_NODISPATCH, O_TYPEINFORESULT, O_LOG, O_HOST, O_NONAMEDARGS, O_CLSID,
    O_COCLASS, O_ONRELEASE, O_SINGLEUSE, O_OUTOFPROCESS,
    O_VERSIONINDEPENDENT };

int
ParseClassValue(Tcl_Interp *interp, int index, Tcl_Obj *value,
	CClassDecl &cls, CClassWords &words)
{
    const char *text = Tcl_GetString(value);
    switch (index) {
    case O_LIBRARY:
	words.library = text;
	return TCL_OK;
    case O_INTERFACE:
	words.iface = text;
	return TCL_OK;
    case O_HOST:
	if (!HaveRuntimeHooks()) {
	    return NoRuntimeError(interp, "zsrv::class -host");
	}
	words.host = text;
	return TCL_OK;
    case O_COCLASS:
	words.coclass = text;
	return TCL_OK;
    case O_VERSIONINDEPENDENT:
	cls.versionIndependent = text;
	return TCL_OK;
    case O_ONRELEASE: {
	std::string script = text;
	cls.options.onLastRelease = [script](IDispatch *) {
	    RunReleaseScript(script);
	};
	return TCL_OK;
    }
    case O_CLSID:
	if (!ParseGuidText(text, &cls.clsid)) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad GUID \"%s\"", text));
	    Tcl_SetErrorCode(interp, "ZSRV", "GUID", (char *) NULL);
	    return TCL_ERROR;
	}
	cls.clsidGiven = true;
	return TCL_OK;
    case O_TYPEINFORESULT:
	return ReadHresultWord(interp, value, g_ServerHooks,
		&cls.options.getTypeInfoResult);
    default:
	return ParseContexts(interp, value, &cls.contexts);
    }
}

/*
 * ParseClassOption --
 *	Reads the option at objv[*i] of zsrv::class (and its value). Returns
 *	TCL_OK with *i at its last word, or TCL_ERROR.
 */

int
ParseClassOption(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	int *i, CClassDecl &cls, CClassWords &words)
{
    static const char *const options[] = {"-library", "-interface",
	    "-context", "-shared", "-notypeinfo", "-nodispatch",
	    "-typeinforesult", "-log", "-host", "-nonamedargs", "-clsid",
	    "-coclass", "-onrelease", "-singleuse", "-outofprocess",
	    "-versionindependent", nullptr};
    int index;
    if (Tcl_GetIndexFromObj(interp, objv[*i], options, "option", 0, &index)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    CObjectOptions &o = cls.options;
    switch (index) {
    case O_SHARED:
	cls.shared = true;
	return TCL_OK;
    case O_SINGLEUSE:
	cls.singleUse = true;
	return TCL_OK;
    case O_NOTYPEINFO:
	o.typeInfo = false;
	return TCL_OK;
    case O_NODISPATCH:
	o.dispatch = false;
	return TCL_OK;
    case O_LOG:
	o.log = true;
	return TCL_OK;
    case O_NONAMEDARGS:
	o.namedArgs = false;
	return TCL_OK;
    case O_OUTOFPROCESS:
	if (!HaveRuntimeHooks()) {
	    return NoRuntimeError(interp, "zsrv::class -outofprocess");
	}
	o.localServer = true;
	return TCL_OK;
    default:
	break;
    }
    if (*i + 1 >= objc) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"option \"%s\" needs a value", options[index]));
	Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", (char *) NULL);
	return TCL_ERROR;
    }
    return ParseClassValue(interp, index, objv[++*i], cls, words);
}

/*
 * FindType --
 *	The type of a declared library by name that is of the kind asked (a
 *	dispatch interface, else a coclass). Returns TCL_OK with *index set,
 *	or TCL_ERROR with what the library lacks.
 */

int
FindType(Tcl_Interp *interp, const CServerLibrary &library,
	const char *libName, const char *name, bool dispatch, UINT *index)
{
    for (const auto &type : library.m_Types) {
	if (type->m_Name == name && (dispatch ? type->m_IsDispatch
		: type->m_IsClass)) {
	    *index = type->m_Index;
	    return TCL_OK;
	}
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("no %s \"%s\" in library \"%s\"",
	    dispatch ? "dispatch interface" : "coclass", name, libName));
    Tcl_SetErrorCode(interp, "ZSRV", dispatch ? "INTERFACE" : "COCLASS", name,
	    (char *) NULL);
    return TCL_ERROR;
}

/*
 * ResolveClass --
 *	The library, interface and coclass that the words name, into the
 *	declaration. Returns TCL_OK or TCL_ERROR.
 */

int
ResolveClass(Tcl_Interp *interp, const CClassWords &words, CClassDecl &cls)
{
    if (words.library == nullptr || words.iface == nullptr) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"zsrv::class needs -library and -interface", -1));
	Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", (char *) NULL);
	return TCL_ERROR;
    }
    auto found = g_Server.m_Libraries.find(words.library);
    if (found == g_Server.m_Libraries.end()) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("no library \"%s\"",
		words.library));
	Tcl_SetErrorCode(interp, "ZSRV", "LIBRARY", words.library,
		(char *) NULL);
	return TCL_ERROR;
    }
    const CServerLibrary &library = found->second;
    cls.library = library.m_TypeLib;
    UINT index;
    if (FindType(interp, library, words.library, words.iface, true,
	    &cls.typeIndex) != TCL_OK || (words.coclass != nullptr &&
	    FindType(interp, library, words.library, words.coclass, false,
	    &index) != TCL_OK)) {
	return TCL_ERROR;
    }
    cls.options.classIndex = words.coclass != nullptr ? (int) index : -1;
    return TCL_OK;
}

/*
 * ClassCmd --
 *	zsrv::class PROGID -library LIB -interface IFACE ?-context CONTEXTS?
 *	?-shared? ?-singleuse? ?-notypeinfo? ?-nodispatch? ?-typeinforesult
 *	HRESULT? ?-log? ?-host HOST? ?-nonamedargs? ?-clsid GUID? ?-coclass
 *	COCLASS? ?-onrelease SCRIPT? ?-outofprocess? ?-versionindependent
 *	PROGID?: offers a class whose objects dispatch over IFACE (with
 *	-host, living on that machine only, and with -outofprocess, called
 *	as objects of another process are, where the runtime stands in for
 *	the platform; with -clsid, under that class id; with -coclass also
 *	offering that coclass's class information and a connection point per
 *	source interface; with -onrelease running SCRIPT inside each object's
 *	last Release; with -versionindependent also under that ProgID, as a
 *	class's version-independent name is registered). The thread that
 *	declares it serves it. Result: the class id, {XXXXXXXX-...}. Side
 *	effects: replaces an earlier class of that
 *	ProgID or class id.
 */

int
ClassCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv,
		"PROGID -library LIB -interface IFACE ?option ...?");
	return TCL_ERROR;
    }
    CClassDecl cls;
    cls.progId = Tcl_GetString(objv[1]);
    CClassWords words;
    for (int i = 2; i < objc; i++) {
	if (ParseClassOption(interp, objc, objv, &i, cls, words) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    if (ResolveClass(interp, words, cls) != TCL_OK) {
	return TCL_ERROR;
    }
    HoldApartment();
    CLSID clsid;
    std::string step = "-host";
    HRESULT hr = words.host != nullptr
	    ? RegisterRemoteClass(cls, words.host, &clsid)
	    : RegisterServerClass(cls, &clsid, &step);
    if (SUCCEEDED(hr) && words.host != nullptr) {
	g_Server.m_Classes.push_back(cls.progId);
    }
    if (FAILED(hr)) {
	CHresultText text(hr);
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("cannot offer \"%s\": %s %s",
		cls.progId.c_str(), step.c_str(), text.Get()));
	Tcl_SetErrorCode(interp, "ZSRV", "HRESULT", text.Get(), (char *) NULL);
	return TCL_ERROR;
    }
    KeepExitHandlerNewest();
    char clsidText[GUID_TEXT_SIZE];
    FormatGuidText(clsid, clsidText);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(clsidText, -1));
    return TCL_OK;
}

/*
 * ProgIdResultCmd --
 *	zsrv::progidresult PROGID HRESULT: makes CLSIDFromProgID answer
 *	HRESULT for PROGID; 0 gives the normal lookup back. Hosts without the
 *	platform only. Result: empty.
 */

int
ProgIdResultCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "PROGID HRESULT");
	return TCL_ERROR;
    }
    if (!HaveRuntimeHooks()) {
	return NoRuntimeError(interp, "zsrv::progidresult");
    }
    HRESULT hr;
    if (ReadHresultWord(interp, objv[2], g_ServerHooks, &hr) != TCL_OK) {
	return TCL_ERROR;
    }
    ForceProgIdResult(Tcl_GetString(objv[1]), hr);
    g_Server.m_ProgIdResults.push_back(Tcl_GetString(objv[1]));
    return TCL_OK;
}

}  // namespace

/*
 * RegisterClassCommands --
 *	Creates zsrv::class and zsrv::progidresult.
 */

void
RegisterClassCommands(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "::zsrv::class", ClassCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::zsrv::progidresult", ProgIdResultCmd,
	    nullptr, nullptr);
}
