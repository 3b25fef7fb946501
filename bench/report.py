#!/usr/bin/env python3
"""Benchmark report: turns the results that bench/run collected into
Markdown tables (time, memory, quarn/other ratios, byte checks) and checks
the performance targets. Standard library only.

  report.py RESULTS.tsv MACHINE.txt [--markdown FILE]
"""

import argparse
import sys

TITLES = {
    "W1": "W1 and W2: mixed source, raw image (W1: `quarn SRC -r -v 1.1K`; "
          "W2: `quarn SRC -r`, four versions)",
    "W3": "W3: macro-heavy source (`-r -v 1.1K`)",
    "W4": "W4: many distinct labels (`-r -v 1.1K`)",
}
RUNS = 5  # the runs asked for; set from the machine file

TOOL_NAMES = {
    "pasmo": "pasmo", "z80asm": "z80asm", "gas": "GNU as (z80-unknown-coff-as)",
    "sdas": "sdasz80",
}


def size_key(s):
    s = s.lower()
    if s.endswith("k"):
        return int(s[:-1]) * 1000
    if s.endswith("m"):
        return int(s[:-1]) * 1000000
    try:
        return int(s)
    except ValueError:
        return 0


def load(path):
    meas = {}      # (wl, size, tool) -> dict
    verdict = {}   # (wl, size, tool) -> same/differ
    stats = {}     # (wl, size) -> dict
    lister = {}    # layout -> (in, out)
    order = []
    for line in open(path):
        f = line.rstrip("\n").split("\t")
        if f[0] == "bytes":
            size, tool = f[2].split("/", 1)
            verdict[(f[1], size, tool)] = f[3]
        elif f[0] == "stats":
            words = f[3].split()
            stats[(f[1], f[2])] = {words[i]: words[i + 1] for i in range(0, len(words) - 1, 2)}
        elif f[0] == "lister":
            lister[f[1]] = (int(f[2]), int(f[3]))
        elif len(f) == 7:
            wl, size, tool, sec, kib, runs, status = f
            meas[(wl, size, tool)] = {
                "sec": float(sec) if sec != "-" else None,
                "mib": int(kib) / 1024 if kib != "-" else None,
                "runs": int(runs), "status": status}
            if (wl, size) not in order:
                order.append((wl, size))
    return meas, verdict, stats, lister, order


def fmt_s(v):
    if v is None:
        return ""
    return "%.3f" % v if v < 10 else "%.1f" % v


def fmt_r(a, b):
    if a is None or b is None or b == 0:
        return ""
    return "%.2f" % (a / b)


def cell_time(m):
    if m is None:
        return ""
    if m["status"] != "ok":
        return m["status"]
    s = fmt_s(m["sec"])
    return s + (" (%d run%s)" % (m["runs"], "s" if m["runs"] > 1 else "")
                if m["runs"] < RUNS else "")


def asm_table(out, wl, meas, verdict, stats):
    sizes = sorted({k[1] for k in meas if k[0] == wl}, key=size_key)
    if not sizes:
        return
    out.append("### " + TITLES[wl])
    out.append("")
    w2 = wl == "W1" and any(k[0] == "W2" for k in meas)
    head = "| lines | image bytes | tool | median s | peak MiB | quarn ÷ tool, time | quarn ÷ tool, memory |"
    rule = "|---:|---:|---|---:|---:|---:|---:|"
    if w2:
        head += " W2 quarn ÷ tool, time |"
        rule += "---:|"
    head += " same bytes |"
    rule += "---|"
    out.append(head)
    out.append(rule)
    for size in sizes:
        st = stats.get((wl, size), {})
        q = meas.get((wl, size, "quarn"))
        q2 = meas.get(("W2", size, "quarn")) if w2 else None
        qs = q["sec"] if q and q["status"] == "ok" else None
        qm = q["mib"] if q and q["status"] == "ok" else None
        q2s = q2["sec"] if q2 and q2["status"] == "ok" else None
        label = "%s (%s)" % (size, st.get("lines", "?"))
        if wl == "W4":
            label = "%s labels (%s lines)" % (st.get("labels", size), st.get("lines", "?"))
        rows = [("quarn, 1 version", q, "reference")]
        if w2:
            rows.append(("quarn, 4 versions (W2)", q2, verdict.get(("W2", size, "quarn-4-versions"), "")))
        for tool in ["pasmo", "z80asm", "gas", "sdas"]:
            m = meas.get((wl, size, tool))
            if m is not None:
                rows.append((TOOL_NAMES[tool], m, verdict.get((wl, size, tool), "")))
        first = True
        for name, m, v in rows:
            ok = m is not None and m["status"] == "ok"
            sec = m["sec"] if ok else None
            mib = m["mib"] if ok else None
            peer = not name.startswith("quarn")
            line = "| %s | %s | %s | %s | %s | %s | %s |" % (
                label if first else "", st.get("bytes", "") if first else "", name,
                cell_time(m), "%.1f" % mib if mib is not None else "",
                fmt_r(qs, sec) if peer else "", fmt_r(qm, mib) if peer else "")
            if w2:
                line += " %s |" % (fmt_r(q2s, sec) if peer else "")
            line += " %s |" % v
            out.append(line)
            first = False
    out.append("")


