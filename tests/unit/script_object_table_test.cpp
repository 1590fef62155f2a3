/*
 * script_object_table_test.cpp --
 *
 *	The script-object table on its own: entries by dispatch pointer, the
 *	two rules for reading an id word, refused repeats, a teardown that a
 *	call's pin holds back, and the exit's Close, which leaves the table
 *	empty with every reference given back.
 */

#include <gtest/gtest.h>

#include <string>

#include "object/AutoInterface.h"
#include "object/ScriptObjectTable.h"
#include "tests/helpers/CountsCheck.h"
#include "zrt.h"

extern Tcl_Interp *g_TestInterp;

class ScriptObjectTableTest : public ::testing::Test {
protected:
    void
    SetUp() override
    {
	ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
	m_Before = zrt::GetCounts();
	zrt::TypeDesc type;
	type.name = "ITable";
	zrt::LibraryDesc desc;
	desc.name = "TableLib";
	desc.types.push_back(type);
	m_pLib = zrt::CreateTypeLib(desc);
	m_pTable = new CScriptObjectTable;
	m_pSaved = CScriptObjectTable::Of(g_TestInterp);
	CScriptObjectTable::Attach(g_TestInterp, m_pTable, nullptr);
    }

    void
    TearDown() override
    {
	m_pTable->Close();
	if (m_pSaved != nullptr) {
	    CScriptObjectTable::Attach(g_TestInterp, m_pSaved, nullptr);
	} else {
	    CScriptObjectTable::Detach(g_TestInterp);
	}
	delete m_pTable;
	m_pLib->Release();
	EXPECT_TRUE(ztest::CountsAreBack(m_Before));
	OleUninitialize();
    }

    /* A new object without type information, one reference. */
    IDispatch *
    NewObject()
    {
	zrt::ObjectOptions options;
	options.typeInfo = false;
	IUnknown *unknown = zrt::CreateObject(m_pLib, 0, options);
	IDispatch *dispatch = nullptr;
	EXPECT_EQ(unknown->QueryInterface(IID_IDispatch,
		reinterpret_cast<void **>(&dispatch)), S_OK);
	unknown->Release();
	return dispatch;
    }

    /* A script object of a new object: its wrapper and id. */
    CAutoInterface *
    Wrap(std::string *id)
    {
	IDispatch *dispatch = NewObject();
	*id = Tcl_GetString(CScriptObjectTable::Wrap(g_TestInterp, dispatch));
	return m_pTable->Lookup(dispatch);
    }

    static bool
    HasCommand(const std::string &id)
    {
	return Tcl_FindCommand(g_TestInterp, id.c_str(), nullptr, 0)
		!= nullptr;
    }

    ITypeLib *m_pLib = nullptr;
    CScriptObjectTable *m_pTable = nullptr;
    CScriptObjectTable *m_pSaved = nullptr;	/* the process's table */
    zrt::Counts m_Before;		/* the runtime's counts before the test */
};

TEST_F(ScriptObjectTableTest, IdWordsReadLenientlyOrExactly)
{
    std::string id;
    CAutoInterface *w = Wrap(&id);
    ASSERT_NE(w, nullptr);
    std::string upper = id;
    for (char &c : upper) {
	c = (char) toupper((unsigned char) c);
    }

    struct Case {
	std::string word;
	bool lenient;		/* found under ID_LENIENT */
	bool asWritten;		/* found under ID_AS_WRITTEN */
    } cases[] = {
	{id, true, true},
	/* An id of decimal digits alone is its own upper case. */
	{upper, true, upper == id},
	{" " + id, true, false},
	{id + " tail", true, false},
	{"0x" + id, true, false},
	{"0" + id, true, false},
	{"xyz", false, false},
	{"", false, false},
    };
    for (const Case &c : cases) {
	EXPECT_EQ(m_pTable->Lookup(c.word.c_str(), ID_LENIENT) == w,
		c.lenient) << "'" << c.word << "'";
	EXPECT_EQ(m_pTable->Lookup(c.word.c_str(), ID_AS_WRITTEN) == w,
		c.asWritten) << "'" << c.word << "'";
    }

    EXPECT_EQ(CScriptObjectTable::Find(g_TestInterp, "xyz", ID_LENIENT),
	    nullptr);
    EXPECT_STREQ(Tcl_GetStringResult(g_TestInterp),
	    "xyz: not a script object.");
}

TEST_F(ScriptObjectTableTest, OnePointerOneWrapper)
{
    std::string id;
    CAutoInterface *w = Wrap(&id);
    IDispatch *dispatch = w->GetDispatch();

    /* Wrapping the pointer again adds a reference to the same wrapper. */
    dispatch->AddRef();
    EXPECT_EQ(std::string(Tcl_GetString(
	    CScriptObjectTable::Wrap(g_TestInterp, dispatch))), id);
    EXPECT_EQ(w->GetRefCount(), 2);
    EXPECT_EQ(zrt::RefCount(dispatch), 2u);

    /* A second wrapper of the pointer is refused, the first one stays. */
    dispatch->AddRef();
    CAutoInterface *twin = new CAutoInterface(dispatch, g_TestInterp);
    EXPECT_FALSE(m_pTable->Add(twin));
    EXPECT_EQ(m_pTable->Lookup(dispatch), w);
    EXPECT_EQ(twin->Release(), 0);
    EXPECT_EQ(m_pTable->Newest(), w);
    EXPECT_EQ(CScriptObjectTable::Older(w), nullptr);
}

TEST_F(ScriptObjectTableTest, PinnedTeardownKeepsOneReferenceForTheCall)
{
    std::string id;
    CAutoInterface *w = Wrap(&id);
    IDispatch *dispatch = w->GetDispatch();
    w->AddRef();
    dispatch->AddRef();			/* to read its count at the end */
    {
	CObjectPin pin(w);
	CScriptObjectTable::Destroy(w);
	/* Gone for scripts at once; the call keeps one reference. */
	EXPECT_TRUE(pin.IsDestroyed());
	EXPECT_EQ(m_pTable->Lookup(dispatch), nullptr);
	EXPECT_EQ(m_pTable->Newest(), nullptr);
	EXPECT_FALSE(HasCommand(id));
	EXPECT_EQ(zrt::RefCount(dispatch), 2u);
	EXPECT_EQ(w->Release(), 0);
	EXPECT_EQ(w->AddRef(), 0);
    }
    EXPECT_EQ(zrt::RefCount(dispatch), 1u);
    dispatch->Release();
}

TEST_F(ScriptObjectTableTest, CloseLeavesNothing)
{
    std::string first, second;
    CAutoInterface *a = Wrap(&first);
    CAutoInterface *b = Wrap(&second);
    b->AddRef();
    EXPECT_EQ(m_pTable->Newest(), b);
    EXPECT_EQ(CScriptObjectTable::Older(b), a);

    /* A wrapper destroyed below the exit while a call pins it: the call
     * never returns, and Close finishes it. */
    a->Pin();
    CScriptObjectTable::Destroy(a);
    m_pTable->Close();
    EXPECT_EQ(m_pTable->Newest(), nullptr);
    EXPECT_FALSE(HasCommand(first));
    EXPECT_FALSE(HasCommand(second));
    /* TearDown finds every object and reference given back. */
}
