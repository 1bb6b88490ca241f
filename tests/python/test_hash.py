"""The system's digests against hashlib and zlib, through build/tools/hash_tool."""
import hashlib
import random
import zlib

import pytest

NAMES = ["crc32", "md5", "sha1", "sha256", "sha3_224", "sha3_256", "sha3_384", "sha3_512"]

# Around every block boundary: 64 for MD5/SHA-1/SHA-256 (55/56 decide the
# second padding block), and the SHA-3 rates 72, 104, 136, 144.
SPLIT_LENGTHS = [0, 1, 55, 56, 63, 64, 65, 71, 72, 73, 103, 104, 105, 127, 128, 129,
                 135, 136, 137, 143, 144, 145, 208, 288, 289]


def reference(name, data):
    if name == "crc32":
        return "%08x" % zlib.crc32(data)
    return hashlib.new(name, data).hexdigest()


def message(n, seed=0):
    return random.Random(seed + n).randbytes(n)


def parse(output):
    """Lines "name n hex" as {(name, n): hex}."""
    result = {}
    for line in output.decode().splitlines():
        name, n, hex_ = line.split()
        result[(name, int(n))] = hex_
    return result


def test_every_length_up_to_300(tool):
    # One hasher per algorithm fed byte by byte, read after every byte: covers
    # each block-boundary length and shows that reading never ends the message.
    data = message(300)
    got = parse(tool("hash_tool", "prefixes", input=data))
    assert len(got) == len(NAMES) * 301
    for name in NAMES:
        for n in range(301):
            assert got[(name, n)] == reference(name, data[:n]), (name, n)


@pytest.mark.parametrize("length", SPLIT_LENGTHS)
def test_every_split_into_two_updates(tool, length):
    data = message(length, seed=1000)
    got = parse(tool("hash_tool", "splits", input=data))
    assert len(got) == len(NAMES) * (length + 1)
    for name in NAMES:
        expected = reference(name, data)
        for k in range(length + 1):
            assert got[(name, k)] == expected, (name, k)


@pytest.mark.parametrize("length, split", [(1 << 20, 0), ((1 << 20) + 7, 3), (100003, 99999),
                                           (65536, 65536), (9 * 144 * 17 + 5, 143)])
def test_long_messages(tool, length, split):
    # Whole blocks straight from the caller's memory after a partly filled buffer.
    data = message(length, seed=7)
    lines = tool("hash_tool", "digest", split, input=data).decode().splitlines()
    got = dict(line.split() for line in lines)
    assert got == {name: reference(name, data) for name in NAMES}


def test_standard_vectors(tool):
    got = dict(line.split() for line in tool("hash_tool", "digest", input=b"123456789")
               .decode().splitlines())
    assert got["crc32"] == "cbf43926"
    million = dict(line.split() for line in tool("hash_tool", "digest", 333333,
                                                 input=b"a" * 1000000).decode().splitlines())
    assert million["sha1"] == "34aa973cd4c4daa4f61eeb2bdbad27316534016f"
    assert million["sha256"] == "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"
    assert million["md5"] == "7707d6ae4e027c70eea2a935c2296f21"
