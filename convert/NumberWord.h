/*
 * NumberWord.h --
 *
 *	How the guesses read a word as a boolean or a number, and the place of grouping
 *	separators in a number's text (inside convert/ only).
 *
 * ParseBooleanWord: 1 with VARIANT_TRUE or VARIANT_FALSE for the words
 *	true and false in any letter case, else 0 (Conversion.cpp).
 * IsNumberBlank: the blanks that may surround a number word: the white
 *	space that the platform's own reading of numbers skips, so that "12"
 *	followed by a newline is a number as "12" is.
 * ReadNumberWord: a word in Tcl's decimal notation, blanks around it
 *	allowed when blanks is true: an optional sign, then digits with an
 *	optional fraction, or a fraction alone, then an optional exponent.
 *	NUMBER_INTEGER with *integer for digits alone whose value fits 64
 *	bits; NUMBER_REAL with *real for a fraction or an exponent whose
 *	value is a finite double, and not 0 unless every digit is; else
 *	NUMBER_NONE (hexadecimal, Inf, NaN, digit separators, a value out
 *	of range, any other text).
 * HeldExactly: the narrowest of VT_R4, VT_R8 that holds a value
 *	exactly; VT_EMPTY for an integer beyond 2^53, where a double no
 *	longer holds every integer.
 * MisplacedGrouping: whether a text holds a grouping separator (the
 *	comma of the one locale) that does not stand between groups of
 *	digits, a first one of one to three digits and each later one of
 *	three, before any decimal point ("12,345" and "$1,234.50" do not;
 *	"1,5", "1,0000", "1.2,5" and ",5" do).
 * IsNumericType: the integer, real, currency and decimal types.
 */

#ifndef ZEMBA_NUMBERWORD_H
#define ZEMBA_NUMBERWORD_H

#include "automation/automation.h"

enum NumberForm { NUMBER_NONE, NUMBER_INTEGER, NUMBER_REAL };

int ParseBooleanWord(const char *text, VARIANT_BOOL *value);

/* Inline: every number word reads it for each byte around its digits. */
inline bool
IsNumberBlank(char c)
{
    /* Space, tab, newline, vertical tab, form feed, carriage return. */
    return c == ' ' || (c >= '\t' && c <= '\r');
}

NumberForm ReadNumberWord(const char *word, bool blanks, long long *integer,
	double *real);
VARTYPE HeldExactly(double real);
VARTYPE HeldExactly(long long integer);
bool MisplacedGrouping(const OLECHAR *text, UINT length);
bool IsNumericType(VARTYPE vt);

#endif /* ZEMBA_NUMBERWORD_H */
