#!/usr/bin/python3
"""Times the Python package on several threads and on Dask workers, with
movitrax under GNU parallel beside them for comparison:

    MOVITRA_PYTHON_TARGET=DIR MOVITRAX=build/release/movitrax bench/python-scaling.py [SET]...

DIR is a folder the wheel was installed into (pip install --no-deps
--target DIR build/packages/movitra-*.whl); leave it unset when movitra is
installed where Debian's Python finds it. SET is any of

    anim    set a of bench/run.sh: 20 animated GIFs of 640 x 480, 50 images
            each (bench/work/inputs-SEED/anim, written by make-inputs.py
            when missing)
    corpus  the GIF corpus, the folder $MOVITRA_CORPUS names

(default: both, the corpus left out with a message where MOVITRA_CORPUS
names no folder). Every figure is the median of BENCH_REPS passes (default
5) after one unmeasured pass, with 1, 2, 4 ... up to BENCH_WORKERS workers
(default: the CPUs this process may use, at most 8). Run it pinned to the
CPUs it is to measure (taskset -c) on a quiet machine. The movies go to
bench/work/python-scaling/, never beside the inputs.

Measured, each over the whole set:
  threads     movitra.convert on a thread pool, GIF bytes already in memory
  LocalCluster  client.map(movitra.convert_file, paths) on a Dask
              LocalCluster of N worker processes with one thread each
  1 x N threads the same on one worker process with N threads
  dask CLI    the same on `python3 -m dask scheduler` and `python3 -m dask
              worker --nworkers N` started as commands, as on a cluster of
              hosts (largest N only)
  movitrax    one run over all files with MOVITRA_THREADS=N, its own pool
  parallel    GNU parallel -j N, one file per movitrax call (MOVITRA_THREADS=1)
  parallel -X GNU parallel -j N -X: the files shared among N calls
  parallel -S GNU parallel -S N/: -X, the local machine as an sshlogin
"""

import logging
import os
import shutil
import socket
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
WORK = ROOT / "bench" / "work"
SCRATCH = WORK / "python-scaling"
REPS = int(os.environ.get("BENCH_REPS", "5"))
SEED = os.environ.get("BENCH_SEED", "1")

if os.environ.get("MOVITRA_PYTHON_TARGET"):
    sys.path.insert(0, os.path.abspath(os.environ["MOVITRA_PYTHON_TARGET"]))
import movitra  # noqa: E402

SITE = str(Path(movitra.__file__).resolve().parents[1])


def cpus() -> int:
    return len(os.sched_getaffinity(0))


def worker_counts():
    most = int(os.environ.get("BENCH_WORKERS", str(min(8, cpus()))))
    counts, count = [], 1
    while count < most:
        counts.append(count)
        count *= 2
    return counts + [most]


def median_time(run, reps=REPS) -> float:
    run()
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def anim_set() -> list:
    inputs = WORK / f"inputs-{SEED}"
    if not (inputs / ".complete").exists():
        subprocess.run([sys.executable, str(ROOT / "bench" / "make-inputs.py"), SEED, str(inputs)], check=True)
    return sorted((inputs / "anim").glob("*.gif"))


def corpus_absence():
    """Why there is no corpus to time, in one line; None when there is."""
    named = os.environ.get("MOVITRA_CORPUS")
    if not named:
        return "GIF corpus not found: set MOVITRA_CORPUS to a folder of GIF files"
    if not Path(named).is_dir():
        return f"GIF corpus not found: MOVITRA_CORPUS={named} is not a folder"
    return None


def corpus_set() -> list:
    corpus = Path(os.environ["MOVITRA_CORPUS"])
    # One flat folder of links, so that the movies of files of one name in
    # different folders do not meet in the output folder.
    links = SCRATCH / "corpus-links"
    shutil.rmtree(links, ignore_errors=True)
    links.mkdir(parents=True)
    found = sorted(p for p in corpus.rglob("*") if p.is_file() and p.name.lower().endswith("gif"))
    for index, source in enumerate(found):
        (links / f"{index:04d}-{source.name}").symlink_to(source.resolve())
    return sorted(links.iterdir())


def convert_quietly(data: bytes) -> None:
    try:
        movitra.convert(data)
    except movitra.Error:
        pass


def convert_file_quietly(src: str, dst: str) -> None:
    try:
        movitra.convert_file(src, dst)
    except movitra.Error:
        pass


def time_threads(files, counts) -> dict:
    data = [path.read_bytes() for path in files]
    results = {}
    for count in counts:
        with ThreadPoolExecutor(count) as pool:
            results[count] = median_time(lambda: list(pool.map(convert_quietly, data)))
    return results


def outputs(files, folder: Path) -> list:
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return [str(folder / (path.name[:-3] + "swf")) for path in files]


def time_dask_map(client, files, folder: Path) -> float:
    from distributed import wait

    sources, movies = [str(path) for path in files], outputs(files, folder)

    def run():
        wait(client.map(convert_file_quietly, sources, movies, pure=False))

    return median_time(run)


