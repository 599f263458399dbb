"""Animated and static GIF images into SWF movies.

    import movitra
    movie = movitra.convert(gif_bytes, timing=True, loop=True)
    warning = movitra.convert_file("anim.gif")          # writes anim.swf
    made = movitra.convert_path("anim.gif", "out.swf")  # its path, warning and facts

The movies are the bytes the movitrax command writes for the same input
and switches; the options are its switches (trim /C, border /B, background
/G, place_object2 /3, timing /T, loop /L, smallest /Z) and max_pixels the
library's pixel budget. Every call releases the GIL while it converts and
keeps no state, so threads convert side by side.
"""

import os
from typing import Any, BinaryIO, Dict, Optional, Union

from . import _movitra
from ._movitra import EINVAL, ENOMEM, ENOTGIF, EREAD, ETOOLARGE, EWRITE
from ._types import Error, FileError, FileMovie, Movie, NotAGifError

__version__: str = _movitra.version()

__all__ = [
    "EINVAL",
    "ENOMEM",
    "ENOTGIF",
    "EREAD",
    "ETOOLARGE",
    "EWRITE",
    "Error",
    "FileError",
    "FileMovie",
    "Movie",
    "NotAGifError",
    "__version__",
    "convert",
    "convert_file",
    "convert_path",
]

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

# The options, passed on to the extension by keyword as they were given.
def _options(arguments: Dict[str, Any]) -> Dict[str, Any]:
    return {name: arguments[name] for name in _movitra.OPTIONS + ("max_pixels",)}


def convert(
    data: Union[bytes, bytearray, memoryview, BinaryIO],
    *,
    trim: bool = False,
    border: bool = False,
    background: bool = False,
    place_object2: bool = False,
    timing: bool = False,
    loop: bool = False,
    smallest: bool = False,
    max_pixels: int = 0,
) -> Movie:
    """Converts the GIF in data (bytes or another bytes-like object, or a
    binary file object, read to its end) into an SWF movie: the bytes
    movitrax writes for the same input and switches, and its facts.

    The options are the command line's switches: trim /C (trim uniform
    margins of screen-sized images), border /B (a one-pixel transparent
    border around every frame), background /G (the GIF's background colour
    as the movie's), place_object2 /3 (PlaceObject2 tags), timing /T (the
    GIF's own timing), loop /L (play as often as the GIF's loop count says,
    then stop) and smallest /Z (the smallest movies, slower: only the
    bitmaps' zlib streams differ). max_pixels bounds the image pixels one input may
    cover and the size of its screen (0: the library's default, 2**34); the
    image that would pass it ends the movie, with a warning.

    A damaged GIF (cut off, bad image data, a limit met) is no error: the
    movie of what could be read, and the first problem in Movie.warning.
    Raises movitra.NotAGifError (a movitra.Error and a ValueError) for input
    that is not a GIF, movitra.Error for the library's other failures,
    TypeError for arguments of the wrong type and ValueError for a negative
    max_pixels.
    """
    if hasattr(data, "read"):
        data = data.read()
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError(f"convert() argument 'data' is a file object in text mode: it read {type(data).__name__}")
    return _movitra.convert(data, **_options(locals()))


def convert_file(
    src: _Path,
    dst: Optional[_Path] = None,
    *,
    trim: bool = False,
    border: bool = False,
    background: bool = False,
    place_object2: bool = False,
    timing: bool = False,
    loop: bool = False,
    smallest: bool = False,
    max_pixels: int = 0,
) -> Optional[str]:
    """Converts the GIF file src into the SWF file dst and returns the
    warning, or None for a sound GIF.

    Paths are str, bytes or os.PathLike, handed to the library as UTF-8.
    With dst None the movie goes beside src under the name movitrax gives
    it: src's last three characters, which must be "gif" in any case,
    replaced by "swf". The movie is written to a temporary file beside dst
    and renamed over it when complete, so an existing dst is never left
    half written and nothing is left behind on failure.

    A file that cannot be read or written raises an OSError of its errno
    (FileNotFoundError, PermissionError, ...) with errno, strerror and
    filename, which is also a movitra.FileError with the library's code and
    words ("cannot write OUT: Permission denied"); input that is not a GIF
    raises movitra.NotAGifError; both are movitra.Error. The options are
    those of convert().
    """
    return _movitra.convert_file(src, dst, **_options(locals()))


def convert_path(
    src: _Path,
    dst: Optional[_Path] = None,
    *,
    trim: bool = False,
    border: bool = False,
    background: bool = False,
    place_object2: bool = False,
    timing: bool = False,
    loop: bool = False,
    smallest: bool = False,
    max_pixels: int = 0,
) -> FileMovie:
    """Converts the GIF file src into the SWF file dst as convert_file()
    does, with its errors, and returns what became of it: a FileMovie with
    the output's path, the warning (or None) and the movie's facts.
    """
    return _movitra.convert_path(src, dst, **_options(locals()))
