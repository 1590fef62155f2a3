/*
 * Package.h --
 *
 *	The package's entry point, its process-wide start-up and shutdown, the
 *	process-wide state and the four global commands.
 */

#ifndef ZEMBA_PACKAGE_H
#define ZEMBA_PACKAGE_H

#include <tcl.h>

class CAutoInterface;
class CScriptObjectTable;

extern CScriptObjectTable *g_ObjectTable;	/* live script objects by
						 * dispatch pointer */
extern CAutoInterface *g_ObjectList;		/* newest live wrapper */
extern int g_CommandsRegistered;		/* 1 once the global commands
						 * exist */

extern "C" int Zemba1_Init(Tcl_Interp *interp);

void InitAutomation();
void RegisterCommands(Tcl_Interp *interp);
void ShutdownAutomation(ClientData clientData);
void ReleaseAllObjects(ClientData clientData);

int SoCreateCmd(ClientData clientData, Tcl_Interp *interp, int argc,
	const char *argv[]);
int SoDestroyCmd(ClientData clientData, Tcl_Interp *interp, int argc,
	const char *argv[]);
int SoDestroyAllCmd(ClientData clientData, Tcl_Interp *interp, int argc,
	const char *argv[]);
int SoListCmd(ClientData clientData, Tcl_Interp *interp, int argc,
	const char *argv[]);

/* Collections (SoForeachCmd.cpp) and events (SoBindCmd.cpp). */
int SoForeachCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoItemsCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoBindCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoUnbindCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int SoBindingsCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/*
 * ASSERT_FATAL --
 *	For what should never happen (a failed allocation, a command entered
 *	without its object): shows the source line and file in a message box
 *	captioned "Assertion failure" and ends the process with exit code 1.
 */

[[noreturn]] void AssertFatal(int line, const char *file);
#define ASSERT_FATAL(cond) \
    do { if (!(cond)) { AssertFatal(__LINE__, __FILE__); } } while (0)

#endif /* ZEMBA_PACKAGE_H */
