"""README.md's usage examples that run offline, as written, in a folder of
GIFs laid out for them: each command line in a fresh copy of it, with the
movies it must write; the npm and Python packages installed by the
README's own commands from what scripts/build-packages wrote, and their
examples run."""

import json
import shutil
from pathlib import Path
from typing import Dict, Set

import pytest

from conftest import SAMPLE, block, check_inventory, cut_gif, facts, gif, make_tree, run, shell, swf_files, text_of

DOC = "README.md"
USAGE = ("Usage", "movitrax 'frames/*.gif' /Q /C")
FOLDERS = ("Usage", "movitrax pics ")
REPORT = ("The report for scripts", "movitrax '*.gif' /R:-")
NPM_INSTALL = ("The npm package", "npm install build/packages/movitra-*.tgz")
NPM_EXAMPLE = ("The npm package", "import { readFile }")
PYTHON_INSTALL = ("Python", "/usr/bin/python3 -m venv")
PYTHON_EXAMPLE = ("Python", "from pathlib import Path")

BLOCKS = {
    ("Set-up (Debian or Ubuntu)", "scripts/run-sample"): "not run: a set-up command, building a tree of its own",
    ("Set-up (Debian or Ubuntu)", "scripts/run-tests"): "not run: the test command, which runs these tests",
    ("Usage", "movitrax [option]... FILESPEC"): "not run: the synopsis",
    USAGE: "test_usage_lines (each line; the curl line is not run: it needs the network)",
    FOLDERS: "test_usage_lines",
    REPORT: "test_usage_lines",
    ("Installing", "cmake -S . -B build/release"):
        "not run: installs into /usr/local; Package.Install installs the build into a scratch prefix",
    ("Installing", "scripts/build-packages"):
        "not run: the test command runs scripts/build-packages and checks its packages (check-packages.sh); "
        "apt install changes the machine",
    ("Windows", "scripts/build-windows"): "not run here: the test command runs it before the Windows tests",
    ("Windows", "cl /I include app.c"): "not run: MSVC itself; WindowsCli.MsvcImportLibraryLinksAProgram links a "
                                        "program against movitra.lib with lld-link and runs it under wine",
    ("In the browser", "scripts/build-web"): "not run here: the test command runs it before the browser tests",
    NPM_INSTALL: "test_npm_example",
    NPM_EXAMPLE: "test_npm_example",
    PYTHON_INSTALL: "test_python_example",
    PYTHON_EXAMPLE: "test_python_example",
    ("Tests", "MOVITRA_CORPUS=/path/to/corpus scripts/run-tests"): "not run: the test command",
    ("Tests", "cmake -S . -B build/release -DMOVITRA_WINDOWS_EXE"):
        "not run here: the test command runs the Windows tests so",
}


def test_every_block_is_known():
    check_inventory(DOC, BLOCKS)


# The folder a user runs the examples in.
FOLDER: Dict[str, bytes] = {
    "frames/one.gif": gif(1),
    "frames/two.gif": gif(2),
    "intro.gif": gif(3),
    "loop.gif": gif(4, frames=3),
    "cut.gif": cut_gif(),
    "pics/a.gif": gif(5),
    "pics/sub/b.gif": gif(6),
    "shots/x.gif": gif(7),
    "shots/deep/y.gif": gif(8),
}
TOP = {"intro.swf", "loop.swf", "cut.swf"}
EVERY = {name[:-3] + "swf" for name in FOLDER}
TREE_MOVIES = {"movies/a.swf", "movies/sub/b.swf"}

# Each command line of the examples: the movies it writes (below the
# folder), and what it must print, where that says more than its movies.
LINES = {
    "movitrax 'frames/*.gif' /Q /C": ({"frames/one.swf", "frames/two.swf"}, "2 file/s converted.", None),
    "movitrax *.gif /T": (TOP, None, None),
    "movitrax /Q /O:movies *.gif": ({"movies/" + name for name in TOP}, "3 file/s converted.", None),
    "movitrax intro.gif loop.gif /O:movies": ({"movies/intro.swf", "movies/loop.swf"}, None, None),
    "find . -name '*.gif' -print0 | xargs -0r movitrax /Q": (EVERY, "9 file/s converted.", None),
    "movitrax pics                       # the GIFs in pics": (
        {"pics/a.swf"}, None, 'movitrax: "pics" has subfolders; /S converts the GIF files in them too\n'),
    "movitrax /S /Q pics /O:movies       # the whole tree, mirrored into movies": (
        TREE_MOVIES, "2 file/s converted.", ""),
    "movitrax 'shots/*.gif' /S           # *.gif in shots and every folder below": (
        {"shots/x.swf", "shots/deep/y.swf"}, None, ""),
    "movitrax '*.gif' /R:- | jq -r 'select(.problem) | .input'          # the files that warned": (
        TOP, "{folder}/cut.gif\n", None),
    "movitrax /Q /S pics /R:report.jsonl && jq -c 'select(.width)' report.jsonl": (
        {"pics/a.swf", "pics/sub/b.swf"}, "report", ""),
}
OFFLINE_ONLY = {"curl -s https://example.org/a.gif | movitrax - > a.swf"}


