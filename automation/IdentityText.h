/*
 * IdentityText.h --
 *
 *	The identity of a declared library, as the runtime and the server
 *	package publish their declarations: CIdentityText writes the parts
 *	of a declaration one after another so that two texts are equal
 *	exactly when the parts are (numbers end with a comma, texts and byte
 *	runs carry their length), and PublishedMinorVersion chooses the
 *	version under which an identity is published. Each side writes its
 *	own declarations' documentation and types through these parts.
 *	Needs no Tcl, so that the runtime can use it.
 */

#ifndef ZEMBA_IDENTITYTEXT_H
#define ZEMBA_IDENTITYTEXT_H

#include "automation.h"
#include "ValueSizes.h"

#include <stdint.h>

#include <map>
#include <string>

class CIdentityText {
public:
    void Number(long long n) {
	m_Out += std::to_string(n);
	m_Out += ',';
    }
    void Bytes(const void *p, size_t size) {
	Number((long long) size);
	m_Out.append(static_cast<const char *>(p), size);
    }
    void Text(const std::string &text) { Bytes(text.data(), text.size()); }
    void Guid(const GUID &guid) { Bytes(&guid, sizeof(guid)); }
    void Pointer(const void *p) { Number((long long) (uintptr_t) p); }
    const std::string &Result() const { return m_Out; }

    /* A type as its TYPEDESC gives it: the vt of each link of the chain,
     * and the href that ends a VT_USERDEFINED one, so that two spellings
     * of one description (BYREF|I4, or PTR over I4) write the same. */
    void Description(const TYPEDESC &td) {
	Number(td.vt);
	if ((td.vt == VT_PTR || td.vt == VT_SAFEARRAY) && td.lptdesc) {
	    Description(*td.lptdesc);
	} else if (td.vt == VT_USERDEFINED) {
	    Number(td.hreftype);
	}
    }

    /* A value as stored: its type, then the bytes that hold it (a
     * string's characters, an array's shape and elements); an object, a
     * record or a reference by its address. */
    void Value(const VARIANT &v) {
	VARTYPE vt = v.vt;
	Number(vt);
	if (vt & VT_BYREF) {
	    Pointer(v.byref);
	} else if (vt & VT_ARRAY) {
	    Array((VARTYPE) (vt & VT_TYPEMASK), v.parray);
	} else if (vt == VT_BSTR) {
	    if (v.bstrVal == nullptr) {
		Number(-1);
	    } else {
		Bytes(v.bstrVal, SysStringByteLen(v.bstrVal));
	    }
	} else if (vt == VT_DECIMAL) {
	    Number(v.decVal.scale);
	    Number(v.decVal.sign);
	    Number(v.decVal.Hi32);
	    Number((long long) v.decVal.Lo64);
	} else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
	    Pointer(v.punkVal);
	} else if (vt != VT_EMPTY && vt != VT_NULL) {
	    /* A number: the bytes of the union's member of its size, which
	     * all start where the union does. */
	    size_t size = VarTypeSize(vt);
	    if (size > 0 && size <= sizeof(v.llVal)) {
		Bytes(&v.llVal, size);
	    } else {
		Pointer(v.byref);
	    }
	}
    }

    /* An array of element type vt: its bounds, then its elements as Value
     * writes them (strings and variants) or as their bytes. */
    void Array(VARTYPE vt, const SAFEARRAY *psa) {
	if (psa == nullptr) {
	    Number(-1);
	    return;
	}
	Number(psa->cDims);
	size_t count = 1;
	for (USHORT d = 0; d < psa->cDims; d++) {
	    Number(psa->rgsabound[d].lLbound);
	    Number(psa->rgsabound[d].cElements);
	    count *= psa->rgsabound[d].cElements;
	}
	if (psa->pvData == nullptr) {
	    Number(-1);
	} else if (vt == VT_VARIANT) {
	    for (size_t i = 0; i < count; i++) {
		Value(static_cast<const VARIANT *>(psa->pvData)[i]);
	    }
	} else if (vt == VT_BSTR) {
	    for (size_t i = 0; i < count; i++) {
		VARIANT element;
		VariantInit(&element);
		element.vt = VT_BSTR;
		element.bstrVal = static_cast<BSTR *>(psa->pvData)[i];
		Value(element);
	    }
	} else {
	    Bytes(psa->pvData, count * psa->cbElements);
	}
    }

private:
    std::string m_Out;
};

/*
 * PublishedMinorVersion --
 *	The minor version under which identity is published, among those
 *	given out already (minor version -> identity) for its guid, scope and
 *	major version: the one given to the same identity before, else the
 *	declared one when free, else the next free one after it (wrapping
 *	past 0xFFFF).
 */

inline WORD
PublishedMinorVersion(std::map<WORD, std::string> &published,
	WORD declaredMinor, const std::string &identity)
{
    for (const auto &entry : published) {
	if (entry.second == identity) {
	    return entry.first;
	}
    }
    WORD minor = declaredMinor;
    for (unsigned tries = 0; tries <= 0xFFFF; tries++, minor++) {
	if (published.find(minor) == published.end()) {
	    published[minor] = identity;
	    return minor;
	}
    }
    return declaredMinor;	/* every minor version is taken */
}

#endif /* ZEMBA_IDENTITYTEXT_H */
