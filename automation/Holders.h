/*
 * Holders.h --
 *
 *	Owning holders over the platform's handles: interface references,
 *	BSTRs, variants, arrays and access to their elements, exception
 *	records and the blocks that a type information or type library hands
 *	out (attributes and descriptions).
 *	Each holder gives back what it holds when it goes, so every return
 *	path of the code that uses it releases what it took.
 *
 *	The holders are move-only. Out() empties a holder and hands out the
 *	address that a platform call fills; Detach() gives up ownership to the
 *	caller.
 */

#ifndef ZEMBA_HOLDERS_H
#define ZEMBA_HOLDERS_H

#include <string.h>

#include <utility>

#include "automation.h"

/*
 * CInterfaceRef --
 *	One counted reference on an interface, or none.
 */

template <class T>
class CInterfaceRef {
public:
    CInterfaceRef() : m_pInterface(nullptr) {}
    /* Takes over a reference the caller already holds. */
    explicit CInterfaceRef(T *adopted) : m_pInterface(adopted) {}

    /* Takes over a reference the caller already holds. */
    static CInterfaceRef Adopt(T *pointer) {
	CInterfaceRef ref;
	ref.m_pInterface = pointer;
	return ref;
    }

    /* Takes a reference of its own (AddRef) on a pointer or null. */
    static CInterfaceRef Share(T *pointer) {
	if (pointer != nullptr) {
	    pointer->AddRef();
	}
	return Adopt(pointer);
    }

    CInterfaceRef(CInterfaceRef &&other) noexcept
	: m_pInterface(other.Detach()) {}
    CInterfaceRef &operator=(CInterfaceRef &&other) noexcept {
	if (this != &other) {
	    Reset();
	    m_pInterface = other.Detach();
	}
	return *this;
    }
    CInterfaceRef(const CInterfaceRef &) = delete;
    CInterfaceRef &operator=(const CInterfaceRef &) = delete;
    ~CInterfaceRef() { Reset(); }

    T **Out() { Reset(); return &m_pInterface; }
    void **OutVoid() { return reinterpret_cast<void **>(Out()); }
    T *Get() const { return m_pInterface; }
    T *operator->() const { return m_pInterface; }
    explicit operator bool() const { return m_pInterface != nullptr; }
    T *Detach() { T *p = m_pInterface; m_pInterface = nullptr; return p; }
    void Reset() {
	if (m_pInterface != nullptr) {
	    T *p = m_pInterface;
	    m_pInterface = nullptr;
	    p->Release();
	}
    }

private:
    T *m_pInterface;		/* the reference held, or null */
};

/*
 * CBstr --
 *	One BSTR, or null.
 */

class CBstr {
public:
    CBstr() : m_Bstr(nullptr) {}
    explicit CBstr(BSTR adopted) : m_Bstr(adopted) {}
    CBstr(CBstr &&other) noexcept : m_Bstr(other.Detach()) {}
    CBstr &operator=(CBstr &&other) noexcept {
	if (this != &other) {
	    Reset();
	    m_Bstr = other.Detach();
	}
	return *this;
    }
    CBstr(const CBstr &) = delete;
    CBstr &operator=(const CBstr &) = delete;
    ~CBstr() { Reset(); }

    BSTR *Out() { Reset(); return &m_Bstr; }
    BSTR Get() const { return m_Bstr; }
    explicit operator bool() const { return m_Bstr != nullptr; }
    UINT Length() const { return m_Bstr == nullptr ? 0 : SysStringLen(m_Bstr); }
    BSTR Detach() { BSTR b = m_Bstr; m_Bstr = nullptr; return b; }
    void Reset() {
	if (m_Bstr != nullptr) {
	    SysFreeString(m_Bstr);
	    m_Bstr = nullptr;
	}
    }

private:
    BSTR m_Bstr;		/* the string owned, or null */
};

/*
 * CVariant --
 *	One VARIANT, initialised empty and cleared when it goes.
 */

