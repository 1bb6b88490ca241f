// kqtavik.KQMDefinitions: the read-only face of a KQM model: its element
// lists, its conversions to and from a registry, its rendering as KQM text or
// HTML, and its binary, JSON and BSON forms.

#include "P_TavikAttachmentFunction.h"
#include "P_TavikKQMView.h"
#include "P_TavikStreamUnlocked.h"

#include "Tavik_AttachmentFunctionPool.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsToKQMDefinitions.h"
#include "Tavik_FunctionPool.h"
#include "Tavik_JsonKQMDefinitionsDecoder.h"
#include "Tavik_JsonKQMDefinitionsEncoder.h"
#include "Tavik_KQMDefinitionsReader.h"
#include "Tavik_KQMDefinitionsRenderer.h"
#include "Tavik_KQMDefinitionsRendererHtml.h"
#include "Tavik_KQMDefinitionsRendererText.h"
#include "Tavik_KQMDefinitionsToDefinitions.h"
#include "Tavik_KQMDefinitionsWriter.h"
#include "Tavik_KQMHelper.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_ValueBlob.h"

// Exposes a whole KQM model to Python without letting Python change it. Static methods build a
// model from a registry, a function pool, a blob, a stream, JSON or BSON, and they pass their
// result through wrapModel. Instance methods go the other way, from the held model to element
// lists, a registry, rendered text or an encoded form. Arguments are checked first with a Python
// error and a null return, and the core call then runs inside guard.
P_TAVIK_DEFINE_SHARED(KQMDefinitions, const Tavik::KQMDefinitions)

namespace P_Tavik_KQMDefinitions {

using Model = const Tavik::KQMDefinitions;
using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;

// Model is const, and the const is part of the template argument: the dealloc slot, the basic size
// and the inspector's constructor name the same const type.
const std::shared_ptr<Model> &held(PyObject *self) { return P_TavikShared_Get<Model>(self); }

// Takes the mutable model a core factory returns and passes it on as a pointer to const, the form
// in which the Python object holds it.
PyObject *wrapModel(std::shared_ptr<Tavik::KQMDefinitions> model) {
  return P_Tavik_KQMDefinitions_New(std::move(model));
}

PyObject *tp_m_from_definitions(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"definitions", nullptr};
  PyObject *definitions = nullptr;
  // The order of the condition matters: definitions is still null until the parse succeeds, so
  // isArgument may look at it only afterwards. The two strings are the names of the expected type
  // and of the argument.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &definitions) ||
      !P_TavikRegistry::isArgument(definitions, P_Tavik_DefinitionsConst_Type, "DefinitionsConst",
                                   "definitions")) {
    return nullptr;
  }
  return guard([&]() {
    return wrapModel(Tavik::DefinitionsToKQMDefinitions::convert(
        P_TavikShared_Get<const Tavik::Definitions>(definitions)));
  });
}

PyObject *tp_m_from_function_pool(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"function_pool", "definitions", nullptr};
  PyObject *pool = nullptr;
  PyObject *definitions = nullptr;
  // Both objects are checked before either is unwrapped, because P_TavikShared_Get is told the
  // type by its template argument and not by the object.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", const_cast<Kwargs>(kws), &pool, &definitions) ||
      !P_TavikRegistry::isArgument(pool, P_Tavik_FunctionPool_Type, "FunctionPool", "function_pool") ||
      !P_TavikRegistry::isArgument(definitions, P_Tavik_DefinitionsConst_Type, "DefinitionsConst",
                                   "definitions")) {
    return nullptr;
  }
  // The overload of convert is chosen by the type of the first pointer; the definitions go along
  // as the second argument.
  return guard([&]() {
    return wrapModel(Tavik::DefinitionsToKQMDefinitions::convert(
        P_TavikShared_Get<const Tavik::FunctionPool>(pool),
        P_TavikShared_Get<const Tavik::Definitions>(definitions)));
  });
}

