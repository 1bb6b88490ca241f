"""kqtavik.Logging, the loggers and the bridges to Python objects and print."""
import logging
import sys

import pytest

import kqtavik as k

LOGGERS = [k.LoggerConsole, k.LoggerNull, k.LoggerReport, k.LoggerPrint]
LEVELS = [("LEVEL_ALL", 0), ("LEVEL_DEBUG", 10), ("LEVEL_INFO", 20), ("LEVEL_WARNING", 30), ("LEVEL_ERROR", 40),
          ("LEVEL_CRITICAL", 50)]


class Collector:
    def __init__(self):
        self.lines = []

    def log(self, level, message):
        self.lines.append((level, message))


def test_levels_are_class_constants():
    for name, value in LEVELS:
        assert getattr(k.Logging, name) == value and type(getattr(k.Logging, name)) is int
        assert getattr(k.Logging, name) is getattr(k.Logging, name)


def test_types():
    with pytest.raises(TypeError):
        k.Logging()
    assert k.Logging.__doc__ == "An interface to emit a message.\n\nNote: Not directly instantiable.\n"
    docs = {k.LoggerConsole: "A class used to display a message on the console.",
            k.LoggerNull: "A class used to discard messages.", k.LoggerReport: "A class used to collect messages.",
            k.LoggerPrint: "A class used to display a message on the Python stdout."}
    for cls, text in docs.items():
        assert cls.__doc__ == text and cls.__text_signature__ == "(level=0)"
        assert not isinstance(cls(), k.Logging)
        with pytest.raises(TypeError):
            type("Derived", (cls,), {})
    assert k.Logging.create.__doc__.startswith("Return a new Logging if the Python object responds to the")
    assert k.LoggerReport.messages.__doc__ == "Return the list of messages."


def test_report_keeps_lines_at_or_above_its_threshold():
    report = k.LoggerReport(k.Logging.LEVEL_WARNING)
    view = report.logging()
    assert view.info("a") is None
    view.warning("b")
    view.log(45, "c")
    view.log(200, "d")
    assert report.messages() == ["WNG:b", "ERR:c", "CRI:d"]
    everything = k.LoggerReport()
    everything.logging().log(0, "x")
    everything.logging().debug("y")
    everything.logging().critical(message="z")
    assert everything.messages() == ["MSG:x", "DBG:y", "CRI:z"]


def test_logging_views_share_one_logger():
    report = k.LoggerReport(level=20)
    a, b = report.logging(), report.logging()
    assert a is not b and a != b
    a.error("one")
    b.debug("dropped")
    b.info("two")
    assert report.messages() == ["ERR:one", "INF:two"]
    copy = report.messages()
    copy.append("mine")
    assert report.messages() == ["ERR:one", "INF:two"]


@pytest.mark.parametrize("cls", LOGGERS)
def test_bad_levels(cls):
    view = cls().logging()
    for call, error in ((lambda: cls(256), OverflowError), (lambda: cls(-1), OverflowError),
                        (lambda: cls("x"), TypeError), (lambda: cls(level=None), TypeError),
                        (lambda: view.log(-1, "m"), OverflowError), (lambda: view.log(256, "m"), OverflowError),
                        (lambda: view.log("20", "m"), TypeError), (lambda: view.info(5), TypeError),
                        (lambda: view.info("a\0b"), ValueError), (lambda: view.info(), TypeError)):
        with pytest.raises(error):
            call()


def test_print_logger(capsys):
    k.LoggerPrint().logging().info("hello")
    printer = k.LoggerPrint(30)
    warnings, again = printer.logging(), printer.logging()
    assert warnings is not again and isinstance(again, k.Logging)
    again.info("no")
    warnings.debug("no")
    warnings.info("no")
    warnings.warning("disk full")
    warnings.log(255, "last")
    assert capsys.readouterr().out == "20:hello\n30:disk full\n255:last\n"


def test_print_logger_survives_a_failing_print(monkeypatch):
    def failing(*args):
        raise ValueError("print")

    monkeypatch.setattr("builtins.print", failing)
    assert k.LoggerPrint().logging().info("lost") is None
    monkeypatch.delattr("builtins.print")
    assert k.LoggerPrint().logging().info("lost") is None


def test_console_logger_writes_to_the_process_stdout(capfd):
    k.LoggerConsole(10).logging().info("shown")
    k.LoggerConsole(30).logging().info("dropped")
    k.LoggerNull().logging().critical("discarded")
    sys.stdout.flush()
    assert capfd.readouterr().out == "INF:shown\n"


def test_create_bridges_any_object_with_log():
    collector = Collector()
    bridge = k.Logging.create(collector)
    assert isinstance(bridge, k.Logging)
    bridge.debug("a")
    bridge.log(0, "b")
    bridge.critical("c")
    assert collector.lines == [(10, "a"), (0, "b"), (50, "c")]
    for bad, name in ((object(), "object"), (5, "int"), (None, "NoneType")):
        with pytest.raises(TypeError) as raised:
            k.Logging.create(bad)
        assert str(raised.value) == f"the method log is not implemented by {name}."


def test_bridge_to_the_standard_logging_module():
    records = []

    class Keep(logging.Handler):
        def emit(self, record):
            records.append((record.levelno, record.getMessage()))

    logger = logging.getLogger("kqtavik.test.bridge")
    logger.propagate = False
    logger.setLevel(logging.INFO)
    logger.addHandler(Keep())
    bridge = k.Logging.create(logger)
    bridge.debug("filtered by the logger")
    bridge.warning("kept")
    bridge.log(45, "between")
    assert records == [(30, "kept"), (45, "between")]


def test_failing_bridges_leave_no_error():
    class Raising:
        def log(self, level, message):
            raise RuntimeError(message)

    class NotCallable:
        log = 5

    class WrongSignature:
        def log(self):
            pass

    for target in (Raising(), NotCallable(), WrongSignature()):
        bridge = k.Logging.create(target)
        assert bridge.info("lost") is None
        assert bridge.log(99, "lost") is None
    assert sys.exc_info() == (None, None, None)
