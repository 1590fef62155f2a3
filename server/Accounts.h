/*
 * Accounts.h --
 *
 *	The server package's own objects (dispatch objects, enumerators, the
 *	type views, enumerations of connections) in the accounts that tests
 *	read: each is counted as a live object with its references, found by
 *	its address while it lives, and each call it receives is counted by
 *	method ("IDispatch::Invoke") and, after the process's last
 *	OleUninitialize, as a late call. On hosts without the platform these
 *	enter the runtime's own accounts (zsrv::counts, zsrv::calls, the exit
 *	report); on Windows the package keeps them itself (Accounts.cpp).
 */

#ifndef ZEMBA_SERVER_ACCOUNTS_H
#define ZEMBA_SERVER_ACCOUNTS_H

#include "automation.h"

#include <string>
#include <vector>

/* What a counted object is. */
enum ServerKind {
    KIND_OBJECT,		/* a declared class's object (CServerObject) */
    KIND_ENUMERATOR,		/* a collection's IEnumVARIANT */
    KIND_TYPEVIEW,		/* a library or type as clients see it */
    KIND_SNAPSHOT,		/* an enumeration of connections or points */
    KIND_CALLBACK		/* a callback object */
};

/*
 * CCounted --
 *	The bookkeeping part of every counted object: its reference count,
 *	its place among the live objects and a serial that tells it from a
 *	later object at the same address.
 */

class CCounted {
public:
    CCounted(ServerKind kind, const void *identity);
    virtual ~CCounted();
    CCounted(const CCounted &) = delete;
    CCounted &operator=(const CCounted &) = delete;

    ULONG AddRefCount();		/* +1; the new count */
    ULONG ReleaseCount();		/* -1 (never below 0); the new count */
    ULONG Count() const { return m_Refs; }
    ServerKind Kind() const { return m_Kind; }
    unsigned long long Serial() const { return m_Serial; }

    /* The live counted object whose IUnknown address is p, or null. */
    static CCounted *Find(const void *p);
    /* How many of a kind live now. */
    static size_t LiveCount(ServerKind kind);

private:
    ULONG m_Refs = 0;
    ServerKind m_Kind;
    const void *m_pIdentity;		/* the map key */
    unsigned long long m_Serial;
};

/*
 * CCallTally --
 *	The count of the calls of one method ("INTERFACE::Method", a
 *	literal). Each counted method holds one as a static of its own.
 */

class CCallTally {
public:
    explicit CCallTally(const char *method);
    void Note();			/* one call; a late one when due */

private:
    void *m_pCounter;			/* where the count is kept */
};

/* A call of a method that is not counted by name, which still counts as
 * late after the process's last OleUninitialize. */
void NoteUncountedCall();

/*
 * CPackageCounts --
 *	The accounts as zsrv::counts and zsrv::calls report them.
 */

struct CPackageCounts {
    std::vector<std::pair<std::string, long>> entries;	/* key, value */
};

CPackageCounts PackageCounts();		/* strings objects references ... */
std::vector<std::pair<std::string, long>> PackageCallCounts();
void ResetPackageCallCounts();

#endif /* ZEMBA_SERVER_ACCOUNTS_H */
