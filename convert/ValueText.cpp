/*
 * ValueText.cpp --
 *
 *	The texts of numbers and dates that no locale changes, in both
 *	directions where the typed values read them: reals as the shortest
 *	text that reads back the same value, currency and decimals exactly,
 *	dates as YYYY-MM-DD HH:MM:SS of the proleptic Gregorian calendar.
 */

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "convert/ValueText.h"

/*
 *----------------------------------------------------------------------
 *
 * DaysFromCivil, CivilFromDays --
 *
 *	Days since 1970-01-01 of a date of the proleptic Gregorian calendar,
 *	and back.
 *
 *----------------------------------------------------------------------
 */

static long
DaysFromCivil(long y, long m, long d)
{
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

static void
CivilFromDays(long z, long *y, long *m, long *d)
{
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp + (mp < 10 ? 3 : -9);
    *y = yoe + era * 400 + (*m <= 2);
}

/* Days from 1899-12-30, the day 0 of DATE, to 1970-01-01. */
static const long g_DateEpoch = 25569;

/*
 *----------------------------------------------------------------------
 *
 * ParseIsoDate, FormatIsoDate --
 *
 *	Read YYYY-MM-DD with an optional time HH:MM or HH:MM:SS after a
 *	blank or a T, the form in which typed dates are written; write a
 *	DATE as YYYY-MM-DD HH:MM:SS, to the nearest second.
 *
 * Results:
 *	ParseIsoDate: true with the DATE in *out for a valid day of the
 *	years 100 to 9999 and a valid time.
 *
 * Side effects:
 *	FormatIsoDate writes the text into buffer.
 *
 *----------------------------------------------------------------------
 */

bool
ParseIsoDate(
    const char *text,		/* the text */
    DATE *out)			/* receives the date */
{
    int y, mo, d, h = 0, mi = 0, s = 0, used = 0;
    if (sscanf(text, "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3
	    || used != 10) {
	return false;
    }
    const char *rest = text + used;
    if (*rest == ' ' || *rest == 'T') {
	int more = 0;
	if (sscanf(rest + 1, "%2d:%2d%n", &h, &mi, &more) != 2) {
	    return false;
	}
	rest += 1 + more;
	if (*rest == ':') {
	    if (sscanf(rest + 1, "%2d%n", &s, &more) != 1) {
		return false;
	    }
	    rest += 1 + more;
	}
    }
    if (*rest != '\0' || y < 100 || mo < 1 || mo > 12 || d < 1 || h > 23
	    || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) {
	return false;
    }
    long days = DaysFromCivil(y, mo, d);
    long y2, m2, d2;
    CivilFromDays(days, &y2, &m2, &d2);
    if (d2 != d) {
	return false;			/* no such day in that month */
    }
    double serial = (double) (days + g_DateEpoch);
    double time = (h * 3600 + mi * 60 + s) / 86400.0;
    /* Before day 0 the time still counts forward from midnight. */
    *out = serial < 0 ? serial - time : serial + time;
    return true;
}

bool
DateInRange(
    DATE date)			/* the value */
{
    /* 0100-01-01 00:00:00 and 9999-12-31 23:59:59 as serial dates. */
    return date > -657435.0 && date < 2958466.0;
}

void
FormatIsoDate(
    DATE date,			/* the value */
    char *buffer,		/* receives the text */
    size_t size)		/* its size */
{
    double day = date < 0 ? ceil(date) : floor(date);
    double fraction = fabs(date - day);
    long seconds = lround(fraction * 86400.0);
    long days = (long) day;
    if (seconds >= 86400) {
	seconds -= 86400;
	days += date < 0 ? -1 : 1;
    }
    if (date < 0 && day == 0 && fraction > 0) {
	days = 0;			/* -0.25 is 1899-12-30 06:00 */
    }
    long y, m, d;
    CivilFromDays(days - g_DateEpoch, &y, &m, &d);
    snprintf(buffer, size, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld", y, m, d,
	    seconds / 3600, seconds / 60 % 60, seconds % 60);
}

/*
 *----------------------------------------------------------------------
 *
 * ShortestReal, ScaledText --
 *
 *	The shortest %g text of a real that reads back as the same value of
 *	its width (Inf, -Inf and NaN for values that are no numbers); a
 *	96-bit magnitude divided by 10 to the power scale, exactly, without
 *	trailing zeros after the point.
 *
 * Results:
 *	ScaledText: the text.
 *
 * Side effects:
 *	ShortestReal writes the text into buffer.
 *
 *----------------------------------------------------------------------
 */

void
ShortestReal(
    double value,		/* the value */
    bool single,		/* a 4-byte float */
    char *buffer,		/* receives the text */
    size_t size)		/* its size */
{
    if (isnan(value)) {
	snprintf(buffer, size, "NaN");
	return;
    }
    if (isinf(value)) {
	snprintf(buffer, size, value < 0 ? "-Inf" : "Inf");
	return;
    }
    int most = single ? 9 : 17;
    for (int digits = 1; digits <= most; digits++) {
	snprintf(buffer, size, "%.*g", digits, value);
	if (single ? strtof(buffer, nullptr) == (float) value
		: strtod(buffer, nullptr) == value) {
	    return;
	}
    }
}

std::string
ScaledText(
    bool negative,		/* the sign */
    ULONG hi,			/* the top 32 bits */
    ULONGLONG lo,		/* the low 64 bits */
    int scale)			/* decimal places */
{
    /* Repeated division by 10 of the three 32-bit parts. */
    ULONG parts[3] = {hi, (ULONG) (lo >> 32), (ULONG) lo};
    std::string digits;
    do {
	ULONGLONG rest = 0;
	for (ULONG &part : parts) {
	    ULONGLONG current = (rest << 32) | part;
	    part = (ULONG) (current / 10);
	    rest = current % 10;
	}
	digits.insert(digits.begin(), (char) ('0' + rest));
    } while (parts[0] != 0 || parts[1] != 0 || parts[2] != 0);

    while ((int) digits.size() <= scale) {
	digits.insert(digits.begin(), '0');
    }
    if (scale > 0) {
	digits.insert(digits.end() - scale, '.');
	while (digits.back() == '0') {
	    digits.pop_back();
	}
	if (digits.back() == '.') {
	    digits.pop_back();
	}
    }
    if (negative && digits != "0") {
	digits.insert(digits.begin(), '-');
    }
    return digits;
}
