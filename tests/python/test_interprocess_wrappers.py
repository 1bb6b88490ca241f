"""kqtavik.Socket, kqtavik.SharedMemory and kqtavik.Semaphore: the system's own
objects, checked with os.stat, ctypes, Python's socket module, other threads
and another process."""
import ctypes
import os
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time

import pytest

import kqtavik

HOST = socket.gethostname()


def unique(tag):
    return f"/kqtavik-{tag}-{os.getpid()}-{time.monotonic_ns()}"


def in_other_process(code):
    """Runs code in a second interpreter with the module on its path."""
    result = subprocess.run([sys.executable, "-c", "import kqtavik\n" + code], capture_output=True, text=True,
                            timeout=30, env=dict(os.environ))
    assert result.returncode == 0, result.stderr
    return result.stdout


@pytest.fixture
def semaphore_name():
    name = unique("sem")
    yield name
    kqtavik.Semaphore.unlink(name)


@pytest.fixture
def region_name():
    name = unique("shm")
    yield name
    kqtavik.SharedMemory.unlink(name)


@pytest.fixture
def short_dir():
    # Unix-domain paths are short: the folder lives right under /tmp
    with tempfile.TemporaryDirectory(dir="/tmp") as path:
        yield path


class TestTypes:
    @pytest.mark.parametrize("cls", [kqtavik.Socket, kqtavik.SharedMemory, kqtavik.Semaphore])
    def test_not_instantiable(self, cls):
        with pytest.raises(TypeError):
            cls()
        assert cls.__doc__.endswith("Note: Not directly instantiable.\n")

    def test_docstrings(self):
        assert kqtavik.SharedMemory.__doc__ == (
            "A class used to represent a shared memory region.\n\nNote: Not directly instantiable.\n")
        assert kqtavik.Semaphore.__doc__ == (
            "A class used to represent a semaphore. Use the static factory method create(...)\n"
            "or open(...).\n\nNote: Not directly instantiable.\n")
        rows = [
            (kqtavik.Socket.create_passive_local, "Create a local passive socket."),
            (kqtavik.Socket.create_passive_inet, "Create an inet passive socket."),
            (kqtavik.SharedMemory.create, "Create a shared memory segment."),
            (kqtavik.SharedMemory.open, "Open an exising shared memory segment."),
            (kqtavik.SharedMemory.exists, "Return True is the name exist."),
            (kqtavik.SharedMemory.unlink, "Unlink the shared memory object."),
            (kqtavik.SharedMemory.fd, "Return the file descriptor."),
            (kqtavik.SharedMemory.address, "Return the address."),
            (kqtavik.Semaphore.create, "Create a semaphore."),
            (kqtavik.Semaphore.open, "Open an existing semaphore."),
            (kqtavik.Semaphore.exists, "Return True is the name exist."),
            (kqtavik.Semaphore.try_wait, "The semaphore is locked."),
            (kqtavik.Semaphore.wait, "The semaphore is locked."),
            (kqtavik.Semaphore.post, "The semaphore is unlocked."),
        ]
        for method, text in rows:
            assert method.__doc__ == text, method

    @pytest.mark.parametrize("call", [
        lambda: kqtavik.Semaphore.create(name="/a\0b"),
        lambda: kqtavik.SharedMemory.exists("/a\0b"),
        lambda: kqtavik.Socket.create_passive_local(socket_path="/tmp/a\0b"),
    ])
    def test_embedded_nul_is_refused(self, call):
        with pytest.raises(ValueError):
            call()

    @pytest.mark.parametrize("call", [
        lambda: kqtavik.Semaphore.create(b"/name"),
        lambda: kqtavik.SharedMemory.create("/name", "4096"),
        lambda: kqtavik.Socket.create_passive_inet("127.0.0.1", 0),
        lambda: kqtavik.Socket.create_passive_local(path="/tmp/x"),
    ])
    def test_wrong_arguments(self, call):
        with pytest.raises(TypeError):
            call()


