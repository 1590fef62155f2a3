/*
 * Classes.h --
 *
 *	Declared classes offered while the process runs (Classes.cpp): a
 *	class object (IClassFactory) registered with CoRegisterClassObject in
 *	the contexts asked, single or multiple use, and the registry's
 *	classes naming it: PROGID\CLSID, so that CLSIDFromProgID finds it,
 *	CLSID\{CLSID}\ProgID, so that a client finds its name, a
 *	version-independent ProgID's keys when it has one (VIPROGID\CLSID
 *	and CurVer, CLSID\{CLSID}\VersionIndependentProgID), and for each
 *	source interface of its coclass Interface\{IID} with the
 *	platform's dispatch proxy (ProxyStubClsid32), so that another process
 *	can hand the object its sinks. These keys are volatile and go with the
 *	registration: per user (HKEY_CURRENT_USER\Software\Classes), and also
 *	under HKEY_CLASSES_ROOT where the platform does not read the user's
 *	classes there (Wine).
 *
 *	A class's objects are made by its class object; a shared class hands
 *	out one object again while that object lives. A class declared before
 *	the thread is initialised (the extension's start-up initialises it)
 *	is registered as soon as it is, by a spy of the thread's
 *	initialisations (CoRegisterInitializeSpy). Each thread offers the
 *	classes it declared, and serves them.
 */

#ifndef ZEMBA_SERVER_CLASSES_H
#define ZEMBA_SERVER_CLASSES_H

#include "ServerObject.h"

#include <memory>
#include <string>
#include <vector>

/* A reference on a library view, given back when the last copy goes. */
typedef std::shared_ptr<CTypeLibView> CViewRef;
CViewRef HoldView(CTypeLibView *view);	/* takes a reference of its own */

/* What a class is, as zsrv::class declares it. */
struct CClassDecl {
    std::string progId;
    std::string versionIndependent;	/* its version-independent ProgID,
					 * or empty */
    CLSID clsid = {};		/* zero: a fresh one */
    bool clsidGiven = false;	/* -clsid: the same in every process */
    DWORD contexts = CLSCTX_LOCAL_SERVER;
    bool shared = false;	/* one object while it lives */
    bool singleUse = false;	/* REGCLS_SINGLEUSE */
    CViewRef library;		/* the declared library */
    UINT typeIndex = 0;		/* its dispatch interface */
    CObjectOptions options;	/* what its objects offer */
};

/*
 * RegisterServerClass --
 *	Offers a class while the process runs, replacing one of the same
 *	ProgID or class id that the calling thread offers. Returns S_OK with
 *	*clsid the class id, or the failing call's HRESULT with *step naming
 *	it (nothing registered).
 */

HRESULT RegisterServerClass(const CClassDecl &cls, CLSID *clsid,
	std::string *step);

/* A class object of the declared class, with one reference, that no
 * registration holds (for the runtime's classes on other hosts). */
IClassFactory *NewClassObject(const CClassDecl &cls);

/* The class the calling thread offers under a ProgID (any letter case),
 * or null. */
const CClassDecl *FindServerClass(const std::string &progId);

/* The IIDs of the source interfaces of a class's coclass. */
std::vector<IID> SourceInterfaces(const CClassDecl &cls);

/*
 * InstallServerClass, UninstallServerClass --
 *	Writes into root's classes (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE:
 *	its Software\Classes) the keys that name the class for good: its
 *	ProgID, its class id with LocalServer32 starting command, and the
 *	proxy of each source interface; or deletes them. Return the Win32
 *	status.
 */

LONG InstallServerClass(const CClassDecl &cls, HKEY root,
	const std::string &command);
LONG UninstallServerClass(const CClassDecl &cls, HKEY root);

/* Revokes the registration of every class the calling thread offers and
 * deletes its keys. */
void UnregisterAllServerClasses();

/*
 * CClassKeys --
 *	Registry keys written for a class, taken back by Delete: for each
 *	root the topmost key that the writing created is deleted, and a value
 *	written into a key that was there before gets its old value back (or
 *	goes, when it had none).
 */

typedef std::vector<std::pair<std::string, std::string>> CKeyValues;

class CClassKeys {
public:
    /* Writes path (keys separated by \) under root's classes key (root
     * HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE: its Software\Classes; or
     * HKEY_CLASSES_ROOT itself), each value name -> text a string value
     * of its last key ("" the default one). Returns the Win32 status. */
    LONG Write(HKEY root, const std::string &path, const CKeyValues &values,
	    bool isVolatile);
    void Delete();

private:
    struct COldValue {
	HKEY root;
	std::string path;		/* of its key, below root's classes */
	std::string name;
	bool existed;			/* else it goes */
	DWORD type;
	std::vector<BYTE> data;
    };
    LONG SetValue(HKEY root, const std::string &path, HKEY key,
	    const std::string &name, const std::string &text, bool created);

    std::vector<std::pair<HKEY, std::string>> m_Created;
    std::vector<COldValue> m_Overwritten;
};

#endif /* ZEMBA_SERVER_CLASSES_H */
