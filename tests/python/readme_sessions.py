"""The README's Python sessions, run as doctests.

The tests run them (test_readme.py); so does an interpreter without pytest, such
as a virtual environment's with the installed module:

    python readme_sessions.py [README.md]

prints each session's result and exits 1 when one fails.
"""
import doctest
import pathlib
import re
import sys

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def sessions(readme=README):
    """The README's ```python blocks, each with the line it starts on."""
    text = pathlib.Path(readme).read_text()
    return [(text.count("\n", 0, block.start()) + 1, block.group(1))
            for block in re.finditer(r"^```python\n(.*?)^```", text, re.MULTILINE | re.DOTALL)]


def failures(line, session, readme=README):
    """Runs one session; answers how many of its examples failed (each is printed)."""
    test = doctest.DocTestParser().get_doctest(session, {}, f"README line {line}", str(readme), line)
    runner = doctest.DocTestRunner()
    runner.run(test)
    return runner.failures


def main(argv):
    readme = pathlib.Path(argv[1]) if len(argv) > 1 else README
    found = sessions(readme)
    failed = [line for line, session in found if failures(line, session, readme)]
    print(f"{readme}: {len(found) - len(failed)} of {len(found)} sessions pass")
    return 1 if failed or not found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
