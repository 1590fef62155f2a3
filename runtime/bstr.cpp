/*
 * bstr.cpp --
 *
 *	BSTRs with the platform's layout: a 32-bit count of bytes stands right
 *	before the characters, and a NUL character follows them, so a BSTR is
 *	also a NUL-terminated wide string (unless it holds NULs of its own,
 *	which are kept). The runtime counts the live ones.
 */

#include "internal.h"

#include <stdlib.h>
#include <string.h>

namespace {

const size_t PREFIX = sizeof(uint32_t);	/* the byte count before the text */

/*
 * AllocBytes --
 *	A BSTR of byteLen bytes, copied from src when src is not null,
 *	zero-filled otherwise, followed by zero bytes up to and including a
 *	whole NUL character (so an odd byte count keeps its last byte). Null
 *	when the size is out of range or memory is short.
 */

BSTR
AllocBytes(const void *src, size_t byteLen)
{
    if (byteLen > 0xFFFFFFF0u) {
	return nullptr;
    }
    const size_t tail = 2 * sizeof(OLECHAR) - 1;	/* zeros after it */
    char *block = static_cast<char *>(malloc(PREFIX + byteLen + tail));
    if (block == nullptr) {
	return nullptr;
    }
    uint32_t len32 = (uint32_t) byteLen;
    memcpy(block, &len32, PREFIX);
    char *bytes = block + PREFIX;
    if (src != nullptr) {
	memcpy(bytes, src, byteLen);
    } else {
	memset(bytes, 0, byteLen);
    }
    memset(bytes + byteLen, 0, tail);
    BSTR text = reinterpret_cast<BSTR>(bytes);
    zrt::internal::TheAccounts().strings++;
    return text;
}

}  // namespace

/*
 * SysAllocString --
 *	A BSTR copy of the NUL-terminated psz; null for a null psz.
 */

extern "C" BSTR
SysAllocString(const OLECHAR *psz)
{
    if (psz == nullptr) {
	return nullptr;
    }
    size_t n = 0;
    while (psz[n] != 0) {
	n++;
    }
    return AllocBytes(psz, n * sizeof(OLECHAR));
}

/*
 * SysAllocStringLen --
 *	A BSTR of ui characters copied from strIn, embedded NULs included; with
 *	a null strIn the characters are zero. Null when memory is short.
 */

extern "C" BSTR
SysAllocStringLen(const OLECHAR *strIn, UINT ui)
{
    return AllocBytes(strIn, (size_t) ui * sizeof(OLECHAR));
}

/*
 * SysAllocStringByteLen --
 *	A BSTR of len bytes copied from psz (not read as text: NULs and an
 *	odd count are kept); with a null psz the bytes are zero. Null when
 *	memory is short.
 */

extern "C" BSTR
SysAllocStringByteLen(LPCSTR psz, UINT len)
{
    return AllocBytes(psz, len);
}

/*
 * SysStringLen, SysStringByteLen --
 *	The length in characters, or in bytes, from the prefix; 0 for null.
 */

extern "C" UINT
SysStringByteLen(BSTR bstr)
{
    if (bstr == nullptr) {
	return 0;
    }
    uint32_t len32;
    memcpy(&len32, reinterpret_cast<char *>(bstr) - PREFIX, PREFIX);
    return len32;
}

extern "C" UINT
SysStringLen(BSTR pbstr)
{
    return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}

/*
 * SysFreeString --
 *	Frees a BSTR; nothing for null.
 */

extern "C" void
SysFreeString(BSTR bstrString)
{
    if (bstrString == nullptr) {
	return;
    }
    free(reinterpret_cast<char *>(bstrString) - PREFIX);
    zrt::internal::TheAccounts().strings--;
}