PyObject *tp_m_from_attachment_function_pool(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"attachment_function_pool", "definitions", nullptr};
  PyObject *pool = nullptr;
  PyObject *definitions = nullptr;
  // Same steps as for a function pool, but checked against the AttachmentFunctionPool type, since
  // the two pools are separate Python types.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", const_cast<Kwargs>(kws), &pool, &definitions) ||
      !P_TavikRegistry::isArgument(pool, P_Tavik_AttachmentFunctionPool_Type, "AttachmentFunctionPool",
                                   "attachment_function_pool") ||
      !P_TavikRegistry::isArgument(definitions, P_Tavik_DefinitionsConst_Type, "DefinitionsConst",
                                   "definitions")) {
    return nullptr;
  }
  return guard([&]() {
    return wrapModel(Tavik::DefinitionsToKQMDefinitions::convert(
        P_TavikShared_Get<const Tavik::AttachmentFunctionPool>(pool),
        P_TavikShared_Get<const Tavik::Definitions>(definitions)));
  });
}

// The attachments of to_kqm's keyword: false with TypeError set for an object
// that is no sequence or an item that is no kqtavik.KQMAttachment.
bool collectAttachments(PyObject *object, std::vector<std::shared_ptr<Tavik::KQMAttachment>> &attachments) {
  // A set or a generator is refused here. A string is a sequence and gets past this test, then
  // fails at its first character with "element at index 0 must be a KQMAttachment, not str".
  if (!PySequence_Check(object)) {
    PyErr_Format(PyExc_TypeError, "attachments must be a sequence, not %s", Py_TYPE(object)->tp_name);
    return false;
  }
  const Py_ssize_t length = PySequence_Size(object);
  // A negative size means that the object's own length method failed and has already set the
  // error.
  if (length < 0) {
    return false;
  }
  for (Py_ssize_t i = 0; i < length; ++i) {
    // Returns a new reference, which each path below must release. It gives null with an error set
    // if the sequence has become shorter since its length was read.
    PyObject *item = PySequence_GetItem(object, i);
    if (item == nullptr) {
      return false;
    }
    if (!P_Tavik_KQMAttachment_Check(item)) {
      PyErr_Format(PyExc_TypeError, "element at index %ld must be a KQMAttachment, not %s",
                   static_cast<long>(i), Py_TYPE(item)->tp_name);
      // Released only after the message is built, because the message reads the name of the item's
      // type.
      Py_DECREF(item);
      return false;
    }
    // The copied shared pointer keeps the attachment alive on its own, so the Python item can be
    // released at once.
    attachments.push_back(P_TavikShared_Get<Tavik::KQMAttachment>(item));
    Py_DECREF(item);
  }
  return true;
}

// An attachment of another model is rendered only when this model holds it:
// the renderer follows the types of the attachments it is given, and those
// of a foreign attachment need not be in this model.
bool ownAttachments(const Model &model,
                    const std::vector<std::shared_ptr<Tavik::KQMAttachment>> &attachments) {
  // Membership goes by address and not by content: an attachment taken from a decoded copy of this
  // model is refused even if it is equal in every field. The set makes the check one pass over
  // each list, so 200 held and 50 given attachments cost 250 set operations, not up to 10000
  // comparisons.
  std::unordered_set<const Tavik::KQMAttachment *> owned;
  owned.reserve(model.attachments.size());
  for (const auto &own : model.attachments) {
    owned.insert(own.get());
  }
  for (const auto &attachment : attachments) {
    // Stops at the first foreign attachment and names it. An empty list passes, and so does an
    // attachment given twice.
    if (owned.count(attachment.get()) == 0) {
      PyErr_Format(P_TavikError, "the attachment %s is not part of these definitions",
                   attachment->identifier().c_str());
      return false;
    }
  }
  return true;
}

