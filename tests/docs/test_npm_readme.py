"""npm/README.md's example, run as written with node in a folder where the
package (the tarball scripts/build-packages wrote) is installed: the
movies are movitrax's, the facts it prints its report's."""

import shutil

import pytest

from conftest import SAMPLE, block, check_inventory, facts, run, text_of

DOC = "npm/README.md"
EXAMPLE = ("movitra", "import { readFile, writeFile }")
BLOCKS = {EXAMPLE: "test_the_example"}


def test_every_block_is_known():
    check_inventory(DOC, BLOCKS)


def test_the_example(tmp_path, packages, user_env, movitrax):
    tarballs = sorted(packages.glob("movitra-*.tgz"))
    if not tarballs:
        pytest.skip(f"no npm package in {packages} (scripts/build-packages without MOVITRA_SKIP_WEB=1 writes it)")
    done = run(["npm", "install", str(tarballs[-1])], tmp_path, user_env)
    assert done.returncode == 0, text_of(done)
    shutil.copy(SAMPLE, tmp_path / "anim.gif")
    (tmp_path / "example.mjs").write_text(block(DOC, *EXAMPLE).text)
    done = run(["node", "example.mjs"], tmp_path, user_env)
    assert done.returncode == 0, text_of(done)
    version = run([str(movitrax), "--version"], tmp_path).stdout.decode().split()[1]
    looped = facts(movitrax, tmp_path, "anim.gif", "/T", "/L")
    timed = facts(movitrax, tmp_path, "anim.gif", "/T")
    assert done.stdout.decode().splitlines() == [
        f'<embed src="anim-loop.swf" width="{looped["width"]}" height="{looped["height"]}"> null {version}',
        f"anim.swf {timed['frames']} {timed['rate']}"], text_of(done)
    assert (tmp_path / "anim-loop.swf").read_bytes() == looped["movie"]
    assert (tmp_path / "anim.swf").read_bytes() == timed["movie"]
