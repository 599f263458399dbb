import builtins
import os
from typing import BinaryIO, Optional, Union

__version__: str

ENOTGIF: int
EREAD: int
EWRITE: int
EINVAL: int
ENOMEM: int
ETOOLARGE: int

_Bytes = Union[bytes, bytearray, memoryview, BinaryIO]
_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

class Movie:
    data: builtins.bytes
    warning: Optional[str]
    width: Optional[int]
    height: Optional[int]
    frames: Optional[int]
    rate: Optional[float]
    loops: Optional[int]
    images: Optional[int]
    bytes: Optional[int]
    def __init__(
        self,
        data: builtins.bytes,
        warning: Optional[str] = ...,
        width: Optional[int] = ...,
        height: Optional[int] = ...,
        frames: Optional[int] = ...,
        rate: Optional[float] = ...,
        loops: Optional[int] = ...,
        images: Optional[int] = ...,
        bytes: Optional[int] = ...,
    ) -> None: ...

class FileMovie:
    output: str
    warning: Optional[str]
    width: int
    height: int
    frames: int
    rate: float
    loops: Optional[int]
    images: int
    bytes: int
    def __init__(
        self,
        output: str,
        warning: Optional[str],
        width: int,
        height: int,
        frames: int,
        rate: float,
        loops: Optional[int],
        images: int,
        bytes: int,
    ) -> None: ...

class Error(Exception):
    code: int
    def __init__(self, code: int, message: str) -> None: ...

class NotAGifError(Error, ValueError): ...

class FileError(Error, OSError):
    def __init__(self, code: int, message: str, errno: int, filename: str) -> None: ...

def convert(
    data: _Bytes,
    *,
    trim: bool = ...,
    border: bool = ...,
    background: bool = ...,
    place_object2: bool = ...,
    timing: bool = ...,
    loop: bool = ...,
    smallest: bool = ...,
    max_pixels: int = ...,
) -> Movie: ...
def convert_file(
    src: _Path,
    dst: Optional[_Path] = ...,
    *,
    trim: bool = ...,
    border: bool = ...,
    background: bool = ...,
    place_object2: bool = ...,
    timing: bool = ...,
    loop: bool = ...,
    smallest: bool = ...,
    max_pixels: int = ...,
) -> Optional[str]: ...
def convert_path(
    src: _Path,
    dst: Optional[_Path] = ...,
    *,
    trim: bool = ...,
    border: bool = ...,
    background: bool = ...,
    place_object2: bool = ...,
    timing: bool = ...,
    loop: bool = ...,
    smallest: bool = ...,
    max_pixels: int = ...,
) -> FileMovie: ...
