// The registry and function wrappers over core objects made in C++: wrappers
// refuse a null core pointer, and a pool built here (as a host would build
// one) exercises the call paths that the test host's two functions do not: no
// parameter, a body that raises, a body that answers the wrong type, a
// function named like an attribute of the view, and parameters named by the core.

#include "python_test_support.h"

#include "P_TavikRegistry.h"

#include "Tavik_Attachment.h"
#include "Tavik_DefinitionsCollector.h"
#include "Tavik_DefinitionsInspector.h"
#include "Tavik_DefinitionsMapper.h"
#include "Tavik_Function.h"
#include "Tavik_FunctionErrors.h"
#include "Tavik_FunctionPool.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_Value.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"

#include <functional>
#include <string>
#include <vector>

namespace test_python_registry {

using namespace PythonTest;

class Registry : public Fixture {
protected:
  // Hides the static function of the same name in Fixture, which googletest then no longer calls
  // by itself, so the definition has to call it first.
  static void SetUpTestSuite();
};

namespace {

using Values = std::vector<std::shared_ptr<Tavik::Value>>;
using Body = std::function<std::shared_ptr<Tavik::Value>(const Values &)>;

// A pool function whose behaviour is handed in as a callable, so that each odd case of the tests
// can be written as a lambda instead of a class of its own.
class Local final : public Tavik::Function {
public:
  Local(std::shared_ptr<Tavik::FunctionPrototype> prototype, std::string documentation, Body body)
      : Tavik::Function(std::move(prototype), std::move(documentation)), _body(std::move(body)) {}

protected:
  // Hands the arguments to the body and its answer back without checking either. An answer that
  // does not fit the prototype therefore leaves here unchanged, and the function called "wrong"
  // depends on that.
  std::shared_ptr<Tavik::Value> _call(const Values &arguments) const override { return _body(arguments); }

private:
  // Owned by the function object, so it lasts as long as the pool holds the function. The bodies
  // given below capture nothing and so depend on no outside lifetime.
  Body _body;
};

// Builds the prototype from named parameters. The function with parameters named by the core does
// not come through here, because its prototype is made from types alone.
void add(Tavik::FunctionPool &pool, std::string name,
         std::vector<Tavik::FunctionPrototype::Parameter> parameters, std::shared_ptr<Tavik::Type> result,
         Body body) {
  pool.add(std::make_shared<Local>(
      Tavik::FunctionPrototype::make(std::move(name), std::move(parameters), std::move(result)), "", body));
}

// Makes the object visible to the snippets as a global of __main__. The module takes over the
// reference on success, so the caller must not release it.
void publish(const char *name, PyObject *object) {
  ASSERT_NE(object, nullptr) << name;
  ASSERT_EQ(PyModule_AddObject(PyImport_AddModule("__main__"), name, object), 0) << name;
}

} // namespace

void Registry::SetUpTestSuite() {
  Fixture::SetUpTestSuite();
  // Set-up can be entered more than once in a process, for instance when googletest repeats the
  // tests. The flag keeps the pool and the Python helpers from being made a second time.
  static bool made = false;
  if (made) {
    return;
  }
  made = true;
  auto pool =
      Tavik::FunctionPool::make(Tavik::UUId::parse("0c6e2d8a-1b3f-4e5d-8a7c-9b0d1e2f3a4b"), "local", "");
  const auto int32 = Tavik::TypeInt32::Instance();
  const auto string = Tavik::TypeString::Instance();
  add(*pool, "ping", {}, string, [](const Values &) { return Tavik::ValueString::make("pong"); });
  // The return type is spelled out because a lambda that only throws would be deduced as returning
  // void and would not convert to Body. The argument travels in the error, so calling
  // fail("inner") must end in "unregistered function inner.".
  add(*pool, "fail", {{"text", string}}, int32, [](const Values &arguments) -> std::shared_ptr<Tavik::Value> {
    throw Tavik::FunctionErrors::unregisteredFunctionName(
        "Local", Tavik::valueAs<Tavik::ValueString>(*arguments[0]).value);
  });
  // Declares int32 but answers a string, to reach the result check that follows the call.
  add(*pool, "wrong", {}, int32, [](const Values &) { return Tavik::ValueString::make("not a number"); });
  // Bears the name of a special method of the view, to show that attribute access prefers the
  // pool's function.
  add(*pool, "__dir__", {}, string, [](const Values &) { return Tavik::ValueString::make("shadowed"); });
  // Only types are given, so the core supplies the names: the function becomes "lambda" and its
  // parameters p0 and p1. Answering the first argument satisfies the int32 result.
  pool->add(std::make_shared<Local>(Tavik::FunctionPrototype::makeFromTypes({int32, string}, int32), "made",
                                    [](const Values &arguments) { return arguments[0]; }));
  publish("local", P_Tavik_FunctionPool_New(pool));
  // The star import lets the test snippets use the module's names unqualified. The raises helper
  // demands the exact exception class, so a subclass fails the check; an exception of another kind
  // passes through, and a call that raises nothing ends in an AssertionError.
  run(R"(
import kqtavik
from kqtavik import *

def raises(kind, f, *args, ends=None, equal=None, contains=None):
    try:
        f(*args)
    except kind as e:
        text = str(e)
        assert type(e) is kind, type(e)
        assert ends is None or text.endswith(ends), text
        assert equal is None or text == equal, text
        assert contains is None or contains in text, text
        return text
    raise AssertionError(f"{f} did not raise {kind.__name__}")
)");
}

TEST_F(Registry, EveryWrapperRefusesANullCorePointer) {
  // Each row pairs the type name expected in the message with a deferred call. Deferring matters:
  // made all at once, the calls would leave one pending error instead of one for each row.
  const std::vector<std::pair<const char *, std::function<PyObject *()>>> cases = {
      {"kqtavik.Definitions", [] { return P_Tavik_Definitions_New(nullptr); }},
      {"kqtavik.DefinitionsConst", [] { return P_Tavik_DefinitionsConst_New(nullptr); }},
      {"kqtavik.DefinitionsCollector", [] { return P_Tavik_DefinitionsCollector_New(nullptr); }},
      {"kqtavik.DefinitionsInspector", [] { return P_Tavik_DefinitionsInspector_New(nullptr); }},
      {"kqtavik.DefinitionsMapper", [] { return P_Tavik_DefinitionsMapper_New(nullptr); }},
      {"kqtavik.Attachment", [] { return P_Tavik_Attachment_New(nullptr); }},
      {"kqtavik.Function", [] { return P_Tavik_Function_New(nullptr); }},
      {"kqtavik.FunctionPool", [] { return P_Tavik_FunctionPool_New(nullptr); }},
      {"kqtavik.FunctionPoolFunctions", [] { return P_Tavik_FunctionPoolFunctions_New(nullptr); }},
      {"kqtavik.FunctionPrototype", [] { return P_Tavik_FunctionPrototype_New(nullptr); }},
  };
  for (const auto &[name, make] : cases) {
    EXPECT_EQ(make(), nullptr) << name;
    // Taken on every turn, so that the message examined belongs to this maker and not to an
    // earlier one.
    const Raised raised = takeError();
    EXPECT_EQ(raised.type, "TavikError") << name;
    const std::string ending = ":ContainerErrors:0:Unexpected null value [" + std::string(name) + "].";
    // Only the tail of the message is fixed, so it is compared from the end. The size test comes
    // first because the subtraction is unsigned: a shorter message would wrap the offset and make
    // compare throw.
    EXPECT_TRUE(raised.message.size() > ending.size() &&
                raised.message.compare(raised.message.size() - ending.size(), ending.size(), ending) == 0)
        << raised.message;
  }
}

TEST_F(Registry, ExtendInfoHoldsItsOwnCopy) {
  Tavik::Definitions::ExtendInfo info;
  const auto club = Tavik::UUId::parse("11111111-2222-4333-8444-555555555555");
  const auto member = Tavik::UUId::parse("66666666-7777-4888-9999-aaaaaaaaaaaa");
  // One club with one member, and the same id once more as a structure: count() gives 2, although
  // only one distinct member id is involved.
  info.memberships[club] = {member};
  info.structureRuntimeIds.insert(member);
  publish("info", P_Tavik_DefinitionsExtendInfo_New(info));
  // Clearing the C++ record after wrapping it would empty the Python view too if the wrapper
  // referred to it; the snippet still expects the club and its member.
  info.memberships.clear();
  run(R"(
c, m = ValueUUId("11111111-2222-4333-8444-555555555555"), ValueUUId("66666666-7777-4888-9999-aaaaaaaaaaaa")
assert info.memberships() == {c: {m}} and info.structure_runtime_ids() == {m} and info.count() == 2
raises(TypeError, DefinitionsExtendInfo)
)");
}

TEST_F(Registry, CallsOfLocalFunctions) {
  // A surplus positional argument is refused, while the keyword extra=1 is let through.
  // funcs.__dir__() reaches the pool's function, but dir(funcs) looks the method up on the type
  // and so still lists all five names, with "__dir__" first because the underscore sorts before
  // small letters. "lambda" is a Python keyword and cannot be written after a dot, hence the
  // subscript.
  run(R"(
funcs = local.funcs
assert funcs.ping() == "pong" and funcs["ping"](extra=1) == "pong"
raises(TypeError, funcs.ping, 1, equal="ping() -> string: takes 0 argument(s) but 1 were given.")
raises(TavikError, funcs.fail, "inner", ends=":FunctionErrors:1:unregistered function inner.")
raises(TavikError, funcs.wrong, contains="[checkResult.wrong]")
assert funcs.__dir__() == "shadowed"
assert dir(funcs) == ["__dir__", "fail", "lambda", "ping", "wrong"] and len(funcs) == 5
made = funcs["lambda"]
assert made(3, "x") == 3 and repr(made) == "lambda(p0: int32, p1: string) -> int32\nmade"
assert made.prototype().parameters() == [("p0", Type.INT32), ("p1", Type.STRING)]
assert repr(funcs.ping) == "ping() -> string" and funcs.ping.prototype().parameters() == []
)");
}

} // namespace test_python_registry
