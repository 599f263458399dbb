"""What the functions refuse, and in which words: the library's errors,
Python's for wrong arguments, and the pixel budget's warning."""

import errno
import os
import pickle
import subprocess
from pathlib import Path

import pytest

import gifmaker
import movitra
import swfwalk
from conftest import OPTIONS

NOT_GIFS = {
    "empty": b"",
    "two bytes": b"GI",
    "lower case": b"gif89a" + bytes(20),
    "PNG": b"\x89PNG\r\n\x1a\n" + bytes(30),
    "text": "GÏF89a, but not quite".encode(),
}


@pytest.mark.parametrize("data", NOT_GIFS.values(), ids=NOT_GIFS.keys())
def test_input_that_is_not_a_gif_is_refused(data, tmp_path):
    with pytest.raises(movitra.Error) as refused:
        movitra.convert(data)
    assert (refused.value.code, str(refused.value)) == (movitra.ENOTGIF, "not a GIF file")

    src = tmp_path / "in.gif"
    src.write_bytes(data)
    with pytest.raises(movitra.Error) as refused:
        movitra.convert_file(src)
    assert (refused.value.code, str(refused.value)) == (movitra.ENOTGIF, f"cannot convert {src}: not a GIF file")
    assert [path.name for path in tmp_path.iterdir()] == ["in.gif"]


@pytest.mark.parametrize("data", NOT_GIFS.values(), ids=NOT_GIFS.keys())
def test_the_command_line_refuses_the_same_inputs(data, movitrax, tmp_path):
    src = tmp_path / "in.gif"
    src.write_bytes(data)
    done = subprocess.run([str(movitrax), str(src), "/Q"], capture_output=True, text=True)
    assert done.returncode == 6
    assert f"Error: cannot convert {src}: not a GIF file" in done.stderr.splitlines()


GIF = gifmaker.shapes(20, 20, 1, seed=1)


def a_gif(folder: Path, name: str = "in.gif") -> Path:
    path = folder / name
    path.write_bytes(GIF)
    return path


def a_folder(path: Path, mode: int = 0o755) -> Path:
    path.mkdir()
    path.chmod(mode)
    return path


# Each case makes its input and names its output in a scratch folder; the
# words name them as SRC and DST.
FILE_ERRORS = [
    pytest.param(lambda t: (t / "missing.gif", None), movitra.EREAD,
                 "cannot convert SRC: " + os.strerror(errno.ENOENT), id="missing input"),
    pytest.param(lambda t: (a_folder(t / "folder.gif"), t / "x.swf"), movitra.EREAD,
                 "cannot convert SRC: " + os.strerror(errno.EISDIR), id="input is a folder"),
    pytest.param(lambda t: (a_gif(t), t / "none" / "x.swf"), movitra.EWRITE,
                 "cannot write DST: " + os.strerror(errno.ENOENT), id="output folder missing"),
    pytest.param(lambda t: (a_gif(t), a_folder(t / "out")), movitra.EWRITE,
                 "cannot write DST: " + os.strerror(errno.EISDIR), id="output is a folder"),
    pytest.param(lambda t: (a_gif(t), a_gif(t, "plain") / "x.swf"), movitra.EWRITE,
                 "cannot write DST: " + os.strerror(errno.ENOTDIR), id="output under a file"),
    pytest.param(lambda t: (a_gif(t), a_folder(t / "ro", 0o500) / "x.swf"), movitra.EWRITE,
                 "cannot write DST: " + os.strerror(errno.EACCES), id="output folder read-only",
                 marks=pytest.mark.skipif(os.geteuid() == 0, reason="root writes into read-only folders")),
    pytest.param(lambda t: (a_gif(t, "anim.png"), None), movitra.EINVAL,
                 "convert_file() needs dst, since src does not end in gif: SRC", id="no name beside a non-gif"),
]


@pytest.mark.parametrize("paths, code, words", FILE_ERRORS)
def test_file_errors_carry_the_librarys_code_and_words(paths, code, words, tmp_path):
    src, dst = paths(tmp_path)
    before = sorted(tmp_path.rglob("*"))
    with pytest.raises(movitra.Error) as failed:
        movitra.convert_file(src, dst)
    expected = words.replace("SRC", str(src)).replace("DST", str(dst))
    assert (failed.value.code, str(failed.value)) == (code, expected)
    # Nothing is left behind, not even the temporary file.
    assert sorted(tmp_path.rglob("*")) == before


@pytest.mark.parametrize("max_pixels, accepted", [
    (2**34, True),
    (2**34 + 1, False),
    (2**64, False),
    (2**100, False),
])
def test_a_pixel_budget_past_the_librarys_bound_is_refused(max_pixels, accepted):
    if accepted:
        assert movitra.convert(GIF, max_pixels=max_pixels) == movitra.convert(GIF)
    else:
        with pytest.raises(movitra.Error) as refused:
            movitra.convert(GIF, max_pixels=max_pixels)
        assert (refused.value.code, str(refused.value)) == \
            (movitra.EINVAL, f"convert() argument 'max_pixels' must be at most 2**34, not {max_pixels}")


