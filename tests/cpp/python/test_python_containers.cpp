// Lifetimes of the container wrappers and their iterators: what a wrapper or
// an iterator keeps alive, and that an iterator never reads an entry its
// container no longer holds. The sanitizer build runs these with Python's
// allocator off, so that a read of a freed tree node or object is caught.

#include "python_test_support.h"

#include "P_TavikTypes.h"
#include "P_TavikValueContainer.h"

#include "Tavik_TypeMap.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueTuple.h"

#include <string>
#include <vector>

namespace test_python_containers {

using namespace PythonTest;

// Fixtures of TEST_F: outside the anonymous namespace, since the tests derive from them.
class ContainerIterators : public Fixture {};
class ContainerLifetimes : public Fixture {};

namespace {

std::shared_ptr<Tavik::ValueMap> intStringMap(std::vector<int32_t> keys) {
  auto map = Tavik::ValueMap::make(
      Tavik::TypeMap::make(Tavik::TypeInt32::Instance(), Tavik::TypeString::Instance()));
  for (auto key : keys) {
    map->set(Tavik::ValueInt32::make(key), Tavik::ValueString::make("v" + std::to_string(key)));
  }
  return map;
}

// Steps the iterator to its end (or its first error) and answers str() of
// the yielded objects, joined with " ".
std::string drain(PyObject *iterator) {
  std::string text;
  while (PyObject *item = PyIter_Next(iterator)) {
    text += (text.empty() ? "" : " ") + str(item);
    Py_DECREF(item);
  }
  return text;
}

} // namespace

TEST_F(ContainerIterators, AChangeThatKeepsTheSizeStopsEveryStep) {
  run("import gc\n"
      "T = kqtavik.Type\n"
      "tm = kqtavik.TypeMap(T.INT32, T.STRING)\n"
      "ts = kqtavik.TypeSet(T.INT32)\n");
  struct Case {
    const char *container;
    const char *iterator;
    const char *change;
    const char *message;
  };
  const std::vector<Case> cases = {
      {"kqtavik.ValueMap(tm, {1: 'a', 2: 'b', 3: 'c'})", "iter(c)", "del c[2]; c[9] = 'z'",
       "size changed during iteration"},
      {"kqtavik.ValueMap(tm, {1: 'a', 2: 'b', 3: 'c'})", "c.items()", "c.remove(2); c.set(0, 'z')",
       "size changed during iteration"},
      {"kqtavik.ValueMap(tm, {1: 'a', 2: 'b', 3: 'c'})", "c.values()", "c.pop(2); c.setdefault(7, 'z')",
       "Map changed size during iteration."},
      {"kqtavik.ValueMap(tm, {1: 'a', 2: 'b'})", "c.keys()", "c.clear(); c |= {5: 'x', 6: 'y'}",
       "size changed during iteration"},
      {"kqtavik.ValueSet(ts, [1, 2, 3])", "iter(c)", "c.remove(2); c.add(9)",
       "size changed during iteration."},
      {"kqtavik.ValueSet(ts, [1, 2, 3])", "iter(c)", "c.symmetric_difference_update([2, 8])",
       "size changed during iteration."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.iterator + std::string(" after ") + c.change);
    run(std::string("c = ") + c.container + "\nit = " + c.iterator + "\nfirst = next(it)\n" + c.change +
        "\ngc.collect()\n");
    Ref iterator = eval("it");
    // Every later step refuses, also after the first refusal.
    for (int step = 0; step < 2; ++step) {
      Ref item(PyIter_Next(iterator.get()));
      EXPECT_EQ(item.get(), nullptr);
      auto raised = takeError();
      EXPECT_EQ(raised.type, "RuntimeError");
      EXPECT_EQ(raised.message, c.message);
    }
  }
}

TEST_F(ContainerIterators, ReplacingAValueIsNoChangeOfTheEntries) {
  run("c = kqtavik.ValueMap(kqtavik.TypeMap(kqtavik.Type.INT32, kqtavik.Type.STRING), {1: 'a', 2: 'b'})\n"
      "it = c.values()\n"
      "first = next(it)\n"
      "c[2] = 'z'\n");
  Ref iterator = eval("it");
  EXPECT_EQ(drain(iterator.get()), "z");
  EXPECT_EQ(takeError().type, "");
}

TEST_F(ContainerLifetimes, AnIteratorHoldsItsContainer) {
  // The iterator is the core map's only owner once the C++ share is gone.
  auto map = intStringMap({3, 1, 2});
  std::weak_ptr<Tavik::ValueMap> watch = map;
  Ref keys(P_Tavik_ValueMapKeysIter_New(map, true));
  Ref items(P_Tavik_ValueMapItemsIter_New(map, true));
  Ref values(P_Tavik_ValueMapValuesIter_New(map, false));
  map.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_TRUE(P_Tavik_ValueMapKeysIter_Check(keys.get()));
  EXPECT_FALSE(P_Tavik_ValueMapKeysIter_Check(items.get()));
  EXPECT_EQ(drain(keys.get()), "1 2 3");
  EXPECT_EQ(drain(items.get()), "(1, 'v1') (2, 'v2') (3, 'v3')");
  // Not encoded: string wrappers, whose text is quoted.
  EXPECT_EQ(drain(values.get()), "'v1' 'v2' 'v3'");
  EXPECT_EQ(takeError().type, "");
  keys = Ref();
  items = Ref();
  EXPECT_FALSE(watch.expired());
  values = Ref();
  EXPECT_TRUE(watch.expired());

  // The same from Python: the last name of the container goes first.
  run("import gc\n"
      "s = kqtavik.ValueSet(kqtavik.TypeSet(kqtavik.Type.INT32), [5, 4])\n"
      "t = kqtavik.ValueTuple(kqtavik.TypeTuple([kqtavik.Type.INT32, kqtavik.Type.STRING]), [7, 'x'])\n"
      "its, itt = iter(s), iter(t)\n"
      "del s, t\n"
      "gc.collect()\n");
  Ref setIterator = eval("its");
  Ref tupleIterator = eval("itt");
  EXPECT_EQ(drain(setIterator.get()), "4 5");
  EXPECT_EQ(drain(tupleIterator.get()), "7 x");
  // An exhausted iterator stays exhausted.
  EXPECT_EQ(drain(tupleIterator.get()), "");
  EXPECT_EQ(takeError().type, "");
  run("del its, itt\n");
}

TEST_F(ContainerLifetimes, ElementWrappersShareAndOutliveTheirContainer) {
  run("import gc\n"
      "T = kqtavik.Type\n"
      "inner = kqtavik.TypeSet(T.INT32)\n"
      "m = kqtavik.ValueMap(kqtavik.TypeMap(T.STRING, inner), {'a': [1]})\n"
      "e = m.at('a')\n"
      "e.add(2)\n"
      "seen = m['a'].size()\n"
      "k = m.min(encoded=False)\n"
      "del m\n"
      "gc.collect()\n"
      "e.add(3)\n");
  Ref seen = eval("seen");
  EXPECT_EQ(PyLong_AsLong(seen.get()), 2);
  Ref element = eval("e");
  EXPECT_EQ(str(element.get()), "{1, 2, 3}");
  Ref key = eval("k");
  EXPECT_EQ(str(key.get()), "'a'");

  // A popped item is a tuple of the map's item type that owns its members.
  auto map = intStringMap({4});
  Ref wrapper(P_Tavik_ValueMap_New(map));
  ASSERT_TRUE(P_Tavik_ValueMap_Check(wrapper.get()));
  map.reset();
  Ref item(PyObject_CallMethod(wrapper.get(), "popitem", nullptr));
  wrapper = Ref();
  ASSERT_TRUE(P_Tavik_ValueTuple_Check(item.get()));
  EXPECT_EQ(str(item.get()), "(4, 'v4')");
  run("del e, k\n");
}

} // namespace test_python_containers
