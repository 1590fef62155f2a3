/*
 * stream.cpp --
 *
 *	Streams in memory, as CreateStreamOnHGlobal makes them without a
 *	memory handle of the caller's: a byte array that grows as it is
 *	written, with a seek position. The marshalling functions write an
 *	interface's packet into one (marshal.cpp). Any thread may use a
 *	stream; one mutex guards its bytes and position.
 */

#include "internal.h"

#include <string.h>

#include <algorithm>

extern "C" {
const IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE,
    {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000,
    {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

namespace zrt {
namespace internal {

namespace {

class CMemoryStream final : public IStream, public CRtObject {
public:
    CMemoryStream() : CRtObject(KIND_STREAM, static_cast<IStream *>(this)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
	    void **ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Read(void *pv, ULONG cb,
	    ULONG *pcbRead) override;
    HRESULT STDMETHODCALLTYPE Write(const void *pv, ULONG cb,
	    ULONG *pcbWritten) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
	    ULARGE_INTEGER *plibNewPosition) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream *pstm, ULARGE_INTEGER cb,
	    ULARGE_INTEGER *pcbRead, ULARGE_INTEGER *pcbWritten) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset,
	    ULARGE_INTEGER cb, DWORD dwLockType) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset,
	    ULARGE_INTEGER cb, DWORD dwLockType) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG *pstatstg,
	    DWORD grfStatFlag) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream **ppstm) override;

private:
    std::mutex m_Mutex;			/* guards the bytes and position */
    std::vector<unsigned char> m_Bytes;	/* the stream's contents */
    size_t m_Position = 0;		/* where the next Read or Write
					 * begins; may lie past the end */
};

/* The largest stream: sizes are ULONG-wide in what a stream reports. */
const ULONGLONG MAX_STREAM = 0xFFFFFFFFull;

HRESULT
CMemoryStream::QueryInterface(REFIID riid, void **ppvObject)
{
    NoteCall();
    if (ppvObject == nullptr) {
	return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_ISequentialStream ||
	    riid == IID_IStream) {
	*ppvObject = static_cast<IStream *>(this);
	AddRefCount();
	return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG
CMemoryStream::AddRef()
{
    NoteCall();
    return AddRefCount();
}

ULONG
CMemoryStream::Release()
{
    NoteCall();
    ULONG n = ReleaseCount();
    if (n == 0) {
	delete this;
    }
    return n;
}

/*
 * CMemoryStream::Read, Write --
 *	Up to cb bytes from the position (fewer at the end, S_OK either way);
 *	cb bytes at the position, the stream growing as needed.
 */

HRESULT
CMemoryStream::Read(void *pv, ULONG cb, ULONG *pcbRead)
{
    NoteCall();
    if (pv == nullptr) {
	return STG_E_INVALIDPOINTER;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    size_t n = m_Position >= m_Bytes.size() ? 0
	    : std::min((size_t) cb, m_Bytes.size() - m_Position);
    if (n > 0) {
	memcpy(pv, m_Bytes.data() + m_Position, n);
    }
    m_Position += n;
    if (pcbRead != nullptr) {
	*pcbRead = (ULONG) n;
    }
    return S_OK;
}

HRESULT
CMemoryStream::Write(const void *pv, ULONG cb, ULONG *pcbWritten)
{
    NoteCall();
    if (pv == nullptr) {
	return STG_E_INVALIDPOINTER;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Position + (ULONGLONG) cb > MAX_STREAM) {
	return STG_E_MEDIUMFULL;
    }
    if (m_Position + cb > m_Bytes.size()) {
	m_Bytes.resize(m_Position + cb);
    }
    if (cb > 0) {
	memcpy(m_Bytes.data() + m_Position, pv, cb);
    }
    m_Position += cb;
    if (pcbWritten != nullptr) {
	*pcbWritten = cb;
    }
    return S_OK;
}

/*
 * CMemoryStream::Seek, SetSize --
 *	Moves the position from the start, the position or the end (not
 *	before the start: STG_E_INVALIDFUNCTION); sets the size, the bytes
 *	added being zeros.
 */

HRESULT
CMemoryStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
	ULARGE_INTEGER *plibNewPosition)
{
    NoteCall();
    std::lock_guard<std::mutex> lock(m_Mutex);
    LONGLONG base;
    switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = (LONGLONG) m_Position; break;
    case STREAM_SEEK_END: base = (LONGLONG) m_Bytes.size(); break;
    default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target = base + dlibMove.QuadPart;
    if (target < 0 || (ULONGLONG) target > MAX_STREAM) {
	return STG_E_INVALIDFUNCTION;
    }
    m_Position = (size_t) target;
    if (plibNewPosition != nullptr) {
	plibNewPosition->QuadPart = (ULONGLONG) target;
    }
    return S_OK;
}

HRESULT
CMemoryStream::SetSize(ULARGE_INTEGER libNewSize)
{
    NoteCall();
    if (libNewSize.QuadPart > MAX_STREAM) {
	return STG_E_MEDIUMFULL;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Bytes.resize((size_t) libNewSize.QuadPart);
    return S_OK;
}

/*
 * CMemoryStream::CopyTo --
 *	Writes up to cb bytes from the position into another stream.
 */

HRESULT
CMemoryStream::CopyTo(IStream *pstm, ULARGE_INTEGER cb,
	ULARGE_INTEGER *pcbRead, ULARGE_INTEGER *pcbWritten)
{
    NoteCall();
    if (pstm == nullptr) {
	return STG_E_INVALIDPOINTER;
    }
    std::vector<unsigned char> bytes;
    {
	std::lock_guard<std::mutex> lock(m_Mutex);
	size_t n = m_Position >= m_Bytes.size() ? 0
		: (size_t) std::min<ULONGLONG>(cb.QuadPart,
			m_Bytes.size() - m_Position);
	bytes.assign(m_Bytes.begin() + m_Position,
		m_Bytes.begin() + m_Position + n);
	m_Position += n;
    }
    ULONG written = 0;
    HRESULT hr = pstm->Write(bytes.data(), (ULONG) bytes.size(), &written);
    if (pcbRead != nullptr) {
	pcbRead->QuadPart = bytes.size();
    }
    if (pcbWritten != nullptr) {
	pcbWritten->QuadPart = written;
    }
    return hr;
}

/*
 * CMemoryStream::Commit, Revert, LockRegion, UnlockRegion --
 *	A stream in memory has nothing to commit or revert, and no regions to
 *	lock.
 */

HRESULT
CMemoryStream::Commit(DWORD)
{
    NoteCall();
    return S_OK;
}

HRESULT
CMemoryStream::Revert()
{
    NoteCall();
    return S_OK;
}

HRESULT
CMemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    NoteCall();
    return STG_E_INVALIDFUNCTION;
}

HRESULT
CMemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    NoteCall();
    return STG_E_INVALIDFUNCTION;
}

/*
 * CMemoryStream::Stat --
 *	The stream's type and size; no name (a stream in memory has none).
 */

HRESULT
CMemoryStream::Stat(STATSTG *pstatstg, DWORD)
{
    NoteCall();
    if (pstatstg == nullptr) {
	return STG_E_INVALIDPOINTER;
    }
    memset(pstatstg, 0, sizeof(*pstatstg));
    pstatstg->type = STGTY_STREAM;
    std::lock_guard<std::mutex> lock(m_Mutex);
    pstatstg->cbSize.QuadPart = m_Bytes.size();
    return S_OK;
}

/*
 * CMemoryStream::Clone --
 *	A stream of its own over a copy of the bytes, at the same position.
 */

HRESULT
CMemoryStream::Clone(IStream **ppstm)
{
    NoteCall();
    if (ppstm == nullptr) {
	return STG_E_INVALIDPOINTER;
    }
    CMemoryStream *copy = new CMemoryStream;
    {
	std::lock_guard<std::mutex> lock(m_Mutex);
	copy->m_Bytes = m_Bytes;
	copy->m_Position = m_Position;
    }
    copy->AddRefCount();
    *ppstm = copy;
    return S_OK;
}

}  // namespace
}  // namespace internal
}  // namespace zrt

using namespace zrt::internal;

/*
 * CreateStreamOnHGlobal --
 *	An empty stream in memory, with one reference. The runtime has no
 *	memory handles: hGlobal must be null, and the memory always goes with
 *	the stream.
 */

extern "C" HRESULT
CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM *ppstm)
{
    (void) fDeleteOnRelease;
    if (ppstm == nullptr) {
	return E_INVALIDARG;
    }
    *ppstm = nullptr;
    if (hGlobal != nullptr) {
	return E_INVALIDARG;
    }
    CMemoryStream *stream = new CMemoryStream;
    stream->AddRefCount();
    *ppstm = stream;
    return S_OK;
}
