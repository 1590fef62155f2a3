/*
 * coerce.h --
 *
 *	The coercion engine behind VariantChangeType and VariantChangeTypeEx:
 *	the conversions between variant types, with the rules of a locale
 *	(CLocale, locale.cpp) for text, numbers, booleans, dates and currency.
 *	Shared by variant.cpp and the runtime's tests; nothing outside the
 *	runtime includes it.
 */

#ifndef ZEMBA_RUNTIME_COERCE_H
#define ZEMBA_RUNTIME_COERCE_H

#include "automation.h"

#include <string>

namespace zrt {
namespace coerce {

/*
 * CLocale --
 *	The rules of one locale for texts of numbers, currency, booleans
 *	and dates: what VariantChangeTypeEx reads and writes under it.
 */

struct CLocale {
    LCID m_Lcid;			/* 0x409, 0x407, 0x40c */
    char16_t m_Decimal;			/* the decimal separator */
    char16_t m_Group;			/* the grouping separator */
    bool m_GroupSpace;			/* a plain space groups too */
    char16_t m_Currency;		/* the currency sign */
    const char *m_True;			/* VARIANT_LOCALBOOL's names */
    const char *m_False;
    bool m_DayFirst;			/* day/month/year, else m/d/y */
    char16_t m_DateSep;			/* between the parts of a date */
    bool m_TwelveHour;			/* h:mm:ss AM, else HH:mm:ss */
};

/*
 * FindLocale, UseLocale, CurrentLocale --
 *	The rules of a locale (LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT
 *	name the runtime's user and system locale, an unknown one is the
 *	user's); the locale that the conversions on this thread use while a
 *	CLocaleScope lives (else the user's).
 */

const CLocale &FindLocale(LCID lcid);
const CLocale &CurrentLocale();

class CLocaleScope {
public:
    explicit CLocaleScope(const CLocale &locale);
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;
private:
    const CLocale *m_pSaved;		/* the locale before it */
};

/*
 * Coerce --
 *	Converts *src into a value of type vt in *dest. src holds a valid,
 *	plain type (no VT_BYREF, no VT_ARRAY); dest is VT_EMPTY and owns
 *	nothing. On success *dest holds the new value (with its vt set) and the
 *	result is S_OK; on failure *dest is still VT_EMPTY and the result tells
 *	why (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, DISP_E_BADVARTYPE,
 *	E_OUTOFMEMORY, E_NOINTERFACE).
 */

HRESULT Coerce(VARIANT *dest, const VARIANT *src, USHORT flags, VARTYPE vt);

/*
 * FormatReal --
 *	A double as the platform writes it with at most digits significant
 *	digits (7 for VT_R4, 15 for VT_R8): the shortest form, exponent form
 *	("1E+21", "1E-07") outside the range of plain notation, never "-0".
 */

std::string FormatReal(double value, int digits);

/*
 * ParseDate / FormatDate --
 *	A date and time text of the current locale (CurrentLocale) to an OLE
 *	date (days since 30 December 1899, the time as the fraction) and back.
 *	ParseDate returns S_OK or DISP_E_TYPEMISMATCH; FormatDate returns S_OK
 *	or E_INVALIDARG for a date outside the years 100 to 9999.
 */

HRESULT ParseDate(const std::u16string &text, DATE *out);
HRESULT FormatDate(DATE value, std::string *out);

}  // namespace coerce
}  // namespace zrt

#endif /* ZEMBA_RUNTIME_COERCE_H */
