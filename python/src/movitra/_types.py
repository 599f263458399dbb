"""The values movitra's functions hand back; plain Python, so that they
pickle (a Dask worker sends its movies and errors to the client)."""

import builtins
import os
from dataclasses import dataclass
from typing import Dict, Optional, Type


@dataclass(frozen=True, repr=False)
class Movie:
    """An SWF movie made by movitra.convert.

    data is the SWF file; warning is None, or the first problem of a damaged
    GIF in the words movitrax prints after "Warning: INPUT: ". The facts are
    the movie's: width and height of its stage in pixels, its frames and
    their rate (frames a second, exactly the header's), the GIF's loop count
    (None without a loop extension), the GIF images converted, and the
    movie's length in bytes.
    """

    data: builtins.bytes
    warning: Optional[str] = None
    width: Optional[int] = None
    height: Optional[int] = None
    frames: Optional[int] = None
    rate: Optional[float] = None
    loops: Optional[int] = None
    images: Optional[int] = None
    bytes: Optional[int] = None

    def __repr__(self) -> str:
        return (
            f"Movie(<{len(self.data)} bytes>, warning={self.warning!r}, {self.width}x{self.height}, "
            f"frames={self.frames}, rate={self.rate}, loops={self.loops}, images={self.images})"
        )


@dataclass(frozen=True)
class FileMovie:
    """An SWF file written by movitra.convert_path: its path, the warning
    (or None), and the movie's facts as Movie has them."""

    output: str
    warning: Optional[str]
    width: int
    height: int
    frames: int
    rate: float
    loops: Optional[int]
    images: int
    bytes: int


class Error(Exception):
    """A conversion that gave no movie.

    code is the library's result, one of movitra.ENOTGIF, EREAD, EWRITE,
    EINVAL, ENOMEM and ETOOLARGE; the message is the library's words, such
    as "not a GIF file" or "cannot write OUT: Permission denied".
    """

    code: int

    def __init__(self, code: int, message: str) -> None:
        super().__init__(message)
        self.code = code

    def __reduce__(self):  # type: ignore[override]
        return (type(self), (self.code, str(self)))

    def __repr__(self) -> str:
        return f"{type(self).__name__}({self.code!r}, {str(self)!r})"


class NotAGifError(Error, ValueError):
    """The input does not begin with GIF (code ENOTGIF)."""


class FileError(Error, OSError):
    """A file that could not be read (code EREAD) or written (EWRITE): an
    OSError with the system's errno, strerror and filename, so that
    except FileNotFoundError or PermissionError catches it as it catches
    Python's own; its message is the library's words."""

    def __new__(cls, code: int, message: str, errno: int, filename: str) -> "FileError":
        return super().__new__(cls, errno, os.strerror(errno), filename)

    def __init__(self, code: int, message: str, errno: int, filename: str) -> None:
        OSError.__init__(self, errno, os.strerror(errno), filename)
        self.code = code
        self._message = message

    def __str__(self) -> str:
        return self._message

    def __reduce__(self):  # type: ignore[override]
        return (file_error, (self.code, self._message, self.errno, self.filename))

    def __repr__(self) -> str:
        return f"{type(self).__name__}({self.code!r}, {self._message!r}, errno={self.errno!r})"


# One class for each of the OSError subclasses that errno values map to, so
# that a handler of FileNotFoundError catches a missing input.
_FILE_ERRORS: Dict[Type[OSError], Type[FileError]] = {OSError: FileError}


def file_error(code: int, message: str, errno: int, filename: str) -> FileError:
    """The FileError for the system's errno (a FileNotFoundError for ENOENT,
    a PermissionError for EACCES, and so on)."""
    base = type(OSError(errno, os.strerror(errno)))
    if base not in _FILE_ERRORS:
        _FILE_ERRORS[base] = type(base.__name__, (FileError, base), {"__module__": __name__})
    return _FILE_ERRORS[base](code, message, errno, filename)
