/*
 * coerce_dates.cpp --
 *
 *	The dates of the coercion engine: an OLE date (days since 30 December
 *	1899, the time as the fraction) written and read with the rules of the
 *	locale of the conversion: English (United States) month/day/year with
 *	a twelve-hour clock, German day.month.year and French day/month/year
 *	with a 24-hour clock. Month and weekday names are English ones. And
 *	SystemTimeToVariantTime and VariantTimeToSystemTime.
 */

#include "coerce_numbers.h"

#include <charconv>
#include <cfloat>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace zrt {
namespace coerce {

using namespace detail;

/*
 * CivilFromDays / DaysFromCivil --
 *	Days since 1 January 1970 to a proleptic Gregorian date and back.
 */

static void
CivilFromDays(long days, int *year, int *month, int *day)
{
    days += 719468;			/* from 1 March of year 0 */
    long era = (days >= 0 ? days : days - 146096) / 146097;
    long doe = days - era * 146097;	/* day of the 400-year era */
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;	/* month counted from March */
    *day = (int) (doy - (153 * mp + 2) / 5 + 1);
    *month = (int) (mp < 10 ? mp + 3 : mp - 9);
    *year = (int) (yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

static long
DaysFromCivil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    long era = (year >= 0 ? year : year - 399) / 400;
    long yoe = year - era * 400;
    long doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

/* The days of a month (1 to 12) of the Gregorian calendar. */
static int
DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) {
	return 29;
    }
    return days[month - 1];
}

/*
 * SplitDate --
 *	A date's day (its whole part, counted from 30 December 1899) and its
 *	time of day in seconds, rounded to the second (a rounding up to
 *	midnight gives the next day). False for a value outside the years
 *	100 to 9999.
 */

static bool
SplitDate(DATE value, long *days, long *seconds)
{
    if (!(value > DATE_LOW && value < DATE_HIGH)) {
	return false;
    }
    double whole = std::trunc(value);
    *days = (long) whole;
    *seconds = (long) std::floor(std::fabs(value - whole) * 86400.0 + 0.5);
    if (*seconds >= 86400) {
	*seconds -= 86400;
	(*days)++;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * FormatDate --
 *
 *	Writes an OLE date as the locale does: "M/D/Y h:mm:ss AM" in English
 *	(United States), the year without leading zeros (1/1/100), and
 *	"DD.MM.YYYY HH:mm:ss" or "DD/MM/YYYY HH:mm:ss" in German and
 *	French; a date without
 *	time of day gives the date alone, and a value on 30 December 1899
 *	(day 0) gives the time alone. The time is rounded to the second. A
 *	negative value counts its days back from day 0 and its fraction
 *	forward within that day.
 *
 * Results:
 *	S_OK, or E_INVALIDARG for a value outside the years 100 to 9999.
 *
 * Side effects:
 *	Sets *out.
 *
 *----------------------------------------------------------------------
 */

HRESULT
FormatDate(DATE value, std::string *out)
{
    long days, seconds;
    if (!SplitDate(value, &days, &seconds)) {
	return E_INVALIDARG;
    }
    int year, month, day;
    CivilFromDays(days - OLE_EPOCH_OFFSET, &year, &month, &day);
    const CLocale &l = CurrentLocale();
    char date[32], time[32];
    int hour = (int) (seconds / 3600);
    int minute = (int) (seconds / 60 % 60), second = (int) (seconds % 60);
    if (l.m_TwelveHour) {
	snprintf(date, sizeof date, "%d/%d/%d", month, day, year);
	snprintf(time, sizeof time, "%d:%02d:%02d %s",
		hour % 12 == 0 ? 12 : hour % 12, minute, second,
		hour < 12 ? "AM" : "PM");
    } else {
	char sep = (char) l.m_DateSep;
	snprintf(date, sizeof date, "%02d%c%02d%c%04d", day, sep, month, sep,
		year);
	snprintf(time, sizeof time, "%02d:%02d:%02d", hour, minute, second);
    }
    if (days == 0) {
	*out = time;
    } else if (seconds == 0) {
	*out = date;
    } else {
	*out = std::string(date) + " " + time;
    }
    return S_OK;
}

/*
 * CDateToken --
 *	One word of a date text.
 */

struct CDateToken {
    enum Type { NUMBER, WORD, SEPARATOR } m_Type;	/* what it is */
    long m_Value = 0;			/* NUMBER: its value */
    int m_Length = 0;			/* NUMBER: its digits */
    std::string m_Word;			/* WORD: lower case */
    char16_t m_Sep = 0;			/* SEPARATOR: the character */
};

/*
 * MonthOfWord --
 *	The month (1 to 12) that an English month name or its three-letter
 *	abbreviation (or "sept") in lower case names; 0 for other words.
 */

static int
MonthOfWord(const std::string &w)
{
    static const char *const names[] = {"january", "february", "march",
	"april", "may", "june", "july", "august", "september", "october",
	"november", "december"};
    for (int i = 0; i < 12; i++) {
	if (w == names[i] || (w.size() == 3 && w == std::string(names[i], 3))
		|| (i == 8 && w == "sept")) {
	    return i + 1;
	}
    }
    return 0;
}

/* Whether w (lower case) is an English weekday name or its abbreviation. */
static bool
IsWeekdayWord(const std::string &w)
{
    static const char *const names[] = {"sunday", "monday", "tuesday",
	"wednesday", "thursday", "friday", "saturday"};
    for (const char *name : names) {
	if (w == name || (w.size() == 3 && w == std::string(name, 3))) {
	    return true;
	}
    }
    return false;
}

/*
 * FullYear --
 *	A year as written: below 100 ("30", "000") it is 1930 to 2029, as
 *	the platform's default two-digit-year window reads it.
 */

static int
FullYear(const CDateToken &t)
{
    if (t.m_Value < 100) {
	return (int) (t.m_Value < 30 ? 2000 + t.m_Value : 1900 + t.m_Value);
    }
    return (int) t.m_Value;
}

/* The current year of the local calendar: a date text without a year. */
static int
CurrentYear()
{
    time_t now = time(NULL);
    struct tm parts;
    localtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

/*
 * SeparatedNumber --
 *	Whether the number token at i is followed by the separator sep and
 *	another number.
 */

static bool
SeparatedNumber(const std::vector<CDateToken> &tokens, size_t i, char16_t sep)
{
    return i + 2 < tokens.size()
	    && tokens[i + 1].m_Type == CDateToken::SEPARATOR
	    && tokens[i + 1].m_Sep == sep
	    && tokens[i + 2].m_Type == CDateToken::NUMBER;
}

/* Whether the token at i is the word AM or PM. */
static bool
IsAmPm(const std::vector<CDateToken> &tokens, size_t i)
{
    return i < tokens.size() && tokens[i].m_Type == CDateToken::WORD
	    && (tokens[i].m_Word == "am" || tokens[i].m_Word == "pm");
}

/*
 *----------------------------------------------------------------------
 *
 * ParseDate --
 *
 *	Reads a date, a time or both as the locale does: numeric dates
 *	month/day/year (day/month/year in German and French; separated by
 *	"/", "-", "," or blanks, and by dots where the locale parts dates so;
 *	elsewhere numbers between dots are a time), year/month/day when the
 *	first number has three or more digits
 *	or exceeds 31, day/month/year when the month would exceed 12 and the
 *	day would not; month names and their abbreviations with the day and
 *	year in either order; weekday names ignored; a missing year is the
 *	current one, a missing day the first; times h:mm[:ss] with an optional
 *	AM or PM, or an hour with AM or PM; dots in place of the colons when
 *	the time has seconds or AM or PM (h.mm.ss, h.mm PM). A time alone is
 *	a time on day 0.
 *
 * Results:
 *	S_OK, or DISP_E_TYPEMISMATCH for a text that is no date or names an
 *	impossible one.
 *
 * Side effects:
 *	Sets *out on success.
 *
 *----------------------------------------------------------------------
 */

HRESULT
ParseDate(const std::u16string &text, DATE *out)
{
    std::vector<CDateToken> tokens;
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
	char16_t c = text[i];
	CDateToken t;
	if (c >= '0' && c <= '9') {
	    t.m_Type = CDateToken::NUMBER;
	    while (i < n && text[i] >= '0' && text[i] <= '9') {
		if (t.m_Value < 100000000) {
		    t.m_Value = t.m_Value * 10 + (text[i] - '0');
		}
		t.m_Length++;
		i++;
	    }
	} else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
	    t.m_Type = CDateToken::WORD;
	    while (i < n && ((text[i] >= 'a' && text[i] <= 'z')
		    || (text[i] >= 'A' && text[i] <= 'Z'))) {
		char16_t l = text[i];
		t.m_Word.push_back((char) (l >= 'A' && l <= 'Z' ? l - 'A' + 'a' : l));
		i++;
	    }
	} else if (c == '/' || c == '-' || c == '.' || c == ',' || c == ':'
		|| IsBlank(c)) {
	    i++;
	    if (IsBlank(c)) {
		continue;		/* blanks only part tokens */
	    }
	    t.m_Type = CDateToken::SEPARATOR;
	    t.m_Sep = c;
	} else {
	    return DISP_E_TYPEMISMATCH;
	}
	tokens.push_back(t);
    }

    /* A separator "-" first or last makes no date ("-1,5"). */
    if (!tokens.empty() && ((tokens[0].m_Type == CDateToken::SEPARATOR &&
	    tokens[0].m_Sep == '-') || (tokens.back().m_Type ==
	    CDateToken::SEPARATOR && tokens.back().m_Sep == '-'))) {
	return DISP_E_TYPEMISMATCH;
    }
    const CLocale &locale = CurrentLocale();
    bool dotDate = locale.m_DateSep == '.';	/* dots part a date */
    bool pair = tokens.size() == 3 && tokens[0].m_Type == CDateToken::NUMBER
	    && SeparatedNumber(tokens, 0, '.');	/* "2.5" alone */
    bool haveTime = false;
    int hour = 0, minute = 0, second = 0;
    int month = 0;
    std::vector<CDateToken> numbers;
    for (size_t i = 0; i < tokens.size(); i++) {
	const CDateToken &t = tokens[i];
	if (t.m_Type == CDateToken::NUMBER) {
	    bool colon = SeparatedNumber(tokens, i, ':');
	    bool ampm = IsAmPm(tokens, i + 1);
	    /*
	     * Where dots do not part a date, they separate the parts of a
	     * time: h.mm.ss, h.mm with AM or PM, or two numbers alone ("1.2.3"
	     * is 1:02:03 AM and "2.5" is 2:05 AM, not dates).
	     */
	    bool dotted = !dotDate && SeparatedNumber(tokens, i, '.')
		    && (SeparatedNumber(tokens, i + 2, '.') ||
		    IsAmPm(tokens, i + 3) || (pair && i == 0));
	    if (!colon && !ampm && !dotted) {
		numbers.push_back(t);
		continue;
	    }
	    if (haveTime) {
		return DISP_E_TYPEMISMATCH;
	    }
	    haveTime = true;
	    hour = (int) t.m_Value;
	    if (colon || dotted) {
		char16_t sep = colon ? ':' : '.';
		minute = (int) tokens[i + 2].m_Value;
		i += 2;
		if (SeparatedNumber(tokens, i, sep)) {
		    second = (int) tokens[i + 2].m_Value;
		    i += 2;
		}
		if (dotted && i + 1 < tokens.size()
			&& tokens[i + 1].m_Type == CDateToken::SEPARATOR) {
		    return DISP_E_TYPEMISMATCH;	/* 1.2.3.4, 1.2.3,4 */
		}
	    }
	    if (hour > 23 || minute > 59 || second > 59) {
		return DISP_E_TYPEMISMATCH;
	    }
	    if (i + 1 < tokens.size() && tokens[i + 1].m_Type == CDateToken::WORD
		    && (tokens[i + 1].m_Word == "am" || tokens[i + 1].m_Word == "pm")) {
		bool pm = tokens[i + 1].m_Word == "pm";
		if (hour <= 12) {	/* 13:00 PM is 13:00 */
		    hour = (hour % 12) + (pm ? 12 : 0);
		}
		i++;
	    }
	} else if (t.m_Type == CDateToken::WORD) {
	    int m = MonthOfWord(t.m_Word);
	    if (m != 0 && month == 0) {
		month = m;
	    } else if (!IsWeekdayWord(t.m_Word)) {
		return DISP_E_TYPEMISMATCH;
	    }
	} else if (t.m_Sep == ':') {
	    return DISP_E_TYPEMISMATCH;
	}
    }

    int year = 0, day = 0;
    bool haveDate = true;
    if (month != 0) {
	if (numbers.size() == 2) {
	    bool yearFirst = numbers[0].m_Length >= 3 || numbers[0].m_Value > 31;
	    const CDateToken &d = numbers[yearFirst ? 1 : 0];
	    const CDateToken &y = numbers[yearFirst ? 0 : 1];
	    day = (int) d.m_Value;
	    year = FullYear(y);
	} else if (numbers.size() == 1) {
	    if (numbers[0].m_Length >= 3 || numbers[0].m_Value > 31) {
		year = FullYear(numbers[0]);
		day = 1;
	    } else {
		day = (int) numbers[0].m_Value;
		year = CurrentYear();
	    }
	} else {
	    return DISP_E_TYPEMISMATCH;
	}
    } else if (numbers.size() == 3) {
	const CDateToken &a = numbers[0], &b = numbers[1], &c = numbers[2];
	if (a.m_Length >= 3 || a.m_Value > 31) {
	    year = FullYear(a);
	    month = (int) b.m_Value;
	    day = (int) c.m_Value;
	} else {
	    month = (int) (locale.m_DayFirst ? b : a).m_Value;
	    day = (int) (locale.m_DayFirst ? a : b).m_Value;
	    year = FullYear(c);
	    if (month > 12 && day <= 12) {
		std::swap(month, day);
	    }
	}
    } else if (numbers.size() == 2) {
	const CDateToken &a = numbers[0], &b = numbers[1];
	if (a.m_Length >= 3 || a.m_Value > 31) {
	    year = FullYear(a);
	    month = (int) b.m_Value;
	    day = 1;
	} else if (b.m_Length >= 3 || b.m_Value > 31) {
	    month = (int) a.m_Value;
	    year = FullYear(b);
	    day = 1;
	} else {
	    month = (int) (locale.m_DayFirst ? b : a).m_Value;
	    day = (int) (locale.m_DayFirst ? a : b).m_Value;
	    year = CurrentYear();
	    if (month > 12 && day <= 12) {
		std::swap(month, day);
	    }
	}
    } else if (numbers.empty() && haveTime) {
	haveDate = false;
    } else {
	return DISP_E_TYPEMISMATCH;
    }

    double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
    if (!haveDate) {
	*out = fraction;
	return S_OK;
    }
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1
	    || day > DaysInMonth(year, month)) {
	return DISP_E_TYPEMISMATCH;
    }
    long days = DaysFromCivil(year, month, day) + OLE_EPOCH_OFFSET;
    *out = days >= 0 ? days + fraction : days - fraction;
    return S_OK;
}

}  // namespace coerce
}  // namespace zrt

