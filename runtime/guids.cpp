/*
 * guids.cpp --
 *
 *	The interface ids with the platform's published values, and the GUIDs
 *	that the runtime makes for libraries, types and classes described
 *	without one.
 */

#include "internal.h"

#include <random>

extern "C" {
const IID IID_NULL = {0x00000000, 0x0000, 0x0000,
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000,
    {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000,
    {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000,
    {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000,
    {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_ITypeLib = {0x00020402, 0x0000, 0x0000,
    {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

namespace zrt {
namespace internal {

/*
 * MakeGuid --
 *	A random GUID of version 4 (variant bits 10).
 */

GUID
MakeGuid()
{
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    uint64_t hi = engine(), lo = engine();
    GUID g;
    g.Data1 = (uint32_t) (hi >> 32);
    g.Data2 = (uint16_t) (hi >> 16);
    g.Data3 = (uint16_t) ((hi & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; i++) {
	g.Data4[i] = (uint8_t) (lo >> (8 * i));
    }
    g.Data4[0] = (uint8_t) ((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

/*
 * IsNullGuid --
 *	Whether g is all zeros.
 */

bool
IsNullGuid(const GUID &g)
{
    return IsEqualGUID(g, IID_NULL);
}

}  // namespace internal
}  // namespace zrt
