"""The movie's facts (Movie and convert_path's FileMovie), errors in
Python's idiom (OSErrors of their errno, ValueError for a non-GIF), file
objects, and the stubs' truth checked by mypy."""

import errno
import importlib.util
import io
import json
import os
import pickle
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

import gifmaker
import movitra
import swfwalk
from conftest import TARGET, options_of, switches_of

FACTS = ("width", "height", "frames", "rate", "loops", "images", "bytes")


def facts_of(made) -> dict:
    return {name: getattr(made, name) for name in FACTS}


def header_facts(data: bytes) -> dict:
    """What the movie's own header and tags say: the stage, the frame count
    (also the ShowFrames, which walk() checks), the rate, the length."""
    swf = swfwalk.walk(data)
    return {"width": swf.stage[1] // 20, "height": swf.stage[3] // 20, "frames": swf.frame_count,
            "rate": swf.frame_rate, "bytes": len(data)}


@pytest.mark.parametrize("option_set", [0, 0b110001], ids=["none", "C T L"])
def test_facts_are_what_the_movie_and_the_command_lines_report_say(option_set, corpus, movitrax, tmp_path):
    # Every fact against the movie itself and against movitrax's report of
    # the same files (whose images and loop counts the C++ tests hold to a
    # plain decoder of the GIFs).
    files = corpus.light
    report = subprocess.run([str(movitrax), *map(str, files), *switches_of(option_set), "/Q", "/R:-",
                             f"/O:{tmp_path}"], capture_output=True, check=False).stdout
    lines = {line["input"]: line for line in map(json.loads, report.decode().splitlines()) if "input" in line}
    checked = 0
    for path in files:
        line = lines[str(path)]
        try:
            movie = movitra.convert(path.read_bytes(), **options_of(option_set))
        except movitra.NotAGifError:
            assert line["result"] == "refused"
            continue
        assert facts_of(movie) == {name: line[name] for name in FACTS}, path
        own = header_facts(movie.data)
        assert {name: getattr(movie, name) for name in own} == own, path
        checked += 1
    assert checked > 100


def test_convert_path_gives_the_movies_path_warning_and_facts(tmp_path):
    gif = gifmaker.shapes(40, 30, 3, seed=2)
    src = tmp_path / "anim.gif"
    src.write_bytes(gif)
    memory = movitra.convert(gif, timing=True)
    made = movitra.convert_path(src, timing=True)
    assert made.output == str(tmp_path / "anim.swf")
    assert (tmp_path / "anim.swf").read_bytes() == memory.data
    assert made.warning is None
    assert facts_of(made) == facts_of(memory)
    elsewhere = movitra.convert_path(str(src).encode(), tmp_path / "b.swf")
    assert elsewhere.output == str(tmp_path / "b.swf")
    cut = tmp_path / "cut.gif"
    cut.write_bytes(gif[:-30])
    assert movitra.convert_path(cut).warning == movitra.convert(gif[:-30]).warning is not None


def test_a_movie_of_the_last_version_still_constructs():
    movie = movitra.Movie(b"FWS", "a warning")
    assert (movie.data, movie.warning, movie.width, movie.bytes) == (b"FWS", "a warning", None, None)


def test_file_objects_are_read_to_their_end():
    gif = gifmaker.shapes(20, 20, 2, seed=5)
    assert movitra.convert(io.BytesIO(gif)) == movitra.convert(gif)
    with pytest.raises(TypeError, match="text mode"):
        movitra.convert(io.StringIO("GIF89a"))


def a_folder(path: Path, mode: int = 0o755) -> Path:
    path.mkdir()
    path.chmod(mode)
    return path


@pytest.mark.parametrize("make, kind, code, which", [
    pytest.param(lambda t: (t / "missing.gif", None), FileNotFoundError, movitra.EREAD, "src", id="missing input"),
    pytest.param(lambda t: (a_folder(t / "dir.gif"), t / "x.swf"), IsADirectoryError, movitra.EREAD, "src",
                 id="a folder as input"),
    pytest.param(lambda t: (t / "in.gif", t / "none" / "x.swf"), FileNotFoundError, movitra.EWRITE, "dst",
                 id="output folder missing"),
    pytest.param(lambda t: (t / "in.gif", a_folder(t / "out.swf")), IsADirectoryError, movitra.EWRITE, "dst",
                 id="a folder in the output's place"),
])
@pytest.mark.parametrize("function", [movitra.convert_file, movitra.convert_path], ids=["convert_file", "convert_path"])
def test_file_failures_are_the_oserrors_of_their_errno(function, make, kind, code, which, tmp_path):
    (tmp_path / "in.gif").write_bytes(gifmaker.shapes(10, 10, 1, seed=1))
    src, dst = make(tmp_path)
    with pytest.raises(kind) as failed:
        function(src, dst)
    error = failed.value
    named = src if which == "src" else dst
    assert isinstance(error, OSError) and isinstance(error, movitra.Error) and isinstance(error, movitra.FileError)
    assert (error.code, error.errno, error.strerror, error.filename) == (
        code, kind(0, "").errno or error.errno, os.strerror(error.errno), str(named))
    verb = "convert" if which == "src" else "write"
    assert str(error) == f"cannot {verb} {named}: {os.strerror(error.errno)}"
    again = pickle.loads(pickle.dumps(error))
    assert (type(again), again.code, again.errno, again.filename, str(again)) == (
        type(error), error.code, error.errno, error.filename, str(error))


