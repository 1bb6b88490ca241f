// A plain vector that keeps numbers in place of element objects (one made
// from a buffer) against the vector of the same element objects appended one
// by one: every change, copy and extension, and every answer that depends on
// which element is which (a NaN equals only itself), the same; readers on
// many threads at once see consistent answers.
#include "Tavik_Codec.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVectorNumbers.h"
#include "Tavik_ValueVectorStoreGeneric.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace test_value_vector_numbers {

using namespace Tavik;

namespace {

using Vector = std::shared_ptr<ValueVector>;

Vector adopted(const std::shared_ptr<Type> &element, const void *numbers, uint64_t count, std::size_t width) {
  auto vector = ValueVector::make(TypeVector::make(element), false, Codec::check("StreamBinary"));
  dynamic_cast<ValueVectorStoreGeneric &>(*vector->store())
      .adoptNumbers(element->typeCode, numbers, count, width);
  return vector;
}

// One model of the vector under test: the vector, copies taken along the
// way, and element values taken out and held.
struct Model {
  Vector vector;
  std::vector<Vector> copies;
  std::vector<std::shared_ptr<Value>> held;
};

// Everything a caller can ask that the two models must answer alike.
template <class N> std::string answers(const Model &m) {
  std::string out;
  const auto &v = *m.vector;
  out += "size " + std::to_string(v.size()) + "; hash " + std::to_string(v.hash()) + "; ";
  const Blob bytes = ValueEncoder::encode(m.vector, Codec::check("StreamTokenBinary"));
  out += "bytes " + std::to_string(std::hash<std::string>()(std::string(bytes.begin(), bytes.end()))) + "; ";
  out += v.representation() + "; ";
  for (const auto &copy : m.copies) {
    out += std::to_string(v.equal(copy)) + std::to_string(copy->equal(m.vector)) +
           std::to_string(v.compare(copy)) + std::to_string(copy->compare(m.vector)) + " ";
  }
  out += "; ";
  for (const auto &held : m.held) {
    auto found = v.index(held);
    out += (found ? std::to_string(*found) : "-") + "/" + std::to_string(v.count(held)) + " ";
  }
  out += "; ";
  // Which elements are one element: asked with both held at once.
  for (uint64_t i = 0; i < v.size(); ++i) {
    auto a = v.at(i);
    for (uint64_t j = i; j < v.size() && j < i + 4; ++j)
      out += std::to_string(a->equal(v.at(j)));
    out += ",";
  }
  return out;
}

// The same random steps on a vector keeping numbers and on one of element
// objects, compared after each step; wide, the vectors start with hundreds of
// elements and stay about as long.
template <class N, class Scalar>
void runAgainstObjects(const std::shared_ptr<Type> &element, const std::vector<N> &pool, unsigned seed,
                       bool wide = false) {
  std::mt19937 random(seed);
  auto pick = [&](uint64_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<uint64_t>(0, n - 1)(random);
  };
  std::vector<N> start;
  for (int i = 0; i < (wide ? 700 : 12); ++i)
    start.push_back(pool[pick(pool.size())]);
  Model kept{adopted(element, start.data(), start.size(), sizeof(N)), {}, {}};
  Model objects{ValueVector::make(TypeVector::make(element), false, Codec::check("StreamBinary")), {}, {}};
  for (N x : start)
    objects.vector->append(Scalar::make(x));
  ASSERT_NE(kept.vector->numbers(), nullptr);
  ASSERT_EQ(answers<N>(kept), answers<N>(objects));
  // Values handed to both models: the same objects, as a caller would.
  std::vector<std::shared_ptr<Value>> given;
  for (N x : pool)
    given.push_back(Scalar::make(x));
  const uint64_t extendBelow = wide ? 1500 : 40;
  for (int step = 0; step < (wide ? 250 : 400); ++step) {
    // Every choice is made once, for both models.
    const int what = static_cast<int>(pick(15));
    const uint64_t size = kept.vector->size();
    const uint64_t i = pick(size), j = pick(size), n = pick(wide ? size + 24 : 24), before = pick(size + 1);
    const uint64_t copyAt = pick(kept.copies.size());
    const bool rarely = pick(4) == 0;
    const std::shared_ptr<Value> value =
        pick(3) == 0 ? given[pick(given.size())] : Scalar::make(pool[pick(pool.size())]);
    const N numbers[2] = {pool[pick(pool.size())], pool.back()};
    const char *name = "";
    for (Model *m : {&kept, &objects}) {
      ValueVector &v = *m->vector;
      switch (what) {
      case 0:
        name = "set";
        if (size)
          v.set(i, value);
        break;
      case 1:
        name = "append";
        v.append(value);
        break;
      case 2:
        name = "insert";
        v.insert(before, value);
        break;
      case 3:
        name = "pop";
        if (size)
          v.pop(i);
        break;
      case 4:
        name = "resize";
        v.resize(n);
        break;
      case 5:
        name = "exchange";
        if (size)
          v.exchange(i, j);
        break;
      case 6:
        name = "extend with itself";
        if (size < extendBelow)
          v.extend(m->vector);
        break;
      case 7:
        name = "extend with a copy";
        if (!m->copies.empty() && size < extendBelow)
          v.extend(m->copies[copyAt]);
        break;
      case 8:
        name = "copy";
        m->copies.push_back(v.copy());
        break;
      case 9:
        name = "take an element";
        if (size)
          m->held.push_back(v.at(i));
        break;
      case 10:
        name = "clear";
        if (rarely && !wide)
          v.clear();
        break;
      case 11: {
        name = "extend with element objects";
        auto other = ValueVector::make(TypeVector::make(element), false, Codec::check("StreamBinary"));
        other->append(value);
        other->append(Scalar::make(pool[0]));
        v.extend(other);
        break;
      }
      case 12:
        name = "remove";
        if (size && v.index(v.at(i)))
          v.remove(v.at(i));
        break;
      case 13:
        name = "change a copy";
        if (!m->copies.empty() && m->copies[copyAt]->size())
          m->copies[copyAt]->set(0, value);
        break;
      default:
        name = "append numbers";
        v.appendNumbers(numbers, 2);
        break;
      }
    }
    ASSERT_NE(kept.vector->numbers(), nullptr);
    ASSERT_EQ(answers<N>(kept), answers<N>(objects)) << "after step " << step << " (" << name << ")";
  }
}

} // namespace

