import os
from typing import Optional, Union

__version__: str

ENOTGIF: int
EREAD: int
EWRITE: int
EINVAL: int
ENOMEM: int
ETOOLARGE: int

_Bytes = Union[bytes, bytearray, memoryview]
_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

class Movie:
    data: bytes
    warning: Optional[str]
    def __init__(self, data: bytes, warning: Optional[str] = ...) -> None: ...

class Error(Exception):
    code: int
    def __init__(self, code: int, message: str) -> None: ...

def convert(
    data: _Bytes,
    *,
    trim: bool = ...,
    border: bool = ...,
    background: bool = ...,
    place_object2: bool = ...,
    timing: bool = ...,
    loop: bool = ...,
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
    max_pixels: int = ...,
) -> Optional[str]: ...