def test_a_file_the_user_may_not_read_is_a_permissionerror(tmp_path):
    # As root every file is readable: an ordinary user meets the permission.
    scratch = Path(tempfile.mkdtemp())
    try:
        scratch.chmod(0o777)
        locked = scratch / "locked.gif"
        locked.write_bytes(gifmaker.shapes(10, 10, 1, seed=1))
        locked.chmod(0)
        program = (
            "import sys, movitra\n"
            "try:\n"
            f"    movitra.convert_file({str(locked)!r})\n"
            "except PermissionError as error:\n"
            "    print(type(error).__name__, error.code, error.errno, error.filename)\n")
        command = [sys.executable, "-c", program]
        if os.geteuid() == 0:
            if shutil.which("setpriv") is None:
                pytest.skip("setpriv is needed to become an ordinary user")
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", *command]
        env = dict(os.environ, PYTHONPATH=os.path.abspath(TARGET or ""), PYTHONDONTWRITEBYTECODE="1")
        done = subprocess.run(command, capture_output=True, text=True, env=env, cwd=scratch)
        assert done.stdout.split() == ["PermissionError", str(movitra.EREAD), str(errno.EACCES), str(locked)], \
            done.stderr
    finally:
        shutil.rmtree(scratch)


def test_a_non_gif_is_a_valueerror_and_a_movitra_error(tmp_path):
    for attempt in (lambda: movitra.convert(b"PK\3\4"), lambda: movitra.convert_path(tmp_path / "zip.gif")):
        (tmp_path / "zip.gif").write_bytes(b"PK\3\4")
        with pytest.raises(ValueError) as refused:
            attempt()
        assert isinstance(refused.value, movitra.NotAGifError) and isinstance(refused.value, movitra.Error)
        assert refused.value.code == movitra.ENOTGIF
        again = pickle.loads(pickle.dumps(refused.value))
        assert (type(again), again.code, str(again)) == (movitra.NotAGifError, movitra.ENOTGIF, str(refused.value))


def test_wrong_uses_say_which_argument_and_why(tmp_path):
    (tmp_path / "notes.txt").write_bytes(b"GIF89a")
    with pytest.raises(movitra.Error) as refused:
        movitra.convert_path(tmp_path / "notes.txt")
    assert refused.value.code == movitra.EINVAL
    assert str(refused.value) == f"convert_path() needs dst, since src does not end in gif: {tmp_path / 'notes.txt'}"


STUB_SAMPLE_GOOD = """
import io
import movitra
movie: movitra.Movie = movitra.convert(io.BytesIO(b"GIF89a"), timing=True)
width: int | None = movie.width
made: movitra.FileMovie = movitra.convert_path("a.gif", "b.swf", loop=True)
rate: float = made.rate
loops: int | None = made.loops
try:
    movitra.convert_file("a.gif")
except movitra.NotAGifError as refused:
    code: int = refused.code
except FileNotFoundError as missing:
    name = missing.filename
"""

STUB_SAMPLE_BAD = """
import movitra
made = movitra.convert_path("a.gif")
width: str = made.width
movitra.convert(b"GIF89a", timing=1)
movitra.convert_path("a.gif", None, True)
"""


def test_the_stubs_are_true_to_the_package(tmp_path):
    if importlib.util.find_spec("mypy") is None:
        pytest.skip("mypy not found (Debian: python3-mypy)")
    env = dict(os.environ, MYPYPATH=os.path.abspath(TARGET or ""))
    for name, sample, clean in (("good", STUB_SAMPLE_GOOD, True), ("bad", STUB_SAMPLE_BAD, False)):
        path = tmp_path / f"{name}.py"
        path.write_text(sample)
        done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", str(tmp_path / "cache"), str(path)],
                              capture_output=True, text=True, env=env, cwd=tmp_path)
        assert (done.returncode == 0) == clean, done.stdout + done.stderr
        if not clean:
            # Each wrong line is found.
            for line in (4, 5, 6):
                assert f"{name}.py:{line}:" in done.stdout, done.stdout