using zrt::coerce::DaysFromCivil;
using zrt::coerce::CivilFromDays;
using zrt::coerce::SplitDate;
using namespace zrt::coerce::detail;

/*
 *----------------------------------------------------------------------
 *
 * SystemTimeToVariantTime --
 *
 *	An OLE date of the parts of a SYSTEMTIME, as the platform reads them:
 *	a year below 100 through the two-digit-year window; a month of 0 the
 *	December before; a day from 0 to 31 counted from the first of the
 *	month (0 is the last day of the month before, 29 February of a common
 *	year the first of March); hours, minutes and seconds added as they
 *	are (24:00 is the next day); the milliseconds and the day of the week
 *	ignored.
 *
 * Results:
 *	TRUE with *pvtime set; FALSE for a year beyond 9999, a month beyond
 *	12, a day beyond 31, null pointers or a date outside the range.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

extern "C" ZRT_API INT STDAPICALLTYPE
SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE *pvtime)
{
    if (lpSystemTime == nullptr || pvtime == nullptr) {
	return FALSE;
    }
    const SYSTEMTIME &st = *lpSystemTime;
    if (st.wYear > 9999 || st.wMonth > 12 || st.wDay > 31) {
	return FALSE;
    }
    int year = st.wYear < 100 ? (st.wYear < 30 ? 2000 : 1900) + st.wYear
	    : st.wYear;
    int month = st.wMonth;
    if (month == 0) {
	month = 12;
	year--;
    }
    long days = DaysFromCivil(year, month, 1) + st.wDay - 1 +
	    OLE_EPOCH_OFFSET;
    double seconds = st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond;
    days += (long) (seconds / 86400);
    double fraction = std::fmod(seconds, 86400.0) / 86400.0;
    double value = days >= 0 ? days + fraction : days - fraction;
    if (!(value > DATE_LOW && value < DATE_HIGH)) {
	return FALSE;
    }
    *pvtime = value;
    return TRUE;
}

/*
 *----------------------------------------------------------------------
 *
 * VariantTimeToSystemTime --
 *
 *	The parts of an OLE date, the time rounded to the second (a time
 *	that rounds to midnight is the next day) and the day of the week
 *	(0 for Sunday) of the day it gives; no milliseconds. A negative
 *	value counts its days back from 30 December 1899 and its fraction
 *	forward within that day.
 *
 * Results:
 *	TRUE with *lpSystemTime set; FALSE for a null pointer or a value
 *	outside the years 100 to 9999.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

extern "C" ZRT_API INT STDAPICALLTYPE
VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime)
{
    long days, seconds;
    if (lpSystemTime == nullptr || !SplitDate(vtime, &days, &seconds)) {
	return FALSE;
    }
    int year, month, day;
    long civil = days - OLE_EPOCH_OFFSET;	/* days since 1 January 1970 */
    CivilFromDays(civil, &year, &month, &day);
    SYSTEMTIME &st = *lpSystemTime;
    st.wYear = (WORD) year;
    st.wMonth = (WORD) month;
    st.wDay = (WORD) day;
    st.wDayOfWeek = (WORD) (((civil % 7) + 7 + 4) % 7);	/* 1970: Thursday */
    st.wHour = (WORD) (seconds / 3600);
    st.wMinute = (WORD) (seconds / 60 % 60);
    st.wSecond = (WORD) (seconds % 60);
    st.wMilliseconds = 0;
    return TRUE;
}
