/*
 * arrays.h --
 *
 *	The platform's arrays (SAFEARRAY) as the runtime of this project
 *	declares them on hosts without the platform, with the platform's own
 *	names, layout, flags and signatures, and the variant operations that
 *	read values through references. Included from automation.h only, in
 *	its block for those hosts; on Windows the system headers declare all
 *	of this.
 *
 *	Layout: the bounds in rgsabound are kept in reverse order of the
 *	dimensions (rgsabound[0] is the last dimension, rgsabound[cDims - 1]
 *	the first); SafeArrayCreate takes them in dimension order. The
 *	elements lie with the first dimension varying fastest, and an index
 *	vector holds the first dimension's index at [0].
 */

#ifndef ZEMBA_ARRAYS_H
#define ZEMBA_ARRAYS_H

#ifndef ZEMBA_AUTOMATION_H
#error "include automation.h, not arrays.h"
#endif

typedef struct tagSAFEARRAYBOUND {
    ULONG cElements;		/* elements in the dimension */
    LONG lLbound;		/* its lowest index */
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

struct tagSAFEARRAY {
    USHORT cDims;		/* dimensions */
    USHORT fFeatures;		/* FADF_* */
    ULONG cbElements;		/* bytes per element */
    ULONG cLocks;		/* locks held */
    PVOID pvData;		/* the elements */
    SAFEARRAYBOUND rgsabound[1];	/* cDims bounds, last dimension first */
};
typedef SAFEARRAY *LPSAFEARRAY;

#define FADF_AUTO		0x0001	/* on the stack */
#define FADF_STATIC		0x0002	/* data not allocated by the array */
#define FADF_EMBEDDED		0x0004	/* inside a structure */
#define FADF_FIXEDSIZE		0x0010	/* may not be resized */
#define FADF_RECORD		0x0020	/* elements are records */
#define FADF_HAVEIID		0x0040	/* an interface id precedes it */
#define FADF_HAVEVARTYPE	0x0080	/* a VARTYPE precedes it */
#define FADF_BSTR		0x0100	/* elements are BSTRs */
#define FADF_UNKNOWN		0x0200	/* elements are IUnknown pointers */
#define FADF_DISPATCH		0x0400	/* elements are IDispatch pointers */
#define FADF_VARIANT		0x0800	/* elements are VARIANTs */
#define FADF_CREATEVECTOR	0x2000	/* made by SafeArrayCreateVector */
#define FADF_RESERVED		0xF008

#define V_ARRAY(X) ((X)->parray)
#define V_ARRAYREF(X) ((X)->pparray)
#define V_BYREF(X) ((X)->byref)
#define V_VARIANTREF(X) ((X)->pvarVal)
#define V_BSTRREF(X) ((X)->pbstrVal)
#define V_I4REF(X) ((X)->plVal)
#define V_UI1REF(X) ((X)->pbVal)
#define V_I1(X) ((X)->cVal)
#define V_UI2(X) ((X)->uiVal)
#define V_UI4(X) ((X)->ulVal)
#define V_I8(X) ((X)->llVal)
#define V_UI8(X) ((X)->ullVal)
#define V_INT(X) ((X)->intVal)
#define V_UINT(X) ((X)->uintVal)
#define V_DECIMAL(X) ((X)->decVal)

extern "C" {

ZRT_API SAFEARRAY *STDAPICALLTYPE SafeArrayCreate(VARTYPE vt, UINT cDims,
	SAFEARRAYBOUND *rgsabound);
ZRT_API SAFEARRAY *STDAPICALLTYPE SafeArrayCreateVector(VARTYPE vt,
	LONG lLbound, ULONG cElements);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayAllocDescriptor(UINT cDims,
	SAFEARRAY **ppsaOut);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayAllocDescriptorEx(VARTYPE vt,
	UINT cDims, SAFEARRAY **ppsaOut);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayAllocData(SAFEARRAY *psa);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayDestroy(SAFEARRAY *psa);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayDestroyData(SAFEARRAY *psa);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayDestroyDescriptor(SAFEARRAY *psa);
ZRT_API UINT STDAPICALLTYPE SafeArrayGetDim(SAFEARRAY *psa);
ZRT_API UINT STDAPICALLTYPE SafeArrayGetElemsize(SAFEARRAY *psa);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayGetLBound(SAFEARRAY *psa,
	UINT nDim, LONG *plLbound);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayGetUBound(SAFEARRAY *psa,
	UINT nDim, LONG *plUbound);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayGetVartype(SAFEARRAY *psa,
	VARTYPE *pvt);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayLock(SAFEARRAY *psa);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayUnlock(SAFEARRAY *psa);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayAccessData(SAFEARRAY *psa,
	void **ppvData);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayUnaccessData(SAFEARRAY *psa);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayPtrOfIndex(SAFEARRAY *psa,
	LONG *rgIndices, void **ppvData);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayGetElement(SAFEARRAY *psa,
	LONG *rgIndices, void *pv);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayPutElement(SAFEARRAY *psa,
	LONG *rgIndices, void *pv);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayCopy(SAFEARRAY *psa,
	SAFEARRAY **ppsaOut);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayCopyData(SAFEARRAY *psaSource,
	SAFEARRAY *psaTarget);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayRedim(SAFEARRAY *psa,
	SAFEARRAYBOUND *psaboundNew);
ZRT_API SAFEARRAY *STDAPICALLTYPE SafeArrayCreateEx(VARTYPE vt, UINT cDims,
	SAFEARRAYBOUND *rgsabound, PVOID pvExtra);
ZRT_API SAFEARRAY *STDAPICALLTYPE SafeArrayCreateVectorEx(VARTYPE vt,
	LONG lLbound, ULONG cElements, PVOID pvExtra);
ZRT_API HRESULT STDAPICALLTYPE SafeArrayGetIID(SAFEARRAY *psa, GUID *pguid);
ZRT_API HRESULT STDAPICALLTYPE SafeArraySetIID(SAFEARRAY *psa,
	REFGUID guid);

ZRT_API HRESULT STDAPICALLTYPE BstrFromVector(SAFEARRAY *psa, BSTR *pbstr);
ZRT_API HRESULT STDAPICALLTYPE VectorFromBstr(BSTR bstr, SAFEARRAY **ppsa);
ZRT_API BSTR STDAPICALLTYPE SysAllocStringByteLen(LPCSTR psz, UINT len);

ZRT_API HRESULT STDAPICALLTYPE VariantCopyInd(VARIANT *pvarDest,
	const VARIANTARG *pvargSrc);

}

#endif /* ZEMBA_ARRAYS_H */
