"""The corpus under every option set: the library's movies, warnings and
refusals are movitrax's."""

import os
from concurrent.futures import ThreadPoolExecutor
from typing import Set

import pytest

from conftest import ALL_SETS, convert_quietly, full_corpus, mismatches, options_of, set_id

# Each heavy file runs under four option sets: one, its complement, and the
# two with half the options flipped, so that every option is on in two of
# them; the 16 files that head the heavy list run under all 64 between them.
SPREAD = (0, 0b111111, 0b010101, 0b101010)
BASES = sorted({min(option_set ^ flip for flip in SPREAD) for option_set in ALL_SETS})


def heavy_sets(index: int) -> Set[int]:
    return {BASES[index % len(BASES)] ^ flip for flip in SPREAD}


@pytest.mark.parametrize("option_set", ALL_SETS, ids=set_id)
def test_corpus_converts_into_the_command_lines_movies(option_set, corpus, command_line):
    files = list(corpus.files) if full_corpus() else corpus.light + [
        path for index, path in enumerate(corpus.heavy) if option_set in heavy_sets(index)]
    options = options_of(option_set)
    # One thread waits for movitrax, the others convert beside it.
    with ThreadPoolExecutor(1 + len(os.sched_getaffinity(0))) as pool:
        cli = pool.submit(command_line.run, files, option_set)
        library = dict(zip(files, pool.map(lambda path: convert_quietly(path.read_bytes(), **options), files)))
        expected = cli.result()
    found = mismatches(files, library, expected, corpus.sources)
    assert not found, f"{len(found)} of {len(files)} files differ:\n" + "\n".join(found[:20])
    # The command line ends with 6 when it refused an input, else with 0.
    for exit_code, refused in expected.runs:
        assert exit_code == (6 if refused else 0)
