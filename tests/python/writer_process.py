"""What the tests and benchmarks of readers beside a writer of another process share: the opening of the
writer's program and its start. The benchmarks under bench/ import it by putting this folder on sys.path."""
import subprocess
import sys

# The opening of a writer's program: opens the file its first argument names as db, says "ready", waits
# for "go" (a line), and from then on sets stop at the next line ("stop").
OPENING = r"""
import os, sys, threading, time
import kqtavik as k
db = k.CommitDatabase.open(sys.argv[1])
layout = k.BlobLayout.parse("uchar-1")
print("ready", flush=True)
sys.stdin.readline()
stop = threading.Event()
threading.Thread(target=lambda: (sys.stdin.readline(), stop.set()), daemon=True).start()
"""


def start_writer(program, *args, go=False):
    """The process that runs program with args, once it has said "ready"; with go, told "go" too."""
    writer = subprocess.Popen([sys.executable, "-c", program, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True)
    assert writer.stdout.readline().strip() == "ready"
    if go:
        writer.stdin.write("\n")
        writer.stdin.flush()
    return writer
