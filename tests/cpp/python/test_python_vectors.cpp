// Lifetimes of the vector and position-array wrappers and of their iterators:
// what an iterator or an element wrapper keeps alive, and that an iterator
// never reads past the elements its vector still holds. The sanitizer build
// runs these with Python's allocator off, so that a read of a freed element
// is caught.

#include "python_test_support.h"

#include "P_TavikTypes.h"
#include "P_TavikValueContainer.h"

#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueVector.h"

#include <string>

namespace test_python_vectors {

using namespace PythonTest;

// Fixtures of TEST_F: outside the anonymous namespace, since the tests derive from them.
class VectorLifetimes : public Fixture {};

namespace {

std::shared_ptr<Tavik::ValueVector> int32s(bool packed, int count) {
  auto vector = Tavik::ValueVector::make(Tavik::TypeVector::make(Tavik::TypeInt32::Instance()), packed,
                                         Tavik::StreamBinaryCodec::Instance());
  for (int i = 0; i < count; ++i) {
    vector->append(Tavik::ValueInt32::make(i));
  }
  return vector;
}

} // namespace

TEST_F(VectorLifetimes, IteratorsAndElementsKeepWhatTheyRead) {
  run("import gc\n"
      "T = kqtavik.Type\n"
      "pairs = kqtavik.TypeTuple([T.INT32, T.INT32])\n"
      "v = kqtavik.ValueVector(kqtavik.TypeVector(T.STRING), ['a', 'b', 'c'])\n"
      "it = iter(v)\n"
      "assert next(it) == 'a'\n"
      "del v\n"
      "gc.collect()\n"
      "assert list(it) == ['b', 'c']\n"
      "v = kqtavik.ValueVector(kqtavik.TypeVector(pairs), [(1, 2)])\n"
      "e = v[0]\n"
      "del v\n"
      "gc.collect()\n"
      "e.set(0, 5)\n"
      "assert e == (5, 2)\n"
      "x = kqtavik.ValueXArray(kqtavik.TypeXArray(pairs), [(1, 2), (3, 4)])\n"
      "it = iter(x)\n"
      "x.remove(x.position(0))\n"
      "del x\n"
      "gc.collect()\n"
      "assert list(it) == [(1, 2), (3, 4)]\n"
      "del it, e, pairs, T\n");
}

// A change made outside Python, also one that keeps the size, is caught or
// never reaches an element the vector no longer holds.
TEST_F(VectorLifetimes, IteratorNeverReadsPastTheElements) {
  for (bool packed : {false, true}) {
    auto vector = int32s(packed, 3);
    Ref wrapper(P_Tavik_ValueVector_New(vector));
    ASSERT_NE(wrapper.get(), nullptr);
    Ref iterator(PyObject_GetIter(wrapper.get()));
    ASSERT_NE(iterator.get(), nullptr);
    Ref first(PyIter_Next(iterator.get()));
    EXPECT_EQ(str(first.get()), "0");
    vector->clear();
    EXPECT_EQ(PyIter_Next(iterator.get()), nullptr);
    auto raised = takeError();
    EXPECT_EQ(raised.type, "RuntimeError");
    EXPECT_EQ(raised.message, "size changed during iteration");
    vector->append(Tavik::ValueInt32::make(7));
    vector->append(Tavik::ValueInt32::make(8));
    vector->append(Tavik::ValueInt32::make(9));
    wrapper = Ref();
    vector.reset();
    Ref second(PyIter_Next(iterator.get()));
    ASSERT_NE(second.get(), nullptr);
    EXPECT_EQ(str(second.get()), "8");
  }
}

} // namespace test_python_vectors
