/*
 * enumerator.cpp --
 *
 *	Variant enumerators (IEnumVARIANT) over a count of elements that a
 *	source gives, as a collection's _NewEnum member answers them: those
 *	of VariantEnum.h, in the runtime's accounts.
 */

#include "internal.h"
#include "zrtcollections.h"

#include "VariantEnum.h"

#include <memory>

extern "C" {
const IID IID_IEnumVARIANT = {0x00020404, 0x0000, 0x0000,
    {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

namespace zrt {
namespace internal {

namespace {

/* The runtime's accounting of its enumerators (VariantEnum.h). */
struct CEnumCounting {
    typedef CRtObject Base;
    static constexpr ObjectKind KIND = KIND_ENUMERATOR;
    static void Note() { NoteCall(); }
};

}  // namespace

}  // namespace internal

using namespace internal;

/*
 * CreateEnumerator --
 *	An enumerator over count elements of source, or over a copy of items;
 *	one reference for the caller.
 */

IEnumVARIANT *
CreateEnumerator(ULONG count, ElementSource source, IUnknown *owner)
{
    return CVariantEnum<CEnumCounting>::Make(count, std::move(source), owner);
}

IEnumVARIANT *
CreateEnumerator(const std::vector<Variant> &items, IUnknown *owner)
{
    auto copy = std::make_shared<std::vector<Variant>>(items);
    return CreateEnumerator((ULONG) copy->size(),
	    [copy](ULONG index, VARIANT *out) -> HRESULT {
		return VariantCopy(out, (*copy)[index].get());
	    }, owner);
}

}  // namespace zrt
