"""kqtavik.ValueOpcode and the opcode, program and trace types, as far as they
go without a registry: opcode lists that need one to be read are tested from
C++ (tests/cpp/python/test_python_opcodes.cpp), where the core makes them."""
import pytest

import kqtavik as k

VIEWS = ["ValueOpcodeDocumentSet", "ValueOpcodeDocumentUpdate", "ValueOpcodeSetUnion", "ValueOpcodeSetSubtract",
         "ValueOpcodeMapUnion", "ValueOpcodeMapSubtract", "ValueOpcodeMapUpdate", "ValueOpcodeXArrayInsert",
         "ValueOpcodeXArrayUpdate", "ValueOpcodeXArrayRemove"]
READ_ONLY = VIEWS + ["ValueOpcode", "ValueOpcodeKey", "ValueProgram", "ValueProcessorTrace",
                     "ValueProcessorTraceOpcode"]


@pytest.mark.parametrize("name", READ_ONLY)
def test_not_instantiable(name):
    cls = getattr(k, name)
    with pytest.raises(TypeError):
        cls()
    assert cls.__doc__.endswith("\n\nNote: Not directly instantiable.\n")
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


def test_encode_the_empty_list():
    for empty in ([], (), range(0)):
        blob = k.ValueOpcode.encode(empty)
        assert isinstance(blob, k.ValueBlob) and blob.encoded() == bytes(8)


@pytest.mark.parametrize("opcodes, message", [
    ([5], "element at index 0 must be an opcode, not int"),
    (["x"], "element at index 0 must be an opcode, not str"),
    ([k.ValueInt32(1)], "element at index 0 must be an opcode, not kqtavik.ValueInt32"),
    (5, "opcodes must be a sequence, not int"),
    ({1, 2}, "opcodes must be a sequence, not set"),
    (None, "opcodes must be a sequence, not NoneType"),
])
def test_encode_refuses_what_is_not_a_list_of_opcodes(opcodes, message):
    with pytest.raises(TypeError) as raised:
        k.ValueOpcode.encode(opcodes)
    assert str(raised.value) == message
    assert raised.value.__context__ is None


def test_encode_takes_the_codec_only_by_keyword():
    with pytest.raises(TypeError):
        k.ValueOpcode.encode([], None)


def test_docstrings():
    O = k.ValueOpcode
    assert O.__doc__ == "A utility class to handle opcodes encoder and streamer.\n\nNote: Not directly instantiable.\n"
    assert O.encode.__text_signature__ == "($module, opcodes, *, stream_codec_instancing=None)"
    assert O.decode.__text_signature__ == "($module, blob, definitions, *, stream_codec_instancing=None)"
    assert O.write.__doc__ == "Write the list of opcodes to the stream."
    assert O.read.__doc__ == "Read and return the list of opcodes from the stream."
    assert k.ValueProgram.__doc__ == "A class used to retreive opcodes.\n\nNote: Not directly instantiable.\n"
    assert k.ValueProgram.all_opcodes.__doc__ == "Return the list of all opcodes."
    assert k.ValueOpcodeKey.__doc__.startswith("A class used to retreive the mutation opcodes for an instance")
    assert k.ValueProcessorTraceOpcode.exception.__doc__ == "Return the exception or None."
    assert k.ValueOpcodeXArrayInsert.arguments.__doc__ == \
        "Return the tuple(attachment, key, value, before_position, new_position)."
    assert k.ValueOpcodeXArrayRemove.arguments.__doc__ == "Return the tuple(attachment, key, value, position)."
    assert k.ValueOpcodeDocumentSet.arguments.__doc__ == "Return the tuple(attachment, key, value)."
