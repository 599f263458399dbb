#!/usr/bin/env python3
"""The /Z table: each set's movies without and with /Z, their total bytes
and the CPU time (user and system, the command's and its threads') the
batch took, the median of REPS passes, the two runs taking turns so that
both meet the same machine:

    bench/smallest.py MOVITRAX REPS SCRATCH NAME=FOLDER...

Prints a Markdown table. The movies are checked to differ only as /Z may
elsewhere (tests/smallest_test.cpp); here they are only counted.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys


def run(movitrax, folder, out, switches):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run([movitrax, "/Q", os.path.join(folder, "*.gif"), f"/O:{out}", *switches],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    seconds = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    size = sum(entry.stat().st_size for entry in os.scandir(out) if entry.name.endswith(".swf"))
    return seconds, size


def main():
    movitrax, reps, scratch, *sets = sys.argv[1:]
    print("| set | default bytes | /Z bytes | bytes ratio | default CPU s | /Z CPU s | CPU ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for spec in sets:
        name, folder = spec.split("=", 1)
        plain, small = [], []
        for _ in range(int(reps)):
            plain.append(run(movitrax, folder, os.path.join(scratch, "plain"), []))
            small.append(run(movitrax, folder, os.path.join(scratch, "small"), ["/Z"]))
        plain_bytes, small_bytes = plain[0][1], small[0][1]
        plain_time = statistics.median(seconds for seconds, _ in plain)
        small_time = statistics.median(seconds for seconds, _ in small)
        print(f"| {name} | {plain_bytes} | {small_bytes} | {small_bytes / plain_bytes:.4f} | {plain_time:.2f} | "
              f"{small_time:.2f} | {small_time / plain_time:.1f} |")
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
