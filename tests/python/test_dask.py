"""A folder converted on a Dask cluster of two worker processes: the
command line's movies, and the library's errors handed back as
movitra.Error."""

import logging
import os

import pytest

import gifmaker
import movitra
from conftest import mismatches, options_of, set_id

distributed = pytest.importorskip("distributed", reason="Dask's distributed is not installed "
                                  "(Debian: python3-distributed)")

WORKERS = 2


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=WORKERS, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster) as client:
        client.wait_for_workers(WORKERS)
        yield client


@pytest.fixture(scope="module")
def folder(tmp_path_factory) -> list:
    """GIFs of many sizes, one of them cut off and one not a GIF at all."""
    root = tmp_path_factory.mktemp("dask-gifs")
    paths = []
    for index in range(40):
        gif = gifmaker.shapes(16 + index * 7 % 300, 16 + index * 13 % 200, 1 + index % 5, seed=100 + index,
                              loop=index % 3)
        path = root / f"{index:02d}-shapes.gif"
        path.write_bytes(gif[: len(gif) // 2] if index == 7 else gif)
        paths.append(path)
    (root / "99-not.gif").write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(64))
    paths.append(root / "99-not.gif")
    return paths


def test_the_cluster_converts_in_processes_of_its_own(client):
    places = client.run(lambda: (os.getpid(), movitra.__file__))
    assert len(places) == WORKERS
    assert {pid for pid, _ in places.values()} & {os.getpid()} == set()
    assert {place for _, place in places.values()} == {movitra.__file__}


def outcome(future):
    return future.exception() if future.status == "error" else future.result()


@pytest.mark.parametrize("option_set", [0, 0b110001], ids=set_id)
def test_client_map_over_paths_writes_the_command_lines_movies(option_set, client, folder, command_line,
                                                               tmp_path):
    options = options_of(option_set)
    movies = [tmp_path / (path.name[:-3] + "swf") for path in folder]
    futures = client.map(movitra.convert_file, [str(path) for path in folder], [str(path) for path in movies],
                         pure=False, **options)
    distributed.wait(futures)
    results = {}
    for path, movie, future in zip(folder, movies, futures):
        made = outcome(future)
        # Shaped as convert's results, for comparing with the command line.
        if isinstance(made, movitra.Error):
            assert str(made).startswith(f"cannot convert {path}: ")
            made = movitra.Error(made.code, str(made).split(": ", 1)[1])
        else:
            made = movitra.Movie(movie.read_bytes(), made)
        results[path] = made
    expected = command_line.run(folder, option_set)
    assert expected.refusals and expected.warnings[folder[7]]
    found = mismatches(folder, results, expected)
    assert not found, "\n".join(found)


@pytest.mark.parametrize("option_set", [0b001110], ids=set_id)
def test_client_map_over_bytes_gives_the_command_lines_movies(option_set, client, folder, command_line):
    futures = client.map(movitra.convert, [path.read_bytes() for path in folder], pure=False,
                         **options_of(option_set))
    distributed.wait(futures)
    results = {path: outcome(future) for path, future in zip(folder, futures)}
    found = mismatches(folder, results, command_line.run(folder, option_set))
    assert not found, "\n".join(found)
