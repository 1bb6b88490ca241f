import os
import random
import shutil
import struct
import subprocess

import pytest

REALS = ["0", "2", "-3", "0.5", "0.1", "1e20", "123456.5", "1234567.5", "0.0001234", "1.5e-7",
         "3.4e38", "3.5e38", "-2.5e-300", "1e308", "inf", "-inf", "0x1p3", " 7.25", "1e3x", "abc", ""]


def python_str(value):
    if value != value:
        return "nan"
    if value in (float("inf"), float("-inf")) or value == int(value):
        return "%.1f" % value
    return "%g" % value


def expected_line(text):
    try:
        value = float.fromhex(text) if text.strip().startswith("0x") else float(text.strip().rstrip("x"))
    except ValueError:
        return "-"
    bits = struct.unpack("<Q", struct.pack("<d", value))[0]
    digits = "nan" if value != value else "%.15g" % value
    single = "-"
    if abs(value) <= 3.4028234663852886e38:
        single = python_str(struct.unpack("<f", struct.pack("<f", value))[0])
    return "%016x\t%s\t%s\t%s" % (bits, python_str(value), digits, single)


def random_reals():
    rng = random.Random(11)
    values = []
    for _ in range(300):
        exponent = rng.randint(-12, 40)
        values.append(repr(rng.uniform(-1, 1) * 10.0 ** exponent))
        values.append(repr(float(rng.randint(-10 ** 8, 10 ** 8))))
    return values


def test_reals_parse_and_print_like_python(tool):
    texts = REALS + random_reals()
    out = tool("found_tool", "reals", input="\n".join(texts).encode()).decode().splitlines()
    assert out == [expected_line(t) for t in texts]


def test_reals_ignore_a_decimal_comma_locale(tool, tmp_path):
    # The host may set a locale whose decimal point is a comma; text in and out stays the same.
    if shutil.which("localedef") is None:
        pytest.skip("localedef is missing")
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(tmp_path / "de_DE.UTF-8")],
                          capture_output=True)
    if not (tmp_path / "de_DE.UTF-8").exists():
        pytest.skip("cannot build a de_DE locale: %s" % made.stderr.decode(errors="replace"))
    texts = REALS + random_reals()[:50]
    plain = tool("found_tool", "reals", input="\n".join(texts).encode())
    env = dict(os.environ, LOCPATH=str(tmp_path), LC_ALL="de_DE.UTF-8")
    tools = os.environ.get("TAVIK_TOOLS_DIR", "build/tools")
    localized = subprocess.run([os.path.join(tools, "found_tool"), "reals", "--locale"],
                               input="\n".join(texts).encode(), env=env, capture_output=True, check=True)
    probe = subprocess.run(["printf", "%.1f", "0.5"], env=env, capture_output=True)
    assert probe.stdout == b"0,5", "the built locale is not in effect"
    assert localized.stdout == plain
