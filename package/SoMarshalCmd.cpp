/*
 * SoMarshalCmd.cpp --
 *
 *	somarshal and sounmarshal: an object handed from one thread to
 *	another as a token. A token stands for one stream that the platform
 *	marshalled the object's IDispatch into
 *	(CoMarshalInterThreadInterfaceInStream); the thread that receives it
 *	unmarshals it once (CoGetInterfaceAndReleaseStream) and holds what it
 *	got as a script object of its own. The tokens live in one table of the
 *	process, under a lock, since they cross threads; a token nobody used
 *	is released with its thread's other objects (ReleaseThreadTokens).
 */

#include "package/Package.h"

#include <stdio.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "automation/Holders.h"
#include "convert/Convert.h"
#include "object/AutoInterface.h"
#include "object/ScriptObjectTable.h"

namespace {

/* One token not used yet: its stream and the thread that made it. */
struct CToken {
    IStream *m_pStream;			/* one reference */
    std::thread::id m_Thread;		/* whose object it holds */
};

std::mutex g_TokenMutex;		/* guards what follows */
std::map<std::string, CToken> *g_pTokens =
	new std::map<std::string, CToken>;	/* never freed: threads may
						 * end in any order */
unsigned long long g_LastToken = 0;	/* number of the token made last */

/*
 * TakeToken --
 *	Takes the token out of the table: its stream (with the table's
 *	reference), or null when the text is no token waiting.
 */

IStream *
TakeToken(const char *text)
{
    std::lock_guard<std::mutex> lock(g_TokenMutex);
    auto it = g_pTokens->find(text);
    if (it == g_pTokens->end()) {
	return nullptr;
    }
    IStream *stream = it->second.m_pStream;
    g_pTokens->erase(it);
    return stream;
}

/*
 * MarshalFailed --
 *	Sets the message and errorCode of a failed marshalling step.
 */

int
MarshalFailed(Tcl_Interp *interp, const char *what, HRESULT hr)
{
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: %s (%s)", what,
	    HresultMessage(hr), CHresultText(hr).Get()));
    SetErrorCode(interp, CFailure(HresultReason(hr), hr));
    return TCL_ERROR;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * SoMarshalCmd --
 *
 *	somarshal OBJECTID: marshals the object for another thread.
 *
 * Results:
 *	A token (a text) for one sounmarshal; "ID: not a script object."
 *	for a word that names no live object; the platform's failure
 *	otherwise.
 *
 * Side effects:
 *	The token's stream holds a reference on the object until it is
 *	unmarshalled or its thread's objects go.
 *
 *----------------------------------------------------------------------
 */

int
SoMarshalCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "ID");
	return TCL_ERROR;
    }
    CAutoInterface *object = CScriptObjectTable::Find(interp, objv[1],
	    ID_LENIENT);
    if (object == nullptr) {
	return TCL_ERROR;
    }
    IStream *stream = nullptr;
    HRESULT hr = CoMarshalInterThreadInterfaceInStream(IID_IDispatch,
	    object->GetDispatch(), &stream);
    if (FAILED(hr)) {
	return MarshalFailed(interp, "cannot marshal the object", hr);
    }
    char text[40];
    {
	std::lock_guard<std::mutex> lock(g_TokenMutex);
	snprintf(text, sizeof(text), "zembatoken%llu", ++g_LastToken);
	(*g_pTokens)[text] = CToken{stream, std::this_thread::get_id()};
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SoUnmarshalCmd --
 *
 *	sounmarshal TOKEN: the object a token of somarshal stands for, as a
 *	script object of this interpreter.
 *
 * Results:
 *	The object's id: in the thread that made the token, its own object;
 *	in another, an object whose calls the platform carries to the
 *	object's thread. "TOKEN: not a marshalled object token" (errorCode
 *	ZEMBA NOTOKEN) for a token used before or a text that is none; the
 *	platform's failure otherwise (the token is used up either way).
 *
 * Side effects:
 *	The token's stream is released.
 *
 *----------------------------------------------------------------------
 */

int
SoUnmarshalCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "TOKEN");
	return TCL_ERROR;
    }
    const char *text = Tcl_GetString(objv[1]);
    IStream *stream = TakeToken(text);
    if (stream == nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"%s: not a marshalled object token", text));
	SetErrorCode(interp, CFailure("NOTOKEN").Add("token", text));
	return TCL_ERROR;
    }
    CInterfaceRef<IDispatch> dispatch;
    HRESULT hr = CoGetInterfaceAndReleaseStream(stream, IID_IDispatch,
	    dispatch.OutVoid());
    if (FAILED(hr) || dispatch.Get() == nullptr) {
	return MarshalFailed(interp, "cannot unmarshal the object",
		FAILED(hr) ? hr : E_NOINTERFACE);
    }
    Tcl_SetObjResult(interp, CScriptObjectTable::Wrap(interp,
	    dispatch.Detach()));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ReleaseThreadTokens --
 *
 *	Releases the tokens that the calling thread made and nobody used,
 *	on the thread's teardown: the marshalled data first
 *	(CoReleaseMarshalData), then the stream.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The objects' references that the tokens held are given back; the
 *	tokens are no longer found.
 *
 *----------------------------------------------------------------------
 */

void
ReleaseThreadTokens()
{
    std::vector<IStream *> streams;
    {
	std::lock_guard<std::mutex> lock(g_TokenMutex);
	for (auto it = g_pTokens->begin(); it != g_pTokens->end();) {
	    if (it->second.m_Thread == std::this_thread::get_id()) {
		streams.push_back(it->second.m_pStream);
		it = g_pTokens->erase(it);
	    } else {
		++it;
	    }
	}
    }
    for (IStream *stream : streams) {
	CoReleaseMarshalData(stream);
	stream->Release();
    }
}
