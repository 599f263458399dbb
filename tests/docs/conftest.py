"""Shared set-up of the documents' tests: each runs a document's code
blocks as they are written, taken from the Markdown, on this machine.

    MOVITRAX          the built movitrax (put on PATH as `movitrax`)
    MOVITRA_BUILD     the release build it belongs to (default build/release)
    MOVITRA_PACKAGES  what scripts/build-packages wrote (default build/packages)

Each test module names every block of its document: the test that runs it,
or why none does (test_every_block_is_known).
"""

import hashlib
import io
import json
import os
import shutil
import subprocess
from pathlib import Path
from typing import Dict, List, Optional, Sequence, Tuple

import pytest

import markdown

ROOT = Path(__file__).resolve().parents[2]
SAMPLE = ROOT / "sample" / "sample.gif"


def doc_blocks(name: str) -> List[markdown.Block]:
    return markdown.blocks(ROOT / name)


def block(name: str, heading: str, beginning: str) -> markdown.Block:
    """The one block of document `name` under `heading` whose code begins
    with `beginning` (which may run over several lines)."""
    found = [b for b in doc_blocks(name) if b.heading == heading and b.text.startswith(beginning)]
    assert len(found) == 1, f"{name}: {len(found)} blocks under '{heading}' begin with {beginning!r}"
    return found[0]


def check_inventory(name: str, known: Dict[Tuple[str, str], str]) -> None:
    """Each block of the document is exactly one of `known` (its heading and
    the beginning of its code), and each of `known` one block of it."""
    blocks = doc_blocks(name)
    named = {key: [b for b in blocks if b.heading == key[0] and b.text.startswith(key[1])] for key in known}
    unknown = [f"line {b.line} under '{b.heading}': {b.first_line!r}" for b in blocks
               if sum(b in found for found in named.values()) != 1]
    unmatched = [f"'{heading}': {beginning!r} ({len(named[(heading, beginning)])} blocks)"
                 for heading, beginning in known if len(named[(heading, beginning)]) != 1]
    assert not unknown, f"{name}: blocks that no test runs or names, or names twice: " + "; ".join(unknown)
    assert not unmatched, f"{name}: names here that match no block, or several: " + "; ".join(unmatched)


def gif(seed: int, frames: int = 2, size: Tuple[int, int] = (24, 16)) -> bytes:
    """A small animated GIF whose colours and delays follow `seed`, so that
    GIFs of different seeds give different movies."""
    from PIL import Image

    images = [Image.new("P", size, (seed * 7 + k) % 16) for k in range(frames)]
    palette = [(index * 37 + seed * 11) % 256 for index in range(48)]
    for image in images:
        image.putpalette(palette)
    out = io.BytesIO()
    images[0].save(out, "GIF", save_all=True, append_images=images[1:], duration=[50 + seed * 10] * frames, loop=0)
    return out.getvalue()


def make_tree(root: Path, files: Dict[str, bytes]) -> None:
    for relative, data in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


def cut_gif() -> bytes:
    """The sample cut off inside its second image: a movie and a warning."""
    return SAMPLE.read_bytes()[:300]


def swf_files(root: Path) -> Dict[str, str]:
    """The movies below root: each one's path below it, and its bytes'
    SHA-256 (so that a difference reads short)."""
    return {str(path.relative_to(root)): hashlib.sha256(path.read_bytes()).hexdigest()
            for path in sorted(root.rglob("*")) if path.is_file() and path.suffix == ".swf"}


def run(command: Sequence[str], cwd: Path, env: Optional[Dict[str, str]] = None, timeout: int = 300,
        stdin: Optional[bytes] = None) -> subprocess.CompletedProcess:
    return subprocess.run(list(command), cwd=cwd, env=env, input=stdin, capture_output=True, timeout=timeout,
                          check=False)


def shell(text: str, cwd: Path, env: Dict[str, str], timeout: int = 300) -> subprocess.CompletedProcess:
    """Runs `text` as a user's shell would, line after line (no -e)."""
    return run(["bash", "-c", text], cwd, env, timeout)


def text_of(done: subprocess.CompletedProcess) -> str:
    return (f"exit {done.returncode}\nstdout:\n{done.stdout.decode(errors='replace')}\n"
            f"stderr:\n{done.stderr.decode(errors='replace')}")


@pytest.fixture(scope="session")
def movitrax() -> Path:
    program = os.environ.get("MOVITRAX", str(ROOT / "build" / "release" / "movitrax"))
    path = Path(program).resolve()
    if not os.access(path, os.X_OK):
        pytest.fail(f"MOVITRAX={program} is not an executable file: build the project, or point MOVITRAX at movitrax")
    return path


@pytest.fixture(scope="session")
def packages() -> Path:
    folder = Path(os.environ.get("MOVITRA_PACKAGES", ROOT / "build" / "packages")).resolve()
    if not folder.is_dir():
        pytest.fail(f"{folder} is missing: run scripts/build-packages (or set MOVITRA_PACKAGES)")
    return folder


@pytest.fixture(scope="session")
def build() -> Path:
    folder = Path(os.environ.get("MOVITRA_BUILD", ROOT / "build" / "release")).resolve()
    if not (folder / "CMakeCache.txt").is_file():
        pytest.fail(f"{folder} is no configured build (set MOVITRA_BUILD)")
    return folder


@pytest.fixture(scope="session")
def user_env(movitrax: Path, tmp_path_factory: pytest.TempPathFactory) -> Dict[str, str]:
    """The environment of a user who installed movitrax: `movitrax` on
    PATH, and Debian's Python, pip and npm kept off the network."""
    bin_dir = tmp_path_factory.mktemp("bin")
    (bin_dir / "movitrax").symlink_to(movitrax)
    env = dict(os.environ)
    env["PATH"] = f"{bin_dir}:{env.get('PATH', '/usr/bin:/bin')}"
    env.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1",
               npm_config_offline="true", npm_config_audit="false", npm_config_fund="false",
               npm_config_update_notifier="false", LC_ALL="C.UTF-8")
    for name in ("MOVITRA_THREADS", "MOVITRA_PROGRESS_DELAY_MS", "PYTHONPATH", "VIRTUAL_ENV"):
        env.pop(name, None)
    return env


def reference(movitrax: Path, source: Path, switches: Sequence[str], out: Path) -> Tuple[Dict[str, str], List[str]]:
    """What `movitrax /S SOURCE /O:OUT SWITCHES` writes: the movies by their
    path below OUT, and its message lines on standard error, sorted."""
    done = run([str(movitrax), "/S", str(source), f"/O:{out}", *switches], source.parent)
    assert done.returncode in (0, 6), text_of(done)
    return swf_files(out), sorted(done.stderr.decode().splitlines())


def facts(movitrax: Path, folder: Path, name: str, *switches: str) -> dict:
    """movitrax's report of converting folder/name with switches, and its
    movie's bytes under "movie"."""
    out = folder / "expected"
    done = run([str(movitrax), name, *switches, f"/O:{out}", "/R:-"], folder)
    assert done.returncode == 0, text_of(done)
    line = json.loads(done.stdout.decode().splitlines()[0])
    line["movie"] = (out / (name[:-3] + "swf")).read_bytes()
    shutil.rmtree(out)
    return line
