"""docs/scaling.md's recipes, run as the document writes them on this
machine, with the two substitutions it states: host names become the local
host (`:` in GNU parallel's -S, `localhost` in Dask's addresses), and
/shared a scratch folder. Their movies and messages are those of
`movitrax /S /O:` over the same tree: every folder made, GIFs of one name in
different folders kept apart, every message naming its file."""

import re
import shutil
from pathlib import Path
from typing import Dict

import pytest

from conftest import ROOT, block, check_inventory, cut_gif, gif, make_tree, reference, run, shell, swf_files, text_of

DOC = "docs/scaling.md"
PARALLEL = "(a) GNU parallel over ssh"
DASK = "(b) A Dask cluster with the Python package"
ONE_PER_CALL = "find /shared/gifs -iname '*.gif' |\n  parallel -S 8/host1,8/host2 -M 'MOVITRA_THREADS=1 movitrax {} /Q'"
TEN_PER_CALL = "find /shared/gifs -iname '*.gif' |\n  parallel -S 8/host1,8/host2 -M -N 10 'MOVITRA_THREADS=1 movitrax {} /Q'"
CALL_PER_HOST = "find /shared/gifs -iname '*.gif' | parallel -S 1/host1,1/host2 -M -X movitrax {} /Q"
MIRRORED = "cd /shared/gifs && find . -iname '*.gif' |"
REPORT = "find /shared/gifs -iname '*.gif' |\n  parallel -S 8/host1,8/host2 -M -N 10 'MOVITRA_THREADS=1 movitrax {} /Q /R:-'"
VENV = "/usr/bin/python3 -m venv"
CLUSTER = ".venv/bin/python -m dask scheduler"
CLIENT = "from pathlib import Path"

# Every block of the document, and the test that runs it or why none does.
BLOCKS = {
    (PARALLEL, ONE_PER_CALL): "test_parallel_writes_each_movie_beside_its_gif[one-per-call]",
    (PARALLEL, TEN_PER_CALL): "test_parallel_writes_each_movie_beside_its_gif[ten-per-call]",
    (PARALLEL, CALL_PER_HOST): "test_parallel_writes_each_movie_beside_its_gif[one-call-per-host]",
    (PARALLEL, MIRRORED): "test_parallel_mirrors_the_tree",
    (PARALLEL, REPORT): "test_parallel_report_lists_every_file",
    (DASK, VENV): "test_dask_cluster_started_by_commands_mirrors_the_tree",
    (DASK, CLUSTER): "test_dask_cluster_started_by_commands_mirrors_the_tree",
    (DASK, CLIENT): "test_dask_cluster_started_by_commands_mirrors_the_tree",
    ("Measurements", "MOVITRA_PYTHON_TARGET=DIR"): "not run: the benchmark itself (minutes), DIR a placeholder",
}


def test_every_block_is_known():
    check_inventory(DOC, BLOCKS)


def here(text: str, shared: Path) -> str:
    """The document's substitutions, and no other change."""
    text = re.sub(r"(?<=\d/)host\d\b", ":", text)  # a GNU parallel sshlogin: slots/host
    text = re.sub(r"\bhost\d\b", "localhost", text)
    return re.sub(r"/shared(?=[/\s]|$)", str(shared), text)


# A tree with what a batch meets: namesakes in different folders, a name in
# capitals, a GIF cut off (a warning) and a file that is no GIF (an error).
TREE: Dict[str, bytes] = {
    "anim.gif": gif(1),
    "cut.gif": cut_gif(),
    "Loud.GIF": gif(2),
    "sub/anim.gif": gif(3),
    "sub/deeper/anim.gif": gif(4, frames=3),
    "sub/not.gif": b"This is a text file, not an image.\n",
}


@pytest.fixture
def shared(tmp_path: Path) -> Path:
    """The shared storage: /shared/gifs holding TREE."""
    folder = tmp_path / "shared"
    make_tree(folder / "gifs", TREE)
    return folder


@pytest.fixture
def home(tmp_path: Path, user_env) -> Dict:
    folder = tmp_path / "home"
    folder.mkdir()
    return {"cwd": folder, "env": dict(user_env, HOME=str(folder))}


def converted_count(stdout: bytes) -> int:
    return sum(int(n) for n in re.findall(rb"(\d+) file/s converted\.", stdout))


