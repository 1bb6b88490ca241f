// The C-level faces of the path, hasher, error and fuzzer types: the _New
// functions other files call with core objects made in C++, seen from Python;
// and the main-module constants of a registry made in C++.

#include "python_test_support.h"

#include "P_TavikPath.h"
#include "P_TavikTypes.h"

#include "Tavik_Definitions.h"
#include "Tavik_Error.h"
#include "Tavik_Fuzzer.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_HashSHA256.h"
#include "Tavik_NameSpace.h"
#include "Tavik_Path.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeVector.h"
#include "Tavik_Value.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueVector.h"

#include <string>

namespace test_python_path_tools {

using namespace PythonTest;

// Fixtures of TEST_F: outside the anonymous namespace, since the tests derive from them.
class PathTools : public Fixture {};

namespace {

// Binds a new object in __main__ under the given name, where the run and eval snippets of the
// tests look it up. PyModule_AddObject takes over the caller's reference when it succeeds, so
// callers pass a fresh _New result and never release it. The ASSERT macros return from this helper
// alone: a failure is recorded, but the calling test goes on.
void publish(const char *name, PyObject *object) {
  ASSERT_NE(object, nullptr) << name;
  PyObject *main = PyImport_AddModule("__main__");
  ASSERT_EQ(PyModule_AddObject(main, name, object), 0) << name;
}

// The evaluated object is a temporary that lives to the end of the full expression, so the
// borrowed pointer stays valid while str copies its text out.
std::string text(const std::string &expression) { return str(eval(expression).get()); }

} // namespace

TEST_F(PathTools, PathsMadeInCxxAreSharedWithTheirViews) {
  auto path = Tavik::Path::makeField("a");
  publish("cxx_path", P_Tavik_Path_New(path));
  publish("cxx_view", P_Tavik_PathConst_New(path));
  // The step is appended in place through the Python wrapper. The C++ path and the const view must
  // both show it afterwards, which proves that neither _New call copied the path.
  run("cxx_path.index(3)");
  EXPECT_EQ(path->representation(), ".a[3]");
  EXPECT_EQ(text("cxx_view"), ".a[3]");
  EXPECT_EQ(text("cxx_view.components()[1].value()"), "3");
  // A null path makes no wrapper.
  EXPECT_EQ(P_Tavik_Path_New(nullptr), nullptr);
  EXPECT_EQ(takeError().type, "TavikError");
}

TEST_F(PathTools, RecordsShareTheirPaths) {
  // Taking the path apart at its element step gives three pieces: the set path .s, the index 2 and
  // the path inside the element, .x.
  auto path = Tavik::Path::makeField("s")->element(2)->field("x");
  auto info = path->elementInfo();
  publish("cxx_element", P_Tavik_PathElementInfo_New(info));
  EXPECT_EQ(text("(cxx_element.set_path(), cxx_element.index(), cxx_element.element_path())"), "(.s, 2, .x)");
  // Extended from C++ after the wrapper was made, so the wrapper can report .s.y only if it holds
  // the same path object.
  info.setPath->field("y");
  // The wrapper's copy of the record shares the record's paths.
  EXPECT_EQ(text("cxx_element.set_path()"), ".s.y");
  // The split happens at the entry step: .m before it, the key 'k', and .f after it. The index(0)
  // step between entry and field shows up in neither reported path.
  auto entry = Tavik::Path::makeField("m")->entry(Tavik::ValueString::make("k"))->index(0)->field("f");
  publish("cxx_entry", P_Tavik_PathEntryKeyInfo_New(entry->entryKeyInfo()));
  EXPECT_EQ(text("(cxx_entry.map_path(), cxx_entry.key(), cxx_entry.key_path())"), "(.m, 'k', .f)");
}

TEST_F(PathTools, EntryKeyInfoWithoutKeyIsRefused) {
  // Two element steps and no map entry, so there is no key on which the path could be split.
  publish("cxx_elements", P_Tavik_PathConst_New(Tavik::Path::makeField("s")->element(1)->element(2)));
  // The expression is run through PyRun_String here because failure is the expected result: the
  // null return and the pending exception are both examined below. The module and its dictionary
  // are borrowed references, so only the result needs a Ref.
  Ref none(PyRun_String("cxx_elements.entry_key_info()", Py_eval_input,
                        PyModule_GetDict(PyImport_AddModule("__main__")),
                        PyModule_GetDict(PyImport_AddModule("__main__"))));
  EXPECT_EQ(none.get(), nullptr);
  auto raised = takeError();
  EXPECT_EQ(raised.type, "TavikError");
  // The colons on both sides pin the whole code, so 120 or 200 would not match.
  EXPECT_NE(raised.message.find(":PathErrors:20:"), std::string::npos) << raised.message;
  EXPECT_NE(raised.message.find("[entryKeyInfo]."), std::string::npos) << raised.message;
}

TEST_F(PathTools, HashersAndTheirViewShareOneState) {
  auto sha = Tavik::HashSHA256::make();
  publish("cxx_sha", P_Tavik_HashSHA256_New(sha));
  // Made from the same shared hasher as cxx_sha. Feeding 'ab' through one wrapper and 'c' through
  // the other must therefore give the digest of the three bytes 'abc', whichever side is asked for
  // it.
  publish("cxx_view_of_sha", P_Tavik_Hashing_New(sha));
  run("cxx_sha.update(kqtavik.ValueBlob(b'ab'))\ncxx_view_of_sha.update(kqtavik.ValueBlob(b'c'))");
  EXPECT_EQ(sha->hexDigest(), Tavik::HashSHA256::hash("abc", 3));
  EXPECT_EQ(text("cxx_view_of_sha.hexdigest()"), Tavik::HashSHA256::hash("abc", 3));
  EXPECT_EQ(text("kqtavik.HashSHA1.hash(kqtavik.ValueBlob(b'abc'))"), Tavik::HashSHA1::hash("abc", 3));
}

TEST_F(PathTools, ErrorsCrossAsCopies) {
  // The negative code and the colon inside the message are the awkward cases for the parse below,
  // since the error text itself uses colons as separators.
  Tavik::Error error("host1", "proc", "Tavik.X", "XErrors", -2, "a:b");
  publish("cxx_error", P_Tavik_Error_New(error));
  EXPECT_EQ(text("(cxx_error.hostname(), cxx_error.process_name(), cxx_error.code(), cxx_error.message())"),
            "('host1', 'proc', -2, 'a:b')");
  // The error text is pasted into a Python literal between single quotes, so the fields chosen
  // above must not bring in a quote, a backslash or a line break.
  EXPECT_EQ(text("kqtavik.Error.parse('" + std::string(error.what()) + "').explained()"), error.explained());
}

TEST_F(PathTools, FuzzerOverARegistryMadeInCxx) {
  auto definitions = Tavik::Definitions::make();
  auto fuzzer = Tavik::Fuzzer::make(definitions);
  publish("cxx_fuzzer", P_Tavik_Fuzzer_New(fuzzer));
  // The setter works on the fuzzer shared with C++, so the new size shows in the C++ field and in
  // the length of the next vector fuzzed from C++.
  run("cxx_fuzzer.set_vector_size(5)");
  EXPECT_EQ(fuzzer->vectorSize, 5u);
  auto vector = fuzzer->fuzzType(Tavik::TypeVector::make(Tavik::TypeInt32::Instance()));
  EXPECT_EQ(Tavik::valueAs<Tavik::ValueVector>(*vector).size(), 5u);
  // A negative size has to be refused before anything is stored; the last check confirms that the
  // earlier 5 is still in place.
  Ref refused(PyRun_String("cxx_fuzzer.set_vector_size(-1)", Py_eval_input,
                           PyModule_GetDict(PyImport_AddModule("__main__")),
                           PyModule_GetDict(PyImport_AddModule("__main__"))));
  EXPECT_EQ(refused.get(), nullptr);
  EXPECT_EQ(takeError().message, "the size must not be negative");
  EXPECT_EQ(fuzzer->vectorSize, 5u);
}

TEST_F(PathTools, ConstantsOfARegistryMadeInCxx) {
  auto definitions = Tavik::Definitions::make();
  // The constant names are derived from both names in upper case with underscores: myApp and
  // userName give MY_APP_T_USER_NAME for the concept and MY_APP_K_USER_NAME for its key type.
  Tavik::NameSpace app(Tavik::UUId::parse("4e1f3c2a-7b6d-4c5e-9f80-a1b2c3d4e5f7"), "myApp");
  definitions->createConcept(app, "userName", "");
  publish("cxx_registry", P_Tavik_DefinitionsConst_New(definitions));
  // The first discard runs before anything was injected and must pass without an error.
  run("cxx_registry.discard()\ncxx_registry.inject()");
  EXPECT_EQ(text("type(MY_APP_T_USER_NAME).__name__, type(MY_APP_K_USER_NAME).__name__"),
            "('TypeConcept', 'TypeKey')");
  // The second call finds the constants already gone, so discarding has to be repeatable.
  run("cxx_registry.discard()\ncxx_registry.discard()");
  EXPECT_EQ(text("'MY_APP_T_USER_NAME' in globals() or 'MY_APP_K_USER_NAME' in globals()"), "False");
}

} // namespace test_python_path_tools
