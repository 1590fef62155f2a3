/*
 * Call.h --
 *
 *	The one call engine: one Invoke of a member of a script object. It
 *	resolves the member, makes the arguments from the script's words,
 *	invokes, reports a failure, gives by-reference values back and makes
 *	the result, each step under a stated policy. The object command (get,
 *	set, do and any method word), the call commands (socall, soget, soput,
 *	soputref) and the walks over collections (_NewEnum) all call through
 *	it; the event sink's write-back makes its values with MakeArgument.
 */

#ifndef ZEMBA_CALL_H
#define ZEMBA_CALL_H

#include "convert/TclCompat.h"

#include "automation/automation.h"

class CAutoInterface;
class CByRefSlots;

/*
 * How a member's name is resolved.
 *	NAMES_CACHED	the object command's rule: in the member cache when
 *			the object has one (a name missing there is refused,
 *			a read-only property is not set and a method is given
 *			no more arguments than it declares), else with the
 *			object's GetIDsOfNames; the object command's messages
 *	NAMES_ANY	the call commands' rule: in the cache, else with one
 *			GetIDsOfNames for the member and the named arguments
 *			together; the empty name is the default member
 *	The kind of call picks the cache's list: the methods for a call that
 *	may be a method, else (or when they have no such name) the
 *	properties.
 */

enum NamePolicy { NAMES_CACHED, NAMES_ANY };

/*
 * How a word becomes an argument. Every untyped word goes to the type that
 * its parameter declares when that type takes a text (IsTextConvertible)
 * and the text converts; otherwise it is guessed as below, but a guess
 * that is a text for such a type (DeclaredTypeRefuses: the object would
 * read it in a locale of its own) fails the call as the object fails a
 * value of the wrong type:
 *	WORDS_GUESS	the object command's guess (StringToVariant): an
 *			integer, true or false, a number that keeps its
 *			value, else a string; to a parameter or property
 *			declared as an interface pointer (VT_DISPATCH), a
 *			word that is a live object's id as written goes as
 *			that object
 *	WORDS_EXACT	the call commands' rule: a word that is a live
 *			object's id as written goes as that object, any other
 *			word by the guess that never changes its text
 *			(ExactGuessToVariant)
 *	WORDS_OBJECT	an object's id (read as the commands read ids), or the
 *			empty word for no object: a put by reference's value
 *	WORDS_TYPED	a typed value {TYPE TEXT}; {BYREF|TYPE VARNAME} passes
 *			the variable's value by reference and gives the
 *			variable what the object left there
 */

enum WordPolicy { WORDS_GUESS, WORDS_EXACT, WORDS_OBJECT, WORDS_TYPED };

/*
 * How the value the member answers becomes the result.
 *	RESULT_TEXT	the object command's: an object becomes a script
 *			object, NULL "NULL", integers and strings as they
 *			are, an array the list that RESULT_VALUE gives,
 *			anything else its PlatformText; a put answers its
 *			value word as written
 *	RESULT_VALUE	the call commands' (VariantToObj): arrays as lists,
 *			objects inside values as script objects; a put
 *			answers nothing
 *	RESULT_TYPED	a typed value (VariantToTyped); a put answers nothing
 *	RESULT_VARIANT	none: the value is handed to the caller in
 *			m_pVariant
 */

enum ResultPolicy { RESULT_TEXT, RESULT_VALUE, RESULT_TYPED, RESULT_VARIANT };

/*
 * CCall --
 *	One call as its command describes it. The words are borrowed for the
 *	call; the engine holds its own references on what it keeps across
 *	anything that may run a script.
 */

struct CCall {
    CAutoInterface *m_pObject = nullptr;	/* pinned by the caller */
    Tcl_Obj *m_pMember = nullptr;	/* the name as written, or null to
					 * call m_DispId */
    DISPID m_DispId = DISPID_UNKNOWN;	/* the member without a name */
    const char *m_pLabel = nullptr;	/* its name in messages then */
    WORD m_Flags = 0;			/* DISPATCH_* */
    LCID m_Lcid = LOCALE_SYSTEM_DEFAULT;	/* the locale of the call */
    int m_Argc = 0;			/* positional words, a put's value
					 * last */
    Tcl_Obj *const *m_Argv = nullptr;
    Tcl_Obj *m_pNamed = nullptr;	/* a NAME VALUE list, or null */
    NamePolicy m_Names = NAMES_CACHED;
    WordPolicy m_Words = WORDS_GUESS;
    ResultPolicy m_Result = RESULT_TEXT;
    VARIANT *m_pVariant = nullptr;	/* receives the value for
					 * RESULT_VARIANT; empty on entry */
};

/*
 * CallMember: makes the call; TCL_OK with the result (see ResultPolicy),
 *	or TCL_ERROR with the message and errorCode of the step that failed.
 * MakeArgument: one argument from a word under a word policy, with the
 *	type its parameter declares (VT_EMPTY when unknown; VT_DISPATCH for
 *	an interface pointer); TCL_ERROR with the message when the word does
 *	not make one, TCL_CONTINUE without one for a word that the declared
 *	type refuses. A by-reference typed value needs slots (null:
 *	refused).
 */

int CallMember(Tcl_Interp *interp, const CCall &call);
int MakeArgument(Tcl_Interp *interp, WordPolicy policy, Tcl_Obj *word,
	VARTYPE declared, CByRefSlots *slots, VARIANT *out);

#endif /* ZEMBA_CALL_H */
