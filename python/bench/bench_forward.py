#!/usr/bin/python3
"""The forward transform from Python against the C++ object.

    bench_forward.py [--bw 512] [--rounds 5] [--cpp PATH]

Times Transform.forward on complex samples (set-up excluded: tables and
plans are made before the timed calls) and, with --cpp, the C++ benchmark
BM_EngineForward of `bench_speed --objects` on one thread (built with
-DSPHERCOEF_BUILD_BENCH=ON) in alternate rounds, so that both see the same
machine state; reports the best of each.  Also times real samples, and two
Python threads with one Transform each against one call: about 1x when the
GIL is released and two cores are free.  Run with the module on PYTHONPATH
(e.g. PYTHONPATH=build/python).

The samples are those of random coefficients (a band-limited function), and
each line ends in a verdict: OK when the largest error of the coefficients
(the complex forward against those coefficients; the real forward against
the complex forward of the same real samples), over the largest of them, is
within 16 eps bw^1.5, the bound the C++ benchmarks apply; SUSPECT otherwise.
"""

import argparse
import json
import subprocess
import threading
import time

import numpy as np

import sphercoef


def best_time(call, repeats):
    """The shortest wall time of `repeats` calls, in seconds."""
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def verdict(error, bw):
    """OK when `error` is within what a transform of bandwidth bw reaches."""
    return "OK" if error <= 16 * np.finfo(float).eps * bw**1.5 else "SUSPECT"


def relative_error(computed, known):
    """The largest |computed - known| over the largest |known|."""
    return float(np.max(np.abs(computed - known)) / np.max(np.abs(known)))


def cpp_time(path, bw):
    """The best real time of BM_EngineForward/bw/1 (one thread), in seconds."""
    run = subprocess.run(
        [path, "--objects", "--bw", str(bw),
         f"--benchmark_filter=^BM_EngineForward/{bw}/1/real_time$",
         "--benchmark_repetitions=3",
         "--benchmark_format=json"], check=True, capture_output=True, text=True)
    runs = [b for b in json.loads(run.stdout)["benchmarks"] if b.get("run_type") == "iteration"]
    if not runs:
        raise SystemExit(f"{path} has no BM_EngineForward/{bw}/1")
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    return min(b["real_time"] * scale[b["time_unit"]] for b in runs)


def two_threads_time(transforms, grid):
    """Wall time of one forward call on each of two threads at once."""
    threads = [threading.Thread(target=t.forward, args=(grid,)) for t in transforms]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bw", type=int, default=512)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpp", help="path of bench_speed")
    args = parser.parse_args()
    bw = args.bw

    rng = np.random.default_rng(1)
    coefs = rng.uniform(-1, 1, bw * bw) + 1j * rng.uniform(-1, 1, bw * bw)
    transform = sphercoef.Transform(bw)
    grid = transform.inverse(coefs)  # tables, plans and arrays made
    real_grid = grid.real.copy()
    transform.forward(grid)
    transform.forward(real_grid, real=True)
    complex_error = relative_error(transform.forward(grid), coefs)
    real_error = relative_error(transform.forward(real_grid, real=True),
                                transform.forward(real_grid.astype(complex)))

    python, real, cpp = [], [], []
    for _ in range(args.rounds):
        python.append(best_time(lambda: transform.forward(grid), 3))
        real.append(best_time(lambda: transform.forward(real_grid, real=True), 3))
        if args.cpp:
            cpp.append(cpp_time(args.cpp, bw))

    print(f"bw {bw}, forward transform, best of {args.rounds} rounds")
    if cpp:
        print(f"  C++ ForwardTransform::transform (complex)  {min(cpp) * 1e3:8.2f} ms")
    line = f"  Python Transform.forward (complex)         {min(python) * 1e3:8.2f} ms"
    if cpp:
        line += f"   {100 * (min(python) / min(cpp) - 1):+.1f}% over C++"
    print(f"{line}   {verdict(complex_error, bw)} err {complex_error:.1e}")
    print(f"  Python Transform.forward (real)            {min(real) * 1e3:8.2f} ms"
          f"   {verdict(real_error, bw)} err {real_error:.1e}")

    pair = [sphercoef.Transform(bw) for _ in range(2)]
    for t in pair:
        t.forward(grid)
    both = min(two_threads_time(pair, grid) for _ in range(3))
    print(f"  two Python threads, one Transform each:    {both / min(python):8.2f} x one call")


if __name__ == "__main__":
    main()
