/*
 * Package.h --
 *
 *	The package: its entry point, its start-up and teardown per
 *	interpreter and per thread with the table of the global commands
 *	(Automation.cpp), and the commands' procedures. The table of script
 *	objects is object/ScriptObjectTable.h's.
 */

#ifndef ZEMBA_PACKAGE_H
#define ZEMBA_PACKAGE_H

#include "convert/TclCompat.h"

extern "C" int Zemba1_Init(Tcl_Interp *interp);

int StartInterp(Tcl_Interp *interp);
void DestroyAllObjects(Tcl_Interp *interp);

int SoCreateCmd(ClientData clientData, Tcl_Interp *interp, int argc,
	const char *argv[]);
int SoDestroyCmd(ClientData clientData, Tcl_Interp *interp, int argc,
	const char *argv[]);
int SoDestroyAllCmd(ClientData clientData, Tcl_Interp *interp, int argc,
	const char *argv[]);
int SoListCmd(ClientData clientData, Tcl_Interp *interp, int argc,
	const char *argv[]);
int SoTypeLibCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoCacheCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/* socall, soget, soput and soputref (SoCallCmd.cpp). */
int SoCallCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoGetCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoPutCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoPutRefCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/* Activation.cpp: creation in a context or on a host, attachment, binding. */
int CreateObject(Tcl_Interp *interp, const char *progId, unsigned long context,
	const char *host, bool acceptClassId);
int SoNewCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoAttachCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoGetObjectCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/* How calls wait (SoConfigCmd.cpp). */
int SoConfigCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/* Collections (SoForeachCmd.cpp) and events (SoBindCmd.cpp). */
int SoForeachCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoForeachNRCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoItemsCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoBindCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoUnbindCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoBindingsCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/* Callbacks (SoCallbackCmd.cpp). */
int SoCallbackCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/* Objects handed between threads (SoMarshalCmd.cpp). */
int SoMarshalCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoUnmarshalCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
void ReleaseThreadTokens();

#endif /* ZEMBA_PACKAGE_H */