PyObject *tp_m_to_kqm(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"show_documentation", "show_runtime_id", "html", "attachments", nullptr};
  // The "p" format stores an int, so the flags are ints and not bools. A keyword that is left out
  // leaves its variable untouched, which makes these initial values the defaults.
  int showDocumentation = 1;
  int showRuntimeId = 0;
  int html = 0;
  PyObject *list = nullptr;
  // The "$" makes the arguments after it keyword-only, which here means all four.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$pppO", const_cast<Kwargs>(kws), &showDocumentation,
                                   &showRuntimeId, &html, &list)) {
    return nullptr;
  }
  std::vector<std::shared_ptr<Tavik::KQMAttachment>> attachments;
  // Without the keyword, list stays null and the vector stays empty, the same input as an empty
  // sequence; the method's doc string describes it as using all attachments. Collecting comes
  // first, as the ownership check needs the core pointers.
  if (list != nullptr &&
      (!collectAttachments(list, attachments) || !ownAttachments(*held(self), attachments))) {
    return nullptr;
  }
  return guard([&]() {
    auto configuration = Tavik::KQMDefinitionsRenderConfiguration::make(showDocumentation, showRuntimeId);
    std::shared_ptr<Tavik::KQMDefinitionsRendering> rendering;
    // Only the output format is chosen here. Both renderers are held by the common base pointer,
    // so the render call below is the same for text and HTML, and the one configuration serves
    // both the rendering and the renderer.
    if (html) {
      rendering = Tavik::KQMDefinitionsRendererHtml::make(configuration);
    } else {
      rendering = Tavik::KQMDefinitionsRendererText::make(configuration);
    }
    return P_TavikWrapper::wrapString(
        Tavik::KQMDefinitionsRenderer::render(held(self), configuration, rendering, attachments));
  });
}

PyObject *tp_m_encode(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"stream_codec_instancing", nullptr};
  PyObject *codecObject = nullptr;
  std::shared_ptr<Tavik::StreamCodecInstancing> codec;
  // codecObject stays null when the keyword is missing, and codecArgument fills codec from it. As
  // in the other methods, it runs only after a successful parse.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$O", const_cast<Kwargs>(kws), &codecObject) ||
      !P_TavikRegistry::codecArgument(codecObject, codec)) {
    return nullptr;
  }
  return guard([&]() {
    // Comes before the encoding, so an exception thrown by the check leaves no blob behind. Its
    // return value is not used.
    Tavik::KQMHelper::check(held(self), "encode");
    Tavik::Blob blob = Tavik::KQMDefinitionsEncoder::encode(held(self), codec);
    return P_TavikWrapper::wrapBlob(blob);
  });
}

PyObject *tp_m_decode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob", "stream_codec_instancing", nullptr};
  PyObject *blob = nullptr;
  PyObject *codecObject = nullptr;
  std::shared_ptr<Tavik::StreamCodecInstancing> codec;
  // The "O!" format compares the object with the type given before its address, so no separate
  // isArgument call is needed for the blob. The codec has to be given by keyword.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!|$O", const_cast<Kwargs>(kws), P_Tavik_ValueBlob_Type,
                                   &blob, &codecObject) ||
      !P_TavikRegistry::codecArgument(codecObject, codec)) {
    return nullptr;
  }
  return guard([&]() {
    // The Python object holds a ValueBlob, and the decoder gets the plain blob inside it.
    return wrapModel(
        Tavik::KQMDefinitionsDecoder::decode(P_TavikShared_Get<Tavik::ValueBlob>(blob)->value, codec));
  });
}

PyObject *tp_m_write(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"stream_writing", nullptr};
  PyObject *writing = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &writing) ||
      !P_TavikRegistry::isArgument(writing, P_Tavik_StreamWriting_Type, "StreamWriting", "stream_writing")) {
    return nullptr;
  }
  return guard([&]() {
    // The transfer runs as a callable inside P_TavikStreamKept, as it does in read; code that
    // touches the stream belongs inside that callable.
    P_TavikStreamKept([&] {
      Tavik::KQMDefinitionsWriter::write(held(self), P_TavikShared_Get<Tavik::StreamWriting>(writing));
    });
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_read(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"stream_reading", nullptr};
  PyObject *reading = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &reading) ||
      !P_TavikRegistry::isArgument(reading, P_Tavik_StreamReading_Type, "StreamReading", "stream_reading")) {
    return nullptr;
  }
  return guard([&]() {
    // P_TavikStreamKept passes on what the callable returns, so the model is read inside it and
    // wrapped as a Python object outside.
    return wrapModel(P_TavikStreamKept(
        [&] { return Tavik::KQMDefinitionsReader::read(P_TavikShared_Get<Tavik::StreamReading>(reading)); }));
  });
}

