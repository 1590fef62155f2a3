/*
 * invoke_test.cpp --
 *
 *	Property access and method invocation against a hand-made object whose
 *	answers a script cannot choose: a name lookup that fails with something
 *	other than DISP_E_UNKNOWNNAME, success codes other than S_OK, and calls
 *	that fail after the object was handed strings.
 */

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/AutoInterface.h"
#include "object/Call.h"
#include "AutomationSuite.h"
#include "tests/helpers/CountsCheck.h"

extern Tcl_Interp *g_TestInterp;

namespace {

/*
 * CFakeDispatch --
 *	An object without type information whose GetIDsOfNames and Invoke
 *	answer what the test sets, and which records what Invoke was given.
 */

class CFakeDispatch : public IDispatch {
public:
    HRESULT m_NamesResult = S_OK;	/* what GetIDsOfNames answers */
    HRESULT m_InvokeResult = S_OK;	/* what Invoke answers */
    VARTYPE m_ResultType = VT_EMPTY;	/* Invoke's value: VT_BSTR or empty */
    int m_NameCalls = 0;		/* GetIDsOfNames calls */
    int m_InvokeCalls = 0;		/* Invoke calls */
    std::vector<VARTYPE> m_ArgTypes;	/* rgvarg types of the last Invoke */
    ULONG m_Refs = 1;			/* references held on it */

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override {
	*out = nullptr;
	return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_Refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override {
	*count = 0;
	return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID,
	    ITypeInfo **out) override {
	*out = nullptr;
	return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID,
	    DISPID *ids) override {
	m_NameCalls++;
	ids[0] = 5;
	return m_NamesResult;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD,
	    DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
	    UINT *) override {
	m_InvokeCalls++;
	m_ArgTypes.clear();
	for (UINT i = 0; i < params->cArgs; i++) {
	    m_ArgTypes.push_back(V_VT(&params->rgvarg[i]));
	}
	if (result != nullptr && m_ResultType == VT_BSTR) {
	    V_VT(result) = VT_BSTR;
	    V_BSTR(result) = SysAllocString(u"value");
	}
	return m_InvokeResult;
    }
};

} // namespace

class InvokeTest : public AutomationSuite {
protected:
    void
    SetUp() override
    {
	m_Before = zrt::GetCounts();
	m_pWrapper = new CAutoInterface(&m_Object, g_TestInterp);
    }

    /* The wrapper goes with its one reference; no string stays behind. */
    void
    TearDown() override
    {
	EXPECT_EQ(m_pWrapper->Release(), 0);
	for (Tcl_Obj *word : m_Words) {
	    Tcl_DecrRefCount(word);
	}
	EXPECT_EQ(m_Object.m_Refs, 0u);
	EXPECT_TRUE(ztest::CountsAreBack(m_Before));
    }

    /* The interpreter result of the last operation. */
    static std::string Result() { return Tcl_GetStringResult(g_TestInterp); }

    /* Script words as the object command receives them; freed with the
     * test. */
    Tcl_Obj *
    Word(const char *text)
    {
	Tcl_Obj *obj = Tcl_NewStringObj(text, -1);
	Tcl_IncrRefCount(obj);
	m_Words.push_back(obj);
	return obj;
    }
    std::vector<Tcl_Obj *>
    Words(std::initializer_list<const char *> texts)
    {
	std::vector<Tcl_Obj *> words;
	for (const char *text : texts) {
	    words.push_back(Word(text));
	}
	return words;
    }
    std::vector<Tcl_Obj *> m_Words;

    /* The object command's set, get and method calls. */
    int
    Call(WORD flags, Tcl_Obj *name, int argc, Tcl_Obj *const argv[])
    {
	CCall call;
	call.m_pObject = m_pWrapper;
	call.m_pMember = name;
	call.m_Flags = flags;
	call.m_Argc = argc;
	call.m_Argv = argv;
	return CallMember(g_TestInterp, call);
    }
    int
    SetProperty(Tcl_Obj *name, Tcl_Obj *value)
    {
	return Call(DISPATCH_PROPERTYPUT, name, 1, &value);
    }
    int
    GetProperty(Tcl_Obj *name)
    {
	return Call(DISPATCH_PROPERTYGET, name, 0, nullptr);
    }
    int
    InvokeMethod(Tcl_Obj *name, int argc, Tcl_Obj *const argv[])
    {
	return Call(DISPATCH_METHOD, name, argc, argv);
    }

