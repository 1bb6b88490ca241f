import os
import pathlib
import subprocess

import pytest


@pytest.fixture(scope="session")
def tool():
    """Runs one of the project's test tools (tests/tools/*.cpp) and returns its stdout as bytes."""
    tools = pathlib.Path(os.environ.get("TAVIK_TOOLS_DIR", "build/tools"))

    def run(name, *args, input=None):
        result = subprocess.run([str(tools / name), *map(str, args)], input=input,
                                capture_output=True, check=False)
        if result.returncode != 0:
            raise AssertionError(f"{name} {args} failed: {result.stderr.decode(errors='replace')}")
        return result.stdout

    return run
