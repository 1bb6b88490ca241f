#pragma once

// Shared helpers of the type tests: error expectations and a minimal value.

#include "Tavik_Error.h"
#include "Tavik_Type.h"
#include "Tavik_Value.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace TypeTest {

using TestSupport::expectError;
using TestSupport::thrown;

inline void expectTypeError(const std::function<void()> &f, int64_t code, const std::string &message = "") {
  expectError(f, "TypeErrors", code, message);
}

// A stand-in for the value model's values: an immutable value of a given
// type with a fixed text. It has no binary form: never hash a structure or
// write a value that holds one.
class FakeValue : public Tavik::Value {
public:
  FakeValue(std::shared_ptr<Tavik::Type> type, std::string text)
      : _type(std::move(type)), _text(std::move(text)) {}
  Tavik::TypeCode typeCode() const override { return _type->typeCode; }
  std::shared_ptr<Tavik::Type> type() const override { return _type; }
  void checkType(const std::string &, const std::string &, Tavik::Type *) const override {}
  std::string representation() const override { return _text; }
  std::string description() const override { return _text; }
  std::string descriptionIn(const Tavik::NameSpace &) const override { return _text; }
  std::size_t hash() const override { return 0; }
  bool equal(const std::shared_ptr<Tavik::Value const> &other) const override { return other.get() == this; }
  int compare(const std::shared_ptr<Tavik::Value const> &other) const override {
    return other.get() == this ? 1 : 0;
  }

private:
  std::shared_ptr<Tavik::Type> _type;
  std::string _text;
};

inline std::shared_ptr<const Tavik::Value> fake(std::shared_ptr<Tavik::Type> type, std::string text) {
  return std::make_shared<FakeValue>(std::move(type), std::move(text));
}

} // namespace TypeTest