def time_local_cluster(files, workers: int, threads: int):
    from distributed import Client, LocalCluster

    start = time.perf_counter()
    with LocalCluster(n_workers=workers, threads_per_worker=threads, processes=True, dashboard_address=None,
                      silence_logs=logging.CRITICAL) as cluster, Client(cluster) as client:
        client.wait_for_workers(workers)
        up = time.perf_counter() - start
        return time_dask_map(client, files, SCRATCH / "dask"), up


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def time_dask_commands(files, count) -> float:
    from distributed import Client

    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [SITE, os.environ.get("PYTHONPATH")])))
    address = f"tcp://127.0.0.1:{free_port()}"
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    dask = [sys.executable, "-m", "dask"]
    scheduler = subprocess.Popen([*dask, "scheduler", "--host", "127.0.0.1", "--port", address.rsplit(":", 1)[1],
                                  "--no-dashboard"], **quiet)
    worker = subprocess.Popen([*dask, "worker", address, "--nworkers", str(count), "--nthreads", "1",
                               "--no-dashboard"], **quiet)
    try:
        with Client(address, timeout=60) as client:
            client.wait_for_workers(count, timeout=60)
            return time_dask_map(client, files, SCRATCH / "dask-commands")
    finally:
        for process in (worker, scheduler):
            process.terminate()
            process.wait(timeout=60)


def time_command_line(files, counts) -> dict:
    program = os.environ.get("MOVITRAX")
    if not program:
        return {}
    program = str(Path(program).resolve())
    names = [str(path) for path in files]
    out = SCRATCH / "movitrax"
    outputs(files, out)
    switches = ["/Q", f"/O:{out}"]
    have_parallel = shutil.which("parallel") is not None
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    results = {}
    for count in counts:
        one = dict(os.environ, MOVITRA_THREADS="1")
        runs = {"movitrax": (lambda: subprocess.run([program, *names, *switches],
                                                    env=dict(os.environ, MOVITRA_THREADS=str(count)), **quiet))}
        if have_parallel:
            runs["parallel"] = lambda: subprocess.run(
                ["parallel", "-j", str(count), program, "{}", *switches, ":::", *names], env=one, **quiet)
            runs["parallel -X"] = lambda: subprocess.run(
                ["parallel", "-j", str(count), "-X", program, "{}", *switches, ":::", *names], env=one, **quiet)
            runs["parallel -S"] = lambda: subprocess.run(
                ["parallel", "-S", f"{count}/:", "-X", program, "{}", *switches, ":::", *names], env=one, **quiet)
        results[count] = {name: median_time(run) for name, run in runs.items()}
    return results


def report(name, files, counts) -> str:
    size = sum(path.stat().st_size for path in files) / 2**20
    lines = [f"### {name}: {len(files)} files, {size:.1f} MiB, {cpus()} CPUs, medians of {REPS}", ""]
    threads = time_threads(files, counts)
    base = threads[1]
    clusters = {count: time_local_cluster(files, count, 1) for count in counts}
    threaded = {count: time_local_cluster(files, 1, count)[0] for count in counts}
    commands = time_command_line(files, counts)
    kinds = sorted({kind for row in commands.values() for kind in row}, key=["movitrax", "parallel",
                                                                             "parallel -X", "parallel -S"].index)
    header = ["workers", "threads s", "speed-up", "LocalCluster s", "speed-up", "cluster start s",
              "1 x N threads s", "speed-up"]
    for kind in kinds:
        header += [f"{kind} s"]
    lines += ["| " + " | ".join(header) + " |", "|" + "---:|" * len(header)]
    for count in counts:
        dask, up = clusters[count]
        row = [str(count), f"{threads[count]:.3f}", f"{base / threads[count]:.2f}", f"{dask:.3f}",
               f"{base / dask:.2f}", f"{up:.2f}", f"{threaded[count]:.3f}", f"{base / threaded[count]:.2f}"]
        row += [f"{commands[count][kind]:.3f}" for kind in kinds]
        lines.append("| " + " | ".join(row) + " |")
    most = counts[-1]
    by_commands = time_dask_commands(files, most)
    lines += ["", f"`dask scheduler` + `dask worker --nworkers {most} --nthreads 1`: {by_commands:.3f} s "
              f"(speed-up {base / by_commands:.2f} over one thread)",
              "", "Speed-ups are over movitra.convert on one thread.", ""]
    return "\n".join(lines)


def main() -> None:
    wanted = sys.argv[1:] or ["anim", "corpus"]
    sets = {"anim": anim_set, "corpus": corpus_set}
    unknown = [name for name in wanted if name not in sets]
    if unknown:
        sys.exit(f"unknown set {unknown[0]}: the sets are {', '.join(sets)}")
    absence = corpus_absence() if "corpus" in wanted else None
    if absence and sys.argv[1:]:
        sys.exit(absence)
    if absence:
        print(f"{absence}; the set corpus is skipped", file=sys.stderr)
        wanted.remove("corpus")
    SCRATCH.mkdir(parents=True, exist_ok=True)
    counts = worker_counts()
    text = [f"movitra {movitra.__version__} from {SITE}, Python {sys.version.split()[0]}", ""]
    for name in wanted:
        text.append(report(name, sets[name](), counts))
        print(text[-1], flush=True)
    (SCRATCH / "results.md").write_text("\n".join(text), encoding="utf-8")


if __name__ == "__main__":
    main()