class CVariant {
public:
    CVariant() { VariantInit(&m_Value); }
    CVariant(CVariant &&other) noexcept {
	m_Value = other.m_Value;
	VariantInit(&other.m_Value);
    }
    CVariant &operator=(CVariant &&other) noexcept {
	if (this != &other) {
	    Clear();
	    m_Value = other.m_Value;
	    VariantInit(&other.m_Value);
	}
	return *this;
    }
    CVariant(const CVariant &) = delete;
    CVariant &operator=(const CVariant &) = delete;
    ~CVariant() { VariantClear(&m_Value); }

    VARIANT *Get() { return &m_Value; }
    const VARIANT *Get() const { return &m_Value; }
    VARIANT *operator->() { return &m_Value; }
    const VARIANT *operator->() const { return &m_Value; }
    /* Clears the value and hands out its address for a call to fill. */
    VARIANT *Out() { Clear(); return &m_Value; }
    void Clear() { VariantClear(&m_Value); VariantInit(&m_Value); }
    /* Moves the value into *dest, which must hold nothing to release. */
    void DetachTo(VARIANT *dest) { *dest = m_Value; VariantInit(&m_Value); }

private:
    VARIANT m_Value;		/* the value owned */
};

/*
 * CSafeArray --
 *	One array (SAFEARRAY), or none; destroyed with its elements when it
 *	goes.
 */

class CSafeArray {
public:
    CSafeArray() : m_pArray(nullptr) {}
    explicit CSafeArray(SAFEARRAY *adopted) : m_pArray(adopted) {}
    CSafeArray(CSafeArray &&other) noexcept : m_pArray(other.Detach()) {}
    CSafeArray &operator=(CSafeArray &&other) noexcept {
	if (this != &other) {
	    Reset();
	    m_pArray = other.Detach();
	}
	return *this;
    }
    CSafeArray(const CSafeArray &) = delete;
    CSafeArray &operator=(const CSafeArray &) = delete;
    ~CSafeArray() { Reset(); }

    SAFEARRAY **Out() { Reset(); return &m_pArray; }
    SAFEARRAY *Get() const { return m_pArray; }
    explicit operator bool() const { return m_pArray != nullptr; }
    SAFEARRAY *Detach() {
	SAFEARRAY *a = m_pArray;
	m_pArray = nullptr;
	return a;
    }
    void Reset() {
	if (m_pArray != nullptr) {
	    SafeArrayDestroy(m_pArray);
	    m_pArray = nullptr;
	}
    }

private:
    SAFEARRAY *m_pArray;	/* the array owned, or null */
};

/*
 * CSafeArrayData --
 *	Access to an array's elements (SafeArrayAccessData), given back
 *	(SafeArrayUnaccessData) when it goes. Access fails as the platform's
 *	call does; Data() is null until it succeeds.
 */

class CSafeArrayData {
public:
    CSafeArrayData() : m_pArray(nullptr), m_pData(nullptr) {}
    CSafeArrayData(const CSafeArrayData &) = delete;
    CSafeArrayData &operator=(const CSafeArrayData &) = delete;
    ~CSafeArrayData() { Reset(); }

    HRESULT Access(SAFEARRAY *array) {
	Reset();
	HRESULT hr = SafeArrayAccessData(array, &m_pData);
	if (SUCCEEDED(hr)) {
	    m_pArray = array;
	} else {
	    m_pData = nullptr;
	}
	return hr;
    }
    void *Data() const { return m_pData; }
    void Reset() {
	if (m_pArray != nullptr) {
	    SafeArrayUnaccessData(m_pArray);
	    m_pArray = nullptr;
	    m_pData = nullptr;
	}
    }

private:
    SAFEARRAY *m_pArray;	/* the array accessed, or null */
    void *m_pData;		/* its elements while accessed */
};

/*
 * CExcepInfo --
 *	An exception record for one Invoke, zero-filled, whose strings are
 *	freed when it goes.
 */

