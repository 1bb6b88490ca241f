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


def _public_types():
    return [value for name, value in vars(kqtavik).items() if isinstance(value, type) and not name.startswith("_")]


def test_every_signature_is_how_the_method_is_called():
    """What help() and inspect.signature show of every method of every public
    type is what a caller writes: a static or class method takes no module or
    self, an instance method takes its instance first, and a signature line
    that inspect cannot read (an optional argument in brackets) stays text."""
    import inspect
    types = _public_types()
    assert len(types) >= 240
    checked = {"static": 0, "instance": 0}
    for owner in types:
        if owner.__text_signature__ is not None:
            inspect.signature(owner)
        for name, raw in vars(owner).items():
            if name.startswith("__") or not callable(getattr(owner, name)):
                continue
            method = getattr(owner, name)
            where = f"{owner.__name__}.{name}"
            doc = method.__doc__ or ""
            # A signature line that Python did not take (another name) stays in the text.
            assert "\n--\n" not in doc, where
            text = method.__text_signature__
            if text is None:
                continue
            parameters = list(inspect.signature(method).parameters)
            if isinstance(raw, (staticmethod, classmethod)):
                checked["static"] += 1
                assert not text.startswith("($"), (where, text)
                assert parameters[:1] not in (["module"], ["self"]), (where, text)
            else:
                checked["instance"] += 1
                assert text.startswith("($self"), (where, text)
                assert parameters[0] == "self", (where, text)
    assert checked["static"] > 150 and checked["instance"] > 1500, checked
    assert str(inspect.signature(kqtavik.CommitDatabase.create)) == "(file_path, *, documentation=None)"
    assert str(inspect.signature(kqtavik.CommitDatabaseServer.step)) == "(self, /, timeout_in_sec=1)"
    assert str(inspect.signature(kqtavik.ValueInt8.cast)) == "(value)"