def test_usage_lines(tmp_path, user_env):
    lines = [line for key in (USAGE, FOLDERS, REPORT) for line in block(DOC, *key).text.splitlines()]
    assert set(lines) == set(LINES) | OFFLINE_ONLY, "README's usage lines changed: update LINES"
    for index, line in enumerate(lines):
        if line in OFFLINE_ONLY:
            continue
        folder = tmp_path / f"line-{index}"
        make_tree(folder, FOLDER)
        done = shell(line, folder, user_env)
        movies, out, err = LINES[line]
        assert done.returncode == 0, f"{line}\n{text_of(done)}"
        made: Set[str] = set(swf_files(folder))
        assert made == movies, f"{line}\n{text_of(done)}"
        assert all((folder / name).read_bytes()[:3] == b"FWS" for name in made)
        printed = done.stdout.decode()
        if out == "report":
            # The count line ends in a line end on a terminal only.
            count = "2 file/s converted."
            assert printed.startswith(count), f"{line}\n{text_of(done)}"
            reported = [json.loads(text) for text in printed[len(count):].splitlines()]
            assert [entry["input"] for entry in reported] == [str(folder / "pics/a.gif"),
                                                               str(folder / "pics/sub/b.gif")], line
            assert all(entry["result"] == "converted" and entry["width"] >= 18 for entry in reported), line
        elif out is not None:
            assert printed == out.format(folder=folder), f"{line}\n{text_of(done)}"
        if err is not None:
            assert done.stderr.decode() == err, f"{line}\n{text_of(done)}"


@pytest.fixture
def user_folder(tmp_path, packages) -> Path:
    """A folder with anim.gif, from which build/packages/ is what
    scripts/build-packages wrote."""
    (tmp_path / "build").mkdir()
    (tmp_path / "build" / "packages").symlink_to(packages)
    shutil.copy(SAMPLE, tmp_path / "anim.gif")
    return tmp_path


def test_python_example(user_folder, user_env, movitrax):
    done = shell(block(DOC, *PYTHON_INSTALL).text, user_folder, user_env)
    assert done.returncode == 0, text_of(done)
    (user_folder / "example.py").write_text(block(DOC, *PYTHON_EXAMPLE).text)
    done = run([".venv/bin/python", "example.py"], user_folder, user_env)
    assert done.returncode == 0, text_of(done)
    timed = facts(movitrax, user_folder, "anim.gif", "/T", "/L")
    plain = facts(movitrax, user_folder, "anim.gif")
    trimmed = facts(movitrax, user_folder, "anim.gif", "/C")
    assert done.stdout.decode().splitlines() == [
        f"{timed['width']} {timed['height']} {timed['frames']} {float(timed['rate'])}",
        f"anim-trimmed.swf None {trimmed['loops']}"], text_of(done)
    assert (user_folder / "anim.swf").read_bytes() == plain["movie"]
    assert (user_folder / "anim-trimmed.swf").read_bytes() == trimmed["movie"]


def test_npm_example(user_folder, user_env, packages, movitrax):
    if not list(packages.glob("movitra-*.tgz")):
        pytest.skip(f"no npm package in {packages} (scripts/build-packages without MOVITRA_SKIP_WEB=1 writes it)")
    done = shell(block(DOC, *NPM_INSTALL).text, user_folder, user_env)
    assert done.returncode == 0, text_of(done)
    (user_folder / "example.mjs").write_text(block(DOC, *NPM_EXAMPLE).text)
    done = run(["node", "example.mjs"], user_folder, user_env)
    assert done.returncode == 0, text_of(done)
    version = run([str(movitrax), "--version"], user_folder).stdout.decode().split()[1]
    timed = facts(movitrax, user_folder, "anim.gif", "/T", "/L")
    plain = facts(movitrax, user_folder, "anim.gif")
    assert done.stdout.decode().splitlines() == [
        f"{version} {timed['bytes']} null {timed['width']} {timed['height']}",
        f"anim.swf {plain['frames']} {plain['rate']}"], text_of(done)
    assert (user_folder / "anim.swf").read_bytes() == plain["movie"]
