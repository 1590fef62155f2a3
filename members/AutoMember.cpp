/*
 * AutoMember.cpp --
 *
 *	The member record: one method or property as the type information
 *	declares it, with its parameter slots. The record owns its name, both
 *	parameter arrays and every parameter name.
 */

#include <string.h>

#include <new>

#include "members/AutoMember.h"

#include "convert/AssertFatal.h"

/*
 *----------------------------------------------------------------------
 *
 * CAutoMember::CAutoMember --
 *
 *	Makes a record without parameters.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The record takes over name, which the caller made with new[].
 *
 *----------------------------------------------------------------------
 */

CAutoMember::CAutoMember(LONG index, DISPID dispId, char *name,
	MemberKind kind, MemberAccess access)
    : m_pNext(nullptr), m_pPrev(nullptr), m_Index(index), m_DispId(dispId),
      m_VarType(0), m_pName(name), m_IsMethod(kind == MEMBER_METHOD),
      m_ReadOnly(access == ACCESS_READ_ONLY), m_ParamCount(0),
      m_OptionalCount(0),
      m_pParamTypes(nullptr), m_pParamNames(nullptr), m_VariableBased(0)
{
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoMember::~CAutoMember --
 *
 *	Destroys the record.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Releases the name, the type array, every parameter name that is set
 *	(last slot first) and the name array.
 *
 *----------------------------------------------------------------------
 */

CAutoMember::~CAutoMember()
{
    delete[] m_pName;
    delete[] m_pParamTypes;
    if (m_pParamNames != nullptr) {
	for (SHORT i = m_ParamCount; i-- > 0; ) {
	    delete[] m_pParamNames[i];
	}
	delete[] m_pParamNames;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoMember::FindNamedArgument, RememberNamedArgument --
 *
 *	The DISPIDs and types of argument names asked before, or null:
 *	compared byte for byte (another spelling is asked for again); a name
 *	remembered again keeps what it had.
 *
 *----------------------------------------------------------------------
 */

const CAutoMember::CNamedArgument *
CAutoMember::FindNamedArgument(const char *name) const
{
    if (m_pNamedArguments == nullptr) {
	return nullptr;
    }
    for (const CNamedArgument &named : *m_pNamedArguments) {
	if (strcmp(named.m_Name.c_str(), name) == 0) {
	    return &named;
	}
    }
    return nullptr;
}

void
CAutoMember::RememberNamedArgument(const char *name, DISPID dispId,
	VARTYPE type)
{
    if (FindNamedArgument(name) != nullptr) {
	return;
    }
    if (m_pNamedArguments == nullptr) {
	m_pNamedArguments.reset(new (std::nothrow)
		std::vector<CNamedArgument>);
	ASSERT_FATAL(m_pNamedArguments != nullptr);
    }
    m_pNamedArguments->push_back(CNamedArgument{name, dispId, type});
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoMember::SetParamCount --
 *
 *	Resizes the parameter slots to count (0 or more). Slots below both
 *	the old and the new count keep their type and name; new slots have no
 *	name and the type VT_EMPTY. A negative count is taken as 0.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Releases the names of dropped slots and the old arrays; lowers the
 *	optional count to count when it is above it (a negative optional
 *	count, a variable argument list, stays). Nothing changes when count
 *	is the current count. A failed allocation is fatal.
 *
 *----------------------------------------------------------------------
 */

void
CAutoMember::SetParamCount(SHORT count)
{
    if (count < 0) {
	count = 0;
    }
    if (count == m_ParamCount) {
	return;
    }

    VARTYPE *types = nullptr;
    char **names = nullptr;
    if (count > 0) {
	types = new (std::nothrow) VARTYPE[count];
	ASSERT_FATAL(types != nullptr);
	names = new (std::nothrow) char *[count];
	ASSERT_FATAL(names != nullptr);
    }

    SHORT kept = (count < m_ParamCount) ? count : m_ParamCount;
    for (SHORT i = 0; i < kept; i++) {
	types[i] = m_pParamTypes[i];
	names[i] = m_pParamNames[i];
    }
    for (SHORT i = kept; i < m_ParamCount; i++) {
	delete[] m_pParamNames[i];
    }
    for (SHORT i = kept; i < count; i++) {
	types[i] = VT_EMPTY;
	names[i] = nullptr;
    }

    delete[] m_pParamTypes;
    delete[] m_pParamNames;
    m_ParamCount = count;
    m_pParamTypes = types;
    m_pParamNames = names;

    if (m_OptionalCount > count) {
	m_OptionalCount = count;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoMember::SetParam --
 *
 *	Stores the type and the name (made with new[], or null) of
 *	parameter slot i.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	For a valid slot the record releases the name the slot held and
 *	takes over name. For an i that is not a slot nothing changes and the
 *	caller keeps name.
 *
 *----------------------------------------------------------------------
 */

void
CAutoMember::SetParam(SHORT i, VARTYPE type, char *name)
{
    if (i < 0 || i >= m_ParamCount) {
	return;
    }
    m_pParamTypes[i] = type;
    if (m_pParamNames[i] != name) {
	delete[] m_pParamNames[i];
	m_pParamNames[i] = name;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CAutoMember::SetTakesObject --
 *
 *	Marks the value (i -1) or parameter i as one that takes an object.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The marks grow to hold i; an i below -1 changes nothing.
 *
 *----------------------------------------------------------------------
 */

void
CAutoMember::SetTakesObject(SHORT i)
{
    if (i < -1) {
	return;
    }
    if (m_Objects.size() <= (size_t) (i + 1)) {
	m_Objects.resize((size_t) (i + 2), false);
    }
    m_Objects[(size_t) (i + 1)] = true;
}
