"""Builds the extension module kqtavik with the project's CMake build.

The module is built for the interpreter that runs pip; its version is the
project's, from CMakeLists.txt. Where the build happens:

- TAVIK_BUILD_DIR names a build folder of this checkout already configured for
  that interpreter (such as `make build`'s build/): the module is brought up to
  date there with `cmake --build` and taken from it;
- without it, CMake configures a build of its own in build-python/cmake and
  builds the module (and the core it needs) there.

Nothing is fetched: `pip install --no-build-isolation .` uses the setuptools of
the environment, and the wheel package from the system when the environment
lacks it (a virtual environment of Debian's Python has setuptools but not wheel:
scripts/install-deps installs python3-wheel).
"""
import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
BUILD_BASE = "build-python"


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


def interpreters():
    """The running interpreter, as paths that name it (a venv's links lead to its base)."""
    names = {sys.executable, getattr(sys, "_base_executable", sys.executable)}
    return {os.path.realpath(name) for name in names}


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


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        named = os.environ.get("TAVIK_BUILD_DIR")
        build_dir = Path(named).resolve() if named else ROOT / BUILD_BASE / "cmake"
        env = dict(os.environ)
        # As the Makefile: ccache keys on paths relative to the checkout.
        env.setdefault("CCACHE_BASEDIR", str(ROOT))
        env.setdefault("CCACHE_NOHASHDIR", "1")
        if not configured(build_dir):
            if named:
                raise RuntimeError(f"TAVIK_BUILD_DIR={named} is not a configured build folder")
            interpreter = os.path.realpath(getattr(sys, "_base_executable", sys.executable))
            generator = ["-G", "Ninja"] if shutil.which("ninja") else []
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), *generator,
                            "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DTAVIK_BENCH=OFF",
                            f"-DPython3_EXECUTABLE={interpreter}"], check=True, env=env)
        # Another checkout's build would give its module under this checkout's version.
        source = cache_entry(build_dir, "CMAKE_HOME_DIRECTORY")
        if source is None or Path(source).resolve() != ROOT:
            raise RuntimeError(f"the build folder {build_dir} builds {source}, not this checkout ({ROOT})"
                               + ("" if named else ": remove it, and pip configures it afresh"))
        built_for = cache_entry(build_dir, "Python3_EXECUTABLE")
        if built_for is None or os.path.realpath(built_for) not in interpreters():
            raise RuntimeError(f"the build folder {build_dir} makes the module for {built_for}, "
                               f"not for this interpreter ({sys.executable})")
        # The interpreter is not instrumented: a sanitizer build's module does not load into it.
        if (cache_entry(build_dir, "TAVIK_SANITIZE") or "OFF").upper() in ("ON", "YES", "TRUE", "Y", "1"):
            raise RuntimeError(f"the build folder {build_dir} is a sanitizer build (TAVIK_SANITIZE=ON), "
                               f"whose module does not load into {sys.executable}: name a plain build")
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "kqtavik"], check=True, env=env)
        built = build_dir / "python" / ("kqtavik" + sysconfig.get_config_var("EXT_SUFFIX"))
        if not built.is_file():
            raise RuntimeError(f"the build made no {built.name} in {built.parent}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)
        # The build's line tables name the folders it compiled in.
        strip = shutil.which("strip")
        if strip:
            subprocess.run([strip, "--strip-debug", str(target)], check=True)


setup(
    version=project_version(),
    ext_modules=[Extension("kqtavik", sources=[])],
    cmdclass={"build_ext": CMakeBuild, "bdist_wheel": system_bdist_wheel()},
    options={"build": {"build_base": BUILD_BASE}},
)
