import base64
import binascii
import os
import random

import pytest


def test_encode_matches_python(tool):
    rng = random.Random(5)
    for n in list(range(0, 10)) + [57, 58, 59, 1000, 65537]:
        data = bytes(rng.getrandbits(8) for _ in range(n))
        assert tool("found_tool", "b64enc", input=data) == base64.b64encode(data)


def test_decode_matches_python_on_valid_text(tool):
    rng = random.Random(6)
    for n in list(range(0, 10)) + [1000, 4097]:
        data = os.urandom(n) if n > 100 else bytes(rng.getrandbits(8) for _ in range(n))
        text = base64.b64encode(data)
        assert tool("found_tool", "b64dec", input=text) == data


@pytest.mark.parametrize("text", [b"Zm9v\nYmFy", b"Zm9v YmE=", b"Zm-v", b"Zm_v", b"Zm9v\xff\xfe==",
                                  b"Zg==Zg==", b"=AAA", b"Zm9vY", b"Zg"])
def test_python_strict_refusals_are_refused(tool, text):
    with pytest.raises(binascii.Error):
        base64.b64decode(text, validate=True)
    out = tool("found_tool", "b64dec", input=text)
    assert out.startswith(b"error:Invalid ")
