/*
 * Enumerator.h --
 *
 *	Variant enumerators (IEnumVARIANT) as a collection member answers
 *	them (Enumerator.cpp): over a count of elements that a source gives,
 *	or over copies of fixed values. An enumerator and each of its clones
 *	hold a reference on the collection (when given) while they live, so
 *	a collection lives while it is being walked. Next(celt) fetches up to
 *	celt elements (each a copy), answers S_OK when it fetched celt and
 *	S_FALSE when fewer, and needs pCeltFetched unless celt is 1; a
 *	failing element is Next's failure, with nothing fetched by that call
 *	and the position where it was. Skip answers S_FALSE when it reached
 *	the end first; Reset goes back to the first element; Clone gives an
 *	enumerator at the same position.
 */

#ifndef ZEMBA_SERVER_ENUMERATOR_H
#define ZEMBA_SERVER_ENUMERATOR_H

#include "Declaration.h"

#include <functional>
#include <vector>

/* Fills *out (initialised by the caller) with the element at index. */
typedef std::function<HRESULT(ULONG index, VARIANT *out)> CElementSource;

/* A new enumerator, with one reference. */
IEnumVARIANT *NewEnumerator(ULONG count, CElementSource source,
	IUnknown *owner);
IEnumVARIANT *NewEnumerator(const std::vector<CValue> &items,
	IUnknown *owner);

#endif /* ZEMBA_SERVER_ENUMERATOR_H */
