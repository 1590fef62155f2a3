/*
 * apartments.h --
 *
 *	The platform's apartments and the handing of interface pointers from
 *	one to another, for hosts without the platform: initialising a thread
 *	for a threading model (CoInitializeEx, CoUninitialize), streams, the
 *	marshalling of an interface into a stream and out of it in another
 *	thread (CoMarshalInterThreadInterfaceInStream,
 *	CoGetInterfaceAndReleaseStream and the calls they are made of), the
 *	text of a result code (FormatMessageA, FormatMessageW), and the
 *	result codes these give. Included from automation.h's non-Windows
 *	block; the runtime implements them.
 */

#ifndef ZEMBA_AUTOMATION_APARTMENTS_H
#define ZEMBA_AUTOMATION_APARTMENTS_H

#ifndef ZEMBA_AUTOMATION_H
#error "include automation.h, not apartments.h"
#endif

/* Threading models of CoInitializeEx. */
#define COINIT_MULTITHREADED		0x0
#define COINIT_APARTMENTTHREADED	0x2
#define COINIT_DISABLE_OLE1DDE		0x4
#define COINIT_SPEED_OVER_MEMORY	0x8

#define RPC_E_DISCONNECTED	_HRESULT_TYPEDEF_(0x80010108L)
#define RPC_E_WRONG_THREAD	_HRESULT_TYPEDEF_(0x8001010EL)
#define CO_E_OBJNOTCONNECTED	_HRESULT_TYPEDEF_(0x800401FDL)
#define STG_E_INVALIDFUNCTION	_HRESULT_TYPEDEF_(0x80030001L)
#define STG_E_INVALIDPOINTER	_HRESULT_TYPEDEF_(0x80030009L)
#define STG_E_READFAULT		_HRESULT_TYPEDEF_(0x8003001EL)
#define STG_E_MEDIUMFULL	_HRESULT_TYPEDEF_(0x80030070L)
#define STG_E_INVALIDPARAMETER	_HRESULT_TYPEDEF_(0x80030057L)

/* Destination contexts and flags of CoMarshalInterface. */
#define MSHCTX_LOCAL		0
#define MSHCTX_NOSHAREDMEM	1
#define MSHCTX_DIFFERENTMACHINE	2
#define MSHCTX_INPROC		3
#define MSHLFLAGS_NORMAL	0
#define MSHLFLAGS_TABLESTRONG	1
#define MSHLFLAGS_TABLEWEAK	2

/* Seek origins and Stat flags of streams. */
#define STREAM_SEEK_SET		0
#define STREAM_SEEK_CUR		1
#define STREAM_SEEK_END		2
#define STATFLAG_DEFAULT	0
#define STATFLAG_NONAME		1
#define STGTY_STREAM		2

typedef union _LARGE_INTEGER {
    struct {
	DWORD LowPart;
	LONG HighPart;
    };
    LONGLONG QuadPart;
} LARGE_INTEGER;

typedef union _ULARGE_INTEGER {
    struct {
	DWORD LowPart;
	DWORD HighPart;
    };
    ULONGLONG QuadPart;
} ULARGE_INTEGER;

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

typedef struct tagSTATSTG {
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
} STATSTG;

extern "C" {
extern ZRT_API const IID IID_ISequentialStream;
extern ZRT_API const IID IID_IStream;
}

struct ISequentialStream : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Read(void *pv, ULONG cb,
	    ULONG *pcbRead) = 0;
    virtual HRESULT STDMETHODCALLTYPE Write(const void *pv, ULONG cb,
	    ULONG *pcbWritten) = 0;
};

struct IStream : public ISequentialStream {
    virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove,
	    DWORD dwOrigin, ULARGE_INTEGER *plibNewPosition) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream *pstm,
	    ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead,
	    ULARGE_INTEGER *pcbWritten) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
    virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset,
	    ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset,
	    ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG *pstatstg,
	    DWORD grfStatFlag) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IStream **ppstm) = 0;
};

typedef IStream *LPSTREAM;
typedef void *HGLOBAL;

/* Flags of FormatMessageA and FormatMessageW. */
#define FORMAT_MESSAGE_ALLOCATE_BUFFER	0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS	0x00000200
#define FORMAT_MESSAGE_FROM_STRING	0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE	0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM	0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY	0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK	0x000000FF
#define ERROR_MR_MID_NOT_FOUND		317L
#define ERROR_INSUFFICIENT_BUFFER	122L

extern "C" {

ZRT_API HRESULT STDAPICALLTYPE CoInitializeEx(LPVOID pvReserved,
	DWORD dwCoInit);
ZRT_API void STDAPICALLTYPE CoUninitialize(void);

ZRT_API HRESULT STDAPICALLTYPE CreateStreamOnHGlobal(HGLOBAL hGlobal,
	BOOL fDeleteOnRelease, LPSTREAM *ppstm);
ZRT_API HRESULT STDAPICALLTYPE CoMarshalInterface(LPSTREAM pStm,
	REFIID riid, IUnknown *pUnk, DWORD dwDestContext,
	LPVOID pvDestContext, DWORD mshlflags);
ZRT_API HRESULT STDAPICALLTYPE CoUnmarshalInterface(LPSTREAM pStm,
	REFIID riid, LPVOID *ppv);
ZRT_API HRESULT STDAPICALLTYPE CoReleaseMarshalData(LPSTREAM pStm);
ZRT_API HRESULT STDAPICALLTYPE CoMarshalInterThreadInterfaceInStream(
	REFIID riid, IUnknown *pUnk, LPSTREAM *ppStm);
ZRT_API HRESULT STDAPICALLTYPE CoGetInterfaceAndReleaseStream(
	LPSTREAM pStm, REFIID iid, LPVOID *ppv);

ZRT_API DWORD WINAPI FormatMessageA(DWORD dwFlags, const void *lpSource,
	DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize,
	void *Arguments);
ZRT_API DWORD WINAPI FormatMessageW(DWORD dwFlags, const void *lpSource,
	DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer, DWORD nSize,
	void *Arguments);
ZRT_API DWORD WINAPI GetLastError(void);

}

#endif /* ZEMBA_AUTOMATION_APARTMENTS_H */
