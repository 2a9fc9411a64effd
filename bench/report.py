#!/usr/bin/env python3
"""Turns one run of bench/run.sh (the memory measurements, one JSON object per line, then the
Google Benchmark JSON files of the run, medians of the repetitions) into the Markdown tables of
bench/README.md:
figures, and their ratios to the peers and to the physical limits, in a summary and in full. Every
ratio is taken between figures of the same run."""

import json
import re
import statistics
import subprocess
import sys

FILES = ["1MB", "10MB", "100MB"]
FOREIGN = ["flat-1MB", "flat-10MB", "flat-100MB", "deep-1MB", "deep-10MB", "deep-100MB"]
PEERS = ["pugixml", "tinyxml2", "libxml2", "Boost"]


def load_medians(paths):
    context, medians = {}, {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        context = context or data.get("context", {})
        for b in data["benchmarks"]:
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = re.sub(r"/iterations:\d+", "",
                          b.get("run_name", b["name"]).replace("/real_time", ""))
            medians[name] = b
    return context, medians


def to_ns(b):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    return b["real_time"] * scale


def fmt_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def fmt_rate(bytes_per_second):
    return f"{bytes_per_second / 1e6:.0f} MB/s"


def machine():
    def run(command):
        try:
            return subprocess.run(command, capture_output=True, text=True, check=True).stdout
        except (OSError, subprocess.CalledProcessError):
            return ""

    keep = ("Architecture", "Model name", "CPU(s)", "Thread(s) per core", "CPU max MHz",
            "L1d cache", "L2 cache", "L3 cache")
    lines = [l.strip() for l in run(["lscpu"]).splitlines() if l.split(":")[0].strip() in keep]
    memory = [l for l in run(["free", "-h"]).splitlines() if l.startswith("Mem:")]
    return lines + memory


def main():
    with open(sys.argv[1]) as f:
        memory = [json.loads(line) for line in f if line.strip()]
    context, m = load_medians(sys.argv[2:])
    out = []
    summaries = []

    def get(name):
        return m.get(name)

    # A table's head, and a row of cells, one per column; the cell functions below take a column
    # (a file or a depth) and give its text, "–" where the run has no figure.
    def head(label, columns):
        out.append(f"| {label} | " + " | ".join(columns) + " |")
        out.append("|---|" + "---|" * len(columns))

    def row(label, columns, cell):
        out.append(f"| {label} | " + " | ".join(cell(c) for c in columns) + " |")

    def time_of(name):
        return lambda column: fmt_time(to_ns(b)) if (b := get(f"{name}/{column}")) else "–"

    def time_and_rate_of(name):
        def cell(column):
            b = get(f"{name}/{column}")
            return f"{fmt_time(to_ns(b))} ({fmt_rate(b['bytes_per_second'])})" if b else "–"
        return cell

    def time_ratio(x, y):
        def cell(column):
            a, b = get(f"{x}/{column}"), get(f"{y}/{column}")
            return f"{to_ns(a) / to_ns(b):.2f}×" if a and b else "–"
        return cell

    def rate_ratio(x, y):
        def cell(column):
            a, b = get(f"{x}/{column}"), get(f"{y}/{column}")
            return f"{a['bytes_per_second'] / b['bytes_per_second']:.2f}×" if a and b else "–"
        return cell

    out.append("### Open (constructor and reading; a peer's load into its DOM)\n")
    head("Library", FILES)
    for lib in ["Arbel"] + PEERS + ["limit:read", "limit:memcpy"]:
        row(lib, FILES, time_and_rate_of(f"Open/{lib}"))
    out.append("")
    head("Ratio of Arbel's open throughput to", FILES)
    for lib in PEERS + ["limit:read"]:
        row(lib, FILES, rate_ratio("Open/Arbel", f"Open/{lib}"))
    out.append("")

    out.append("### Open of other programs' XML: flat, and three levels deep\n")
    head("Library", FOREIGN)
    for lib in ["Arbel", "pugixml"]:
        row(lib, FOREIGN, time_and_rate_of(f"Open/{lib}"))
    row("Arbel's throughput / pugixml's", FOREIGN, rate_ratio("Open/Arbel", "Open/pugixml"))
    out.append("")

    out.append("### Flush (sort and indented write, fsync, rename; a peer's save with the same)\n")
    head("Library", FILES)
    for lib in ["Arbel"] + PEERS + ["limit:write+fsync"]:
        row(lib, FILES, time_of(f"Flush/{lib}"))
    out.append("")
    head("Ratio of Arbel's flush time to", FILES)
    for lib in PEERS + ["limit:write+fsync"]:
        row(lib, FILES, time_ratio("Flush/Arbel", f"Flush/{lib}"))
    out.append("")

    out.append("### Release, Reload and the flush's text (time per call)\n")
    head("Operation", FILES)
    for op in ["Release/Arbel", "Release/pugixml", "Reload/Arbel", "FlushText/Arbel",
               "FirstFlushText/Arbel", "FlushText/pugixml"]:
        row(op, FILES, time_of(op))
    out.append("")
    head("Ratio", FILES)
    for label, x, y in [("Release / open (Arbel)", "Release/Arbel", "Open/Arbel"),
                        ("Reload / open (Arbel)", "Reload/Arbel", "Open/Arbel"),
                        ("Flush text: Arbel / pugixml save to memory", "FlushText/Arbel",
                         "FlushText/pugixml"),
                        ("First flush text after open: Arbel / pugixml save to memory",
                         "FirstFlushText/Arbel", "FlushText/pugixml")]:
        row(label, FILES, time_ratio(x, y))
    out.append("")

    out.append("### The flush's text of other programs' XML (time per call)\n")
    head("Operation", FOREIGN)
    for op in ["FlushText/Arbel", "FirstFlushText/Arbel", "FlushText/pugixml"]:
        row(op, FOREIGN, time_of(op))
    for label, x in [("Arbel / pugixml save to memory", "FlushText/Arbel"),
                     ("first after open: Arbel / pugixml", "FirstFlushText/Arbel")]:
        row(label, FOREIGN, time_ratio(x, "FlushText/pugixml"))
    out.append("")

    out.append("### Access by absolute path in the 100 MB file (time per call)\n")
    depths = [f"depth:{d}" for d in range(1, 5)]
    out.append("| Operation | depth 1 | depth 2 | depth 3 | depth 4 |")
    out.append("|---|---|---|---|---|")
    for op in ["ReadInteger/Arbel", "ReadString/Arbel", "ReadInteger/Boost.get",
               "ReadInteger/pugixml.walk", "WriteInteger/Arbel", "WriteInteger/Boost.put"]:
        row(op, depths, time_of(f"Path/{op}"))
    for op in ["OpenKeyThenRelativeRead/Arbel", "RelativeRead/Arbel"]:
        b = get(f"Path/{op}")
        if b:
            out.append(f"| {op} | {fmt_time(to_ns(b))} | | | |")
    out.append("")

    out.append("### Random reads three levels deep, beside the memory's limit (time per read)\n")
    head("Operation", FILES)
    row("ReadInteger/Arbel", FILES, time_of("Path/RandomRead/Arbel"))
    row("limit: 3 dependent random loads", FILES, time_of("Path/RandomRead/limit:memory"))
    row("Arbel / limit", FILES, time_ratio("Path/RandomRead/Arbel", "Path/RandomRead/limit:memory"))
    out.append("")

    out.append("### A small settings file (about 5 KB): open, ten reads, release\n")
    out.append("| Library | Time | Arbel / this one |")
    out.append("|---|---|---|")
    small = {lib: get(f"Small/OpenReadRelease/{lib}") for lib in ["Arbel", "pugixml"]}
    for lib, b in small.items():
        ratio = (f"{to_ns(small['Arbel']) / to_ns(b):.2f}×" if b and small["Arbel"] else "–")
        out.append(f"| {lib} | {fmt_time(to_ns(b)) if b else '–'} | {ratio} |")
    out.append("")

    out.append("### Scaling with the size of one key (time per write or step)\n")
    out.append("| Operation | N = 10^2 | 10^3 | 10^4 | 10^5 | 10^5 / 10^2 |")
    out.append("|---|---|---|---|---|---|")
    scaling = {}
    for op, counter in [("NewKeysUnderOneParent", "per_write"), ("NextValueWalk", "per_step")]:
        cells = []
        values = []
        for n in [100, 1000, 10000, 100000]:
            b = get(f"Scaling/{op}/N:{n}")
            v = b[counter] * 1e9 if b else None
            values.append(v)
            cells.append(fmt_time(v) if v else "–")
        ratio = values[3] / values[0] if values[0] and values[3] else None
        scaling[op] = (values, ratio)
        cells.append(f"{ratio:.2f}×" if ratio else "–")
        out.append(f"| {op} | " + " | ".join(cells) + " |")
    b = get("Scaling/GetKeyNames/N:10000")
    if b:
        out.append(f"| GetKeyNames of 10^4 sub-keys (whole call) | | | {fmt_time(to_ns(b))} | | |")
    out.append("")

    out.append("### Values\n")
    out.append("| Operation | Time per call |")
    out.append("|---|---|")
    for op in ["WriteBuffer/1MiB", "ReadBuffer/1MiB", "WritePersistent/20props",
               "ReadPersistent/20props"]:
        b = get(f"Values/{op}")
        if b:
            out.append(f"| {op} | {fmt_time(to_ns(b))} |")
    out.append("")

    out.append("### Watching: another process's flush to the callback, and an update\n")
    lat = get("Watch/Latency")
    if lat:
        out.append("| Latency over 1,000 changes | Median | 99th percentile |")
        out.append("|---|---|---|")
        out.append(f"| from the writer's call of Flush to the callback | "
                   f"{lat['from_flush_median_ms']:.2f} ms | {lat['from_flush_p99_ms']:.2f} ms |")
        out.append(f"| from the return of that Flush to the callback (below 0: the callback ran "
                   f"before Flush returned, which forces the folder to the disk after the rename) | "
                   f"{lat['after_flush_median_ms']:.2f} ms | {lat['after_flush_p99_ms']:.2f} ms |")
        out.append(f"| the writer's Flush itself | {lat['flush_median_ms']:.2f} ms | |")
        out.append("")
    update, opened, unchanged = (get("Watch/Update/10MB"), get("Watch/Open/10MB"),
                                 get("Watch/UpdateUnchanged/10MB"))
    if update and opened:
        out.append("| 10 MB file | Time | / open |")
        out.append("|---|---|---|")
        out.append(f"| Update after one key changed | {fmt_time(to_ns(update))} | "
                   f"{to_ns(update) / to_ns(opened):.2f}× |")
        if unchanged:
            out.append(f"| Update of an unchanged file | {fmt_time(to_ns(unchanged))} | "
                       f"{to_ns(unchanged) / to_ns(opened):.4f}× |")
        out.append(f"| Open (the same copy, same process) | {fmt_time(to_ns(opened))} | 1.00× |")
        out.append("")

    def base_name(path):
        return path.rsplit("/", 1)[-1].removesuffix(".xml").removeprefix("settings-")

    rounds = {}
    for r in memory:
        rounds.setdefault((base_name(r["file"]), r["library"]), []).append(r)
    heap = {}
    for key, rs in rounds.items():
        heap[key] = {k: statistics.median(r[k] for r in rs)
                     for k in ("heap_bytes", "peak_rss_bytes", "open_seconds") if k in rs[0]}
    for f in ["100MB", "flat-100MB", "deep-100MB"]:
        libs = [(lib, r) for (ff, lib), r in heap.items() if ff == f]
        if not libs:
            continue
        out.append(f"### Memory and cold open of {f} (a fresh process per library, medians of "
                   "the rounds)\n")
        out.append("| Library | Heap in use | Peak resident | Heap / pugixml's | Cold open | "
                   "Arbel's cold open throughput / this one's |")
        out.append("|---|---|---|---|---|---|")
        base = heap.get((f, "pugixml"), {}).get("heap_bytes")
        ours = heap.get((f, "arbel"), {}).get("open_seconds")
        for lib, r in libs:
            ratio = f"{r['heap_bytes'] / base:.2f}×" if base else "–"
            cold = r.get("open_seconds")
            speed = f"{cold / ours:.2f}×" if cold and ours else "–"
            out.append(f"| {lib} | {r['heap_bytes'] / 2**20:.0f} MiB | "
                       f"{r['peak_rss_bytes'] / 2**20:.0f} MiB | {ratio} | "
                       f"{fmt_time(cold * 1e9) if cold else '–'} | {speed} |")
        out.append("")

    # The summary: the ratios that compare the storage with its peers and with the limits.
    def summary(text, figures):
        summaries.append(f"| {text} | {figures} |")

    for f in FILES:
        a, pugi = get(f"Open/Arbel/{f}"), get(f"Open/pugixml/{f}")
        if not (a and pugi):
            continue
        ratio = a["bytes_per_second"] / pugi["bytes_per_second"]
        others = [get(f"Open/{p}/{f}") for p in ["tinyxml2", "libxml2", "Boost"]]
        summary(f"Open {f}: throughput against the peers' loads",
                f"{ratio:.2f}× pugixml; " + ", ".join(
                    f"{a['bytes_per_second'] / o['bytes_per_second']:.2f}× {p}"
                    for p, o in zip(["tinyxml2", "libxml2", "Boost"], others) if o))
    for f in FILES:
        a, pugi = get(f"Flush/Arbel/{f}"), get(f"Flush/pugixml/{f}")
        if a and pugi:
            ratio = to_ns(a) / to_ns(pugi)
            summary(f"Flush {f}: time against pugixml's save with fsync",
                    f"{ratio:.2f}× pugixml's time")
    for f in FOREIGN:
        a, pugi = get(f"Open/Arbel/{f}"), get(f"Open/pugixml/{f}")
        if a and pugi:
            ratio = a["bytes_per_second"] / pugi["bytes_per_second"]
            summary(f"Open {f}: throughput against pugixml's", f"{ratio:.2f}× pugixml")
    for f in FILES + FOREIGN:
        a, pugi = get(f"FlushText/Arbel/{f}"), get(f"FlushText/pugixml/{f}")
        if a and pugi:
            ratio = to_ns(a) / to_ns(pugi)
            summary(f"Flush text {f}: time against pugixml's save to memory",
                    f"{ratio:.2f}× pugixml's time")
    for f in FILES + FOREIGN:
        a, pugi = get(f"FirstFlushText/Arbel/{f}"), get(f"FlushText/pugixml/{f}")
        if a and pugi:
            ratio = to_ns(a) / to_ns(pugi)
            summary(f"First flush text after open {f}: time against pugixml's save to memory",
                    f"{ratio:.2f}× pugixml's time")
    for f in FILES:
        a, lim = get(f"Path/RandomRead/Arbel/{f}"), get(f"Path/RandomRead/limit:memory/{f}")
        if a and lim:
            ratio = to_ns(a) / to_ns(lim)
            summary(f"Random read at depth 3, {f}: time against the memory's limit",
                    f"{ratio:.2f}× the limit ({fmt_time(to_ns(a))} against {fmt_time(to_ns(lim))})")
    a, pugi = get("Small/OpenReadRelease/Arbel"), get("Small/OpenReadRelease/pugixml")
    if a and pugi:
        ratio = to_ns(a) / to_ns(pugi)
        summary("5 KB file, open + 10 reads + release: time against pugixml's",
                f"{ratio:.2f}× pugixml's time")
    a, o = get("Release/Arbel/100MB"), get("Open/Arbel/100MB")
    if a and o:
        ratio = to_ns(a) / to_ns(o)
        summary("Release 100MB: time against its open", f"{ratio * 100:.1f}% of open")
    a = get("Reload/Arbel/100MB")
    if a and o:
        ratio = to_ns(a) / to_ns(o)
        summary("Reload 100MB: time against an open", f"{ratio:.2f}× open")
    a, boost, pugi = (get("Path/ReadInteger/Arbel/depth:3"), get("Path/ReadInteger/Boost.get/depth:3"),
                      get("Path/ReadInteger/pugixml.walk/depth:3"))
    if a and boost and pugi:
        rb, rp = to_ns(a) / to_ns(boost), to_ns(pugi) / to_ns(a)
        summary("Read at depth 3: time against Boost's get<int> and the pugixml walk",
                f"{rb:.3f}× Boost's time; {rp:.0f}× faster than pugixml")
    if a:
        summary("ReadInteger at depth 3 in the 100 MB file", fmt_time(to_ns(a)))
    if lat:
        summary("Watch latency from another process's flush",
                f"median {lat['from_flush_median_ms']:.2f} ms, 99th percentile "
                f"{lat['from_flush_p99_ms']:.2f} ms")
    if update and opened:
        ratio = to_ns(update) / to_ns(opened)
        summary("Update of the 10 MB file after one change: time against its open",
                f"{ratio:.2f}× open")
    for op, (values, ratio) in scaling.items():
        if ratio:
            summary(f"{op}: time per step at 10^5 against 10^2", f"{ratio:.2f}×")
    for f in ["100MB", "flat-100MB", "deep-100MB"]:
        if (f, "arbel") in heap and (f, "pugixml") in heap:
            ratio = heap[(f, "arbel")]["heap_bytes"] / heap[(f, "pugixml")]["heap_bytes"]
            summary(f"Memory after opening {f}: heap against pugixml's", f"{ratio:.2f}×")

    print("## Summary\n")
    print("| Figure | Medians, one run |")
    print("|---|---|")
    print("\n".join(summaries))
    print("\n## Results\n")
    print("\n".join(out))
    print("## Machine\n")
    print("```")
    print("\n".join(machine()))
    if context:
        print(f"benchmark run: {context.get('date', '')}; "
              f"{context.get('num_cpus', '')} CPUs at {context.get('mhz_per_cpu', '')} MHz")
    print("```")


if __name__ == "__main__":
    main()
