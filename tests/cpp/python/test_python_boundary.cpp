// The module boundary (error translation), the wrapper helpers, the encoder
// and the decoder context.

#include "python_test_support.h"

#include "P_TavikDecoderContext.h"
#include "P_TavikEncoder.h"
#include "P_TavikError.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueVoid.h"

#include <pthread.h>

#include <limits>
#include <stdexcept>

namespace test_python_boundary {

using namespace PythonTest;

// Fixtures of TEST_F: outside the anonymous namespace, since the tests derive from them.
class Boundary : public Fixture {};
class Wrapper : public Fixture {};
class Encoder : public Fixture {};

namespace {

// What Python sees when f throws inside an entry point.
template <class F> Raised raisedBy(F &&f) {
  // The translation takes no argument and works on the exception being handled, so it has to be
  // called inside the catch block. If f does not throw, both texts come back empty and the
  // caller's comparison of the type fails.
  try {
    f();
  } catch (...) {
    P_TavikError_Raise();
  }
  return takeError();
}

} // namespace

TEST_F(Boundary, TranslatesByKindAndCode) {
  const auto missing =
      Tavik::ContainerErrors::keyNotFound("Tavik.ValueMap", "at", Tavik::ValueString::make("k"));
  // The lambda throws a copy, so missing stays usable afterwards to supply the expected text.
  auto raised = raisedBy([&] { throw missing; });
  EXPECT_EQ(raised.type, "KeyError");
  EXPECT_NE(raised.message.find(missing.what()), std::string::npos);

  raised = raisedBy([] { throw Tavik::ContainerErrors::indexOutOfRange("Tavik.ValueVector", "at", 7); });
  EXPECT_EQ(raised.type, "IndexError");

  // The full text, '%' included: it is an argument, never a format.
  const auto error = Tavik::Error::make("P_Tavik", "Test", 0, "100% %s %d");
  raised = raisedBy([&] { throw error; });
  EXPECT_EQ(raised.type, "TavikError");
  EXPECT_EQ(raised.message, error.what());
  // A search with rfind limited to position 0 tests for a prefix: the message must begin with a
  // bracket.
  EXPECT_EQ(raised.message.rfind("[", 0), 0u);

  raised = raisedBy([] { throw std::out_of_range("no case"); });
  EXPECT_EQ(raised.type, "TavikError");
  EXPECT_EQ(raised.message, "exception no case");

  // Exceptions of no standard type no longer escape into the interpreter.
  raised = raisedBy([] { throw 42; });
  EXPECT_EQ(raised.type, "TavikError");
  EXPECT_EQ(raised.message, "unknown exception");
}

TEST_F(Boundary, PendingPythonErrorPassesUnchanged) {
  // The Python error is set first, and the thrown object then only signals that one is pending.
  // The translation must leave type and message as they are.
  auto raised = raisedBy([] {
    PyErr_SetString(PyExc_ZeroDivisionError, "from Python code");
    throw P_TavikPythonError{};
  });
  EXPECT_EQ(raised.type, "ZeroDivisionError");
  EXPECT_EQ(raised.message, "from Python code");
}

// The host ends a thread that takes the interpreter lock again while the
// interpreter exits by unwinding it: the boundary's translation lets that
// pass, so the thread ends instead of the process.
TEST_F(Boundary, UnwindingOfAnEndingThreadPasses) {
  struct Seen {
    bool translated = false;
    bool ended = false;
  } seen;
  pthread_t thread;
  // A lambda without captures converts to the plain function pointer that pthread_create needs, so
  // the shared state travels through the argument.
  ASSERT_EQ(pthread_create(
                &thread, nullptr,
                [](void *argument) -> void * {
                  auto &seen = *static_cast<Seen *>(argument);
                  // Its destructor runs only if the stack is really unwound past this point, which
                  // is what the test records in ended.
                  struct Ending {
                    bool &ended;
                    ~Ending() { ended = true; }
                  } ending{seen.ended};
                  try {
                    // In glibc this ends the thread by a forced unwinding that catch (...) also
                    // sees. A handler that finishes without rethrowing it aborts the whole
                    // process, so the translation below has to let it continue.
                    pthread_exit(nullptr);
                  } catch (...) {
                    seen.translated = true;
                    P_TavikError_Raise();
                  }
                  return nullptr;
                },
                &seen),
            0);
  // The join orders the thread's writes before the reads below, so seen needs no lock.
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  EXPECT_TRUE(seen.translated);
  EXPECT_TRUE(seen.ended);
  EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST_F(Boundary, ContextGrowsAndShrinksWithScopes) {
  // Each scope appends its position to the path and takes it off again when destroyed. The inner
  // one goes first, in reverse order of construction, so the path is back to its start after the
  // block.
  P_TavikDecoderContext context("checkValue");
  {
    P_TavikDecoderScope scope(context, 12);
    EXPECT_EQ(context.str(), "checkValue.at(12)");
    P_TavikDecoderScope cell(context, 1, 2);
    EXPECT_EQ(context.str(), "checkValue.at(12).at(1,2)");
  }
  EXPECT_EQ(context.str(), "checkValue");
  EXPECT_EQ(P_TavikDecoderContext().str(), "");
}

TEST_F(Wrapper, HashesTurnMinusOneIntoOne) {
  // Python reserves -1 as the error result of a hash function. All 64 bits set would read as -1
  // and is turned into 1, while the neighbouring value stays -2.
  EXPECT_EQ(P_TavikWrapper::hash(0xFFFFFFFFFFFFFFFFUL), 1);
  EXPECT_EQ(P_TavikWrapper::hash(0xFFFFFFFFFFFFFFFEUL), -2);
  EXPECT_EQ(P_TavikWrapper::hash(5), 5);
  Ref h(P_TavikWrapper::phash(0xFFFFFFFFFFFFFFFEUL));
  EXPECT_EQ(PyLong_AsLongLong(h.get()), -2);
}

TEST_F(Wrapper, UnregisteredTypesAreNotAvailable) {
  // The slot is shared by the whole process, so it is put back at the end. The checks in between
  // are EXPECT, not ASSERT, because an early return would skip the restoring line and leave later
  // tests without the type.
  PyTypeObject *saved = P_Tavik_ValueMap_Type;
  P_Tavik_ValueMap_Type = nullptr;
  Ref dict(PyDict_New());
  EXPECT_FALSE(P_Tavik_ValueMap_Check(dict.get()));
  Ref wrapped(P_Tavik_ValueMap_New(nullptr));
  EXPECT_EQ(wrapped.get(), nullptr);
  auto raised = takeError();
  EXPECT_EQ(raised.type, "RuntimeError");
  EXPECT_EQ(raised.message, "kqtavik.ValueMap is not available");
  P_Tavik_ValueMap_Type = saved;
}

TEST_F(Wrapper, UnwrapRefusesForeignObjects) {
  Ref five = eval("5");
  // The plain query functions answer null and leave no Python error, so a caller can try several
  // of them in turn. The variants ending in OrPyErr also set an error, and each one is taken
  // before the next call.
  EXPECT_EQ(P_TavikWrapper::queryUnwrapValue(five.get()), nullptr);
  EXPECT_EQ(P_TavikWrapper::queryUnwrapType(five.get()), nullptr);
  EXPECT_FALSE(PyErr_Occurred());

  EXPECT_EQ(P_TavikWrapper::unwrapTypeOrPyErr(five.get()), nullptr);
  auto raised = takeError();
  EXPECT_EQ(raised.type, "RuntimeError");
  EXPECT_EQ(raised.message, "the type must be a Tavik type, not int");
  EXPECT_EQ(P_TavikWrapper::unwrapValueOrPyErr(five.get()), nullptr);
  EXPECT_EQ(takeError().message, "type must be a Tavik value, not int");
  EXPECT_EQ(P_TavikWrapper::queryUnwrapKeyOrPyErr(five.get()), nullptr);
  raised = takeError();
  EXPECT_EQ(raised.type, "TypeError");
  EXPECT_EQ(raised.message, "type must be key, not int");
}

TEST_F(Wrapper, PlainResults) {
  Ref none(P_TavikWrapper::wrapAttachmentFunction(nullptr));
  EXPECT_EQ(none.get(), Py_None);
  EXPECT_STREQ(P_TavikWrapper::viewFormat(Tavik::BlobLayout::DataType::Half), "H");
  EXPECT_STREQ(P_TavikWrapper::viewFormat(static_cast<Tavik::BlobLayout::DataType>(99)), "b");
  Ref code(P_TavikWrapper::wrapTypeCode(Tavik::TypeCode::XArray));
  EXPECT_EQ(str(code.get()), "xarray");
  // Texts keep every byte; bytes that are no UTF-8 raise the decoding error.
  Ref text(P_TavikWrapper::wrapString(std::string("a\0b", 3)));
  EXPECT_EQ(PyUnicode_GetLength(text.get()), 3);
  // The byte 0xff never occurs in valid UTF-8, so decoding must fail.
  Ref bad(P_TavikWrapper::wrapString("\xff"));
  EXPECT_EQ(bad.get(), nullptr);
  EXPECT_EQ(takeError().type, "UnicodeDecodeError");
  // The repeated "a" collapses, which leaves two elements.
  Ref names(P_TavikWrapper::wrapSetOfString({"a", "b", "a"}));
  EXPECT_EQ(PySet_Size(names.get()), 2);
}

TEST_F(Wrapper, FunctionArgumentsAreCheckedUnderTheirNames) {
  auto prototype = Tavik::FunctionPrototype::make(
      "f", {{"a", Tavik::TypeInt32::Instance()}, {"b", Tavik::TypeInt32::Instance()}},
      Tavik::TypeVoid::Instance());
  // Checking starts at index 1, so 'self' is skipped and 1 goes to a. The value 2**40 exceeds the
  // int32 maximum of 2147483647, so b is the argument named in the error path.
  Ref args = eval("('self', 1, 2**40)");
  P_TavikDecoderContext context("call.f");
  try {
    P_TavikWrapper::checkValue(context, args.get(), 1, prototype);
    // This returns from the test without throwing, so the handler below does not swallow the
    // failure.
    FAIL();
  } catch (const Tavik::Error &e) {
    EXPECT_EQ(e.message, "value is not in the range of 'int32' while decoding 'call.f.argument.b.int32'.");
  }
  // The names added while decoding must be gone after the exception too, or the next check would
  // report a wrong path.
  EXPECT_EQ(context.str(), "call.f");
  Ref good = eval("('self', 1, 2)");
  auto values = P_TavikWrapper::checkValue(context, good.get(), 1, prototype);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[1]->representation(), "2");
}

TEST_F(Wrapper, ScalarChecksGiveThePlainValue) {
  // Python's bool is a subclass of int, so True is accepted as the integer 1 as well as a truth
  // value.
  Ref one = eval("True");
  EXPECT_EQ(P_TavikWrapper::checkUInt8(one.get()), 1);
  EXPECT_TRUE(P_TavikWrapper::checkBool(one.get()));
  // Forty hexadecimal digits in upper and in lower case denote the same id, so the set keeps one
  // entry.
  Ref ids = eval("['" + std::string(40, 'A') + "', '" + std::string(40, 'a') + "']");
  EXPECT_EQ(P_TavikWrapper::checkSetOfBlobId(ids.get()).size(), 1u);
}

TEST_F(Encoder, NativeObjectsForScalars) {
  struct Case {
    std::shared_ptr<Tavik::Value> value;
    std::string python;
  };
  // The cases include extremes of their types. The float 0.1f is widened to a double, so Python
  // shows 0.10000000149011612 and not 0.1.
  const std::vector<Case> cases = {
      {Tavik::ValueVoid::Instance(), "None"},
      {Tavik::ValueBool::True(), "True"},
      {Tavik::ValueUInt64::make(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {Tavik::ValueInt64::make(-1), "-1"},
      {Tavik::ValueInt8::make(-128), "-128"},
      {Tavik::ValueFloat::make(0.1f), "0.10000000149011612"},
      {Tavik::ValueDouble::make(-0.0), "-0.0"},
      {Tavik::ValueString::make("é"), "'é'"},
  };
  for (const auto &c : cases) {
    Ref encoded(P_TavikEncoder::encodeOrWrapValue(c.value));
    Ref expected = eval(c.python);
    ASSERT_NE(encoded.get(), nullptr) << c.python;
    EXPECT_EQ(PyObject_RichCompareBool(encoded.get(), expected.get(), Py_EQ), 1) << c.python;
    // Equality alone is too weak here, since True == 1 and 1 == 1.0 hold in Python, so the exact
    // type is compared as well.
    EXPECT_EQ(Py_TYPE(encoded.get()), Py_TYPE(expected.get())) << c.python;
    Ref wrapped(P_TavikWrapper::wrapValueEncoded(c.value, true));
    EXPECT_EQ(PyObject_RichCompareBool(wrapped.get(), expected.get(), Py_EQ), 1) << c.python;
  }
  Ref id(P_TavikEncoder::encodeUUID(Tavik::ValueUUId::Invalid().get()));
  EXPECT_EQ(str(id.get()), "00000000-0000-0000-0000-000000000000");
  Ref blobId(P_TavikEncoder::encodeBlobId(Tavik::ValueBlobId::Invalid().get()));
  EXPECT_EQ(str(blobId.get()), std::string(40, '0'));
}

TEST_F(Encoder, IdentifiersStayWrappers) {
  // Fills the slot only if it is still empty; an already registered type is used as it is.
  standIn<Tavik::ValueUUId>(P_Tavik_ValueUUId_Type, "kqtavik.ValueUUId");
  auto id = Tavik::ValueUUId::make();
  Ref wrapped(P_TavikEncoder::encodeOrWrapValue(id));
  ASSERT_NE(wrapped.get(), nullptr);
  EXPECT_TRUE(P_Tavik_ValueUUId_Check(wrapped.get()));
  // The same address must come back: the wrapper shares the value instead of copying it.
  EXPECT_EQ(P_TavikWrapper::queryUnwrapValue(wrapped.get()).get(), id.get());
}

TEST_F(Encoder, MatrixColumnsAsTuples) {
  // The linear index runs through one column before the next. Indexes 0 to 2 hold 1, 2, 3 and form
  // the first tuple, and 3 to 5 hold 4, 5, 6 and form the second.
  auto mat = Tavik::ValueMat::make(Tavik::TypeMat::make(Tavik::TypeInt32::Instance(), 2, 3));
  for (int i = 0; i < 6; ++i) {
    mat->set(static_cast<uint64_t>(i), Tavik::ValueInt32::make(i + 1));
  }
  Ref tuple(P_TavikEncoder::encodeTupleMat(mat.get()));
  Ref expected = eval("((1, 2, 3), (4, 5, 6))");
  EXPECT_EQ(PyObject_RichCompareBool(tuple.get(), expected.get(), Py_EQ), 1) << str(tuple.get());
}

TEST_F(Wrapper, BlobBufferIsReadOnly) {
  Ref blob = eval("kqtavik.ValueBlob(b'abc')");
  Py_buffer view;
  // The refused request leaves nothing to release, so the same view can be used for the next one.
  EXPECT_EQ(PyObject_GetBuffer(blob.get(), &view, PyBUF_WRITABLE), -1);
  EXPECT_EQ(takeError().type, "BufferError");
  ASSERT_EQ(PyObject_GetBuffer(blob.get(), &view, PyBUF_SIMPLE), 0);
  EXPECT_EQ(view.len, 3);
  EXPECT_EQ(view.readonly, 1);
  PyBuffer_Release(&view);
}

} // namespace test_python_boundary
