"""convert and convert_file on GIFs made with Pillow: the options, the
inputs they take, and the movies they make."""

import array
import inspect
import io
from pathlib import Path

import pytest
from PIL import Image

import gifmaker
import movitra
import swfwalk
from conftest import ALL_SETS, options_of, set_id


def test_every_option_set_gives_a_movie_of_its_own():
    gif = gifmaker.flag_probe()
    movies = {}
    for option_set in ALL_SETS:
        movie = movitra.convert(gif, **options_of(option_set))
        swfwalk.walk(movie.data)
        movies.setdefault(movie.data, []).append(set_id(option_set))
    same = [names for names in movies.values() if len(names) > 1]
    assert not same, f"option sets that made the same movie: {same}"


def test_every_option_of_the_extension_is_a_keyword_of_both_functions():
    from movitra import _movitra

    for function in (movitra.convert, movitra.convert_file):
        parameters = inspect.signature(function).parameters
        for name in _movitra.OPTIONS + ("max_pixels",):
            assert parameters[name].kind is inspect.Parameter.KEYWORD_ONLY, (function.__name__, name)


def test_every_option_set_gives_the_command_lines_movie(movitrax, command_line, tmp_path):
    gif = tmp_path / "probe.gif"
    gif.write_bytes(gifmaker.flag_probe())
    differ = []
    for option_set in ALL_SETS:
        expected = command_line.run([gif], option_set)
        movie = movitra.convert(gif.read_bytes(), **options_of(option_set))
        if (movie.data, movie.warning) != (expected.movies[gif], expected.warnings[gif]):
            differ.append(set_id(option_set))
    assert not differ, f"option sets whose movies differ from movitrax's: {differ}"


def test_a_pillow_gif_converts_into_a_well_formed_movie():
    # 60 x 40, three images shown for 100, 250 and 70 ms: at 10 frames a
    # second each stays for its delay rounded down to a tenth, at least one
    # frame, so 1 + 2 + 1 frames.
    gif = gifmaker.shapes(60, 40, 3, seed=11, durations=[100, 250, 70], loop=0)
    with Image.open(io.BytesIO(gif)) as image:
        images, screen = image.n_frames, image.size
    movie = movitra.convert(gif)
    assert movie.warning is None
    swf = swfwalk.walk(movie.data)
    assert swf.version == 2
    assert swf.stage == (0, screen[0] * 20, 0, screen[1] * 20)
    assert swf.frame_rate == 10
    assert swf.frame_count == 1 + 2 + 1
    assert swf.count(swfwalk.DEFINE_BITS_LOSSLESS, swfwalk.DEFINE_BITS_LOSSLESS2) == images == 3


@pytest.mark.parametrize("width, height, frames, loop, transparency", [
    (1, 1, 1, None, None),
    (17, 300, 2, 0, 0),
    (300, 17, 3, 1, None),
    (256, 256, 4, 2, 0),
    (18, 18, 5, 0, None),
    (97, 61, 6, 3, 0),
])
def test_pillow_gifs_of_many_shapes_convert_into_well_formed_movies(width, height, frames, loop, transparency):
    extra = {key: value for key, value in (("loop", loop), ("transparency", transparency)) if value is not None}
    gif = gifmaker.shapes(width, height, frames, seed=width * height, **extra)
    with Image.open(io.BytesIO(gif)) as image:
        images = image.n_frames
    for option_set in (0, max(ALL_SETS)):
        swf = swfwalk.walk(movitra.convert(gif, **options_of(option_set)).data)
        assert swf.count(swfwalk.DEFINE_BITS_LOSSLESS, swfwalk.DEFINE_BITS_LOSSLESS2) == images


@pytest.mark.parametrize("wrap", [
    bytearray,
    memoryview,
    lambda data: memoryview(b"padding" + data + b"more")[7:-4],  # a view into a larger buffer
    lambda data: array.array("B", data),
], ids=["bytearray", "memoryview", "slice", "array"])
def test_every_bytes_like_input_gives_the_movie_of_its_bytes(wrap):
    gif = gifmaker.shapes(50, 30, 2, seed=5)
    assert movitra.convert(wrap(gif), timing=True) == movitra.convert(gif, timing=True)


def cut_off(gif: bytes) -> bytes:
    return gif[: len(gif) * 2 // 3]


@pytest.mark.parametrize("name, make, dst, written", [
    ("anim.gif", gifmaker.shapes, None, "anim.swf"),
    ("Anim.GIF", gifmaker.shapes, None, "Anim.swf"),
    ("cut.gif", lambda *a, **k: cut_off(gifmaker.shapes(*a, **k)), None, "cut.swf"),
    ("anim.gif", gifmaker.shapes, "out/movie.bin", "out/movie.bin"),
    ("ünïcødé ß.gif", gifmaker.shapes, None, "ünïcødé ß.swf"),
])
@pytest.mark.parametrize("path_type", [str, Path, lambda path: str(path).encode()], ids=["str", "Path", "bytes"])
def test_convert_file_writes_the_movie_of_convert(name, make, dst, written, path_type, tmp_path):
    gif = make(80, 60, 4, seed=2)
    src = tmp_path / name
    src.write_bytes(gif)
    (tmp_path / "out").mkdir()
    warning = movitra.convert_file(path_type(src), None if dst is None else path_type(tmp_path / dst), loop=True)
    expected = movitra.convert(gif, loop=True)
    assert (tmp_path / written).read_bytes() == expected.data
    assert warning == expected.warning
    assert sorted(path.name for path in tmp_path.iterdir()) == sorted({name, "out", Path(written).parts[0]})
