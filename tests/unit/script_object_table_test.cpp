/*
 * script_object_table_test.cpp --
 *
 *	The script-object table on its own: entries by dispatch pointer and by
 *	id, refused repeats and removals, and its destruction, which frees a
 *	leftover wrapper's storage and leaves that wrapper's command harmless.
 */

#include <gtest/gtest.h>

#include "object/AutoInterface.h"
#include "package/Package.h"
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
	ITypeLib *lib = zrt::CreateTypeLib(desc);
	/*
	 * No type information: a wrapper then owns nothing but its reference,
	 * which a test can give back after the wrapper's storage was freed.
	 */
	zrt::ObjectOptions options;
	options.typeInfo = false;
	IUnknown *unknown = zrt::CreateObject(lib, 0, options);
	lib->Release();
	ASSERT_EQ(unknown->QueryInterface(IID_IDispatch,
		reinterpret_cast<void **>(&m_pDispatch)), S_OK);
	unknown->Release();
    }

    void
    TearDown() override
    {
	EXPECT_TRUE(ztest::CountsAreBack(m_Before));
	OleUninitialize();
    }

    IDispatch *m_pDispatch = nullptr;	/* one reference, handed to a wrapper */
    zrt::Counts m_Before;		/* the runtime's counts before the test */
};

TEST_F(ScriptObjectTableTest, EntriesByPointerAndById)
{
    CScriptObjectTable table;
    CAutoInterface *w = new CAutoInterface(m_pDispatch, g_TestInterp);
    std::string id = w->GetId();
    IDispatch *other = reinterpret_cast<IDispatch *>(&table);

    EXPECT_FALSE(table.Add(nullptr));
    EXPECT_TRUE(table.Add(w));
    EXPECT_FALSE(table.Add(w));			/* the key is present */
    EXPECT_EQ(table.Find(m_pDispatch), w);

    /*
     * Another wrapper of the same pointer is refused and the first one's
     * entry stays. It lives in an interpreter of its own, so that its
     * command does not replace (and so destroy) the first one's.
     */
    Tcl_Interp *otherInterp = Tcl_CreateInterp();
    m_pDispatch->AddRef();
    CAutoInterface *twin = new CAutoInterface(m_pDispatch, otherInterp);
    EXPECT_FALSE(table.Add(twin));
    EXPECT_EQ(table.Find(m_pDispatch), w);
    EXPECT_EQ(table.FindById(id.c_str()), w);
    EXPECT_EQ(twin->Release(), 0);
    Tcl_DeleteInterp(otherInterp);

    EXPECT_EQ(table.FindById(id.c_str()), w);
    EXPECT_EQ(table.Find(other), nullptr);
    EXPECT_EQ(table.FindById("xyz"), nullptr);
    EXPECT_FALSE(table.Remove(other));
    EXPECT_FALSE(table.RemoveObject(nullptr));
    EXPECT_EQ(table.Find(m_pDispatch), w);	/* failed removals changed nothing */
    EXPECT_TRUE(table.RemoveObject(w));
    EXPECT_EQ(table.Find(m_pDispatch), nullptr);
    EXPECT_FALSE(table.RemoveObject(w));

    EXPECT_EQ(w->Release(), 0);
    EXPECT_EQ(Tcl_FindCommand(g_TestInterp, id.c_str(), nullptr, 0), nullptr);
}

TEST_F(ScriptObjectTableTest, DestructionFreesLeftoversAndDisconnectsTheirCommands)
{
    CScriptObjectTable *table = new CScriptObjectTable;
    CAutoInterface *w = new CAutoInterface(m_pDispatch, g_TestInterp);
    std::string id = w->GetId();
    ASSERT_TRUE(table->Add(w));
    w->CreateCommand();

    /* Frees the wrapper's storage without its destruction. */
    delete table;

    /* The command outlived its wrapper: it answers, touching nothing. */
    ASSERT_NE(Tcl_FindCommand(g_TestInterp, id.c_str(), nullptr, 0), nullptr);
    EXPECT_EQ(Tcl_Eval(g_TestInterp, (id + " addref").c_str()), TCL_ERROR);
    EXPECT_EQ(std::string(Tcl_GetStringResult(g_TestInterp)),
	    id + ": not a script object.");
    EXPECT_EQ(Tcl_Eval(g_TestInterp, ("rename " + id + " {}").c_str()),
	    TCL_OK);

    /* Its one reference on the object stayed; give it back here. */
    EXPECT_EQ(zrt::RefCount(m_pDispatch), 1u);
    m_pDispatch->Release();
}
