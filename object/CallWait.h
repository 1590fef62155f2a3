/*
 * CallWait.h --
 *
 *	What a call does while it waits for its answer: the thread's message
 *	filter, which services Tcl's events while a call to another process
 *	waits and cancels one that has waited past the bound; the retries of
 *	a call that a busy server turned away; the limit of calls nested in
 *	each other (a script that an incoming call runs calling out again);
 *	and the settings of soconfig that rule them, for the calls of the
 *	thread.
 */

#ifndef ZEMBA_CALLWAIT_H
#define ZEMBA_CALLWAIT_H

#include "convert/TclCompat.h"

#include "automation/automation.h"

/*
 * CCallSettings --
 *	How the thread's calls wait (soconfig): a retry policy for calls
 *	turned away (none while m_RetryEvery is 0), a bound on a wait (none
 *	while 0), and the most calls nested in each other.
 */

struct CCallSettings {
    unsigned long m_RetryEvery = 0;	/* ms between attempts */
    unsigned long m_RetryFor = 0;	/* ms since the first one, at most */
    unsigned long m_Timeout = 0;	/* ms a call may wait */
    int m_Nesting = 100;		/* calls nested in each other */
};

CCallSettings &CallSettings();

/*
 * CCallWait --
 *	One outgoing call of the thread, while it is made (the call engine
 *	holds one around its Invoke).
 *	TooDeep: the call is nested in more calls than the settings allow;
 *	    TooDeepError sets the message.
 *	Retry: after the call was turned away, waits for the next attempt
 *	    (servicing Tcl's events meanwhile) and answers true, or false
 *	    when there is no retry policy or its time is up.
 */

struct CThreadWaits;

class CCallWait {
public:
    CCallWait();
    ~CCallWait();
    CCallWait(const CCallWait &) = delete;
    CCallWait &operator=(const CCallWait &) = delete;

    bool TooDeep() const;
    bool Retry();

private:
    CThreadWaits *m_pWaits;		/* the thread's state */
    Tcl_WideInt m_Start;		/* when the call was first made (ms),
					 * or 0 without a retry policy */
};

int TooDeepError(Tcl_Interp *interp);

/*
 * StartCallWaits, EndCallWaits: the thread's message filter is registered
 * once its automation layer is initialised, and the one before it put
 * back before the layer is uninitialised.
 */

void StartCallWaits();
void EndCallWaits();

#endif /* ZEMBA_CALLWAIT_H */