WRONG_ARGUMENTS = {
    "str for bytes": (lambda: movitra.convert("GIF89a"), TypeError, "bytes-like object is required, not 'str'"),
    "None for bytes": (lambda: movitra.convert(None), TypeError, "not 'NoneType'"),
    "a list for bytes": (lambda: movitra.convert([71, 73, 70]), TypeError, "not 'list'"),
    "option by position": (lambda: movitra.convert(GIF, True), TypeError, "positional argument"),
    "unknown option": (lambda: movitra.convert(GIF, colours=True), TypeError, "unexpected keyword argument 'colours'"),
    "float budget": (lambda: movitra.convert(GIF, max_pixels=1e6), TypeError, "'max_pixels' must be int, not float"),
    "str budget": (lambda: movitra.convert(GIF, max_pixels="9"), TypeError, "'max_pixels' must be int, not str"),
    "negative budget": (lambda: movitra.convert(GIF, max_pixels=-1), ValueError, "'max_pixels' must not be negative"),
    "int for a path": (lambda: movitra.convert_file(3), TypeError,
                       "expected str, bytes or os.PathLike object, not int"),
    "float for dst": (lambda: movitra.convert_file("a.gif", 1.5), TypeError, "os.PathLike object, not float"),
    "NUL in a path": (lambda: movitra.convert_file("a\0.gif"), ValueError, "embedded null byte"),
    "file option": (lambda: movitra.convert_file("a.gif", trim=1), TypeError,
                    "convert_file() argument 'trim' must be bool, not int"),
}


@pytest.mark.parametrize("call, kind, words", WRONG_ARGUMENTS.values(), ids=WRONG_ARGUMENTS.keys())
def test_wrong_arguments_raise_what_python_raises(call, kind, words):
    with pytest.raises(kind) as raised:
        call()
    assert words in str(raised.value)


@pytest.mark.parametrize("name", [name for name, _ in OPTIONS])
@pytest.mark.parametrize("value", [None, 1, "yes"], ids=["None", "int", "str"])
def test_options_take_only_bools(name, value):
    with pytest.raises(TypeError, match=f"convert\\(\\) argument '{name}' must be bool, not {type(value).__name__}"):
        movitra.convert(GIF, **{name: value})


# 300 x 300 screen, three screen-sized images of 90000 pixels each.
BUDGET_IMAGES, BUDGET_AREA = 3, 300 * 300


@pytest.mark.parametrize("max_pixels", [50_000, 90_000, 100_000, 200_000, 269_999])
def test_the_pixel_budget_ends_the_movie_with_a_warning_naming_it(max_pixels, tmp_path):
    gif = gifmaker.noise(300, 300, BUDGET_IMAGES, seed=4)
    movie = movitra.convert(gif, max_pixels=max_pixels)
    assert movie.warning is not None and str(max_pixels) in movie.warning
    # The images that fit the budget, and none after them.
    swf = swfwalk.walk(movie.data)
    assert swf.count(swfwalk.DEFINE_BITS_LOSSLESS, swfwalk.DEFINE_BITS_LOSSLESS2) == max_pixels // BUDGET_AREA
    src = tmp_path / "noise.gif"
    src.write_bytes(gif)
    assert movitra.convert_file(src, max_pixels=max_pixels) == movie.warning
    assert (tmp_path / "noise.swf").read_bytes() == movie.data


@pytest.mark.parametrize("max_pixels", [0, BUDGET_IMAGES * BUDGET_AREA])
def test_a_budget_the_images_fit_gives_the_whole_movie(max_pixels):
    gif = gifmaker.noise(300, 300, BUDGET_IMAGES, seed=4)
    movie = movitra.convert(gif, max_pixels=max_pixels)
    assert movie.warning is None
    swf = swfwalk.walk(movie.data)
    assert swf.count(swfwalk.DEFINE_BITS_LOSSLESS, swfwalk.DEFINE_BITS_LOSSLESS2) == BUDGET_IMAGES


def test_errors_and_movies_survive_pickling():
    # Dask and multiprocessing hand both between processes.
    with pytest.raises(movitra.Error) as refused:
        movitra.convert(b"")
    error = pickle.loads(pickle.dumps(refused.value))
    assert (type(error), error.code, str(error)) == (movitra.NotAGifError, movitra.ENOTGIF, "not a GIF file")
    movie = movitra.convert(gifmaker.shapes(30, 30, 2, seed=8)[:-40])
    assert movie.warning is not None
    assert pickle.loads(pickle.dumps(movie)) == movie
