/*
 * CallArguments.h --
 *
 *	The arguments of one call as Invoke takes them: the values (on the
 *	stack for a few, on the heap for more), the DISPIDs of the named ones,
 *	and the slots of by-reference values with the variables that receive
 *	them after the call. Everything is given back when it goes.
 */

#ifndef ZEMBA_CALLARGUMENTS_H
#define ZEMBA_CALLARGUMENTS_H

#include <tcl.h>

#include <memory>
#include <vector>

#include "automation/automation.h"

struct CTypeSpec;
struct CByRefSlot;

/*
 * CByRefSlots --
 *	The values that by-reference arguments point to. Make reads the
 *	variable into a new slot and points the argument at it; StoreAll
 *	gives each variable what the object left, typed or as a value.
 */

class CByRefSlots {
public:
    CByRefSlots();
    ~CByRefSlots();
    CByRefSlots(const CByRefSlots &) = delete;
    CByRefSlots &operator=(const CByRefSlots &) = delete;

    int Make(Tcl_Interp *interp, const CTypeSpec &spec, Tcl_Obj *varName,
	    VARIANT *out);
    int StoreAll(Tcl_Interp *interp, bool typed, const char *member);

private:
    std::vector<std::unique_ptr<CByRefSlot>> m_Slots;
};

/*
 * CCallArguments --
 *	The argument array of one Invoke, sized for its values and named
 *	DISPIDs when made; every value starts empty.
 */

class CCallArguments {
public:
    CCallArguments(UINT count, UINT named);
    ~CCallArguments();
    CCallArguments(const CCallArguments &) = delete;
    CCallArguments &operator=(const CCallArguments &) = delete;

    /* rgvarg[index]; rgdispidNamedArgs[index]. */
    VARIANT *Value(UINT index) { return &m_pValues[index]; }
    DISPID *Named(UINT index) { return &m_pNamed[index]; }
    DISPPARAMS *Params() { return &m_Params; }

    /* Clears the values (not the slots they may point to). */
    void ClearValues();

    CByRefSlots m_Slots;

private:
    enum { ON_STACK = 16 };		/* values and DISPIDs held inline */
    VARIANT m_Stack[ON_STACK];
    std::unique_ptr<VARIANT[]> m_Heap;
    DISPID m_NamedStack[ON_STACK];
    std::unique_ptr<DISPID[]> m_NamedHeap;
    VARIANT *m_pValues;
    DISPID *m_pNamed;
    DISPPARAMS m_Params;
};

#endif /* ZEMBA_CALLARGUMENTS_H */
