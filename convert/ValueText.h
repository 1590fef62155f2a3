/*
 * ValueText.h --
 *
 *	The texts of numbers and dates that no locale changes (inside
 *	convert/ only).
 *
 * ParseIsoDate: YYYY-MM-DD with an optional time HH:MM or HH:MM:SS after a
 *	blank or a T; true with the DATE for a valid day of the years 100 to
 *	9999 and a valid time.
 * FormatIsoDate: a DATE as YYYY-MM-DD HH:MM:SS, to the nearest second.
 * ShortestReal: the shortest %g text of a real that reads back as the same
 *	value of its width; Inf, -Inf and NaN for values that are no numbers.
 * ScaledText: a 96-bit magnitude divided by 10 to the power scale,
 *	exactly, without trailing zeros after the point.
 */

#ifndef ZEMBA_VALUETEXT_H
#define ZEMBA_VALUETEXT_H

#include <stddef.h>

#include <string>

#include "automation/automation.h"

bool ParseIsoDate(const char *text, DATE *out);
void FormatIsoDate(DATE date, char *buffer, size_t size);

/*
 * DateInRange: whether a DATE is a day of the platform's dates, from 1 Jan
 * 100 to 31 Dec 9999 (a number, not NaN); FormatIsoDate writes no other.
 */

bool DateInRange(DATE date);
void ShortestReal(double value, bool single, char *buffer, size_t size);
std::string ScaledText(bool negative, ULONG hi, ULONGLONG lo, int scale);

#endif /* ZEMBA_VALUETEXT_H */
