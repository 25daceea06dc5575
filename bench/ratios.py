#!/usr/bin/env python3
"""Ratios between the cases of one benchmark run, repetition by repetition.

Run a benchmark with repetitions and random interleaving and JSON output,
then name each ratio as an expression over the cases' times:

    build/bench/bench_image_operations --benchmark_repetitions=9 \\
        --benchmark_enable_random_interleaving=true --benchmark_out=ops.json
    bench/ratios.py ops.json 'save=t("Raw/ReadChip")/t("Operation/Save")'

t("name") is the case's real time in milliseconds in one repetition (named
without "/iterations:N", "/min_time:T", "/manual_time" or "/real_time"), c("name", "counter")
one of its counters. Each expression is worked out for every repetition in
which all its cases ran, and the median is printed with the lowest and
highest value (the spread).
"""
import json
import re
import statistics
import sys

UNITS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for bench in data["benchmarks"]:
        if bench.get("run_type") != "iteration" or bench.get("error_occurred"):
            continue
        name = re.sub(r"/(iterations:\d+|min_time:[0-9.]+|manual_time|real_time)", "", bench["run_name"])
        entry = dict(bench)
        entry["ms"] = bench["real_time"] * UNITS[bench.get("time_unit", "ns")]
        runs.setdefault(name, {})[bench.get("repetition_index", 0)] = entry
    return data.get("context", {}), runs


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    context, runs = load(sys.argv[1])
    print("machine: %s CPUs at %s MHz, %s" % (context.get("num_cpus"), context.get("mhz_per_cpu"),
                                              context.get("host_name", "")))
    repetitions = sorted({rep for case in runs.values() for rep in case})
    for spec in sys.argv[2:]:
        label, expression = spec.split("=", 1)
        values = []
        for rep in repetitions:
            def t(name, rep=rep):
                return runs[name][rep]["ms"]

            def c(name, counter, rep=rep):
                return runs[name][rep][counter]

            try:
                values.append(eval(expression, {"t": t, "c": c}))
            except KeyError:
                continue
        if not values:
            print("%s: no repetition has all its cases" % label)
            continue
        print("%s: median %.3f (spread %.3f to %.3f, %d repetitions)" % (
            label, statistics.median(values), min(values), max(values), len(values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
