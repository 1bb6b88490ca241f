"""Every Python session shown in the README runs as shown."""
import pytest

from readme_sessions import failures, sessions


def test_the_readme_shows_sessions():
    assert len(sessions()) >= 2


@pytest.mark.parametrize("line, session", [pytest.param(line, session, id=f"line {line}")
                                           for line, session in sessions()])
def test_readme_session(line, session):
    assert failures(line, session) == 0
