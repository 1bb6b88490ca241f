"""pip builds the module through setup.py's own CMake build (build-python/cmake-*).

The project's setup.py runs here on a small stand-in project of the same shape
(a CMakeLists.txt with the project's name and version that makes a module
kqtavik in python/ from a source in src/), so that each case costs a configure
and one small file, not a build of the core. pip runs in a virtual environment
of Debian's Python, as the README says.
"""
import os
import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

CMAKELISTS = """\
cmake_minimum_required(VERSION 3.25)
project(kqtavik VERSION 1.2.0 LANGUAGES C)
# Stands for any configure that fails until the user mends the machine (a
# missing package, the SQLite amalgamation not yet fetched).
if(NOT EXISTS ${CMAKE_SOURCE_DIR}/ready)
  message(FATAL_ERROR "the machine is not ready")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module)
option(TAVIK_SANITIZE "Build with AddressSanitizer" OFF)
if(TAVIK_SANITIZE)
  add_compile_options(-fsanitize=address)
  add_link_options(-fsanitize=address)
endif()
Python3_add_library(kqtavik MODULE WITH_SOABI src/kqtavik.c)
set_target_properties(kqtavik PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python)
"""

MODULE = """\
#include <Python.h>
static struct PyModuleDef m = {PyModuleDef_HEAD_INIT, "kqtavik", NULL, -1, NULL};
PyMODINIT_FUNC PyInit_kqtavik(void) {
  PyObject *module = PyModule_Create(&m);
  if (module != NULL) {
    PyModule_AddStringConstant(module, "__version__", "1.2.0");
  }
  return module;
}
"""


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    folder = tmp_path_factory.mktemp("venv")
    subprocess.run(["/usr/bin/python3", "-m", "venv", str(folder)], check=True)
    return folder


@pytest.fixture
def project(tmp_path):
    folder = tmp_path / "project"
    folder.mkdir()
    for name in ("setup.py", "pyproject.toml", "README.md", "MANIFEST.in"):
        shutil.copy(ROOT / name, folder / name)
    (folder / "CMakeLists.txt").write_text(CMAKELISTS)
    (folder / "src").mkdir()
    (folder / "src" / "kqtavik.c").write_text(MODULE)
    return folder


def environment(**env):
    """The tests' environment without the build's module (PYTHONPATH) or a build folder."""
    outer = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "TAVIK_BUILD_DIR")}
    return {**outer, **env}


def pip(venv, *args, cwd=None, **env):
    """pip of the venv, started apart from any terminal."""
    return subprocess.Popen([str(venv / "bin" / "pip"), *args], env=environment(**env), cwd=cwd,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)


def finished(process):
    out, err = process.communicate(timeout=300)
    return subprocess.CompletedProcess(process.args, process.returncode, out, err)


def pip_install(venv, project, *options, cwd=None, **env):
    return finished(pip(venv, "install", "--no-build-isolation", "--no-index", *options, str(project), cwd=cwd,
                        **env))


def imported_version(venv, where, inside=True):
    """The version of the module the environment imports, checked to be the one installed in it."""
    script = ("import kqtavik, pathlib, sys; "
              "assert pathlib.Path(kqtavik.__file__).resolve().is_relative_to(pathlib.Path(sys.prefix).resolve()); "
              "print(kqtavik.__version__)")
    if not inside:
        script = "import kqtavik; print(kqtavik.__version__)"
    return subprocess.run([str(venv / "bin" / "python"), "-c", script], cwd=where, env=environment(),
                          capture_output=True, text=True, check=True).stdout.strip()


def left_in(project):
    """What an install left in the checkout beside its sources and build-python/cmake-*."""
    sources = {"setup.py", "pyproject.toml", "README.md", "MANIFEST.in", "CMakeLists.txt", "src", "ready",
               "build-python"}
    left = sorted(p.name for p in project.iterdir() if p.name not in sources)
    base = project / "build-python"
    if base.is_dir():
        left += sorted("build-python/" + p.name for p in base.iterdir() if not p.name.startswith("cmake-"))
    return left


def test_a_failed_configure_does_not_stop_the_next_install(venv, project, tmp_path):
    first = pip_install(venv, project)
    assert first.returncode != 0
    assert "the machine is not ready" in first.stdout + first.stderr
    # The failed configure leaves its cache behind, in the folder of this interpreter.
    assert len(list((project / "build-python").glob("cmake-*/CMakeCache.txt"))) == 1
    (project / "ready").touch()
    second = pip_install(venv, project)
    assert second.returncode == 0, second.stdout + second.stderr
    assert imported_version(venv, tmp_path) == "1.2.0"
    # Installed again over itself, from the folder the first install configured.
    again = pip_install(venv, project)
    assert again.returncode == 0, again.stdout + again.stderr
    assert imported_version(venv, tmp_path) == "1.2.0"


