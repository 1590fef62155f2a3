/*
 * fixture.h --
 *
 *	What the runtime's tests share: a test base that initialises the
 *	calling thread and proves at the end that the test gave back every
 *	string, object, reference, description and array it took (the holders
 *	of automation/Holders.h own what a test takes); an object that only
 *	counts its references;
 *	a small library with a dispatch interface and an enumeration, and a
 *	test base with an object over it; and a helper that invokes with
 *	arguments in script order.
 */

#ifndef ZEMBA_TESTS_RUNTIME_FIXTURE_H
#define ZEMBA_TESTS_RUNTIME_FIXTURE_H

#include <gtest/gtest.h>

#include "automation/Holders.h"
#include "tests/helpers/Counted.h"
#include "tests/helpers/CountsCheck.h"
#include "zrt.h"

#include <string>
#include <vector>

namespace rttest {

/* An object on the test's stack that only counts its references. */
using ztest::CCounted;

/*
 * RuntimeTest --
 *	Initialises the thread for the test and, after it, checks that every
 *	account is back where it was and no call came late.
 */

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
	m_Before = zrt::GetCounts();
	ASSERT_EQ(OleInitialize(nullptr), S_OK);
    }
    void TearDown() override {
	zrt::UnregisterAllClasses();
	OleUninitialize();
	EXPECT_TRUE(ztest::CountsAreBack(m_Before));
    }
    zrt::Counts m_Before;		/* the accounts before the test */
};

/* Memids of the sample interface. */
enum {
    ID_ADD = 1,		/* method Add(a I4, [b I4]) I4: a+b, b missing: a+100 */
    ID_NAME = 2,	/* propget/propput Name BSTR, initially "widget" */
    ID_FAIL = 3,	/* method Fail(): raises an exception */
    ID_SUM = 4,		/* method Sum(first I4, ...) I4: vararg sum */
    ID_COUNT = 5,	/* propget Count I4 only, stored 7, declared I4 */
    ID_ECHO = 6,	/* method Echo(v VARIANT) VARIANT */
    ID_LABEL = 7,	/* propget Label BSTR over a stored I4 */
    ID_CHILD = 8,	/* propget Child DISPATCH, nothing stored */
    ID_SIZE = 10,	/* variable Size I4, initially 3 */
    ID_FIXED = 11	/* variable Fixed BSTR, read-only */
};

/* A function description with the fields tests set most. */
zrt::Function Func(const std::string &name, MEMBERID memid, INVOKEKIND kind,
	VARTYPE ret, std::vector<zrt::Param> params = {}, SHORT opt = 0);

/*
 * ObjectTest --
 *	A RuntimeTest with a library (Library(), the sample one unless a
 *	test's class says otherwise) and an object over its type 0, both
 *	given back before the accounts are checked.
 */

class ObjectTest : public RuntimeTest {
protected:
    virtual zrt::LibraryDesc Library();
    void SetUp() override;
    void TearDown() override;

    /* A new object over the library's type 0, as IDispatch. */
    IDispatch *Make(zrt::ObjectOptions options = {});
    IDispatch *Obj() { return m_Object.Get(); }

    CInterfaceRef<ITypeLib> m_Lib;	/* the library */
    CInterfaceRef<IDispatch> m_Object;	/* an object over its type 0 */
};

/*
 * SampleLibrary --
 *	A library "SampleLib": type 0 the dispatch interface IWidget (see the
 *	memids above), type 1 the enumeration Colors (Red = 1; Green declared
 *	I4, stored as the text "2"; Shade not a constant).
 */

zrt::LibraryDesc SampleLibrary();

/*
 * InvokeArgs --
 *	Invokes with the arguments in script order (they go into rgvarg last
 *	first); a put passes its value last and names it DISPID_PROPERTYPUT.
 */

HRESULT InvokeArgs(IDispatch *disp, DISPID memid, WORD flags,
	const std::vector<zrt::Variant> &args, VARIANT *result,
	UINT *argErr = nullptr, EXCEPINFO *excep = nullptr);

/* The marker of a missing argument: VT_ERROR holding DISP_E_PARAMNOTFOUND. */
zrt::Variant Missing();
/* An I4 from a variant, or a failure. */
::testing::AssertionResult IsI4(const VARIANT &v, LONG expected);
/* A BSTR with the UTF-8 text. */
::testing::AssertionResult IsStr(const VARIANT &v, const std::string &text);

}  // namespace rttest

#endif /* ZEMBA_TESTS_RUNTIME_FIXTURE_H */
