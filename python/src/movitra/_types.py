"""The values movitra's functions hand back; plain Python, so that they
pickle (a Dask worker sends its movies and errors to the client)."""

from dataclasses import dataclass
from typing import Optional


@dataclass(frozen=True, repr=False)
class Movie:
    """An SWF movie made by movitra.convert.

    data is the SWF file; warning is None, or the first problem of a damaged
    GIF in the words movitrax prints after "Warning: INPUT: ".
    """

    data: bytes
    warning: Optional[str] = None

    def __repr__(self) -> str:
        return f"Movie(<{len(self.data)} bytes>, warning={self.warning!r})"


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