class TestSemaphore:
    def error(self, function, text, context):
        return (f"[pid({os.getpid()})@{HOST}]:Tavik.Semaphore:GeneralErrors:1:the function {function} failed "
                f"with error {text} [{context}].")

    def test_counts(self, semaphore_name):
        assert not kqtavik.Semaphore.exists(semaphore_name)
        semaphore = kqtavik.Semaphore.create(semaphore_name)
        assert semaphore.name() == semaphore_name
        assert kqtavik.Semaphore.exists(semaphore_name)
        path = "/dev/shm/sem." + semaphore_name[1:]
        assert stat.S_IMODE(os.stat(path).st_mode) == 0o600
        would_block = self.error("sem_trywait", "Resource temporarily unavailable", "Tavik.Semaphore")
        with pytest.raises(kqtavik.TavikError) as raised:
            semaphore.try_wait()
        assert str(raised.value) == would_block
        assert semaphore.post() is True
        assert semaphore.try_wait() is True
        with pytest.raises(kqtavik.TavikError, match="sem_trywait"):
            semaphore.try_wait()
        assert semaphore.post() is True
        assert semaphore.wait() is True

    def test_names(self, semaphore_name):
        kqtavik.Semaphore.create(semaphore_name)
        with pytest.raises(kqtavik.TavikError) as raised:
            kqtavik.Semaphore.create(semaphore_name)
        assert str(raised.value) == self.error("sem_open", "File exists", "create")
        assert kqtavik.Semaphore.unlink(semaphore_name) is True
        assert kqtavik.Semaphore.unlink(semaphore_name) is False
        assert not kqtavik.Semaphore.exists(semaphore_name)
        with pytest.raises(kqtavik.TavikError) as raised:
            kqtavik.Semaphore.open(semaphore_name)
        assert str(raised.value) == self.error("sem_open", "No such file or directory", "open")
        kqtavik.Semaphore.create(semaphore_name)

    def test_post_from_another_process(self, semaphore_name):
        semaphore = kqtavik.Semaphore.create(semaphore_name)
        in_other_process(f"s = kqtavik.Semaphore.open({semaphore_name!r})\nassert s.post() and s.post()")
        assert semaphore.try_wait() and semaphore.wait()
        with pytest.raises(kqtavik.TavikError):
            semaphore.try_wait()

    def test_wait_lets_other_threads_post(self, semaphore_name):
        semaphore = kqtavik.Semaphore.create(semaphore_name)
        other = kqtavik.Semaphore.open(semaphore_name)
        poster = threading.Timer(0.2, other.post)
        poster.start()
        assert semaphore.wait() is True
        poster.join()

    def test_signal_during_wait_runs_the_handler(self, semaphore_name):
        semaphore = kqtavik.Semaphore.create(semaphore_name)
        seen = []
        previous = signal.signal(signal.SIGUSR1, lambda number, frame: seen.append(number))
        main = threading.main_thread().ident

        def interrupt_then_post():
            time.sleep(0.2)
            signal.pthread_kill(main, signal.SIGUSR1)
            time.sleep(0.2)
            semaphore.post()

        helper = threading.Thread(target=interrupt_then_post)
        try:
            helper.start()
            # a handler that returns lets the wait go on until the post
            assert semaphore.wait() is True
            assert seen == [signal.SIGUSR1]
        finally:
            helper.join()
            signal.signal(signal.SIGUSR1, previous)

    def test_interrupt_key_ends_the_wait(self, semaphore_name):
        semaphore = kqtavik.Semaphore.create(semaphore_name)
        previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        main = threading.main_thread().ident
        interrupted = threading.Event()

        def interrupt():
            time.sleep(0.2)
            signal.pthread_kill(main, signal.SIGINT)
            # a wait that ignored the signal ends here, and the test fails
            if not interrupted.wait(5):
                semaphore.post()

        helper = threading.Thread(target=interrupt)
        try:
            helper.start()
            with pytest.raises(KeyboardInterrupt):
                semaphore.wait()
            interrupted.set()
        finally:
            helper.join()
            signal.signal(signal.SIGINT, previous)
        with pytest.raises(kqtavik.TavikError):
            semaphore.try_wait()


