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

#include "convert/TclCompat.h"

#include <memory>
#include <vector>

#include "automation/automation.h"

struct CTypeForm;
struct CByRefSlot;

/*
 * CByRefSlots --
 *	The values that by-reference arguments point to. Make reads the
 *	variable into a new slot and points the argument at it; StoreAll
 *	gives each variable what the object left, typed or as a value.
 */

class CByRefSlots {
public:
    CByRefSlots() = default;
    ~CByRefSlots() {
	if (!m_Slots.empty()) {
	    FreeAll();
	}
    }
    CByRefSlots(const CByRefSlots &) = delete;
    CByRefSlots &operator=(const CByRefSlots &) = delete;

    int Make(Tcl_Interp *interp, const CTypeForm &form, Tcl_Obj *varName,
	    VARIANT *out);
    int StoreAll(Tcl_Interp *interp, bool typed, const char *member);
    bool Empty() const { return m_Slots.empty(); }

private:
    void FreeAll();

    std::vector<CByRefSlot *> m_Slots;	/* owned */
};

/*
 * CCallArguments --
 *	The argument array of one Invoke, sized for its values and named
 *	DISPIDs when made, filled in order through Next.
 */

class CCallArguments {
public:
    CCallArguments(UINT count, UINT named)
	: m_pValues(m_Stack), m_pNamed(m_NamedStack), m_Made(0) {
	m_Params.cArgs = count;
	m_Params.cNamedArgs = named;
	if (count > ON_STACK || named > ON_STACK) {
	    Reserve();
	}
	m_Params.rgvarg = m_pValues;
	m_Params.rgdispidNamedArgs = m_pNamed;
    }
    ~CCallArguments() {
	if (m_Made > 0) {
	    ClearValues();
	}
    }
    CCallArguments(const CCallArguments &) = delete;
    CCallArguments &operator=(const CCallArguments &) = delete;

    /*
     * The next value of rgvarg, in order, for the caller to fill (it
     * holds nothing yet); rgdispidNamedArgs[index].
     */
    VARIANT *Next() { return &m_pValues[m_Made++]; }
    UINT Made() const { return m_Made; }
    DISPID *Named(UINT index) { return &m_pNamed[index]; }
    /* A put's value alone is named: the shared DISPID_PROPERTYPUT. */
    void NameThePutValue() {
	static DISPID putName = DISPID_PROPERTYPUT;
	m_Params.rgdispidNamedArgs = &putName;
    }
    DISPPARAMS *Params() { return &m_Params; }

    /*
     * Clears the values handed out (not the slots they may point to). A
     * value that holds nothing to give back (a number, a date, a
     * reference into a slot) is only marked empty.
     */
    void ClearValues() {
	for (UINT i = 0; i < m_Made; i++) {
	    VARIANT *value = &m_pValues[i];
	    VARTYPE vt = V_VT(value);
	    if ((vt < 64 && (PLAIN_TYPES & (1ULL << vt))) || V_ISBYREF(value)) {
		V_VT(value) = VT_EMPTY;
	    } else {
		VariantClear(value);
	    }
	}
	m_Made = 0;
    }

    CByRefSlots m_Slots;		/* the by-reference values */

private:
    void Reserve();

    /* The types whose values own nothing, as bits by VARTYPE. */
    static const unsigned long long PLAIN_TYPES = (1ULL << VT_EMPTY)
	    | (1ULL << VT_NULL) | (1ULL << VT_I1) | (1ULL << VT_UI1)
	    | (1ULL << VT_I2) | (1ULL << VT_UI2) | (1ULL << VT_I4)
	    | (1ULL << VT_UI4) | (1ULL << VT_INT) | (1ULL << VT_UINT)
	    | (1ULL << VT_I8) | (1ULL << VT_UI8) | (1ULL << VT_R4)
	    | (1ULL << VT_R8) | (1ULL << VT_CY) | (1ULL << VT_DATE)
	    | (1ULL << VT_BOOL) | (1ULL << VT_ERROR);

    enum { ON_STACK = 16 };		/* values and DISPIDs held inline */
    VARIANT m_Stack[ON_STACK];
    std::unique_ptr<VARIANT[]> m_Heap;
    DISPID m_NamedStack[ON_STACK];
    std::unique_ptr<DISPID[]> m_NamedHeap;
    VARIANT *m_pValues;
    DISPID *m_pNamed;
    UINT m_Made;			/* values handed out by Next */
    DISPPARAMS m_Params;
};

#endif /* ZEMBA_CALLARGUMENTS_H */
