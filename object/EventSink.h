/*
 * EventSink.h --
 *
 *	Event bindings: a script subscribed to the default source interface
 *	of a script object through its connection point, run at global level
 *	with the event's name and arguments whenever the object fires.
 */

#ifndef ZEMBA_EVENTSINK_H
#define ZEMBA_EVENTSINK_H

#include "convert/TclCompat.h"

class CAutoInterface;

int BindEvents(Tcl_Interp *interp, CAutoInterface *object, Tcl_Obj *script);
int UnbindEvents(Tcl_Interp *interp, const char *token);
void ListBindings(Tcl_Interp *interp, CAutoInterface *object);
void EndBindings(CAutoInterface *object);
void EndAllBindings(Tcl_Interp *interp);

#endif /* ZEMBA_EVENTSINK_H */
