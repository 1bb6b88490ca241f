import uuid


def test_created_uuids_are_random_version_4(tool):
    lines = tool("found_tool", "uuid-create", 500).decode().split()
    assert len(lines) == 500 and len(set(lines)) == 500
    for text in lines:
        u = uuid.UUID(text)
        assert u.version == 4
        assert u.variant == uuid.RFC_4122
        assert str(u) == text


def test_parse_order_and_hash_match_python(tool):
    samples = [uuid.uuid4() for _ in range(200)]
    samples += [uuid.UUID(int=0), uuid.UUID(int=1), uuid.UUID(int=(1 << 128) - 1),
                uuid.UUID(int=1 << 127), uuid.UUID(int=(1 << 127) - 1)]
    # Upper-case input parses to the same UUId; the text out is lowercase.
    texts = [str(u).upper() if i % 2 else str(u) for i, u in enumerate(samples)]
    malformed = ["{%s}" % samples[0], " " + str(samples[1]), str(samples[2])[:-1],
                 str(samples[3]) + "0", str(samples[4]).replace("-", "+", 1), "urn:uuid:" + str(samples[5])]
    out = tool("found_tool", "uuid-lines", input="\n".join(texts + malformed).encode()).decode().splitlines()
    expected = []
    for u in sorted(samples, key=lambda u: u.bytes):
        b = u.bytes
        h = int.from_bytes(b[:8], "little") ^ int.from_bytes(b[8:], "little")
        expected.append("%s %016x" % (u, h))
    assert out == expected + ["invalid"] * len(malformed)
    # Byte order is also the order of the lowercase texts.
    assert [line.split()[0] for line in out[:len(samples)]] == sorted(str(u) for u in samples)