def real_table(out, meas, verdict, stats):
    sizes = sorted({k[1] for k in meas if k[0] == "W6"}, key=size_key)
    if not sizes:
        return
    out.append("### W6: real-size programs, quarn's default outputs "
               "(program file, typing text, listings)")
    out.append("")
    out.append("`quarn SRC -v 1.1K` against `z80-unknown-coff-as -o OBJ SRC` (one assembly, "
               "no listing), and `quarn SRC` (the four default versions) against "
               "`pasmo SRC OUT`; every pair timed in alternating rounds, median of all runs.")
    out.append("")
    out.append("| program | lines | image bytes | origin | quarn -v 1.1K ms | GNU as ms | ratio "
               "| quarn, 4 versions ms | pasmo ms | ratio | peak MiB (quarn, 4 versions) "
               "| runs | same bytes |")
    out.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for size in sizes:
        st = stats.get(("W6", size), {})

        def ms(tool):
            m = meas.get(("W6", size, tool))
            return m["sec"] * 1000 if m and m["status"] == "ok" else None

        def cell(v):
            return "%.2f" % v if v is not None else ""
        q1, g, q4, p = ms("quarn-1"), ms("gas"), ms("quarn-4"), ms("pasmo")
        m4 = meas.get(("W6", size, "quarn-4"))
        runs = max([m["runs"] for k, m in meas.items() if k[:2] == ("W6", size)] + [0])
        checks = ["%s %s" % ({"gas": "GNU as", "pasmo": "pasmo",
                              "quarn-outputs": "outputs"}.get(k[2], k[2]), v)
                  for k, v in sorted(verdict.items()) if k[:2] == ("W6", size)]
        name = "hand-written (bench/w6/bars)" if size == "50" else "generated, mixed"
        out.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %d | %s |" % (
            name, st.get("lines", size), st.get("bytes", ""), st.get("origin", ""),
            cell(q1), cell(g), fmt_r(q1, g), cell(q4), cell(p), fmt_r(q4, p),
            "%.1f" % m4["mib"] if m4 and m4["mib"] is not None else "",
            runs, ", ".join(checks)))
    out.append("")


def lister_table(out, meas, lister):
    rows = [(k[1], m) for k, m in meas.items() if k[0] == "W5"]
    if not rows:
        return
    out.append("### W5: lister on a file of many programs (`lister FILE -f LAYOUT -o /dev/null`)")
    out.append("")
    out.append("| layout | input bytes | output bytes | median s | peak MiB | output MB/s |")
    out.append("|---|---:|---:|---:|---:|---:|")
    for layout, m in rows:
        inb, outb = lister.get(layout, (0, 0))
        ok = m["status"] == "ok" and m["sec"]
        out.append("| %s | %d | %d | %s | %s | %s |" % (
            layout, inb, outb, cell_time(m),
            "%.1f" % m["mib"] if m["mib"] is not None else "",
            "%.1f" % (outb / m["sec"] / 1e6) if ok else ""))
    out.append("")


