/*
 * ScriptObjectTable.h --
 *
 *	The table of live script objects, keyed by dispatch pointer, and the
 *	text form of a script object's id.
 */

#ifndef ZEMBA_SCRIPTOBJECTTABLE_H
#define ZEMBA_SCRIPTOBJECTTABLE_H

#include <tcl.h>

#include "automation.h"

class CAutoInterface;

/*
 * Id text: the pointer as an unsigned number of pointer width in lower-case
 * hexadecimal, zero-filled to at least eight digits (exactly eight where
 * pointers have 32 bits). OBJECT_ID_SIZE holds the widest id and its NUL.
 */

#define OBJECT_ID_SIZE (2 * sizeof(void *) + 4)

void FormatObjectId(const void *pointer, char *buffer, size_t size);
bool ParseObjectId(const char *text, void **pointer);

class CScriptObjectTable {
public:
    CScriptObjectTable();
    ~CScriptObjectTable();
    bool Add(CAutoInterface *object);
    CAutoInterface *Find(IDispatch *dispatch);
    CAutoInterface *FindById(const char *id);
    bool Remove(IDispatch *dispatch);
    bool RemoveObject(CAutoInterface *object);

private:
    Tcl_HashTable *m_pTable;	/* dispatch pointer -> wrapper; one-word
				 * keys; owns no wrapper */
};

#endif /* ZEMBA_SCRIPTOBJECTTABLE_H */
