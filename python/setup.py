"""Builds the movitra extension over the project's own static library.

CMake builds the target movitra_static from the repository's root into a
folder of its own (build/python/cmake), and the extension links that
libmovitra.a and zlib, libdeflate and zopfli: the wheel carries the
library's code and needs no libmovitra at run time. The version is the one CMakeLists.txt gives the
project, so the wheel, the library and the command line never disagree.

    /usr/bin/python3 -m pip wheel --no-build-isolation --no-deps python/ -w build/packages

MOVITRA_SOURCE_DIR names another source tree, MOVITRA_PYTHON_BUILD another
build folder; CMAKE_BUILD_PARALLEL_LEVEL the build's jobs.
"""

import os
import re
import subprocess
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

HERE = Path(__file__).resolve().parent
ROOT = Path(os.environ.get("MOVITRA_SOURCE_DIR", HERE.parent)).resolve()
BUILD = Path(os.environ.get("MOVITRA_PYTHON_BUILD", ROOT / "build" / "python")).resolve()
CMAKE_BUILD = BUILD / "cmake"
LIBRARY = CMAKE_BUILD / "libmovitra.a"
HEADER = ROOT / "include" / "movitra" / "movitra.h"


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"^\s*project\(\s*Movitra\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)", text, re.MULTILINE)
    if not found:
        raise RuntimeError(f"no project(Movitra VERSION ...) line in {ROOT / 'CMakeLists.txt'}")
    return found.group(1)


def configured_version() -> str:
    cache = (CMAKE_BUILD / "CMakeCache.txt").read_text(encoding="utf-8")
    found = re.search(r"^CMAKE_PROJECT_VERSION:\w+=(.*)$", cache, re.MULTILINE)
    return found.group(1).strip() if found else ""


class BuildWithLibrary(build_ext):
    """Builds libmovitra.a with the project's CMake files before the extension links it."""

    def run(self) -> None:
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(CMAKE_BUILD), "-DCMAKE_BUILD_TYPE=Release",
                        "-DMOVITRA_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(CMAKE_BUILD), "--target", "movitra_static", "-j", jobs],
                       check=True)
        # A version parsed wrongly here would label the wheel with a number
        # the library inside it does not report.
        if configured_version() != VERSION:
            raise RuntimeError(f"CMake configured version {configured_version()!r}, setup.py read {VERSION!r}")
        super().run()


VERSION = project_version()
(BUILD / "egg-info").mkdir(parents=True, exist_ok=True)

extension = Pybind11Extension(
    "movitra._movitra",
    [str(HERE / "src" / "_movitra.cpp")],
    cxx_std=17,
    include_dirs=[str(ROOT / "include")],
    extra_objects=[str(LIBRARY)],
    libraries=["z", "deflate", "zopfli"],
    # The library's symbols stay inside the extension: a process that also
    # loads a shared libmovitra meets only its own copy there.
    extra_link_args=["-pthread", "-Wl,--exclude-libs,ALL", "-Wl,--as-needed"],
    depends=[str(LIBRARY), str(HEADER)],
)

setup(
    version=VERSION,
    ext_modules=[extension],
    cmdclass={"build_ext": BuildWithLibrary},
    # setuptools' own scratch files go beside CMake's, not into python/.
    options={
        "build": {"build_base": str(BUILD / "setuptools")},
        "egg_info": {"egg_base": str(BUILD / "egg-info")},
    },
)
