"""The corpus under every option set: the library's movies, warnings and
refusals are movitrax's."""

import os
from concurrent.futures import ThreadPoolExecutor
from typing import Set

import pytest

from conftest import SETS_BUT_SMALLEST, SMALLEST, convert_quietly, full_corpus, mismatches, options_of, set_id

# Each heavy file runs under four option sets: one, its complement, and the
# two with half the options flipped, so that every option is on in two of
# them; the 16 files that head the heavy list run under all 64 between them.
SPREAD = (0, 0b111111, 0b010101, 0b101010)
BASES = sorted({min(option_set ^ flip for flip in SPREAD) for option_set in SETS_BUT_SMALLEST})


def heavy_sets(index: int) -> Set[int]:
    return {BASES[index % len(BASES)] ^ flip for flip in SPREAD}


def compare_with_command_line(files, option_set, corpus, command_line):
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


@pytest.mark.parametrize("option_set", SETS_BUT_SMALLEST, ids=set_id)
def test_corpus_converts_into_the_command_lines_movies(option_set, corpus, command_line):
    files = list(corpus.files) if full_corpus() else corpus.light + [
        path for index, path in enumerate(corpus.heavy) if option_set in heavy_sets(index)]
    compare_with_command_line(files, option_set, corpus, command_line)


def test_corpus_converts_into_the_command_lines_smallest_movies(corpus, command_line):
    # The light files (all with MOVITRA_PYTHON_FULL=1): /Z's streams are the
    # command line's, whichever thread compressed them.
    files = list(corpus.files) if full_corpus() else corpus.light
    compare_with_command_line(files, SMALLEST, corpus, command_line)
