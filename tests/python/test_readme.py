"""Every Python session shown in the README runs as shown."""
import doctest
import pathlib
import re

import pytest

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def sessions():
    """The README's ```python blocks, each with the line it starts on."""
    text = README.read_text()
    return [(text.count("\n", 0, block.start()) + 1, block.group(1))
            for block in re.finditer(r"^```python\n(.*?)^```", text, re.MULTILINE | re.DOTALL)]


def test_the_readme_shows_sessions():
    assert len(sessions()) >= 2


@pytest.mark.parametrize("line, session", [pytest.param(line, session, id=f"line {line}")
                                           for line, session in sessions()])
def test_readme_session(line, session):
    test = doctest.DocTestParser().get_doctest(session, {}, f"README line {line}", str(README), line)
    runner = doctest.DocTestRunner()
    runner.run(test)
    assert runner.failures == 0