@pytest.mark.parametrize("beginning", [ONE_PER_CALL, TEN_PER_CALL, CALL_PER_HOST], ids=["one-per-call", "ten-per-call", "one-call-per-host"])
def test_parallel_writes_each_movie_beside_its_gif(beginning, shared, home, movitrax, tmp_path):
    movies, messages = reference(movitrax, shared / "gifs", ["/Q"], tmp_path / "expected")
    done = shell(here(block(DOC, PARALLEL, beginning).text, shared), home["cwd"], home["env"])
    assert swf_files(shared / "gifs") == movies, text_of(done)
    assert sorted(done.stderr.decode().splitlines()) == messages, text_of(done)
    assert converted_count(done.stdout) == len(movies), text_of(done)
    assert done.returncode == 1, text_of(done)  # the one job that met the file that is no GIF


def test_parallel_mirrors_the_tree(shared, home, movitrax, tmp_path):
    movies, messages = reference(movitrax, shared / "gifs", ["/Q"], tmp_path / "expected")
    done = shell(here(block(DOC, PARALLEL, MIRRORED).text, shared), home["cwd"], home["env"])
    assert swf_files(shared / "swf") == movies, text_of(done)
    assert len([name for name in movies if name.endswith("anim.swf")]) == 3
    assert swf_files(shared / "gifs") == {}
    assert sorted(done.stderr.decode().splitlines()) == messages, text_of(done)
    assert done.returncode == 1, text_of(done)


def test_parallel_report_lists_every_file(shared, home, movitrax, tmp_path):
    movies, messages = reference(movitrax, shared / "gifs", ["/Q"], tmp_path / "expected")
    done = shell(here(block(DOC, PARALLEL, REPORT).text, shared), home["cwd"], home["env"])
    assert done.stdout.decode() == f"{shared}/gifs/cut.gif\n{len(TREE)}\n", text_of(done)
    assert swf_files(shared / "gifs") == movies
    assert sorted(done.stderr.decode().splitlines()) == messages, text_of(done)


def network_namespaces() -> bool:
    return shutil.which("unshare") is not None and run(
        ["unshare", "-rnpf", "--mount-proc", "true"], Path("/")).returncode == 0


def test_dask_cluster_started_by_commands_mirrors_the_tree(shared, home, movitrax, packages, tmp_path):
    if not network_namespaces():
        pytest.skip("unshare cannot make a network namespace here, which the cluster's fixed port needs, "
                    "apart from other runs")
    wheels = sorted(packages.glob("movitra-*.whl"))
    assert len(wheels) == 1, f"{packages} holds {len(wheels)} wheels"
    shutil.copy(wheels[0], shared)
    cwd = home["cwd"]
    venv = here(block(DOC, DASK, VENV).text, shared)
    scheduler, worker = here(block(DOC, DASK, CLUSTER).text, shared).splitlines()
    (cwd / "client.py").write_text(here(block(DOC, DASK, CLIENT).text, shared))
    for name, text in (("venv.sh", venv), ("scheduler.sh", scheduler), ("worker.sh", worker)):
        (cwd / name).write_text(text + "\n")
    # On each host as the document says; here the three at once, the client
    # in front. The servers end with the namespace.
    (cwd / "run.sh").write_text(
        "bash venv.sh > venv.log 2>&1 || { cat venv.log; exit 90; }\n"
        "bash scheduler.sh > scheduler.log 2>&1 &\n"
        "bash worker.sh > worker.log 2>&1 &\n"
        "timeout 240 .venv/bin/python client.py\n")
    done = run(["unshare", "-rnpf", "--mount-proc", "/usr/bin/python3", str(ROOT / "tests/docs/loopback.py"),
                "bash", "run.sh"], cwd, home["env"], timeout=400)
    logs = "".join(f"\n{log.name}:\n{log.read_text(errors='replace')[-3000:]}" for log in sorted(cwd.glob("*.log")))
    assert done.returncode == 0, text_of(done) + logs
    movies, messages = reference(movitrax, shared / "gifs", ["/T"], tmp_path / "expected")
    assert swf_files(shared / "swf") == movies, text_of(done)
    assert sorted(done.stdout.decode().splitlines()) == messages, text_of(done)
    assert any(line.startswith(f"Warning: {shared}/gifs/cut.gif: ") for line in messages)
