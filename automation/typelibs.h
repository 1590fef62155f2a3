/*
 * typelibs.h --
 *
 *	Type libraries and their descriptions beyond what automation.h declares:
 *	loading a registered library, the flags of libraries, types, functions
 *	and implemented interfaces. Included from automation.h on hosts without
 *	the platform; the platform's own headers declare the same names.
 */

#ifndef ZEMBA_TYPELIBS_H
#define ZEMBA_TYPELIBS_H

#define TYPE_E_CANTLOADLIBRARY	_HRESULT_TYPEDEF_(0x80029C4AL)

/* TLIBATTR wLibFlags. */
#define LIBFLAG_FRESTRICTED	0x01
#define LIBFLAG_FCONTROL	0x02
#define LIBFLAG_FHIDDEN		0x04
#define LIBFLAG_FHASDISKIMAGE	0x08

/* TYPEATTR wTypeFlags. */
#define TYPEFLAG_FAPPOBJECT	0x0001
#define TYPEFLAG_FCANCREATE	0x0002
#define TYPEFLAG_FLICENSED	0x0004
#define TYPEFLAG_FPREDECLID	0x0008
#define TYPEFLAG_FHIDDEN	0x0010
#define TYPEFLAG_FCONTROL	0x0020
#define TYPEFLAG_FDUAL		0x0040
#define TYPEFLAG_FNONEXTENSIBLE	0x0080
#define TYPEFLAG_FOLEAUTOMATION	0x0100
#define TYPEFLAG_FRESTRICTED	0x0200
#define TYPEFLAG_FAGGREGATABLE	0x0400
#define TYPEFLAG_FREPLACEABLE	0x0800
#define TYPEFLAG_FDISPATCHABLE	0x1000
#define TYPEFLAG_FREVERSEBIND	0x2000
#define TYPEFLAG_FPROXY		0x4000

/* FUNCDESC wFuncFlags. */
#define FUNCFLAG_FRESTRICTED	0x0001
#define FUNCFLAG_FSOURCE	0x0002
#define FUNCFLAG_FBINDABLE	0x0004
#define FUNCFLAG_FREQUESTEDIT	0x0008
#define FUNCFLAG_FDISPLAYBIND	0x0010
#define FUNCFLAG_FDEFAULTBIND	0x0020
#define FUNCFLAG_FHIDDEN	0x0040
#define FUNCFLAG_FUSESGETLASTERROR 0x0080
#define FUNCFLAG_FDEFAULTCOLLELEM 0x0100
#define FUNCFLAG_FUIDEFAULT	0x0200
#define FUNCFLAG_FNONBROWSABLE	0x0400
#define FUNCFLAG_FREPLACEABLE	0x0800
#define FUNCFLAG_FIMMEDIATEBIND	0x1000

/* GetImplTypeFlags. */
#define IMPLTYPEFLAG_FDEFAULT	0x1
#define IMPLTYPEFLAG_FSOURCE	0x2
#define IMPLTYPEFLAG_FRESTRICTED 0x4
#define IMPLTYPEFLAG_FDEFAULTVTABLE 0x8

extern "C" {

/*
 * LoadRegTypeLib --
 *	The registered library of that GUID whose major version is wVerMajor:
 *	the one whose minor version is wVerMinor, else the one with the
 *	greatest minor version above it. TYPE_E_LIBNOTREGISTERED when there is
 *	none, E_INVALIDARG for a null out pointer.
 */
ZRT_API HRESULT STDAPICALLTYPE LoadRegTypeLib(REFGUID rguid, WORD wVerMajor,
	WORD wVerMinor, LCID lcid, ITypeLib **pptlib);

}

#endif /* ZEMBA_TYPELIBS_H */
