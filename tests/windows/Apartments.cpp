/*
 * Apartments.cpp --
 *
 *	The loadable package zembaapartments of the Windows suite: a thread's
 *	initialisation for a threading model, as a host application may make
 *	it before it loads the extension (the server package's
 *	zsrv::initialize does the same on other hosts).
 *
 *	zembatest::initialize apartment|multithreaded
 *		CoInitializeEx for the model. Result: the HRESULT as 0x%08X.
 *	zembatest::uninitialize
 *		CoUninitialize.
 */

#include "convert/TclCompat.h"

#include <stdio.h>

#include "automation/automation.h"

namespace {

int
InitializeCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    static const char *const models[] = {"apartment", "multithreaded",
	nullptr};
    int model;
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "apartment|multithreaded");
	return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObj(interp, objv[1], models, "model", 0, &model)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    HRESULT hr = CoInitializeEx(nullptr, model == 0
	    ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
    char text[16];
    snprintf(text, sizeof(text), "0x%08lX", (unsigned long) hr);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_OK;
}

int
UninitializeCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc != 1) {
	Tcl_WrongNumArgs(interp, 1, objv, "");
	return TCL_ERROR;
    }
    CoUninitialize();
    return TCL_OK;
}

}  // namespace

extern "C" __declspec(dllexport) int
Zembaapartments_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6-", 0) == nullptr) {
	return TCL_ERROR;
    }
    Tcl_CreateObjCommand(interp, "zembatest::initialize", InitializeCmd,
	    nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "zembatest::uninitialize", UninitializeCmd,
	    nullptr, nullptr);
    return TCL_OK;
}
