/*
 * Enumerator.cpp --
 *
 *	Variant enumerators (see Enumerator.h): those of VariantEnum.h, in
 *	the package's accounts.
 */

#include "Enumerator.h"

#include "Accounts.h"
#include "VariantEnum.h"

#include <memory>

namespace {

/* The package's accounting of its enumerators (VariantEnum.h). */
struct CEnumCounting {
    typedef CCounted Base;
    static constexpr ServerKind KIND = KIND_ENUMERATOR;
    static void Note() { NoteUncountedCall(); }
};

}  // namespace

IEnumVARIANT *
NewEnumerator(ULONG count, CElementSource source, IUnknown *owner)
{
    return CVariantEnum<CEnumCounting>::Make(count, std::move(source), owner);
}

IEnumVARIANT *
NewEnumerator(const std::vector<CValue> &items, IUnknown *owner)
{
    auto copy = std::make_shared<std::vector<CValue>>(items);
    return NewEnumerator((ULONG) copy->size(),
	    [copy](ULONG index, VARIANT *out) -> HRESULT {
		return VariantCopy(out, (*copy)[index].get());
	    }, owner);
}
