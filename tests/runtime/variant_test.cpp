/*
 * variant_test.cpp --
 *
 *	VariantInit, VariantClear and VariantCopy: what a clear releases, what a
 *	copy duplicates, the types they refuse; and the owning zrt::Variant.
 */

#include <gtest/gtest.h>

#include "fixture.h"
#include "zrt.h"

namespace {

using rttest::CCounted;

BSTR
WithNul()
{
    const OLECHAR text[] = {'a', 0, 'b'};
    return SysAllocStringLen(text, 3);
}

class VariantTest : public rttest::RuntimeTest {
};

TEST_F(VariantTest, InitMakesEmpty)
{
    VARIANT v;
    v.vt = VT_BSTR;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST_F(VariantTest, ClearReleasesWhatTheVariantOwns)
{
    long strings = zrt::GetCounts().strings;
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"text");
    ASSERT_EQ(zrt::GetCounts().strings, strings + 1);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(zrt::GetCounts().strings, strings);

    CCounted obj;
    obj.AddRef();
    v.vt = VT_UNKNOWN;
    v.punkVal = &obj;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(obj.m_Refs, 1u);
    EXPECT_EQ(v.vt, VT_EMPTY);

    /* Null strings and objects are no error. */
    v.vt = VT_BSTR;
    v.bstrVal = nullptr;
    EXPECT_EQ(VariantClear(&v), S_OK);
    v.vt = VT_DISPATCH;
    v.pdispVal = nullptr;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST_F(VariantTest, ClearLeavesReferencedValuesAlone)
{
    BSTR text = SysAllocString(u"kept");
    CCounted obj;
    IUnknown *unk = &obj;
    VARIANT v;
    v.vt = VT_BYREF | VT_BSTR;
    v.pbstrVal = &text;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_BYREF | VT_UNKNOWN;
    v.ppunkVal = &unk;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(obj.m_Refs, 1u);
    EXPECT_EQ(zrt::Utf8FromBstr(text), "kept");
    SysFreeString(text);
}

TEST_F(VariantTest, ClearRefusesInvalidTypesAndLeavesThem)
{
    const VARTYPE bad[] = {15, VT_VOID, VT_HRESULT, VT_PTR, VT_LPSTR,
	VT_BYREF | VT_EMPTY, VT_ARRAY | VT_NULL, VT_VECTOR | VT_I4,
	VT_RESERVED | VT_I4, 0x0fff};
    for (VARTYPE vt : bad) {
	VARIANT v;
	v.vt = vt;
	v.lVal = 99;
	EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << "vt " << vt;
	EXPECT_EQ(v.vt, vt);
	EXPECT_EQ(v.lVal, 99);
    }
}

TEST_F(VariantTest, CopyDuplicatesStringsKeepingTheirLength)
{
    VARIANT src, dest;
    src.vt = VT_BSTR;
    src.bstrVal = WithNul();
    VariantInit(&dest);
    ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
    ASSERT_EQ(dest.vt, VT_BSTR);
    EXPECT_NE(dest.bstrVal, src.bstrVal);
    ASSERT_EQ(SysStringLen(dest.bstrVal), 3u);
    EXPECT_EQ(dest.bstrVal[1], 0);
    EXPECT_EQ(dest.bstrVal[2], 'b');
    VariantClear(&src);
    EXPECT_EQ(dest.bstrVal[0], 'a');	/* the copy stands on its own */
    VariantClear(&dest);
}

TEST_F(VariantTest, CopyAddsReferencesAndCopiesReferencesShallowly)
{
    CCounted obj;
    VARIANT src, dest;
    VariantInit(&dest);
    src.vt = VT_UNKNOWN;
    src.punkVal = &obj;
    ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
    EXPECT_EQ(dest.punkVal, &obj);
    EXPECT_EQ(obj.m_Refs, 2u);
    VariantClear(&dest);
    EXPECT_EQ(obj.m_Refs, 1u);

    BSTR text = SysAllocString(u"ref");
    long strings = zrt::GetCounts().strings;
    src.vt = VT_BYREF | VT_BSTR;
    src.pbstrVal = &text;
    ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
    EXPECT_EQ(dest.vt, VT_BYREF | VT_BSTR);
    EXPECT_EQ(dest.pbstrVal, &text);
    EXPECT_EQ(zrt::GetCounts().strings, strings);
    VariantClear(&dest);
    SysFreeString(text);
}

TEST_F(VariantTest, CopyClearsTheDestinationFirst)
{
    long strings = zrt::GetCounts().strings;
    VARIANT src, dest;
    dest.vt = VT_BSTR;
    dest.bstrVal = SysAllocString(u"old");
    src.vt = VT_I4;
    src.lVal = 3;
    ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
    EXPECT_TRUE(rttest::IsI4(dest, 3));
    EXPECT_EQ(zrt::GetCounts().strings, strings);

    /* Onto itself: nothing changes, nothing is freed. */
    dest.vt = VT_BSTR;
    dest.bstrVal = SysAllocString(u"self");
    ASSERT_EQ(VariantCopy(&dest, &dest), S_OK);
    EXPECT_TRUE(rttest::IsStr(dest, "self"));
    VariantClear(&dest);
    EXPECT_EQ(zrt::GetCounts().strings, strings);
}

TEST_F(VariantTest, CopyRefusesInvalidSourcesAndDestinations)
{
    VARIANT src, dest;
    src.vt = VT_VOID;
    dest.vt = VT_I4;
    dest.lVal = 8;
    EXPECT_EQ(VariantCopy(&dest, &src), DISP_E_BADVARTYPE);
    EXPECT_TRUE(rttest::IsI4(dest, 8));

    src.vt = VT_I4;
    src.lVal = 1;
    dest.vt = 15;
    EXPECT_EQ(VariantCopy(&dest, &src), DISP_E_BADVARTYPE);
    EXPECT_EQ(dest.vt, 15);
}

TEST_F(VariantTest, CopyKeepsDecimalsWhole)
{
    VARIANT src, dest;
    VariantInit(&dest);
    src.decVal.Hi32 = 0x12345678;
    src.decVal.Lo64 = 0x9abcdef012345678ull;
    src.decVal.scale = 7;
    src.decVal.sign = 0x80;
    src.vt = VT_DECIMAL;
    ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
    EXPECT_EQ(dest.vt, VT_DECIMAL);
    EXPECT_EQ(dest.decVal.Hi32, 0x12345678u);
    EXPECT_EQ(dest.decVal.Lo64, 0x9abcdef012345678ull);
    EXPECT_EQ(dest.decVal.scale, 7);
    EXPECT_EQ(dest.decVal.sign, 0x80);
}

TEST_F(VariantTest, OwningWrapperCopiesAndFrees)
{
    long strings = zrt::GetCounts().strings;
    {
	zrt::Variant a = zrt::Variant::Str("h\xC3\xA9llo");
	zrt::Variant b(a);
	zrt::Variant c;
	c = b;
	c = c;
	EXPECT_EQ(zrt::GetCounts().strings, strings + 3);
	EXPECT_NE(a.get()->bstrVal, b.get()->bstrVal);
	EXPECT_TRUE(rttest::IsStr(*c.get(), "h\xC3\xA9llo"));
	c = zrt::Variant::I4(1);
	EXPECT_EQ(zrt::GetCounts().strings, strings + 2);
	zrt::Variant d(*a.get());
	EXPECT_TRUE(rttest::IsStr(*d.get(), "h\xC3\xA9llo"));
    }
    EXPECT_EQ(zrt::GetCounts().strings, strings);

    CCounted obj;
    {
	VARIANT v;
	v.vt = VT_UNKNOWN;
	v.punkVal = &obj;
	zrt::Variant held(v);
	EXPECT_EQ(obj.m_Refs, 2u);
    }
    EXPECT_EQ(obj.m_Refs, 1u);
}

TEST_F(VariantTest, Makers)
{
    EXPECT_TRUE(rttest::IsI4(*zrt::Variant::I4(-7).get(), -7));
    zrt::Variant i2 = zrt::Variant::I2(-2), r4 = zrt::Variant::R4(1.5f);
    zrt::Variant r8 = zrt::Variant::R8(2.25), t = zrt::Variant::Bool(true);
    zrt::Variant f = zrt::Variant::Bool(false), n = zrt::Variant::Null();
    EXPECT_EQ(i2.get()->vt, VT_I2);
    EXPECT_EQ(i2.get()->iVal, -2);
    EXPECT_EQ(r4.get()->vt, VT_R4);
    EXPECT_EQ(r4.get()->fltVal, 1.5f);
    EXPECT_EQ(r8.get()->vt, VT_R8);
    EXPECT_EQ(r8.get()->dblVal, 2.25);
    EXPECT_EQ(t.get()->vt, VT_BOOL);
    EXPECT_EQ(t.get()->boolVal, VARIANT_TRUE);
    EXPECT_EQ(f.get()->boolVal, VARIANT_FALSE);
    EXPECT_EQ(n.get()->vt, VT_NULL);
    zrt::Variant empty = zrt::Variant::Str("");
    ASSERT_EQ(empty.get()->vt, VT_BSTR);
    ASSERT_NE(empty.get()->bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(empty.get()->bstrVal), 0u);
}

}  // namespace