PyObject *tp_m_json_encode(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"indent", nullptr};
  PyObject *indentObject = Py_None;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", const_cast<Kwargs>(kws), &indentObject)) {
    return nullptr;
  }
  // None, the default of the signature, is the compact form
  int indent = -1;
  // A second parse step, because the "i" format does not accept None. An indent of 4 stores 4,
  // None skips the parse and keeps -1, a string raises TypeError and a number too large for an int
  // raises OverflowError.
  if (indentObject != Py_None && !PyArg_Parse(indentObject, "i", &indent)) {
    return nullptr;
  }
  return guard([&]() {
    return P_TavikWrapper::wrapString(Tavik::JsonKQMDefinitionsEncoder::json_encode(held(self), indent));
  });
}

PyObject *tp_m_json_decode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"json_string", nullptr};
  const char *text = nullptr;
  // The text must be a str without embedded null characters, since the decoder gets it as a bare
  // char pointer.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &text)) {
    return nullptr;
  }
  return guard([&]() { return wrapModel(Tavik::JsonKQMDefinitionsDecoder::json_decode(text)); });
}

// Registered as METH_NOARGS, so it has the two-parameter form and there is nothing to parse.
PyObject *tp_m_bson_encode(PyObject *self, PyObject *) {
  return guard([&]() {
    Tavik::Blob blob = Tavik::JsonKQMDefinitionsEncoder::bson_encode(held(self));
    return P_TavikWrapper::wrapBlob(blob);
  });
}

PyObject *tp_m_bson_decode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"blob", nullptr};
  PyObject *blob = nullptr;
  // As in decode, the format checks the blob's type; there is no codec here.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_ValueBlob_Type,
                                   &blob)) {
    return nullptr;
  }
  return guard([&]() {
    return wrapModel(
        Tavik::JsonKQMDefinitionsDecoder::bson_decode(P_TavikShared_Get<Tavik::ValueBlob>(blob)->value));
  });
}

using P_TavikKQMView::list;
using P_TavikRegistry::function;
// For the factories, which need no model: Python passes null as self, so these functions must not
// call held on their first parameter.
constexpr int Static = METH_VARARGS | METH_KEYWORDS | METH_STATIC;
constexpr int Keywords = METH_VARARGS | METH_KEYWORDS;

