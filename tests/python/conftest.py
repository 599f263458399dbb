"""Shared set-up of the Python tests: the installed package, the movitrax
command to compare with, the GIF corpus, and the option sets.

    MOVITRA_PYTHON_TARGET  the folder the wheel was installed into with
                           pip install --no-deps --target (imported first)
    MOVITRAX               the built movitrax, e.g. build/release/movitrax
    MOVITRA_CORPUS         the GIF corpus (its tests skip without it)
    MOVITRA_PYTHON_FULL=1  every corpus file under all 64 option sets
"""

import os
import subprocess
import sys
import threading
from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, List, Optional, Sequence, Tuple

import pytest

TARGET = os.environ.get("MOVITRA_PYTHON_TARGET")
if TARGET:
    sys.path.insert(0, os.path.abspath(TARGET))
try:
    import movitra  # noqa: E402
except ImportError as error:  # pragma: no cover - a set-up fault, reported once
    raise pytest.UsageError(
        f"cannot import movitra ({error}): build the wheel, install it with "
        "pip install --no-deps --target DIR, and set MOVITRA_PYTHON_TARGET=DIR") from error

import gifmaker  # noqa: E402
import swfwalk  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]

# The options in the order of the library's flags, with movitrax's switches.
OPTIONS: Tuple[Tuple[str, str], ...] = (
    ("trim", "/C"),
    ("border", "/B"),
    ("background", "/G"),
    ("place_object2", "/3"),
    ("timing", "/T"),
    ("loop", "/L"),
    ("smallest", "/Z"),
)
ALL_SETS = range(1 << len(OPTIONS))
# /Z alone, and every set of the other options (which the corpus runs
# under: /Z's own corpus run is apart, since it takes many times as long).
SMALLEST = 1 << (len(OPTIONS) - 1)
SETS_BUT_SMALLEST = range(SMALLEST)


def options_of(option_set: int) -> Dict[str, bool]:
    return {name: bool(option_set >> bit & 1) for bit, (name, _) in enumerate(OPTIONS)}


def switches_of(option_set: int) -> List[str]:
    return [switch for bit, (_, switch) in enumerate(OPTIONS) if option_set >> bit & 1]


def set_id(option_set: int) -> str:
    return "".join(switch[1] for switch in switches_of(option_set)) or "none"


@dataclass
class CliResult:
    """What movitrax made of each input: its movie (None when it refused
    the input), the warning it printed, or the reason it refused."""

    movies: Dict[Path, Optional[bytes]] = field(default_factory=dict)
    warnings: Dict[Path, Optional[str]] = field(default_factory=dict)
    refusals: Dict[Path, str] = field(default_factory=dict)
    # Each run's exit code, and whether it was handed an input it refused.
    runs: List[Tuple[int, bool]] = field(default_factory=list)


class CommandLine:
    """Runs movitrax over many files per call (their names must differ,
    since the movies all go into one folder) and remembers its movies, so
    that every test compares with the same run."""

    def __init__(self, program: Path, scratch: Path):
        self.program = program
        self.scratch = scratch
        self.known: Dict[Tuple[int, Path], Tuple[Optional[bytes], Optional[str], Optional[str]]] = {}
        self.runs: List[Tuple[int, bool]] = []
        self.lock = threading.Lock()
        self.count = 0

    def run(self, inputs: Sequence[Path], option_set: int) -> CliResult:
        with self.lock:
            self.count += 1
            out = self.scratch / f"run-{self.count}"
        out.mkdir()
        todo = [path for path in inputs if (option_set, path) not in self.known]
        if todo:
            self._convert(todo, option_set, out)
        result = CliResult(runs=list(self.runs))
        for path in inputs:
            movie, warning, refusal = self.known[(option_set, path)]
            result.movies[path] = movie
            result.warnings[path] = warning
            if refusal is not None:
                result.refusals[path] = refusal
        return result

    def _convert(self, inputs: Sequence[Path], option_set: int, out: Path) -> None:
        names = {path.name for path in inputs}
        assert len(names) == len(inputs), "inputs of one run need names of their own"
        done = subprocess.run([str(self.program), *map(str, inputs), *switches_of(option_set), f"/O:{out}"],
                              capture_output=True, check=False)
        warnings: Dict[str, str] = {}
        refusals: Dict[str, str] = {}
        for line in done.stderr.decode("utf-8", "surrogateescape").splitlines():
            for prefix, found in (("Warning: ", warnings), ("Error: cannot convert ", refusals)):
                if line.startswith(prefix):
                    name, _, words = line[len(prefix):].partition(": ")
                    found[name] = words
                    break
            else:
                raise AssertionError(f"movitrax printed an unexpected line: {line!r}")
        for path in inputs:
            movie_path = out / (path.name[:-3] + "swf")
            movie = movie_path.read_bytes() if movie_path.exists() else None
            self.known[(option_set, path)] = (movie, warnings.get(str(path)), refusals.get(str(path)))
        with self.lock:
            self.runs.append((done.returncode, bool(refusals)))


