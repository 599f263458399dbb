"""docs/library.md's example, built by the document's own commands
(pkg-config, shared and static; CMake's find_package) against this build
installed into a scratch prefix, as `cmake --install` lays it out, and run:
it prints the facts of the movie it writes, which is movitrax's."""

import json
from pathlib import Path
from typing import Dict

import pytest

from conftest import block, check_inventory, cut_gif, gif, run, shell, text_of

DOC = "docs/library.md"
EXAMPLE = ("Example", "#include <movitra/movitra.h>")
PKG_CONFIG = ("Building against it", "cc example.c $(pkg-config --cflags --libs movitra)")
CMAKE = ("Building against it", "cmake_minimum_required")

BLOCKS = {
    ("The API", "enum { MOVITRA_TRIM"): "not run: a summary of the header's declarations",
    EXAMPLE: "test_the_example_built_with_pkg_config, test_the_example_built_with_cmake",
    PKG_CONFIG: "test_the_example_built_with_pkg_config",
    CMAKE: "test_the_example_built_with_cmake",
    ("Building and installing it", "cmake -S . -B build/release"):
        "not run: installs into /usr/local; Package.Install (tests/package/check-install.sh) installs this build "
        "into a scratch prefix",
}


def test_every_block_is_known():
    check_inventory(DOC, BLOCKS)


@pytest.fixture(scope="module")
def prefix(build, tmp_path_factory) -> Path:
    folder = tmp_path_factory.mktemp("prefix")
    done = run(["cmake", "--install", str(build), "--prefix", str(folder)], folder)
    assert done.returncode == 0, text_of(done)
    return folder


@pytest.fixture(scope="module")
def lib_dir(prefix) -> Path:
    (pc,) = prefix.glob("lib*/**/pkgconfig/movitra.pc")
    return pc.parent.parent


@pytest.fixture
def work(tmp_path) -> Path:
    (tmp_path / "example.c").write_text(block(DOC, *EXAMPLE).text)
    (tmp_path / "anim.gif").write_bytes(gif(6, frames=3))
    (tmp_path / "cut.gif").write_bytes(cut_gif())
    (tmp_path / "not.gif").write_bytes(b"not a GIF\n")
    return tmp_path


def expected_runs(movitrax: Path, work: Path, tmp_path: Path) -> Dict[str, tuple]:
    """What the example must do for each input: exit code, standard output
    and error, from movitrax /T /L's report and messages; and the movie."""
    out = tmp_path / "expected"
    names = ["anim.gif", "cut.gif", "not.gif"]
    done = run([str(movitrax), *names, "/T", "/L", f"/O:{out}", "/R:-"], work)
    lines = {line["input"]: line for line in map(json.loads, done.stdout.decode().splitlines()) if "input" in line}
    runs = {}
    for name in names:
        line = lines[str(work / name)]
        if line["result"] != "converted":
            runs[name] = (1, "", line["error"].replace(str(work) + "/", "") + "\n", None)
            continue
        said = (f'width="{line["width"]}" height="{line["height"]}": {line["frames"]} frames at '
                f'{line["rate"]:g} fps\n')
        warned = f"warning: {line['problem']}\n" if line["problem"] else ""
        runs[name] = (0, said, warned, (out / name.replace(".gif", ".swf")).read_bytes())
    assert runs["cut.gif"][2] and runs["not.gif"][0] == 1, runs
    return runs


def check_example(program: str, work: Path, env, expected: Dict[str, tuple]) -> None:
    for name, (status, out, err, movie) in expected.items():
        done = run([program, name], work, env)
        assert (done.returncode, done.stdout.decode(), done.stderr.decode()) == (status, out, err), name
        made = work / name.replace(".gif", ".swf")
        assert (made.read_bytes() if made.exists() else None) == movie, name
        if made.exists():
            made.unlink()
    assert run([program], work, env).returncode == 2


def test_the_example_built_with_pkg_config(movitrax, prefix, lib_dir, work, user_env, tmp_path):
    expected = expected_runs(movitrax, work, tmp_path)
    env = dict(user_env, PKG_CONFIG_PATH=str(lib_dir / "pkgconfig"))
    shared, static = block(DOC, *PKG_CONFIG).text.splitlines()
    built = shell(shared, work, env)
    assert built.returncode == 0, text_of(built)
    assert b"libmovitra.so.1" in run(["readelf", "-d", "example"], work).stdout
    check_example("./example", work, dict(env, LD_LIBRARY_PATH=str(lib_dir)), expected)
    built = shell(static, work, env)
    assert built.returncode == 0, text_of(built)
    assert b"NEEDED" not in run(["readelf", "-d", "example"], work).stdout
    check_example("./example", work, env, expected)


def test_the_example_built_with_cmake(movitrax, prefix, work, user_env, tmp_path):
    expected = expected_runs(movitrax, work, tmp_path)
    (work / "CMakeLists.txt").write_text(block(DOC, *CMAKE).text)
    for command in (["cmake", "-S", ".", "-B", "build", f"-DCMAKE_PREFIX_PATH={prefix}"],
                    ["cmake", "--build", "build"]):
        done = run(command, work, user_env)
        assert done.returncode == 0, text_of(done)
    check_example("build/example", work, user_env, expected)
