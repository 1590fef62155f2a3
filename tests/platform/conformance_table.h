/*
 * conformance_table.h --
 *
 *	What the parts of the conformance table program share: the list of
 *	cases and the text of values (conformance_table.cpp), the object that
 *	the dispatch cases call (conformance_dispatch.cpp), the array cases
 *	(conformance_arrays.cpp) and the message cases
 *	(conformance_messages.cpp). See conformance_table.cpp.
 */

#ifndef ZEMBA_TESTS_PLATFORM_CONFORMANCE_TABLE_H
#define ZEMBA_TESTS_PLATFORM_CONFORMANCE_TABLE_H

#include "automation.h"

#include <string>

#if !defined(_WIN32)
#include "zrt.h"
#endif

namespace conftable {

/* Appends one case and its answer. */
void Add(const std::string &key, const std::string &answer);

/* The text of an HRESULT (a name where the table knows one), of a value
 * (with answer set, a date of the current year is shown as such), of an
 * answer: the HRESULT and, on success, the value; a text of n units,
 * quoted. */
std::string HrName(HRESULT hr);
std::string Real(double d);
std::string Quote(const OLECHAR *s, UINT n);
std::string Show(const VARIANT &v, bool answer = false);
std::string Answer(HRESULT hr, const VARIANT &v);

/* New values; the caller owns what they hold. */
BSTR Bstr(const char16_t *text);
VARIANT Make(VARTYPE vt);			/* zero of the type */
VARIANT Int(VARTYPE vt, long long n);		/* integers, BOOL, ERROR, CY */
VARIANT Dbl(VARTYPE vt, double d);		/* R4, R8, DATE */
VARIANT Text(const char16_t *text);
VARIANT Dec(bool neg, ULONG hi, ULONGLONG lo, BYTE scale);

/* The object of the dispatch cases, whose value property (DISPID 0) is
 * the text "42"; one reference for the caller, null on a failure. */
IDispatch *MakeObject();

void DispatchCases(IDispatch *object);
void ArrayCases();
void MessageCases();

}  // namespace conftable

#endif /* ZEMBA_TESTS_PLATFORM_CONFORMANCE_TABLE_H */
