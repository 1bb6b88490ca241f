"""pip installs as users run them beside each other: two at once from one
checkout, venvs of two interpreters, an editable install and its uninstall,
an sdist, and the progress a build shows on a terminal. On the stand-in
project of test_packaging.py."""
import fcntl
import os
import pathlib
import pty
import select
import shutil
import subprocess
import sys
import tarfile
import termios
import threading

import pytest

from test_packaging import ROOT, environment, finished, imported_version, left_in, pip, pip_install, project, venv

__all__ = ["project", "venv"]  # fixtures


@pytest.fixture(scope="module")
def second_venv(tmp_path_factory):
    folder = tmp_path_factory.mktemp("venv2")
    subprocess.run(["/usr/bin/python3", "-m", "venv", str(folder)], check=True)
    return folder


def test_two_installs_at_once_from_one_checkout_both_succeed_and_leave_nothing(venv, second_venv, project,
                                                                               tmp_path):
    (project / "ready").touch()
    # Into a folder nobody configured yet: one configures and builds, the other
    # waits for it and takes the module made (an install into a folder made
    # before: test_packaging.py).
    started = [pip(v, "install", "--no-build-isolation", "--no-index", str(project)) for v in (venv, second_venv)]
    for result in map(finished, started):
        assert result.returncode == 0, result.stdout + result.stderr
    for v in (venv, second_venv):
        assert imported_version(v, tmp_path) == "1.2.0"
    # One build folder for the interpreter both venvs are of; setuptools' own
    # folders and the metadata went with the installs.
    assert left_in(project) == []
    assert len(list((project / "build-python").glob("cmake-*"))) == 1


def test_venvs_of_two_interpreters_build_in_folders_of_their_own(venv, project, tmp_path):
    other = shutil.which("python3", path=os.environ.get("PATH", ""))
    if other is None or os.path.realpath(other) == os.path.realpath("/usr/bin/python3"):
        pytest.skip("no second interpreter on PATH")
    probe = subprocess.run([other, "-c", "import sysconfig, venv; print(sysconfig.get_paths()['include'])"],
                           capture_output=True, text=True)
    if probe.returncode != 0 or not pathlib.Path(probe.stdout.strip(), "Python.h").is_file():
        pytest.skip(f"{other} has no venv module or no headers")
    (project / "ready").touch()
    assert pip_install(venv, project).returncode == 0
    other_venv = tmp_path / "other-venv"
    subprocess.run([other, "-m", "venv", str(other_venv)], check=True, env=environment())
    result = pip_install(other_venv, project)
    assert result.returncode == 0, result.stdout + result.stderr
    assert imported_version(other_venv, tmp_path) == "1.2.0"
    assert imported_version(venv, tmp_path) == "1.2.0"
    assert len(list((project / "build-python").glob("cmake-*"))) == 2


def test_an_editable_install_takes_the_build_folders_module_and_leaves_nothing_behind(venv, project, tmp_path):
    (project / "ready").touch()
    result = pip_install(venv, project, "--editable")
    assert result.returncode == 0, result.stdout + result.stderr
    script = "import kqtavik; print(kqtavik.__version__, kqtavik.__file__)"
    run = subprocess.run([str(venv / "bin" / "python"), "-c", script], cwd=tmp_path, env=environment(),
                         capture_output=True, text=True, check=True)
    version, where = run.stdout.split()
    assert version == "1.2.0"
    assert pathlib.Path(where).parent.parent.parent == project / "build-python"
    assert left_in(project) == []
    # From the checkout's root, a module named on PYTHONPATH comes first: no module in the root stands before it.
    other = tmp_path / "other" / "python"
    other.mkdir(parents=True)
    shutil.copy(where, other)
    run = subprocess.run([str(venv / "bin" / "python"), "-c", script], cwd=project,
                         env=environment(PYTHONPATH=str(other)), capture_output=True, text=True, check=True)
    assert run.stdout.split()[1].startswith(str(other))
    uninstalled = finished(pip(venv, "uninstall", "--yes", "kqtavik"))
    assert uninstalled.returncode == 0, uninstalled.stdout + uninstalled.stderr
    gone = subprocess.run([str(venv / "bin" / "python"), "-c", "import kqtavik"], cwd=project, env=environment(),
                          capture_output=True)
    assert gone.returncode != 0
    assert left_in(project) == []
    assert not [p for p in (venv / "lib").rglob("*") if "kqtavik" in p.name.lower()]


def test_an_sdist_holds_what_its_build_needs(venv, project, tmp_path):
    (project / "ready").touch()
    with open(project / "MANIFEST.in", "a") as manifest:
        manifest.write("include ready\n")  # the stand-in's mark of a machine made ready
    dist = tmp_path / "dist"
    built = subprocess.run([str(venv / "bin" / "python"), "-c",
                            "import sys; from setuptools import build_meta; print(build_meta.build_sdist(sys.argv[1]))",
                            str(dist)], cwd=project, env=environment(), capture_output=True, text=True)
    assert built.returncode == 0, built.stdout + built.stderr
    sdist = dist / built.stdout.split()[-1]
    with tarfile.open(sdist) as tar:
        names = {name.split("/", 1)[1] for name in tar.getnames() if "/" in name}
    assert {"CMakeLists.txt", "src/kqtavik.c", "setup.py", "MANIFEST.in", "PKG-INFO"} <= names
    (project / "src" / "kqtavik.c").unlink()  # the sdist's own sources build it
    result = pip_install(venv, sdist)
    assert result.returncode == 0, result.stdout + result.stderr
    assert imported_version(venv, tmp_path) == "1.2.0"


def test_the_checkouts_sdist_holds_every_file_it_tracks(tmp_path):
    listed = subprocess.run(["git", "-C", str(ROOT), "ls-files", "-z"], capture_output=True)
    if listed.returncode != 0:
        pytest.skip("not a git checkout")
    tracked = {name for name in listed.stdout.decode().split("\0") if name and (ROOT / name).is_file()}
    copy = tmp_path / "checkout"
    for name in tracked:
        (copy / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(ROOT / name, copy / name)
    built = subprocess.run([sys.executable, "-c",
                            "import sys; from setuptools import build_meta; print(build_meta.build_sdist(sys.argv[1]))",
                            str(tmp_path / "dist")], cwd=copy, env=environment(), capture_output=True, text=True)
    assert built.returncode == 0, built.stdout + built.stderr
    with tarfile.open(tmp_path / "dist" / built.stdout.split()[-1]) as tar:
        names = {name.split("/", 1)[1] for name in tar.getnames() if "/" in name}
    # What only the checkout's own tools read may stay out.
    assert sorted(tracked - names - {".gitignore"}) == []


def test_the_build_shows_its_progress_on_the_terminal(venv, project):
    (project / "ready").touch()
    main, secondary = pty.openpty()

    def own_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    process = subprocess.Popen([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index",
                                str(project)], stdin=secondary, stdout=secondary, stderr=secondary,
                               env=environment(), preexec_fn=own_terminal)
    os.close(secondary)
    shown = []

    def read():
        while True:
            try:
                ready = select.select([main], [], [], 300)[0]
                piece = os.read(main, 4096) if ready else b""
            except OSError:
                piece = b""
            if not piece:
                return
            shown.append(piece)

    reader = threading.Thread(target=read)
    reader.start()
    assert process.wait(timeout=300) == 0
    reader.join(30)
    os.close(main)
    text = b"".join(shown).decode(errors="replace")
    # Without -v pip shows none of the build's own output: these lines come from setup.py.
    assert "kqtavik: configuring the build in" in text, text
    assert "kqtavik: building the module in" in text, text
