"""Prints each benchmark's median against its baseline from one Google
Benchmark JSON report: the ratio is candidate / baseline, below 1 is faster."""

import json
import sys

PAIRS = [
    ("BM_TryStrToAmount", "BM_FromChars", 1.0),
    ("BM_CalculateBudget", "BM_FromCharsTimesFiveAndToChars", 1.5),
]


def main(path):
    with open(path) as report:
        runs = json.load(report)["benchmarks"]
    medians = {r["run_name"]: r for r in runs if r.get("aggregate_name") == "median"}
    failed = False
    for candidate, baseline, goal in PAIRS:
        c, b = medians[candidate], medians[baseline]
        ratio = c["real_time"] / b["real_time"]
        allocations = c.get("allocs/call", 0.0)
        verdict = "meets" if ratio <= goal and allocations == 0 else "MISSES"
        failed |= verdict != "meets"
        print(f"{candidate:20} {c['real_time']:7.2f} ns  vs {baseline:33} {b['real_time']:7.2f} ns"
              f"  ratio {ratio:.2f}x (goal <= {goal}x), {allocations:g} allocations/call: {verdict}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
