/*
 * ValueFaults.h --
 *
 *	The refusals of the codec's readers and writers, each worded in the
 *	words of the package that asked (CObjectHooks::m_Wording). Inside
 *	convert/ only.
 */

#ifndef ZEMBA_VALUEFAULTS_H
#define ZEMBA_VALUEFAULTS_H

#include <initializer_list>
#include <string>

#include "convert/Values.h"

/*
 * What was refused, with the texts each refusal is given, in order (every
 * wording uses them as it needs).
 */

enum ValueFault {
    FAULT_TYPE,		/* no type: the word */
    FAULT_MAKE,		/* no value of the type: the word, its name */
    FAULT_NOREF,	/* a reference where none goes: the word, its name */
    FAULT_SHAPE,	/* no {TYPE TEXT}: the typed value */
    FAULT_ARRAYSHAPE,	/* no array's typed value: the typed value */
    FAULT_CONVERT,	/* the text, the type's name, the HRESULT */
    FAULT_HRESULT,	/* an ERROR's text that names none: the text */
    FAULT_DIMS,		/* a bad -dims: its word */
    FAULT_LBOUNDS,	/* a bad -lbounds: its word */
    FAULT_BOUNDCOUNT,	/* the bounds given, the dimensions */
    FAULT_PASTINDEX,	/* the lower bound, elements, dimension, limit */
    FAULT_ROWS,		/* dimension, entries, entries expected, where */
    FAULT_ELEMENT,	/* the element's indexes, the element's refusal */
    FAULT_MAKEARRAY,	/* the element type's name */
    FAULT_FILL,		/* the element's indexes, the HRESULT */
    FAULT_NOTEXT,	/* the type's name */
    FAULT_READARRAY,	/* nothing */
    FAULT_DATERANGE,	/* a date's number */
    FAULT_NODISPATCH	/* nothing: an object without IDispatch */
};

/*
 * RefuseValue: sets the refusal's message in interp (nothing when interp
 * is null) and, in the server package's words, its errorCode. Answers
 * TCL_ERROR.
 */

int RefuseValue(Tcl_Interp *interp, const CObjectHooks &hooks,
	ValueFault fault, std::initializer_list<std::string> texts);

#endif /* ZEMBA_VALUEFAULTS_H */