class CExcepInfo {
public:
    CExcepInfo() { memset(&m_Info, 0, sizeof(m_Info)); }
    CExcepInfo(const CExcepInfo &) = delete;
    CExcepInfo &operator=(const CExcepInfo &) = delete;
    ~CExcepInfo() { FreeStrings(); }

    EXCEPINFO *Get() { return &m_Info; }
    EXCEPINFO *operator->() { return &m_Info; }
    /* Frees the strings and zero-fills the record again. */
    void Clear() {
	FreeStrings();
	memset(&m_Info, 0, sizeof(m_Info));
    }

private:
    /* Most calls raise nothing: no call for the strings never set. */
    void FreeStrings() {
	if (m_Info.bstrSource != nullptr) {
	    SysFreeString(m_Info.bstrSource);
	}
	if (m_Info.bstrDescription != nullptr) {
	    SysFreeString(m_Info.bstrDescription);
	}
	if (m_Info.bstrHelpFile != nullptr) {
	    SysFreeString(m_Info.bstrHelpFile);
	}
    }

    EXCEPINFO m_Info;		/* the record owned */
};

/*
 * CTypeInfoBlock --
 *	A block that a type information or type library hands out (TYPEATTR,
 *	FUNCDESC, VARDESC, TLIBATTR) and takes back through its own release
 *	method. The owner is held by a reference of the block's own, so the
 *	block may outlive the caller's reference on its owner.
 */

template <class Owner, class Block, void (STDMETHODCALLTYPE Owner::*Give)(Block *)>
class CTypeInfoBlock {
public:
    CTypeInfoBlock() : m_pOwner(nullptr), m_pBlock(nullptr) {}
    CTypeInfoBlock(CTypeInfoBlock &&other) noexcept
	: m_pOwner(other.m_pOwner), m_pBlock(other.m_pBlock) {
	other.m_pOwner = nullptr;
	other.m_pBlock = nullptr;
    }
    CTypeInfoBlock &operator=(CTypeInfoBlock &&other) noexcept {
	if (this != &other) {
	    Reset();
	    std::swap(m_pOwner, other.m_pOwner);
	    std::swap(m_pBlock, other.m_pBlock);
	}
	return *this;
    }
    CTypeInfoBlock(const CTypeInfoBlock &) = delete;
    CTypeInfoBlock &operator=(const CTypeInfoBlock &) = delete;
    ~CTypeInfoBlock() { Reset(); }

    /*
     * Empties the holder and hands out the address for owner's call to fill;
     * the holder then gives the block back to owner. A call that fails
     * must leave the address null (callers set it null when unsure).
     */
    Block **Out(Owner *owner) {
	Reset();
	owner->AddRef();
	m_pOwner = owner;
	return &m_pBlock;
    }
    Block *Get() const { return m_pBlock; }
    Block *operator->() const { return m_pBlock; }
    explicit operator bool() const { return m_pBlock != nullptr; }
    void Reset() {
	if (m_pBlock != nullptr) {
	    (m_pOwner->*Give)(m_pBlock);
	    m_pBlock = nullptr;
	}
	if (m_pOwner != nullptr) {
	    m_pOwner->Release();
	    m_pOwner = nullptr;
	}
    }

private:
    Owner *m_pOwner;		/* one reference while Out was called */
    Block *m_pBlock;		/* the block held, or null */
};

typedef CTypeInfoBlock<ITypeInfo, TYPEATTR, &ITypeInfo::ReleaseTypeAttr>
	CTypeAttrRef;
typedef CTypeInfoBlock<ITypeInfo, FUNCDESC, &ITypeInfo::ReleaseFuncDesc>
	CFuncDescRef;
typedef CTypeInfoBlock<ITypeInfo, VARDESC, &ITypeInfo::ReleaseVarDesc>
	CVarDescRef;
typedef CTypeInfoBlock<ITypeLib, TLIBATTR, &ITypeLib::ReleaseTLibAttr>
	CLibAttrRef;

#endif /* ZEMBA_HOLDERS_H */