@pytest.fixture(scope="session")
def movitrax() -> Path:
    program = os.environ.get("MOVITRAX")
    if not program:
        pytest.skip("MOVITRAX is not set: point it at a built movitrax (e.g. build/release/movitrax) "
                    "to compare with the command line")
    path = Path(program).resolve()
    if not os.access(path, os.X_OK):
        pytest.fail(f"MOVITRAX={program} is not an executable file")
    return path


@pytest.fixture(scope="session")
def command_line(movitrax: Path, tmp_path_factory: pytest.TempPathFactory) -> CommandLine:
    return CommandLine(movitrax, tmp_path_factory.mktemp("movitrax"))


@dataclass
class Corpus:
    files: List[Path]  # links of names of their own, one per corpus file
    sources: Dict[Path, Path]  # each link's corpus file
    light: List[Path]  # the files that are quick to convert
    heavy: List[Path]


# A file is heavy when converting it takes long enough to count, judged by
# the pixels its images and screen make the library deflate and clear. In
# the GIF corpus that makes 26 of 263 files, and 97 % of the time of a
# pass: they run under four option sets each (MOVITRA_PYTHON_FULL=1: all).
HEAVY_IMAGE_PIXELS = 250_000
HEAVY_SCREEN_PIXELS = 4_000_000


@pytest.fixture(scope="session")
def corpus(tmp_path_factory: pytest.TempPathFactory) -> Corpus:
    named = os.environ.get("MOVITRA_CORPUS")
    if not named:
        pytest.skip("GIF corpus not found: set MOVITRA_CORPUS to a folder of GIF files")
    folder = Path(named)
    if not folder.is_dir():
        pytest.skip(f"GIF corpus not found: MOVITRA_CORPUS={named} is not a folder")
    found = sorted(path for path in folder.rglob("*") if path.is_file() and path.name.lower().endswith("gif"))
    if not found:
        pytest.skip(f"the GIF corpus {folder} holds no .gif files")
    # One flat folder of links, so that one movitrax run covers the corpus.
    links = tmp_path_factory.mktemp("corpus")
    corpus = Corpus([], {}, [], [])
    for index, source in enumerate(found):
        link = links / f"{index:04d}-{source.name}"
        link.symlink_to(source.resolve())
        corpus.files.append(link)
        corpus.sources[link] = source
        screen, pixels = gifmaker.work(source.read_bytes())
        heavy = pixels > HEAVY_IMAGE_PIXELS or screen > HEAVY_SCREEN_PIXELS
        (corpus.heavy if heavy else corpus.light).append(link)
    return corpus


def full_corpus() -> bool:
    return os.environ.get("MOVITRA_PYTHON_FULL") == "1"


def convert_quietly(data: bytes, **options):
    """The library's movie, or its Error, for comparing with movitrax."""
    try:
        return movitra.convert(data, **options)
    except movitra.Error as error:
        return error


def mismatches(files: Sequence[Path], library: Dict[Path, object], cli: CliResult,
               names: Optional[Dict[Path, Path]] = None) -> List[str]:
    """Where the library's results differ from movitrax's: the same movie
    and warning for each input it converts, Error ENOTGIF with its reason
    for each it refuses; and every movie well formed."""
    found = []
    for path in files:
        name = (names or {}).get(path, path)
        made = library[path]
        if path in cli.refusals:
            if not (isinstance(made, movitra.Error) and made.code == movitra.ENOTGIF
                    and str(made) == cli.refusals[path]):
                found.append(f"{name}: movitrax refused it ({cli.refusals[path]}), the library gave {made!r}")
            continue
        if not isinstance(made, movitra.Movie):
            found.append(f"{name}: movitrax converted it, the library gave {made!r}")
        elif made.data != cli.movies[path]:
            found.append(f"{name}: movies differ ({len(made.data)} bytes, movitrax {len(cli.movies[path] or b'')})")
        elif made.warning != cli.warnings[path]:
            found.append(f"{name}: warning {made.warning!r}, movitrax {cli.warnings[path]!r}")
        else:
            try:
                swfwalk.walk(made.data)
            except swfwalk.BadMovie as error:
                found.append(f"{name}: {error}")
    return found