    CFakeDispatch m_Object;
    CAutoInterface *m_pWrapper = nullptr;
    zrt::Counts m_Before;		/* the runtime's counts before */
};

TEST_F(InvokeTest, FailedNameLookupOtherThanUnknownNameMakesNoCall)
{
    std::vector<Tcl_Obj *> args = Words({"a", "b"});
    for (HRESULT hr : {E_FAIL, E_OUTOFMEMORY, S_FALSE}) {
	m_Object.m_NamesResult = hr;
	EXPECT_EQ(SetProperty(Word("Name"), Word("v")), TCL_ERROR);
	EXPECT_EQ(Result(), "The call to identify the property name failed.");
	EXPECT_EQ(GetProperty(Word("Name")), TCL_ERROR);
	EXPECT_EQ(Result(), "The call to identify the property name failed.");
	EXPECT_EQ(InvokeMethod(Word("Go"), 2, args.data()), TCL_ERROR);
	EXPECT_EQ(Result(), "The call to identify the method name failed.");
    }
    EXPECT_EQ(m_Object.m_NameCalls, 9);
    EXPECT_EQ(m_Object.m_InvokeCalls, 0);
}

TEST_F(InvokeTest, CallCommandsNameTheFailedLookupsHresult)
{
    /* The call commands ask the object for a name it cannot look up. */
    m_Object.m_NamesResult = E_FAIL;
    CCall call;
    call.m_pObject = m_pWrapper;
    call.m_pMember = Word("Go");
    call.m_Flags = DISPATCH_METHOD;
    call.m_Names = NAMES_ANY;
    call.m_Words = WORDS_EXACT;
    call.m_Result = RESULT_VALUE;
    EXPECT_EQ(CallMember(g_TestInterp, call), TCL_ERROR);
    EXPECT_EQ(Result(), "cannot look up \"Go\": 0x80004005");
    EXPECT_EQ(m_Object.m_InvokeCalls, 0);
}

TEST_F(InvokeTest, InvokeSucceedsOnlyWithSOk)
{
    /*
     * S_FALSE is a success code, but not S_OK: the call failed, and the
     * value that the object delivered with it is not taken as the result
     * but given back (TearDown counts the strings).
     */

    std::vector<Tcl_Obj *> args = Words({"text", "12"});
    m_Object.m_InvokeResult = S_FALSE;
    m_Object.m_ResultType = VT_BSTR;
    EXPECT_EQ(SetProperty(Word("Name"), Word("v")), TCL_ERROR);
    EXPECT_EQ(Result(), "Unknown Error");
    EXPECT_EQ(InvokeMethod(Word("Go"), 2, args.data()), TCL_ERROR);
    EXPECT_EQ(Result(), "Unknown Error");
    /* Both arguments reached the object, the last one first. */
    EXPECT_EQ(m_Object.m_ArgTypes, (std::vector<VARTYPE>{VT_I4, VT_BSTR}));
    EXPECT_EQ(GetProperty(Word("Name")), TCL_ERROR);
    EXPECT_EQ(Result(), "Unknown Error");
    EXPECT_EQ(m_Object.m_InvokeCalls, 3);

    m_Object.m_InvokeResult = S_OK;
    EXPECT_EQ(GetProperty(Word("Name")), TCL_OK);
    EXPECT_EQ(Result(), "value");
}

TEST_F(InvokeTest, ArgumentStringsAreFreedWhateverTheOutcome)
{
    std::vector<Tcl_Obj *> args = Words({"one", "two", "three"});
    for (HRESULT hr : {S_OK, DISP_E_TYPEMISMATCH, DISP_E_EXCEPTION}) {
	m_Object.m_InvokeResult = hr;
	InvokeMethod(Word("Go"), 3, args.data());
	SetProperty(Word("Name"), Word("word"));
	EXPECT_TRUE(ztest::CountsAreBack(m_Before, zrt::GetCounts(),
		{"strings"}));
    }
}

TEST_F(InvokeTest, AWordThatIsNotTextIsRefusedBeforeAnyCall)
{
    /*
     * Bytes that are not UTF-8 reach a command only from C. Tcl 9 would
     * read them as other characters: the object command refuses them,
     * naming the word and the character, before it looks up a name or
     * makes a call, also when they are in an element of a list that has
     * no text yet (whose text the check does not make otherwise). Tcl
     * 8.6 reads such bytes as characters, as it always has, and the call
     * is made.
     */

    Tcl_Obj *bad = Tcl_NewStringObj("ab\xc0z", 4);
    Tcl_IncrRefCount(bad);
    m_Words.push_back(bad);
    Tcl_Obj *elements[] = {Word("ok"), bad};
    Tcl_Obj *list = Tcl_NewListObj(2, elements);
    Tcl_IncrRefCount(list);
    m_Words.push_back(list);
    struct {
	Tcl_Obj *word;
	const char *message;
	const char *errorCode;
    } cases[] = {
	{bad, "invalid byte sequence in word 3 at index 2: '\\xC0'",
	    "ZEMBA TEXT {word 3 index 2}"},
	{list, "invalid byte sequence in word 3 at index 5: '\\xC0'",
	    "ZEMBA TEXT {word 3 index 5}"},
    };
    int calls = 0;
    for (const auto &c : cases) {
	std::vector<Tcl_Obj *> words = {Word(m_pWrapper->GetId()),
		Word("Go"), Word("ok"), c.word};
	int code = ObjectCmd(m_pWrapper, g_TestInterp, 4, words.data());
#if TCL_MAJOR_VERSION >= 9
	EXPECT_EQ(code, TCL_ERROR);
	EXPECT_EQ(Result(), c.message);
	Tcl_Obj *options = Tcl_GetReturnOptions(g_TestInterp, code);
	Tcl_IncrRefCount(options);
	Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
	Tcl_IncrRefCount(key);
	Tcl_Obj *errorCode = nullptr;
	Tcl_DictObjGet(nullptr, options, key, &errorCode);
	ASSERT_NE(errorCode, nullptr);
	EXPECT_STREQ(Tcl_GetString(errorCode), c.errorCode);
	Tcl_DecrRefCount(key);
	Tcl_DecrRefCount(options);
	EXPECT_EQ(m_Object.m_NameCalls, 0);
	EXPECT_EQ(m_Object.m_InvokeCalls, 0);
#else
	EXPECT_EQ(code, TCL_OK);
	EXPECT_EQ(m_Object.m_InvokeCalls, ++calls);
#endif
    }
    (void) calls;
}
