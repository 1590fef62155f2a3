/*
 * AutoMember.h --
 *
 *	One method or property of an automation object as its type information
 *	declares it, with its parameters. Owns its strings.
 */

#ifndef ZEMBA_AUTOMEMBER_H
#define ZEMBA_AUTOMEMBER_H

#include "automation/automation.h"

#include <memory>
#include <string>
#include <vector>

/* What a record describes, and whether a property can be set. */
enum MemberKind { MEMBER_PROPERTY = 0, MEMBER_METHOD = 1 };
enum MemberAccess { ACCESS_READ_WRITE = 0, ACCESS_READ_ONLY = 1 };

class CAutoMember {
public:
    CAutoMember(LONG index, DISPID dispId, char *name, MemberKind kind,
	    MemberAccess access);
    ~CAutoMember();
    CAutoMember(const CAutoMember &) = delete;	/* owns its strings */
    CAutoMember &operator=(const CAutoMember &) = delete;

    /*
     * Plain accessors: each reads or stores one field unchanged (the
     * optional count too, without any check against the parameter count).
     */

    LONG GetIndex() const { return m_Index; }
    DISPID GetDispId() const { return m_DispId; }
    const char *GetName() const { return m_pName; }
    LONG IsMethod() const { return m_IsMethod; }
    LONG IsReadOnly() const { return m_ReadOnly; }
    void SetAccess(MemberAccess access) {
	m_ReadOnly = (access == ACCESS_READ_ONLY);
    }
    VARTYPE GetVarType() const { return m_VarType; }
    void SetVarType(VARTYPE vt) { m_VarType = vt; }
    SHORT GetParamCount() const { return m_ParamCount; }
    SHORT GetOptionalCount() const { return m_OptionalCount; }
    void SetOptionalCount(SHORT count) { m_OptionalCount = count; }

    /*
     * Parameter slots: resizing, and reading or filling one slot.
     * GetParam answers 1 with the slot's type in *type and its name (null
     * when unknown, still the record's) in *name, or 0 when i is not a
     * slot, with nothing written; every argument of a call reads it.
     */
    void SetParamCount(SHORT count);
    int GetParam(SHORT i, VARTYPE *type, const char **name) const {
	if (i < 0 || i >= m_ParamCount) {
	    return 0;
	}
	if (type != nullptr) {
	    *type = m_pParamTypes[i];
	}
	if (name != nullptr) {
	    *name = m_pParamNames[i];
	}
	return 1;
    }
    void SetParam(SHORT i, VARTYPE type, char *name);

    /*
     * Whether the value (i -1: a property's, or a method's result) or
     * parameter i is declared as a pointer to an interface of a library,
     * which takes an object as IDispatch and IUnknown do; the loader marks
     * them.
     */

    bool TakesObject(SHORT i) const {
	return (size_t) (i + 1) < m_Objects.size() && m_Objects[i + 1];
    }
    void SetTakesObject(SHORT i);

    /*
     * A property that comes from a VARDESC counts its index among the
     * variables, a numbering apart from that of the functions; the list
     * keys it in a table of its own.
     */

    LONG IsVariableBased() const { return m_VariableBased; }
    void SetVariableBased(bool variableBased) {
	m_VariableBased = variableBased;
    }

    /*
     * The DISPIDs that the object's GetIDsOfNames gave names of the
     * member's arguments, each under the name as a script wrote it with
     * the type its parameter declares, for the next calls with the same
     * names: found (false for a name not asked yet), remembered.
     */
    struct CNamedArgument {
	std::string m_Name;	/* as written */
	DISPID m_DispId;	/* what the object answered */
	VARTYPE m_Type;		/* the parameter's, or VT_EMPTY */
    };
    const CNamedArgument *FindNamedArgument(const char *name) const;
    void RememberNamedArgument(const char *name, DISPID dispId,
	    VARTYPE type);

    CAutoMember *m_pNext;	/* next record in the owning list */
    CAutoMember *m_pPrev;	/* previous record in the owning list */

private:
    LONG m_Index;		/* position among FUNCDESCs or VARDESCs */
    DISPID m_DispId;		/* memid */
    VARTYPE m_VarType;		/* value or return type */
    char *m_pName;		/* name as declared; owned */
    LONG m_IsMethod;		/* non-zero for a method */
    LONG m_ReadOnly;		/* non-zero when it cannot be set */
    SHORT m_ParamCount;		/* declared parameters */
    SHORT m_OptionalCount;	/* cParamsOpt; -1 for a variable list */
    VARTYPE *m_pParamTypes;	/* m_ParamCount types; owned */
    char **m_pParamNames;	/* m_ParamCount names, may be null; owned */
    LONG m_VariableBased;	/* non-zero when m_Index counts VARDESCs */
    std::vector<bool> m_Objects;	/* by i + 1: what takes an object;
					 * empty when nothing does */
    std::unique_ptr<std::vector<CNamedArgument>> m_pNamedArguments;
				/* names asked, or null before the first */
};

#endif /* ZEMBA_AUTOMEMBER_H */