class TestSharedMemory:
    def test_two_mappings_share_bytes(self, region_name):
        region = kqtavik.SharedMemory.create(region_name, 4096)
        other = kqtavik.SharedMemory.open(region_name, 4096)
        assert (region.name(), region.size(), other.size()) == (region_name, 4096, 4096)
        assert region.address() != other.address()
        status = os.stat("/dev/shm/" + region_name[1:])
        assert (stat.S_IMODE(status.st_mode), status.st_size) == (0o600, 4096)
        assert os.fstat(region.fd()).st_size == 4096 and region.fd() != region.size()
        assert ctypes.string_at(region.address(), 4096) == bytes(4096)
        ctypes.memmove(region.address() + 4090, b"kqtavik", 6)
        assert ctypes.string_at(other.address() + 4090, 6) == b"kqtavi"

    def test_open_maps_no_more_than_the_region(self, region_name):
        kqtavik.SharedMemory.create(region_name, 4096)
        larger = kqtavik.SharedMemory.open(region_name, 8192)
        assert larger.size() == 4096
        ctypes.memmove(larger.address() + 4095, b"z", 1)  # the last byte, no fault
        assert kqtavik.SharedMemory.open(region_name, 100).size() == 100

    def test_another_process_writes(self, region_name):
        region = kqtavik.SharedMemory.create(region_name, 4096)
        in_other_process("import ctypes\n"
                         f"r = kqtavik.SharedMemory.open({region_name!r}, 4096)\n"
                         "ctypes.memmove(r.address(), b'from the child', 14)")
        assert ctypes.string_at(region.address(), 14) == b"from the child"

    def test_names(self, region_name):
        assert not kqtavik.SharedMemory.exists(region_name)
        region = kqtavik.SharedMemory.create(region_name, 4096)
        assert kqtavik.SharedMemory.exists(region_name)
        with pytest.raises(kqtavik.TavikError, match=r"shm_open failed with error File exists \[create\]"):
            kqtavik.SharedMemory.create(region_name, 4096)
        assert kqtavik.SharedMemory.unlink(region_name) is True
        assert not kqtavik.SharedMemory.exists(region_name)
        assert kqtavik.SharedMemory.unlink(region_name) is False
        # the mapping stays usable after its name went
        ctypes.memmove(region.address(), b"still", 5)
        assert ctypes.string_at(region.address(), 5) == b"still"
        with pytest.raises(kqtavik.TavikError, match=r"shm_open failed with error No such file.*\[open\]"):
            kqtavik.SharedMemory.open(region_name, 4096)

    def test_a_negative_size_is_refused_naming_it(self, region_name):
        with pytest.raises(OverflowError, match="^-1 is not in the range of an unsigned 64-bit integer"):
            kqtavik.SharedMemory.create(region_name, -1)
        with pytest.raises(kqtavik.TavikError, match="Tavik.SharedMemory"):
            kqtavik.SharedMemory.create(region_name, 2**64 - 1)


class TestSocket:
    def test_local(self, short_dir):
        path = os.path.join(short_dir, "s")
        bound = kqtavik.Socket.create_passive_local(socket_path=path)
        assert stat.S_ISSOCK(os.stat(path).st_mode)
        with pytest.raises(kqtavik.TavikError) as raised:
            kqtavik.Socket.create_passive_local(path)
        assert str(raised.value).endswith(f"the function bind failed with error Address already in use "
                                          f"[Socket({path})].")
        del bound

    def test_long_local_path_is_refused(self, short_dir):
        path = os.path.join(short_dir, "p" * (104 - len(short_dir) - 1))
        assert len(path) == 104
        with pytest.raises(kqtavik.TavikError) as raised:
            kqtavik.Socket.create_passive_local(path)
        assert str(raised.value) == (f"[pid({os.getpid()})@{HOST}]:Tavik.Socket:GeneralErrors:1:the function bind "
                                     f"failed with error File name too long [Socket({path})].")
        assert not os.path.exists(path) and not os.path.exists(path[:103])
        bound = kqtavik.Socket.create_passive_local(path[:103])
        assert stat.S_ISSOCK(os.stat(path[:103]).st_mode)
        del bound

    def test_inet_binds_without_listening(self):
        bound = kqtavik.Socket.create_passive_inet(host="127.0.0.1", service="0")
        assert bound is not None
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        kept = kqtavik.Socket.create_passive_inet("127.0.0.1", str(port))
        with pytest.raises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=2)
        del kept

    def test_busy_port_is_refused(self):
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 0))
        listener.listen()
        port = listener.getsockname()[1]
        try:
            with pytest.raises(kqtavik.TavikError) as raised:
                kqtavik.Socket.create_passive_inet("127.0.0.1", str(port))
            assert str(raised.value).endswith(f"the function bind failed with error Address already in use "
                                              f"[Socket(127.0.0.1:{port})].")
        finally:
            listener.close()

    def test_unknown_service_is_refused(self):
        with pytest.raises(kqtavik.TavikError, match=r"getaddrinfo failed .*\[Socket\(127.0.0.1:no-such-service\)\]"):
            kqtavik.Socket.create_passive_inet("127.0.0.1", "no-such-service")