TEST(VectorKeepingNumbers, ChangesAndAnswersAsTheVectorOfItsElementObjects) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const float nanf = std::numeric_limits<float>::quiet_NaN();
  for (unsigned seed = 1; seed <= 3; ++seed) {
    runAgainstObjects<double, ValueDouble>(TypeDouble::Instance(), {1.5, -0.0, 0.0, nan, 2.0, -nan}, seed);
    runAgainstObjects<float, ValueFloat>(TypeFloat::Instance(), {1.5f, -0.0f, 0.0f, nanf, 2.0f}, seed);
    runAgainstObjects<int32_t, ValueInt32>(TypeInt32::Instance(), {0, -1, 7, 2147483647}, seed);
    runAgainstObjects<uint8_t, ValueUInt8>(TypeUInt8::Instance(), {0, 255, 7}, seed);
  }
}

// Many NaN elements, each one element of its own, changed at random places:
// the identities kept for them, hundreds at once, follow every change as the
// element objects do.
TEST(VectorKeepingNumbers, ManyNaNsChangedAnywhereAnswerAsTheVectorOfItsElementObjects) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (unsigned seed = 1; seed <= 2; ++seed)
    runAgainstObjects<double, ValueDouble>(TypeDouble::Instance(), {nan, nan, -nan, 1.5, nan, 0.0}, seed,
                                           true);
}

// A NaN element is one element wherever it goes: the same object while a
// caller holds it, itself in a copy and in an extension, never another NaN.
TEST(VectorKeepingNumbers, ANaNIsItselfInCopiesAndExtensionsAndNoOtherNaN) {
  const double numbers[] = {std::nan(""), 1.0, std::nan("")};
  auto v = adopted(TypeDouble::Instance(), numbers, 3, sizeof(double));
  auto first = v->at(0);
  EXPECT_EQ(v->at(0), first);
  EXPECT_NE(v->at(2), first);
  EXPECT_EQ(v->index(first), 0u);
  EXPECT_EQ(v->count(first), 1u);
  EXPECT_FALSE(v->index(ValueDouble::make(std::nan(""))));
  auto copy = v->copy();
  EXPECT_TRUE(copy->equal(v));
  EXPECT_EQ(copy->at(0), first);
  EXPECT_FALSE(adopted(TypeDouble::Instance(), numbers, 3, sizeof(double))->equal(v));
  v->extend(v);
  EXPECT_EQ(v->count(first), 2u);
  v->insert(0, ValueDouble::make(5.0));
  v->exchange(1, 3);
  EXPECT_EQ(v->index(first), 3u);
  EXPECT_EQ(v->at(3), first);
  // Dropped by everyone, the element is made anew when asked for, and is
  // still the element its copy holds.
  first.reset();
  auto again = v->at(3);
  EXPECT_EQ(copy->at(0), again);
  EXPECT_EQ(copy->index(again), 0u);
}

// Readers on many threads at once: element values taken, found and counted,
// hashes, comparisons and copies all answer as on one thread.
TEST(VectorKeepingNumbers, ReadersOnManyThreadsAnswerAlike) {
  std::vector<double> numbers(3000);
  for (std::size_t i = 0; i < numbers.size(); ++i)
    numbers[i] = i % 3 == 0 ? std::nan("") : 0.25 * static_cast<double>(i);
  for (int round = 0; round < 10; ++round) {
    std::shared_ptr<const ValueVector> v = adopted(TypeDouble::Instance(), numbers.data(), numbers.size(), 8);
    const auto hash = v->hash();
    const auto copy = v->copy();
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
      readers.emplace_back([&, t] {
        for (uint64_t i = static_cast<uint64_t>(t) * 7; i < numbers.size(); i += 61) {
          auto element = v->at(i);
          // A NaN element is the object handed out while it is held.
          const bool nan = i % 3 == 0;
          if (v->index(element) != i || v->count(element) != 1 || (nan && v->at(i) != element) ||
              !copy->at(i)->equal(element))
            ++wrong;
          if (i % 300 == 0 &&
              (v->hash() != hash || !v->equal(copy) || v->compare(copy) != 1 || !v->copy()->equal(v)))
            ++wrong;
        }
      });
    }
    for (auto &reader : readers)
      reader.join();
    EXPECT_EQ(wrong.load(), 0);
  }
}

} // namespace test_value_vector_numbers
