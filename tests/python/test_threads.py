"""Conversions on several Python threads at once: the same movies as one
after another, and the GIL released while the library converts."""

import os
import subprocess
import sys
import textwrap
import threading
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

import gifmaker
import movitra
from conftest import convert_quietly, mismatches, options_of

THREADS = 8
# One option set per thread, so that state shared between calls would show.
THREAD_SETS = (0, 9, 18, 27, 36, 45, 54, 63)


def test_eight_threads_at_once_give_the_command_lines_movies(corpus, command_line):
    files = corpus.light
    expected = {option_set: command_line.run(files, option_set) for option_set in THREAD_SETS}
    start = threading.Barrier(THREADS)

    def convert_all(thread: int):
        option_set = THREAD_SETS[thread]
        # Each thread starts elsewhere in the list, so that every file is
        # converted on several threads at about the same time.
        shift = thread * len(files) // THREADS
        inputs = [(path, path.read_bytes()) for path in files[shift:] + files[:shift]]
        start.wait()
        return option_set, {path: convert_quietly(data, **options_of(option_set)) for path, data in inputs}

    with ThreadPoolExecutor(THREADS) as pool:
        results = list(pool.map(convert_all, range(THREADS)))
    for option_set, library in results:
        found = mismatches(files, library, expected[option_set], corpus.sources)
        assert not found, f"option set {option_set}: " + "\n".join(found[:20])


# Run in a process of its own: with a switch interval of 1000 s a thread
# that holds the GIL keeps it until it blocks, so the main thread gets past
# start() while the worker converts only if the conversion releases the GIL
# (started, the worker goes straight into the call); held, the main thread
# runs again only once the worker is done.
GIL_PROBE = textwrap.dedent("""
    import sys, threading
    import movitra

    function, gif, movie = sys.argv[1:4]
    data = open(gif, "rb").read()
    done = []

    def convert():
        if function == "convert":
            movitra.convert(data)
        elif function == "convert_file":
            movitra.convert_file(gif, movie)
        else:
            sum(range(30_000_000))  # C code that keeps the GIL throughout
        done.append(True)

    sys.setswitchinterval(1000.0)
    for attempt in range(3):
        done.clear()
        worker = threading.Thread(target=convert)
        worker.start()
        beside = not done
        worker.join()
        if beside:
            print("beside")
            break
    else:
        print("after")
""")


@pytest.mark.parametrize("function, expected", [
    ("convert", "beside"),
    ("convert_file", "beside"),
    ("holding", "after"),  # the probe tells a call that keeps the GIL apart
])
def test_the_gil_is_released_while_converting(function, expected, tmp_path):
    gif = tmp_path / "noise.gif"
    gif.write_bytes(gifmaker.noise(1500, 1500, 2, seed=3))
    site = str(Path(movitra.__file__).resolve().parents[1])
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [site, os.environ.get("PYTHONPATH")])))
    done = subprocess.run([sys.executable, "-c", GIL_PROBE, function, str(gif), str(tmp_path / "noise.swf")],
                          capture_output=True, text=True, env=env, timeout=120, check=True)
    assert done.stdout.strip() == expected
