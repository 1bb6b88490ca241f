"""Builds the extension module kqtavik with the project's CMake build.

The module is built for the interpreter that runs pip; its version is the
project's, from CMakeLists.txt. Where the build happens:

- TAVIK_BUILD_DIR names a build folder of this checkout already configured for
  that interpreter (such as `make build`'s build/; a relative name is taken
  against the folder pip runs in): the module is brought up to date there with
  `cmake --build` and taken from it;
- without it, CMake configures a build of its own for each interpreter, in
  build-python/cmake-<interpreter>, and builds the module (and the core it
  needs) there; venvs of one interpreter share it.

Installs that run at once from one checkout do not meet: each has setuptools'
own folders (and its metadata) to itself, in build-python/install-*, removed
when it ends, and one CMake build folder is built by one install at a time (a
lock in the folder; the next waits, then finds the module made). pip hides a
build's output unless asked (-v): what the build is at goes to the terminal
too, when there is one. An editable install (`pip install -e .`) names the
build folder's module itself on the environment's path, so that a rebuild
there shows at once, and it leaves no file in the checkout. An sdist holds the
sources the build needs (MANIFEST.in).

Nothing is fetched: `pip install --no-build-isolation .` uses the setuptools of
the environment, and the wheel package from the system when the environment
lacks it (a virtual environment of Debian's Python has setuptools but not wheel:
scripts/install-deps installs python3-wheel).
"""
import atexit
import fcntl
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import time
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

try:
    from setuptools.command.editable_wheel import _StaticPth, editable_wheel
except ImportError:  # a setuptools without PEP 660 installs
    editable_wheel = None

ROOT = Path(__file__).resolve().parent
BUILD_BASE = ROOT / "build-python"


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    match = re.search(r"^project\(kqtavik VERSION (\d+\.\d+\.\d+)", text, re.MULTILINE)
    if match is None:
        raise RuntimeError("CMakeLists.txt names no project version")
    return match.group(1)


def system_bdist_wheel():
    """bdist_wheel from the environment, else from the base interpreter's own packages."""
    try:
        from wheel.bdist_wheel import bdist_wheel
        return bdist_wheel
    except ImportError:
        pass
    # The base interpreter's, Debian's layout of it, and Debian's for another
    # interpreter (wheel is pure Python).
    candidates = [sysconfig.get_path("purelib", vars={"base": sys.base_prefix}),
                  os.path.join(sys.base_prefix, "lib", "python3", "dist-packages"),
                  "/usr/lib/python3/dist-packages"]
    for folder in candidates:
        if os.path.isfile(os.path.join(folder, "wheel", "bdist_wheel.py")):
            sys.path.append(folder)
            try:
                from wheel.bdist_wheel import bdist_wheel
                return bdist_wheel
            finally:
                sys.path.remove(folder)
    raise RuntimeError("the wheel package is missing (Debian: apt-get install python3-wheel)")


def base_interpreter():
    """The interpreter the module is for: a venv's links lead to its base."""
    return os.path.realpath(getattr(sys, "_base_executable", sys.executable))


def interpreters():
    """The running interpreter, as paths that name it."""
    names = {sys.executable, getattr(sys, "_base_executable", sys.executable)}
    return {os.path.realpath(name) for name in names}


def working_folder():
    """The folder pip (or whoever runs this) works in. pip runs the build in
    the checkout (or in the folder it unpacked an sdist into): the folder that
    a relative TAVIK_BUILD_DIR names is the one of the process that started it."""
    try:
        return os.readlink(f"/proc/{os.getppid()}/cwd")
    except OSError:
        return os.environ.get("PWD") or os.getcwd()


def build_folder():
    """The CMake build folder, and the name TAVIK_BUILD_DIR gave it (None without it)."""
    named = os.environ.get("TAVIK_BUILD_DIR")
    if named:
        return Path(os.path.abspath(os.path.join(working_folder(), named))), named
    tag = hashlib.sha256(base_interpreter().encode()).hexdigest()[:12]
    return BUILD_BASE / f"cmake-{sys.implementation.cache_tag}-{tag}", None


def configured(build_dir):
    """Whether CMake generated a build system in build_dir: a configure that
    failed leaves its cache but no build.ninja (or Makefile)."""
    return (build_dir / "CMakeCache.txt").is_file() and any(
        (build_dir / name).is_file() for name in ("build.ninja", "Makefile"))


def cache_entry(build_dir, name):
    cache = build_dir / "CMakeCache.txt"
    for line in cache.read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    return None


class Progress:
    """What the build is at: every line to stderr (pip shows it with -v, and
    when the build fails), and a few lines to the terminal, if there is one."""

    def __init__(self):
        try:
            self._terminal = open("/dev/tty", "w")
        except OSError:
            self._terminal = None
        self._shown = 0.0

    def say(self, text):
        print(f"kqtavik: {text}", file=sys.stderr, flush=True)
        if self._terminal is not None:
            try:
                self._terminal.write(f"\nkqtavik: {text}\n")
                self._terminal.flush()
            except OSError:
                self._terminal = None
        self._shown = time.monotonic()

    def run(self, command, what, env):
        """Runs command, its output passed on; raises naming what when it fails."""
        self.say(what)
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env,
                                   errors="replace")
        step = re.compile(r"^\[(\d+)/(\d+)\]")
        for line in process.stdout:
            sys.stderr.write(line)
            match = step.match(line)
            # a step's line at most every few seconds, and the last one
            if match and (time.monotonic() - self._shown > 5 or match.group(1) == match.group(2)):
                self.say(f"{what}: step {match.group(1)} of {match.group(2)}")
        if process.wait() != 0:
            raise RuntimeError(f"{what} failed (exit status {process.returncode}): pip install -v shows its output")


