// kqtavik.CommitStateTracing, CommitStateTrace and CommitStateTraceProgram:
// how the document of one attachment and key came to be.

#include "P_TavikCommit.h"

#include "Tavik_Attachment.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitStateTracing.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueProcessorTrace.h"

// Lets Python follow how a single document was produced. A tracing interface takes an attachment
// and a key and returns a CommitStateTrace, which holds the resulting value and a list of
// programs; a program in turn gives its commit header, if it has one, and the trace of its
// opcodes. The three wrappers share ownership of their core objects, so a program stays usable
// after the trace it came from is gone. Their types are described by static RecordType objects,
// which the AddObject functions at the end register one by one.
P_TAVIK_DEFINE_SHARED(CommitStateTracing, Tavik::CommitStateTracing)
P_TAVIK_DEFINE_SHARED(CommitStateTrace, Tavik::CommitStateTrace)
P_TAVIK_DEFINE_SHARED(CommitStateTraceProgram, Tavik::CommitStateTraceProgram)

namespace P_Tavik_CommitStateTracing {

using P_TavikRegistry::guard;
using Tavik::CommitStateTrace;
using Tavik::CommitStateTraceProgram;
using Tavik::CommitStateTracing;

// parseAttachmentKey fills both pointers or reports failure with false, which becomes the null
// return Python expects with an error set. The pointers are borrowed from the arguments, which the
// caller keeps alive during the call, so no reference is taken or released here.
PyObject *tp_m_trace(PyObject *self, PyObject *args, PyObject *kwargs) {
  PyObject *attachment = nullptr;
  PyObject *key = nullptr;
  if (!P_TavikCommit::parseAttachmentKey(args, kwargs, attachment, key)) {
    return nullptr;
  }
  return guard([&] {
    return P_Tavik_CommitStateTrace_New(P_TavikShared_Get<CommitStateTracing>(self)->trace(
        P_TavikCommit::heldAttachment(attachment), P_TavikCommit::heldKey(key)));
  });
}

// A program may have no commit header. The null pointer is turned into None here so that the
// accessor never wraps an empty pointer.
PyObject *wrapHeader(const std::shared_ptr<Tavik::CommitHeader> &header) {
  if (header == nullptr) {
    Py_RETURN_NONE;
  }
  return P_Tavik_CommitHeader_New(header);
}

// The text before the "--" line is the signature that Python shows for the method; the rest
// becomes its documentation.
PyMethodDef tracingMethods[] = {
    {"trace", P_TavikRegistry::function(tp_m_trace), METH_VARARGS | METH_KEYWORDS,
     "trace($self, attachment, key)\n--\n\nReturn an CommitStateTrace associated with the key in the\n"
     "attachment."},
    {nullptr, nullptr, 0, nullptr},
};

// The trace exposes its key as const while the key wrapper takes a non-const pointer. The cast
// changes the pointer's type alone: no key is copied, and the Python key shares the object with
// the trace, so it must not be modified through that wrapper.
PyMethodDef traceMethods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("attachment", P_TavikShared_Get, CommitStateTrace, "Return the attachment.",
                              P_Tavik_Attachment_New(held->attachment())),
    P_TAVIK_REGISTRY_ACCESSOR("key", P_TavikShared_Get, CommitStateTrace, "Return the key.",
                              P_Tavik_ValueKey_New(std::const_pointer_cast<Tavik::ValueKey>(held->key()))),
    P_TAVIK_REGISTRY_ACCESSOR("value", P_TavikShared_Get, CommitStateTrace, "Return the value.",
                              P_TavikWrapper::wrapValue(held->value())),
    P_TAVIK_REGISTRY_ACCESSOR("programs", P_TavikShared_Get, CommitStateTrace, "Return the list of programs.",
                              P_TavikCommit::wrapList(held->programs(), P_Tavik_CommitStateTraceProgram_New)),
    {nullptr, nullptr, 0, nullptr},
};

// The header goes through wrapHeader because it can be null; the opcode trace is wrapped directly,
// so it is taken to be present.
PyMethodDef programMethods[] = {
    P_TAVIK_REGISTRY_ACCESSOR("header", P_TavikShared_Get, CommitStateTraceProgram,
                              "Return the commit header or None.", wrapHeader(held->header())),
    P_TAVIK_REGISTRY_ACCESSOR("trace", P_TavikShared_Get, CommitStateTraceProgram, "Return the trace.",
                              P_Tavik_ValueProcessorTrace_New(held->trace())),
    {nullptr, nullptr, 0, nullptr},
};

// These objects need static lifetime: registration later passes the address of their spec member,
// and the method table given here is referred to by the type. No constructor function is supplied
// for any of the three.
P_TavikCommit::RecordType<CommitStateTracing>
    tracingType("kqtavik.CommitStateTracing",
                "An interface used to trace a value (aka document).\n\nNote: Not directly instantiable.\n",
                tracingMethods);
P_TavikCommit::RecordType<CommitStateTrace>
    traceType("kqtavik.CommitStateTrace",
              "A class used to represent traced opcode.\n\nNote: Not directly instantiable.\n", traceMethods);
P_TavikCommit::RecordType<CommitStateTraceProgram>
    programType("kqtavik.CommitStateTraceProgram",
                "A class used to represent traced opcode.\n\nNote: Not directly instantiable.\n",
                programMethods);

} // namespace P_Tavik_CommitStateTracing

// One function per type, so the module can register them separately. The result of P_TavikType_Add
// is passed straight on, and the module's setup has to check it.
bool P_Tavik_CommitStateTracing_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitStateTracing::tracingType.spec,
                         &P_Tavik_CommitStateTracing_Type);
}
bool P_Tavik_CommitStateTrace_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitStateTracing::traceType.spec, &P_Tavik_CommitStateTrace_Type);
}
bool P_Tavik_CommitStateTraceProgram_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitStateTracing::programType.spec,
                         &P_Tavik_CommitStateTraceProgram_Type);
}
