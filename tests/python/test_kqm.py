"""A KQM model becomes the same registry in every process."""


def test_xarray_defaults_give_one_registry_across_processes(tool):
    first = tool("kqm_tool", "digest").decode().split()
    second = tool("kqm_tool", "digest").decode().split()
    assert len(first) == 1 + 2 + 1  # digest, two structures, one attachment
    assert len(first[0]) == 40
    assert first == second


# ---- model files and the file helpers of the parse driver -------------------------------------

import os
import resource
import signal
import struct
import subprocess
import uuid

import pytest


def q(n):
    """A UInt64 field of "StreamTokenBinary": token 4, little-endian value."""
    return b"\x04" + struct.pack("<Q", n)


def text(s):
    """A String field: token 14, UInt64 byte count, the bytes."""
    data = s.encode()
    return b"\x0e" + struct.pack("<Q", len(data)) + data


def uid(u):
    """A UUId field: token 13, the 16 bytes in RFC 4122 order."""
    return b"\x0d" + u.bytes


def u8(n):
    return b"\x01" + bytes([n])


def test_empty_model_file_is_seven_zero_counts(tool, tmp_path):
    out = tmp_path / "empty.kqmb"
    tool("kqm_tool", "empty", out)
    data = out.read_bytes()
    assert data == q(0) * 7
    assert len(data) == 63
    # Trailing bytes are ignored.
    out.write_bytes(data + b"\xff\x00\x01")
    assert tool("kqm_tool", "load", out).decode().split("\n")[0] == "0 0 0 0 0 0 0"


def test_concept_record_bytes(tool, tmp_path):
    n = uuid.UUID("6f1c7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30")
    source = tmp_path / "demo.kqm"
    source.write_text("namespace Demo {%s} { concept Thing; };\n" % str(n).upper())
    out = tmp_path / "demo.kqmb"
    r = uuid.UUID(tool("kqm_tool", "save", source, out).decode().split()[0])
    assert r.int != 0
    expected = (q(1) + uid(n) + text("Demo") + text("Thing") + b"\x00\x00" + text("") + uid(r)
                + q(0) * 6)
    assert out.read_bytes() == expected
    lines = tool("kqm_tool", "load", out).decode().split()
    assert lines[:7] == ["1", "0", "0", "0", "0", "0", "0"]
    assert uuid.UUID(lines[7]) == r


def test_vec_type_bytes(tool, tmp_path):
    source = tmp_path / "v.kqm"
    source.write_text("namespace N {11111111-2222-3333-4444-555555555555} { struct S { vec<float, 3> v; }; };\n")
    out = tmp_path / "v.kqmb"
    tool("kqm_tool", "save", source, out)
    vec = (u8(1) + u8(10) + uid(uuid.UUID(int=0)) + text("") + text("float") + u8(1) + q(3))
    field = text("v") + vec + u8(1) + u8(0) + text("") + text("")
    assert field in out.read_bytes()


def test_assemble_takes_kqm_files_in_listing_order(tool, tmp_path):
    d = tmp_path / "schema"
    d.mkdir()
    for name in ["b.kqm", "a.kqm", "notes.txt", "C.KQM", "x.kqm.bak"]:
        (d / name).write_text("")
    (d / "sub").mkdir()
    (d / "sub" / "x.kqm").write_text("")
    expected = [os.path.join(str(d), name) for name in os.listdir(d) if name.endswith(".kqm")]
    assert len(expected) == 2
    assert tool("kqm_tool", "assemble", d).decode().splitlines() == expected
    assert tool("kqm_tool", "assemble", d / "a.kqm").decode().splitlines() == ["a.kqm"]


def test_check_syntax_prints_sorted_distinct_errors(tool, tmp_path):
    good = tmp_path / "good.kqm"
    good.write_text("namespace N {11111111-2222-3333-4444-555555555555} { concept A; };\n")
    assert tool("kqm_tool", "check", good).decode() == "true\n"
    bad = tmp_path / "bad.kqm"
    bad.write_text("namespace N {11111111-2222-3333-4444-555555555555} {\nstruct S { };\nenum E { A, A };\n};\n")
    lines = tool("kqm_tool", "check", bad).decode().splitlines()
    assert lines[-1] == "false"
    errors = lines[:-1]
    assert len(errors) == 2
    assert errors == sorted(set(errors))
    assert all(e.startswith("bad.kqm:") for e in errors)


def test_checking_a_mistyped_path_fails(tmp_path):
    tools = os.environ.get("TAVIK_TOOLS_DIR", "build/tools")
    result = subprocess.run([os.path.join(tools, "kqm_tool"), "check", str(tmp_path / "typo.kqm")],
                            capture_output=True)
    assert result.returncode == 1
    assert b"fail to open a stream for" in result.stderr


def _save(tmp_path, out, limit=None):
    source = tmp_path / "m.kqm"
    source.write_text("namespace N {11111111-2222-3333-4444-555555555555} { concept A; concept B; };\n")
    tools = os.environ.get("TAVIK_TOOLS_DIR", "build/tools")

    def small_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    return subprocess.run([os.path.join(tools, "kqm_tool"), "save", str(source), str(out)],
                          capture_output=True, preexec_fn=small_files if limit else None)


def test_failed_save_raises_and_keeps_the_previous_file(tmp_path):
    out = tmp_path / "m.kqmb"
    out.write_bytes(b"previous")
    # Writes beyond 40 bytes fail (EFBIG), whoever runs the test.
    result = _save(tmp_path, out, limit=40)
    assert result.returncode == 1
    assert b"GeneralErrors:1:the function write failed with error" in result.stderr
    assert b"[save]." in result.stderr
    assert out.read_bytes() == b"previous"
    assert sorted(os.listdir(tmp_path)) == ["m.kqm", "m.kqmb"]
    assert _save(tmp_path, out).returncode == 0
    assert out.read_bytes().startswith(struct.pack("<BQ", 4, 2))


@pytest.mark.skipif(os.geteuid() == 0, reason="permissions do not bind the superuser")
def test_save_into_read_only_directory_raises(tmp_path):
    d = tmp_path / "ro"
    d.mkdir()
    out = d / "m.kqmb"
    out.write_bytes(b"previous")
    d.chmod(0o555)
    try:
        result = _save(tmp_path, out)
        assert result.returncode == 1
        assert b"[save]." in result.stderr
        assert out.read_bytes() == b"previous"
    finally:
        d.chmod(0o755)