class BuildLock:
    """One install at a time builds in a build folder; the next waits for it."""

    def __init__(self, build_dir, progress):
        build_dir.mkdir(parents=True, exist_ok=True)
        self._file = open(build_dir / "pip-build.lock", "w")
        try:
            fcntl.flock(self._file, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            progress.say(f"waiting for another install that builds in {build_dir}")
            fcntl.flock(self._file, fcntl.LOCK_EX)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self._file.close()


def refuse_unconfigured(build_dir, named):
    if named and not configured(build_dir):
        raise RuntimeError(
            f"TAVIK_BUILD_DIR={named} is not a configured build folder: {build_dir} holds no CMake build "
            f"(configure it with cmake -S {ROOT} -B {build_dir}, or leave TAVIK_BUILD_DIR unset "
            f"and pip builds in a folder of its own)")


def checked_build(build_dir, named, progress, env):
    """Configures build_dir where pip owns it, and refuses one that would give
    another checkout's module, or one for another interpreter or the sanitizers."""
    refuse_unconfigured(build_dir, named)
    if not configured(build_dir):
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        progress.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), *generator,
                      "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DTAVIK_BENCH=OFF",
                      f"-DPython3_EXECUTABLE={base_interpreter()}"], f"configuring the build in {build_dir}", env)
    # Another checkout's build would give its module under this checkout's version.
    source = cache_entry(build_dir, "CMAKE_HOME_DIRECTORY")
    remove = f": remove it (rm -r {build_dir}), and pip configures it afresh"
    if source is None or Path(source).resolve() != ROOT:
        raise RuntimeError(f"the build folder {build_dir} builds {source}, not this checkout ({ROOT})"
                           + ("" if named else remove))
    built_for = cache_entry(build_dir, "Python3_EXECUTABLE")
    if built_for is None or os.path.realpath(built_for) not in interpreters():
        mend = (f": name a build folder configured for it (cmake -S {ROOT} -B FOLDER "
                f"-DPython3_EXECUTABLE={base_interpreter()}), or leave TAVIK_BUILD_DIR unset and pip builds "
                f"in a folder of its own for each interpreter") if named else remove
        raise RuntimeError(f"the build folder {build_dir} makes the module for {built_for}, "
                           f"not for this interpreter ({sys.executable})" + mend)
    # The interpreter is not instrumented: a sanitizer build's module does not load into it.
    if (cache_entry(build_dir, "TAVIK_SANITIZE") or "OFF").upper() in ("ON", "YES", "TRUE", "Y", "1"):
        raise RuntimeError(f"the build folder {build_dir} is a sanitizer build (TAVIK_SANITIZE=ON), "
                           f"whose module does not load into {sys.executable}: name a plain build")
    progress.run(["cmake", "--build", str(build_dir), "--target", "kqtavik"], f"building the module in {build_dir}",
                 env)
    built = build_dir / "python" / ("kqtavik" + sysconfig.get_config_var("EXT_SUFFIX"))
    if not built.is_file():
        raise RuntimeError(f"the build made no {built.name} in {built.parent}")
    return built


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir, named = build_folder()
        env = dict(os.environ)
        # As the Makefile: ccache keys on paths relative to the checkout.
        env.setdefault("CCACHE_BASEDIR", str(ROOT))
        env.setdefault("CCACHE_NOHASHDIR", "1")
        progress = Progress()
        refuse_unconfigured(build_dir, named)  # before the lock, which would make the folder
        with BuildLock(build_dir, progress):
            built = checked_build(build_dir, named, progress, env)
            if self.editable_mode:
                # The environment's path names the build folder's module itself.
                return
            target = Path(self.get_ext_fullpath(ext.name))
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(built, target)
        # The build's line tables name the folders it compiled in.
        strip = shutil.which("strip")
        if strip:
            subprocess.run([strip, "--strip-debug", str(target)], check=True)

    def copy_extensions_to_source(self):
        # An editable install leaves the checkout as it was: no module in it
        # that would stand before another build's (PYTHONPATH=build/python).
        if not self.editable_mode:
            super().copy_extensions_to_source()


commands = {"build_ext": CMakeBuild, "bdist_wheel": system_bdist_wheel()}
if editable_wheel is not None:
    class EditableFromBuild(editable_wheel):
        """An editable install is one path entry: the build folder's python/."""

        def _select_strategy(self, name, tag, build_lib):
            return _StaticPth(self.distribution, name, [build_folder()[0] / "python"])

    commands["editable_wheel"] = EditableFromBuild


def own_folder():
    """This run's own setuptools folders (and its metadata, but for an sdist,
    which carries it at its top), removed when it ends, with build-python/
    when nothing else is left in it."""
    for _ in range(5):
        BUILD_BASE.mkdir(exist_ok=True)
        try:
            own = tempfile.mkdtemp(prefix="install-", dir=BUILD_BASE)
            break
        except FileNotFoundError:  # another install that ended took build-python/ away
            continue
    else:
        raise RuntimeError(f"cannot make a folder in {BUILD_BASE}")

    def remove():
        shutil.rmtree(own, ignore_errors=True)
        try:
            BUILD_BASE.rmdir()
        except OSError:
            pass

    atexit.register(remove)
    return own


OWN = own_folder()
options = {"build": {"build_base": OWN}}
if "sdist" not in sys.argv[1:]:
    options["egg_info"] = {"egg_base": OWN}

setup(
    version=project_version(),
    ext_modules=[Extension("kqtavik", sources=[])],
    cmdclass=commands,
    options=options,
)