def test_a_named_build_folder_that_never_configured_is_refused_clearly(venv, project, tmp_path):
    (project / "ready").touch()
    failed = tmp_path / "failed-build"
    failed.mkdir()
    (failed / "CMakeCache.txt").write_text("Python3_EXECUTABLE:FILEPATH=/usr/bin/python3\n")
    result = pip_install(venv, project, TAVIK_BUILD_DIR=str(failed))
    assert result.returncode != 0
    assert f"TAVIK_BUILD_DIR={failed} is not a configured build folder" in result.stdout + result.stderr


@pytest.mark.parametrize("sanitize", ["OFF", "ON"])
def test_a_named_build_folder_gives_its_module_unless_it_is_a_sanitizer_build(venv, project, tmp_path, sanitize):
    (project / "ready").touch()
    build = tmp_path / "build"
    subprocess.run(["cmake", "-S", str(project), "-B", str(build), "-DPython3_EXECUTABLE=/usr/bin/python3",
                    f"-DTAVIK_SANITIZE={sanitize}"], check=True, capture_output=True)
    result = pip_install(venv, project, TAVIK_BUILD_DIR=str(build))
    if sanitize == "OFF":
        assert result.returncode == 0, result.stdout + result.stderr
        assert imported_version(venv, tmp_path) == "1.2.0"
    else:
        # Its module would install, then fail to load into the venv's interpreter.
        assert result.returncode != 0
        assert "is a sanitizer build (TAVIK_SANITIZE=ON)" in result.stdout + result.stderr


def test_a_named_build_folder_of_another_checkout_is_refused(venv, project, tmp_path):
    (project / "ready").touch()
    other = tmp_path / "other-checkout"
    shutil.copytree(project, other)
    (other / "src" / "kqtavik.c").write_text(MODULE.replace('"1.2.0"', '"0.9.0"'))
    build = tmp_path / "other-build"
    subprocess.run(["cmake", "-S", str(other), "-B", str(build), "-DPython3_EXECUTABLE=/usr/bin/python3"],
                   check=True, capture_output=True)
    result = pip_install(venv, project, TAVIK_BUILD_DIR=str(build))
    # Else the module of version 0.9.0 would install as kqtavik 1.2.0.
    assert result.returncode != 0
    assert "not this checkout" in result.stdout + result.stderr


def test_a_named_build_folder_of_another_interpreter_is_refused_saying_what_to_do(venv, project, tmp_path):
    (project / "ready").touch()
    build = tmp_path / "other-interpreter"
    build.mkdir()
    (build / "build.ninja").write_text("")
    (build / "CMakeCache.txt").write_text(f"CMAKE_HOME_DIRECTORY:INTERNAL={project}\n"
                                          "Python3_EXECUTABLE:FILEPATH=/opt/other/bin/python3\n")
    result = pip_install(venv, project, TAVIK_BUILD_DIR=str(build))
    assert result.returncode != 0
    text = result.stdout + result.stderr
    assert f"the build folder {build} makes the module for /opt/other/bin/python3" in text
    assert "-DPython3_EXECUTABLE=" in text and "leave TAVIK_BUILD_DIR unset" in text


def test_a_relative_build_folder_is_taken_against_the_working_folder_and_named_when_it_fails(venv, project,
                                                                                              tmp_path):
    (project / "ready").touch()
    work = tmp_path / "work"
    work.mkdir()
    subprocess.run(["cmake", "-S", str(project), "-B", str(work / "b"), "-DPython3_EXECUTABLE=/usr/bin/python3"],
                   check=True, capture_output=True)
    result = pip_install(venv, project, cwd=work, TAVIK_BUILD_DIR="b")
    assert result.returncode == 0, result.stdout + result.stderr
    assert imported_version(venv, tmp_path) == "1.2.0"
    missing = pip_install(venv, project, cwd=work, TAVIK_BUILD_DIR="missing")
    assert missing.returncode != 0
    assert f"TAVIK_BUILD_DIR=missing is not a configured build folder: {work / 'missing'}" in (missing.stdout
                                                                                               + missing.stderr)
    assert not (work / "missing").exists()