def targets(out, meas, lister):
    def sec(wl, size, tool):
        m = meas.get((wl, size, tool))
        return m["sec"] if m and m["status"] == "ok" else None

    def mib(wl, size, tool):
        m = meas.get((wl, size, tool))
        return m["mib"] if m and m["status"] == "ok" else None

    rows = []

    def check(name, value, limit, unit=""):
        if value is None:
            return
        rows.append("| %s | %.2f%s | %s%s | %s |" % (
            name, value, unit, "≤ " if limit >= 0 else "≥ ", "%g%s" % (abs(limit), unit),
            "met" if (value <= limit if limit >= 0 else value >= -limit) else "**not met**"))

    q, g = sec("W1", "100k", "quarn"), sec("W1", "100k", "gas")
    if q and g:
        check("W1 100k: quarn ÷ GNU as, time", q / g, 1.0)
    q2, p = sec("W2", "100k", "quarn"), sec("W1", "100k", "pasmo")
    if q2 and p:
        check("W2 100k (4 versions): quarn ÷ pasmo (1 version), time", q2 / p, 1.0)
    # every workload measured at both sizes grows linearly; the memory goal
    # is for the mixed source
    for wl in ["W1", "W2", "W3"]:
        a, b = sec(wl, "1M", "quarn"), sec(wl, "100k", "quarn")
        if a and b:
            check("%s: time at 1M ÷ time at 100k" % wl, a / b, 11.0)
        if wl != "W3":
            check("%s 1M: peak memory" % wl, mib(wl, "1M", "quarn"), 64.0, " MiB")
    for size in sorted({k[1] for k in meas if k[0] == "W6"}, key=size_key):
        q1, g = sec("W6", size, "quarn-1"), sec("W6", size, "gas")
        if q1 and g:
            check("W6 %s lines: quarn -v 1.1K ÷ GNU as, time" % size, q1 / g, 1.0)
        q4, p = sec("W6", size, "quarn-4"), sec("W6", size, "pasmo")
        if q4 and p:
            check("W6 %s lines: quarn, 4 versions ÷ pasmo, time" % size, q4 / p, 1.0)
    m = meas.get(("W5", "two-column", "lister"))
    if m and m["status"] == "ok" and m["sec"]:
        outb = lister.get("two-column", (0, 0))[1]
        check("W5 lister two-column output", outb / m["sec"] / 1e6, -50.0, " MB/s")
    if rows:
        out.append("### Targets")
        out.append("")
        out.append("| target | measured | goal | |")
        out.append("|---|---:|---:|---|")
        out.extend(rows)
        out.append("")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results")
    ap.add_argument("machine")
    ap.add_argument("--markdown")
    a = ap.parse_args()
    meas, verdict, stats, lister, _ = load(a.results)
    machine = [l.rstrip("\n").split("\t", 1) for l in open(a.machine) if "\t" in l]
    out = []
    out.append("Machine: " + "; ".join(
        "%s %s" % (k, v) for k, v in machine if k in ("cpu", "nproc", "memory", "kernel", "load")))
    quarn = [v for k, v in machine if k == "quarn"]
    if quarn:
        out.append("")
        out.append("quarn and lister built in Release from %s." % quarn[0])
    tools = [v for k, v in machine if k == "tool"]
    if tools:
        out.append("")
        out.append("Tools: " + "; ".join(tools) + ".")
    runs = [v for k, v in machine if k == "runs"]
    global RUNS
    RUNS = int(runs[0]) if runs else 5
    out.append("")
    out.append("Median of %s runs (fewer where noted, for runs too slow to repeat), peak resident memory "
               "from `/usr/bin/time`. Ratios below 1 mean quarn is faster or smaller."
               % (runs[0] if runs else "?"))
    out.append("")
    for wl in ["W1", "W3", "W4"]:
        asm_table(out, wl, meas, verdict, stats)
    lister_table(out, meas, lister)
    real_table(out, meas, verdict, stats)
    targets(out, meas, lister)
    text = "\n".join(out) + "\n"
    sys.stdout.write(text)
    if a.markdown:
        with open(a.markdown, "w") as f:
            f.write(text)
    bad = [k for k, v in verdict.items() if v != "same"]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
