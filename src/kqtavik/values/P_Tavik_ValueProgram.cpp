// kqtavik.ValueProgram: the opcodes of one commit, evaluation step or mutable
// state, read-only, in append order and by document.

#include "P_TavikValueOpcodeView.h"

#include "Tavik_TypeConcept.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueProgram.h"

namespace P_Tavik_ValueProgram {

using Program = const Tavik::ValueProgram;
using P_TavikValueOpcodeView::function;

// body(program, argument) for one "O!" argument of the given wrapper type.
template <class Body>
PyObject *withArgument(PyObject *self, PyObject *args, PyObject *kwargs, const char *keyword,
                       PyTypeObject *type, Body &&body) {
  // Built on each call because the keyword differs between callers; the parser reads it only
  // during the call.
  const char *kws[] = {keyword, nullptr};
  PyObject *object = nullptr;
  // O! raises TypeError for an object of another type, so body may unwrap the argument without a
  // check of its own. The object is a borrowed reference, kept alive by the caller's arguments for
  // the whole call.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<char **>(kws), type, &object)) {
    return nullptr;
  }
  return P_TavikValueOpcodeView::guarded<Program>(self,
                                                  [&](Program &program) { return body(program, object); });
}

PyObject *tp_m_has_document_set(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withArgument(
      self, args, kwargs, "opcode_key", P_Tavik_ValueOpcodeKey_Type, [](Program &program, PyObject *key) {
        // Opcode keys are read through P_TavikCopy_Get, unlike the ids and value keys below, which
        // use P_TavikShared_Get; the accessor has to match how the wrapper stores its content.
        return P_TavikWrapper::wrapBool(program.hasDocumentSet(P_TavikCopy_Get<Tavik::ValueOpcodeKey>(key)));
      });
}

PyObject *tp_m_document_set_keys(PyObject *self, PyObject *args, PyObject *kwargs) {
  return withArgument(self, args, kwargs, "attachment_runtime_id", P_Tavik_ValueUUId_Type,
                      [](Program &program, PyObject *id) {
                        // Only the raw id inside the wrapper goes to the program. The resulting
                        // keys have the type that has_document_set accepts.
                        return P_TavikWrapper::wrapSetOfOpcodeKey(
                            program.documentSetKeys(P_TavikShared_Get<Tavik::ValueUUId>(id)->value));
                      });
}

// The document's key names the key's actual concept, whatever its key type.
PyObject *tp_m_opcodes(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"attachment_runtime_id", "key", nullptr};
  PyObject *id = nullptr, *keyObject = nullptr;
  // Each O! consumes two arguments, the expected type and then the destination, so the pairs must
  // stay together and in the order of kws.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<char **>(kws), P_Tavik_ValueUUId_Type,
                                   &id, P_Tavik_ValueKey_Type, &keyObject)) {
    return nullptr;
  }
  return P_TavikValueOpcodeView::guarded<Program>(self, [&](Program &program) {
    const auto &key = P_TavikShared_Get<Tavik::ValueKey>(keyObject);
    // A document is addressed by attachment id, instance id and concept id together. Two keys with
    // the same instance id but different concepts therefore address different documents.
    const Tavik::ValueOpcodeKey opcodeKey(P_TavikShared_Get<Tavik::ValueUUId>(id)->value, key->instanceId,
                                          key->typeConcept->runtimeId);
    return P_TavikWrapper::wrapListOfOpcode(program.opcodes(opcodeKey));
  });
}

// Takes arguments and keywords, and ignores them.
PyObject *tp_m_all_opcodes(PyObject *self, PyObject *, PyObject *) {
  return P_TavikValueOpcodeView::guarded<Program>(
      self, [](Program &program) { return P_TavikWrapper::wrapListOfOpcode(program.allOpcodes()); });
}

// The flags of all_opcodes also announce keywords, which is why that function has the
// three-parameter signature although it reads only self.
PyMethodDef tp_methods[] = {
    {"has_document_set", function(tp_m_has_document_set), METH_VARARGS | METH_KEYWORDS,
     "has_document_set($self, opcode_key)\n--\n\nReturn True if an opcode 'Document_Set' is associated with "
     "the\nopcode_key."},
    {"document_set_keys", function(tp_m_document_set_keys), METH_VARARGS | METH_KEYWORDS,
     "document_set_keys($self, attachment_runtime_id)\n--\n\nReturn the set of ValueOpcodeKey of type "
     "'Document_Set' associated\nwith the attachment_runtime_id."},
    {"opcodes", function(tp_m_opcodes), METH_VARARGS | METH_KEYWORDS,
     "opcodes($self, attachment_runtime_id, key)\n--\n\nReturn the list of opcodes associated with "
     "attachment_runtime_id\nand the key."},
    {"all_opcodes", function(tp_m_all_opcodes), METH_VARARGS | METH_KEYWORDS,
     "all_opcodes($self)\n--\n\nReturn the list of all opcodes."},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_ValueProgram

// The const here must agree with the Program alias that the methods pass to guarded, as both name
// the type held in the wrapper.
P_TAVIK_READ_ONLY_SHARED_TYPE(ValueProgram, const Tavik::ValueProgram,
                              "A class used to retreive opcodes.\n\nNote: Not directly instantiable.\n")
