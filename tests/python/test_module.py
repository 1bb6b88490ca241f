import pytest

import kqtavik


def test_version():
    assert kqtavik.version() == (1, 2, 0)
    with pytest.raises(TypeError):
        kqtavik.version(1)


def test_error_class():
    assert issubclass(kqtavik.TavikError, Exception)
    assert kqtavik.TavikError.__name__ == "TavikError"
    assert kqtavik.TavikError.__module__ == "kqtavik"


def test_docstrings():
    assert kqtavik.__doc__.split("\n")[0] == "a slim wrapper for Tavik."
    assert len(kqtavik.__doc__.split("\n")) == 17
    assert not kqtavik.__doc__.endswith("\n")
    assert kqtavik.version.__doc__ == "Return the version (MAJOR, MINOR, PATCH)."
    assert kqtavik.version.__text_signature__ == "($module)"
