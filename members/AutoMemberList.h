/*
 * AutoMemberList.h --
 *
 *	The members of one kind of one object in type-information order,
 *	indexed by upper-cased name, by type-information index and by DISPID.
 *	Owns the records it accepts.
 */

#ifndef ZEMBA_AUTOMEMBERLIST_H
#define ZEMBA_AUTOMEMBERLIST_H

#include "convert/TclCompat.h"

#include "members/AutoMember.h"

class CAutoMemberList {
public:
    CAutoMemberList();
    ~CAutoMemberList();
    CAutoMemberList(const CAutoMemberList &) = delete;	/* owns records */
    CAutoMemberList &operator=(const CAutoMemberList &) = delete;

    int Add(CAutoMember *record);	/* 1 taken, 0 refused (caller keeps) */
    CAutoMember *FindByName(const char *name) const;
    /* As FindByName of the text; the record found is remembered in the
     * object, which finds it again at once (see AutoMemberList.cpp). */
    CAutoMember *FindByName(Tcl_Obj *name) const {
	if (name->typePtr == &g_MemberNameType
		&& name->internalRep.ptrAndLongRep.value == m_Serial) {
	    return static_cast<CAutoMember *>(
		    name->internalRep.ptrAndLongRep.ptr);
	}
	return FindAndRemember(name);
    }
    CAutoMember *FindByIndex(LONG index) const;	/* function-based */
    CAutoMember *FindByVariableIndex(LONG index) const;
    CAutoMember *FindByDispId(DISPID dispId) const;
    CAutoMember *First() const { return m_pHead; }

    static const Tcl_ObjType g_MemberNameType;

private:
    CAutoMember *FindAndRemember(Tcl_Obj *name) const;

    CAutoMember *m_pHead;	/* first record in insertion order */
    CAutoMember *m_pTail;	/* last record in insertion order */
    Tcl_HashTable *m_pNameTable;	/* UpperCaseKey(name) -> record */
    Tcl_HashTable *m_pIndexTable;	/* FUNCDESC index -> record */
    Tcl_HashTable *m_pVarIndexTable;	/* VARDESC index -> record */
    Tcl_HashTable *m_pDispIdTable;	/* DISPID -> record */
    Tcl_HashTable *m_pSpellingTable;	/* name as a script wrote it ->
					 * record; filled by FindByName */
    unsigned long m_Serial;		/* tells this list from every other
					 * one made in the process */
};

#endif /* ZEMBA_AUTOMEMBERLIST_H */
