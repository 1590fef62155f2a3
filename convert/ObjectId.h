/*
 * ObjectId.h --
 *
 *	The text form of an object's id, written and read in one place for
 *	the extension and the server package: the pointer as an unsigned
 *	number of pointer width in lower-case hexadecimal, zero-filled to at
 *	least eight digits (exactly eight where pointers have 32 bits).
 *
 *	One reader with three rules: ID_LENIENT reads as formatted input does
 *	(what the extension's commands accept), ID_EXACT accepts hexadecimal
 *	digits and nothing else (the server package's ids), ID_AS_WRITTEN
 *	only the text the writer gives (the call commands' question whether
 *	a word is an object's id at all).
 */

#ifndef ZEMBA_OBJECTID_H
#define ZEMBA_OBJECTID_H

#include "convert/TclCompat.h"

#include <stddef.h>

/* Holds the widest id text and its NUL. */
#define OBJECT_ID_SIZE (2 * sizeof(void *) + 4)

enum IdRule {
    ID_LENIENT,		/* leading white space skipped, at most as many
			 * characters as a pointer has digits read as one
			 * hexadecimal number, whatever follows ignored */
    ID_EXACT,		/* hexadecimal digits in either case and nothing
			 * else; leading zeros do not count towards the
			 * digits a pointer has */
    ID_AS_WRITTEN	/* the id text as FormatObjectId writes it,
			 * character for character */
};

/*
 * FormatObjectId: the id text of a pointer in buffer (OBJECT_ID_SIZE
 *	holds every one; a smaller buffer receives a truncated text).
 * ObjectIdObj: the same as a new Tcl object.
 * ParseObjectId: the pointer an id text names under a rule; false when
 *	the text names none (*pointer is then untouched), a null text
 *	included.
 * ParseObjectIdObj: the same of a word's text. A word that holds nothing
 *	but its text and reads as written keeps the pointer in its internal
 *	form, for the next reading; the text never changes, and a word with
 *	another internal form (a command name's, a list's) keeps it.
 * CObjectIdText: an id text to write into a message.
 */

void FormatObjectId(const void *pointer, char *buffer, size_t size);
Tcl_Obj *ObjectIdObj(const void *pointer);
bool ParseObjectId(const char *text, IdRule rule, void **pointer);
bool ParseObjectIdObj(Tcl_Obj *word, IdRule rule, void **pointer);

class CObjectIdText {
public:
    explicit CObjectIdText(const void *pointer)
    {
	FormatObjectId(pointer, m_Text, sizeof(m_Text));
    }
    const char *Get() const { return m_Text; }

private:
    char m_Text[OBJECT_ID_SIZE];	/* the id, NUL-terminated */
};

#endif /* ZEMBA_OBJECTID_H */