// The element getters pair a vector of the model with the wrapper of its element type, so a new
// kind of element needs both. to_definitions can use the accessor form too, since it takes no
// argument and converts held directly. The signature in each doc string is text that the parser
// does not check, so it has to be kept in step with the keyword arrays by hand.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("concepts", Model, "Return the list of concepts.",
                         list(held->concepts, P_Tavik_KQMConcept_New)),
    P_TAVIK_KQM_ACCESSOR("clubs", Model, "Return the list of clubs.", list(held->clubs, P_Tavik_KQMClub_New)),
    P_TAVIK_KQM_ACCESSOR("enumerations", Model, "Return the list of enumerations.",
                         list(held->enumerations, P_Tavik_KQMEnumeration_New)),
    P_TAVIK_KQM_ACCESSOR("structures", Model, "Return the list of structures.",
                         list(held->structures, P_Tavik_KQMStructure_New)),
    P_TAVIK_KQM_ACCESSOR("attachments", Model, "Return the list of attachments.",
                         list(held->attachments, P_Tavik_KQMAttachment_New)),
    P_TAVIK_KQM_ACCESSOR("function_pools", Model, "Return the list of function pools.",
                         list(held->functionPools, P_Tavik_KQMFunctionPool_New)),
    P_TAVIK_KQM_ACCESSOR("attachment_function_pools", Model, "Return the list of attachment function pools.",
                         list(held->attachmentFunctionPools, P_Tavik_KQMAttachmentFunctionPool_New)),
    {"from_definitions", function(tp_m_from_definitions), Static,
     "from_definitions(definitions)\n--\n\nConvert to KQM Definitions."},
    {"from_function_pool", function(tp_m_from_function_pool), Static,
     "from_function_pool(function_pool, definitions)\n--\n\nConvert to KQM Definitions."},
    {"from_attachment_function_pool", function(tp_m_from_attachment_function_pool), Static,
     "from_attachment_function_pool(attachment_function_pool, definitions)\n--\n\nConvert to KQM "
     "Definitions."},
    P_TAVIK_KQM_ACCESSOR("to_definitions", Model, "Return a Definitions by converting all KQM definitions.",
                         P_Tavik_Definitions_New(Tavik::KQMDefinitionsToDefinitions::convert(held))),
    {"to_kqm", function(tp_m_to_kqm), Keywords,
     "to_kqm($self,  show_documentation=True, show_runtime_id=False, html=False, attachments=None)\n--\n\n"
     "Return the definitions in the KQM language (KQL) sorted by attachment dependencies.\n"
     "All attachments are used, if the parameter attachments is not specified or empty."},
    {"encode", function(tp_m_encode), Keywords,
     "encode($self, *, stream_codec_instancing=None)\n--\n\nReturn the blob that encodes the definitions "
     "with "
     "a\nStreamTokenBinaryCodec if not specified."},
    {"decode", function(tp_m_decode), Static,
     "decode(blob, *, stream_codec_instancing=None)\n--\n\nReturn the decoded KQMDefinitions with a "
     "StreamTokenBinaryCodec\nif not specified."},
    {"write", function(tp_m_write), Keywords,
     "write($self, stream_writing)\n--\n\nWrite the definitions with the StreamWriting interface."},
    {"read", function(tp_m_read), Static, "read(stream_reading)\n--\n\nReturn a KQMDefinitions."},
    {"json_encode", function(tp_m_json_encode), Keywords,
     "json_encode($self, indent=None)\n--\n\nEncode and return the definitions in a JSON encoded string.\nIf "
     "indent is specified, the string is pretty printed."},
    {"json_decode", function(tp_m_json_decode), Static,
     "json_decode(json_string)\n--\n\nReturn a KQMDefinitions from a JSON encoded string."},
    {"bson_encode", function(tp_m_bson_encode), METH_NOARGS,
     "bson_encode($self)\n--\n\nReturn the definitions in bson."},
    {"bson_decode", function(tp_m_bson_decode), Static,
     "bson_decode(blob)\n--\n\nReturn a KQMDefinitions from a bson encoded blob."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to represent KQM definitions. Available representations are\nplain-text, HTML, JSON, Bson, "
    "binary. Use the static factory method to get the\ndefinitions from various "
    "representation." P_TAVIK_KQM_NOTE;

// There is no Py_tp_new slot: objects of this type are made through P_Tavik_KQMDefinitions_New, by
// the static methods here and by KQMBuilder's parse.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Model>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The disallow flag makes a call of the type from Python raise TypeError, so Python code cannot
// get an object whose shared pointer was never set up.
PyType_Spec t_spec = {"kqtavik.KQMDefinitions", sizeof(P_TavikShared<Model>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_KQMDefinitions

// The type variable is passed by address; the inspector's constructor checks its argument against
// that same variable.
bool P_Tavik_KQMDefinitions_AddObject(PyObject *module) {
  return P_TavikKQMView::add(module, &P_Tavik_KQMDefinitions::t_spec, &P_Tavik_KQMDefinitions_Type);
}
