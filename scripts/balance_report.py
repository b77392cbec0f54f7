"""Draws the balance report of game runs: the CSVs that `shopfloor --metrics FILE` writes, one row
per game minute, one file per run (a seed). The first run is drawn as one page of plots
(balance.png); every run goes into the time each shop opened (shops.png) and the summary
(balance.md), where pads (what the floor gains) and staff and levels are counted apart.

    balance_report.py METRICS.csv [METRICS.csv ...] OUT_DIR [--seeds 1,3,7,11] [--command "..."]
"""

# Index
#   reading       the metrics file, its rows and columns, checked
#   runs          one seed's run: pads, levels, waits, shops, queues by shop, kinds of goods
#   the page      the plots of one run: wallet, unlocks, cash, customers, queues
#   shops         the time to each shop, seed by seed
#   the summary   the report's text: every seed, then the first run in detail
#   main          the options, one run per metrics file

import argparse
import csv
import os
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import FuncFormatter, MaxNLocator, MultipleLocator  # noqa: E402

NEEDED = ["minute", "wallet", "earned", "spent", "arrived", "served", "gone", "pads_opened",
          "pads_in_scene", "pads_opened_names", "staff_hired", "staff_levels", "player_levels"]
# The window of the first hours a newcomer plays, where a long wait for something new matters most.
EARLY = 120
TABLE_ROWS = 30  # content unlocks the page's table shows; the markdown lists them all


class ReportError(Exception):
    pass


def number(text, default=None):
    if text is None or text.strip() == "":
        return default
    try:
        return float(text)
    except ValueError:
        raise ReportError(f"'{text}' is not a number")


def read(path):
    try:
        with open(path, newline="") as f:
            reader = csv.DictReader(f)
            columns = reader.fieldnames or []
            missing = [c for c in NEEDED if c not in columns]
            if missing:
                raise ReportError(f"{path} has no column {', '.join(missing)}: is it a file of shopfloor --metrics?")
            rows = list(reader)
    except OSError as e:
        raise ReportError(f"{path} cannot be read: {e.strerror}")
    if not rows:
        raise ReportError(f"{path} has no rows: the run was shorter than a game minute")
    for i, row in enumerate(rows, start=2):
        if None in row or any(v is None for v in row.values()):
            raise ReportError(f"{path}:{i}: the row has {len(row) - (None in row)} cells, not {len(columns)}")
    return columns, rows


def clock(minute):
    return f"{int(minute) // 60}:{int(minute) % 60:02d}"


def names(cell):
    return [n for n in (cell or "").split(";") if n]


class Run:
    """One run's figures and what it unlocked: pads (content) and staff and levels, apart."""

    def __init__(self, label, path):
        self.label = label
        self.columns, self.rows = read(path)
        self.minutes = int(number(self.rows[-1]["minute"]))
        self.pads = []    # (minute, name, wallet)
        self.levels = []  # (minute, what, wallet)
        last = {"staff_hired": None, "staff_levels": None, "player_levels": None}
        words = {"staff_hired": "staff hired", "staff_levels": "staff level", "player_levels": "player level"}
        named = "levels_bought_names" in self.columns
        for row in self.rows:
            minute = int(number(row["minute"]))
            wallet = number(row["wallet"], 0)
            self.pads += [(minute, pad, wallet) for pad in names(row["pads_opened_names"])]
            if named:
                self.levels += [(minute, what, wallet) for what in names(row["levels_bought_names"])]
                continue
            # Figures from before rows were named: what the counts say.
            for key in last:
                value = number(row[key])
                if value is None:
                    continue  # off the play scene: nothing to compare
                if last[key] is not None and value > last[key]:
                    self.levels += [(minute, words[key], wallet)] * int(value - last[key])
                last[key] = value
        self.pads_total = int(max((number(r["pads_in_scene"], 0) for r in self.rows), default=0))

    def shops(self):
        """The shops opened by a pad, in order: (minute, name). The shops are those the queue figures
        name; the pad that opens one bears its name."""
        known = set()
        for row in self.rows:
            known.update(part.rpartition("=")[0] for part in names(row.get("queue_shops")))
        return [(minute, name) for minute, name, _ in self.pads if name in known]

    def done(self):
        """The minute the last pad of the mall opened, or None while some stay shut."""
        if self.pads_total and len(self.pads) >= self.pads_total:
            return self.pads[-1][0]
        return None

    def waits(self, before=None):
        """Waits between two content unlocks (from the start to the first, and, while some pads stay
        shut, after the last up to the run's end), longest first: (minutes, from minute, to minute, what
        came). With `before`, only the waits that begin before that minute."""
        times = [0] + [m for m, _, _ in self.pads]
        whats = [n for _, n, _ in self.pads] + [None]
        out = []
        for i in range(len(times) - (1 if self.done() is not None else 0)):
            start = times[i]
            end = times[i + 1] if i + 1 < len(times) else self.minutes
            if before is not None and start >= before:
                continue
            out.append((end - start, start, end, whats[i]))
        return sorted(out, key=lambda w: -w[0])


def sums(rows, prefix):
    totals = {}
    for row in rows:
        for key, value in row.items():
            if key.startswith(prefix):
                totals[key[len(prefix):]] = totals.get(key[len(prefix):], 0) + number(value, 0)
    return totals


def start_balance(rows):
    first = rows[0]
    return number(first["wallet"], 0) - number(first["earned"], 0) + number(first["spent"], 0)


def queues_by_shop(run):
    """Customers waiting at each shop's counters, minute by minute: {shop: [count or nan]}."""
    out = {}
    if "queue_shops" not in run.columns:
        return out
    for i, row in enumerate(run.rows):
        for part in names(row["queue_shops"]):
            shop, _, count = part.rpartition("=")
            out.setdefault(shop, [float("nan")] * len(run.rows))[i] = number(count, 0)
    return out


# ---------------------------------------------------------------- the page of plots

HOURS = FuncFormatter(lambda x, _: clock(x) if x >= 0 else "")
THOUSANDS = FuncFormatter(lambda y, _: f"{y:,.0f}")


def finish(ax, title, ylabel, cash=False):
    ax.set_title(title, loc="left")
    ax.set_ylabel(ylabel)
    if cash:
        ax.yaxis.set_major_formatter(THOUSANDS)
    ax.grid(alpha=0.3)
    ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=8, frameon=False)


def time_axis(ax, minutes):
    ax.set_xlim(0, minutes)
    ax.xaxis.set_major_formatter(HOURS)
    ax.xaxis.set_major_locator(MaxNLocator(nbins=12, steps=[1, 2, 3, 5, 6, 10], integer=True))


def label_lanes(fig, ax, events, colour):
    """Writes each event's name at its time, in the first lane (row) where it overlaps no other
    label; returns the lanes used."""
    renderer = fig.canvas.get_renderer()
    lanes = []  # per lane: the right edge (display pixels) of its last label
    placed = []
    for minute, name, _ in events:
        text = ax.text(minute, 0, " " + name, fontsize=7.5, color=colour, va="center", ha="left", clip_on=False)
        left = ax.transData.transform((minute, 0))[0]
        width = text.get_window_extent(renderer).width
        lane = next((i for i, right in enumerate(lanes) if right + 4 < left), None)
        if lane is None:
            lane = len(lanes)
            lanes.append(0)
        lanes[lane] = left + width
        placed.append((text, lane, minute))
    n = max(len(lanes), 1)
    for text, lane, minute in placed:
        text.set_y(n - lane - 0.5)
        ax.plot([minute], [n - lane - 0.5], marker="|", color=colour, ms=8)
    ax.set_ylim(0, n)
    return n


def draw_page(run, png):
    rows, minutes = run.rows, [number(r["minute"]) for r in run.rows]
    shops = queues_by_shop(run)
    pad_lanes = 1 + len(run.pads) // 6  # a first guess of the lanes the labels take, for the layout
    fig = plt.figure(figsize=(14, 25), dpi=100)
    heights = [1.2, 0.25 * pad_lanes + 0.4, 0.9, 0.9, 0.8, 0.8, 1.25]
    grid = fig.add_gridspec(len(heights), 1, height_ratios=heights, hspace=0.42, top=0.96, right=0.8, left=0.07)
    fig.suptitle(f"Balance report, seed {run.label}: {clock(run.minutes)} of play ({run.minutes} game minutes)",
                 fontsize=15)

    # The wallet; every content unlock a line, every hire and level a tick at the foot.
    wallet = fig.add_subplot(grid[0])
    wallet.plot([0] + minutes, [start_balance(rows)] + [number(r["wallet"], float("nan")) for r in rows],
                color="#2b6cb0", lw=1.8, label="wallet")
    for minute, _, _ in run.pads:
        wallet.axvline(minute, color="#c05621", lw=0.8, alpha=0.6)
    if run.pads:
        wallet.plot([], [], color="#c05621", lw=0.8, label="content unlock (a pad)")
    if run.levels:
        wallet.plot([m for m, _, _ in run.levels], [0] * len(run.levels), "|", color="#2f855a", ms=10,
                    label="staff hired or level bought")
    time_axis(wallet, run.minutes)
    finish(wallet, "Wallet over time", "cash", cash=True)

    # The content unlocks by name, in lanes so that no two labels meet.
    lane = fig.add_subplot(grid[1], sharex=wallet)
    lane.set_yticks([])
    for side in ("left", "right", "top"):
        lane.spines[side].set_visible(False)
    fig.canvas.draw()
    if run.pads:
        label_lanes(fig, lane, run.pads, "#7b341e")
    else:
        lane.text(0.01, 0.5, "No pad was opened in this run.", transform=lane.transAxes)
    longest = run.waits(EARLY)
    title = "Content unlocks (pads)"
    if longest:
        w, a, b, _ = longest[0]
        title += f"; the longest wait in the first {EARLY // 60} hours: {w} min ({clock(a)} to {clock(b)})"
    lane.set_title(title, loc="left")
    time_axis(lane, run.minutes)

    # Unlocks summed apart: pads and staff and levels, each counted up over time.
    counts = fig.add_subplot(grid[2], sharex=wallet)
    pads_by = [sum(1 for m, _, _ in run.pads if m <= t) for t in minutes]
    levels_by = [sum(1 for m, _, _ in run.levels if m <= t) for t in minutes]
    counts.step(minutes, pads_by, where="post", color="#c05621", lw=1.8,
                label=f"pads opened ({len(run.pads)} of {run.pads_total})")
    other = counts.twinx()
    other.step(minutes, levels_by, where="post", color="#2f855a", lw=1.4, label=f"hires and levels ({len(run.levels)})")
    counts.set_ylabel("pads")
    other.set_ylabel("hires and levels")
    counts.set_ylim(bottom=0)
    other.set_ylim(bottom=0)
    counts.grid(alpha=0.3)
    counts.set_title("Unlocks summed apart: what the floor gains, and staff and levels", loc="left")
    lines = counts.get_legend_handles_labels()
    more = other.get_legend_handles_labels()
    counts.legend(lines[0] + more[0], lines[1] + more[1], loc="upper left", bbox_to_anchor=(1.08, 1.0), fontsize=8,
                  frameon=False)
    time_axis(counts, run.minutes)

    # Cash earned above the line, by source; spent below, by what it bought.
    cash = fig.add_subplot(grid[3], sharex=wallet)
    stacked(cash, run.columns, rows, "earned_", 1, plt.get_cmap("tab10"), "")
    stacked(cash, run.columns, rows, "spent_", -1, plt.get_cmap("Set2"), "spent on ")
    earned = [number(r["earned"], 0) for r in rows]
    window = 10
    mean = [sum(earned[max(0, i - window + 1):i + 1]) / len(earned[max(0, i - window + 1):i + 1]) for i in range(len(earned))]
    cash.plot(minutes, mean, color="black", lw=1.2, label=f"earned, {window}-minute mean")
    cash.axhline(0, color="black", lw=0.6)
    finish(cash, "Cash per minute: earned by source (above), spent by purchase (below)", "cash per minute", cash=True)

    # Customers.
    people = fig.add_subplot(grid[4], sharex=wallet)
    served = [number(r["served"], 0) for r in rows]
    gone = [number(r["gone"], 0) for r in rows]
    people.bar(minutes, served, width=-1.0, align="edge", color="#38a169", label=f"served ({int(sum(served))})")
    people.bar(minutes, [-g for g in gone], width=-1.0, align="edge", color="#e53e3e",
               label=f"lost: left unserved ({int(sum(gone))})")
    people.plot(minutes, [number(r["arrived"], 0) for r in rows], color="#4a5568", lw=1, label="arrived")
    people.axhline(0, color="black", lw=0.6)
    finish(people, "Customers per minute: served (above) and lost (below)", "customers")

    # Queues, shop by shop.
    queue = fig.add_subplot(grid[5], sharex=wallet)
    for i, (shop, counts_) in enumerate(shops.items()):
        queue.plot(minutes, counts_, lw=1.1, color=plt.get_cmap("tab10")(i % 10), label=shop)
    if not shops:
        queue.text(0.01, 0.5, "No queue figures in this file.", transform=queue.transAxes)
    queue.set_ylim(bottom=0)
    queue.set_xlabel("time played (h:mm of game time)")
    finish(queue, "Customers waiting at each shop's counters, at the end of each minute", "customers")
    time_axis(queue, run.minutes)

    # The content unlocks as a table.
    table = fig.add_subplot(grid[6])
    table.axis("off")
    table.set_title("Content unlocks: what opened, when, and the wait since the one before", loc="left")
    if not run.pads:
        table.text(0.0, 0.9, "Nothing was unlocked in this run.", fontsize=11, transform=table.transAxes)
    else:
        shown = timeline(run.pads)[:TABLE_ROWS]
        header = ["#", "time", "unlock", "wallet", "waited"]
        half = (len(shown) + 1) // 2 if len(shown) > 15 else len(shown)
        blocks = [shown[:half], shown[half:]] if half < len(shown) else [shown]
        for b, block in enumerate(blocks):
            width = 1.0 / len(blocks)
            t = table.table(cellText=block, colLabels=header, loc="upper left",
                            bbox=[b * width, max(0.0, 1 - 0.06 * (len(block) + 1)), width * 0.97,
                                  min(1.0, 0.06 * (len(block) + 1))],
                            colWidths=[0.06, 0.11, 0.55, 0.15, 0.13])
            t.auto_set_font_size(False)
            t.set_fontsize(8)
            for (r, c), cell in t.get_celld().items():
                if c == 2 and r > 0:
                    cell.set_text_props(ha="left")
                    cell.PAD = 0.02
        if len(run.pads) > TABLE_ROWS:
            table.text(0.0, -0.04, f"... and {len(run.pads) - TABLE_ROWS} more in balance.md", fontsize=9,
                       transform=table.transAxes)
    fig.savefig(png, bbox_inches="tight")
    plt.close(fig)


def stacked(ax, columns, rows, prefix, sign, colours, label):
    """One bar a minute (ending at its row's minute) for every column of `prefix` that holds cash,
    stacked, above the line or (sign -1) below it."""
    minutes = [number(r["minute"]) for r in rows]
    base = [0.0] * len(rows)
    for i, key in enumerate(c for c in columns if c.startswith(prefix)):
        values = [sign * number(r[key], 0) for r in rows]
        if any(values):
            ax.bar(minutes, values, bottom=base, width=-1.0, align="edge", color=colours(i % colours.N),
                   label=label + key[len(prefix):])
            base = [b + v for b, v in zip(base, values)]


def timeline(events):
    out, previous = [], 0
    for i, (minute, what, cash) in enumerate(events, start=1):
        out.append([str(i), clock(minute), what, f"{int(cash):,}", f"{minute - previous} min"])
        previous = minute
    return out


# ---------------------------------------------------------------- the shops across runs

def draw_shops(runs, png):
    """The time to each shop, a bar per run, and the whole mall's time beside them."""
    fig, ax = plt.subplots(figsize=(11, 5.5), dpi=100)
    order = []
    for run in runs:
        for _, name in run.shops():
            if name not in order:
                order.append(name)
    order.append("whole mall")
    width = 0.8 / max(len(runs), 1)
    top = 0
    for i, run in enumerate(runs):
        at = {name: minute for minute, name in run.shops()}
        at["whole mall"] = run.done()
        xs = [k + (i - (len(runs) - 1) / 2) * width for k in range(len(order))]
        ys = [at.get(name) for name in order]
        shown = [(x, y) for x, y in zip(xs, ys) if y is not None]
        if not shown:
            continue
        bars = ax.bar([x for x, _ in shown], [y for _, y in shown], width=width * 0.92,
                      color=plt.get_cmap("tab10")(i % 10), label=f"seed {run.label}")
        ax.bar_label(bars, labels=[clock(y) for _, y in shown], rotation=90, padding=3, fontsize=8)
        top = max(top, max(y for _, y in shown))
    ax.set_xticks(range(len(order)))
    ax.set_xticklabels(order)
    ax.yaxis.set_major_formatter(HOURS)
    ax.yaxis.set_major_locator(MultipleLocator(30))
    ax.set_ylim(0, top * 1.15 + 1)
    ax.set_ylabel("game time it opened (h:mm)")
    ax.grid(alpha=0.3, axis="y")
    ax.set_title("Time to each shop, seed by seed (the whole mall: its last pad)", loc="left")
    ax.legend(loc="upper left", fontsize=8, frameon=False)
    fig.savefig(png, bbox_inches="tight")
    plt.close(fig)


# ---------------------------------------------------------------- the summary

def listing(totals):
    parts = [f"{k} {int(v):,}" for k, v in sorted(totals.items(), key=lambda kv: -kv[1]) if v]
    return ", ".join(parts) if parts else "nothing"


CONTENT = ("roomPad", "shelfPad", "counterPad", "vendingPad")
STAFF = ("staffHire", "staffLevel", "playerLevel")


def summary(runs, command, figures):
    run = runs[0]
    rows = run.rows
    lines = ["# Balance report", ""]
    if command:
        lines += ["Made from real runs of the game with:" if len(runs) > 1 else "Made from a real run of the game with:",
                  "", "```sh", command, "```", ""]

    lines += ["## Every seed", "",
              f"A content unlock is a pad: a shop, a shelf, a counter or a vending machine. The waits are between "
              f"two of them (from the start to the first, and after the last to the end of a run that left some "
              f"shut); the first "
              f"{EARLY // 60} hours are those a newcomer plays first.", ""]
    shop_names = []
    for r in runs:
        for _, name in r.shops():
            if name not in shop_names:
                shop_names.append(name)
    header = ["seed"] + shop_names + ["whole mall", "pads", f"longest wait, first {EARLY // 60} h", "longest wait"]
    lines += ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for r in runs:
        at = {name: minute for minute, name in r.shops()}
        done = r.done()
        cells = [r.label] + [clock(at[n]) if n in at else "-" for n in shop_names]
        cells += [clock(done) if done is not None else "not yet", f"{len(r.pads)} of {r.pads_total}",
                  wait_text(r.waits(EARLY)), wait_text(r.waits())]
        lines.append("| " + " | ".join(cells) + " |")
    lines += ["", "![The time to each shop, seed by seed](shops.png)", ""]

    lines += [f"## Seed {run.label}", "", "![Wallet, unlocks, cash per minute, customers and queues](balance.png)", ""]
    earned, spent = sums(rows, "earned_"), sums(rows, "spent_")
    served = sum(number(r["served"], 0) for r in rows)
    gone = sum(number(r["gone"], 0) for r in rows)
    arrived = sum(number(r["arrived"], 0) for r in rows)
    content = {k: v for k, v in spent.items() if k in CONTENT}
    staff = {k: v for k, v in spent.items() if k in STAFF}
    rest = {k: v for k, v in spent.items() if k not in CONTENT and k not in STAFF}
    lines += [f"- Played: {clock(run.minutes)} ({run.minutes} game minutes).",
              f"- Wallet: {int(start_balance(rows)):,} at the start, {int(number(rows[-1]['wallet'], 0)):,} at the end.",
              f"- Earned {int(sum(earned.values())):,}: {listing(earned)}.",
              f"- Spent {int(sum(spent.values())):,}: on content {int(sum(content.values())):,} ({listing(content)}); "
              f"on staff and levels {int(sum(staff.values())):,} ({listing(staff)}); "
              f"else {int(sum(rest.values())):,} ({listing(rest)}).",
              f"- Customers: {int(arrived)} arrived, {int(served)} served, {int(gone)} left unserved."]
    lines.append(f"- Content unlocks: {len(run.pads)} of {run.pads_total} pads"
                 + (f", the first at {clock(run.pads[0][0])}, the last at {clock(run.pads[-1][0])}" if run.pads else "")
                 + f"; the longest wait in the first {EARLY // 60} hours {wait_text(run.waits(EARLY))}, "
                 + f"in the whole run {wait_text(run.waits())}.")
    lines.append(f"- Staff and levels: {len(run.levels)} hires and levels bought.")
    kinds = by_kind(run)
    if kinds:
        lines.append("- Goods, kind by kind (the goods table's rows): " + "; ".join(
            f"{kind} shelves {fill} full on average, {most} waiting at most" for kind, fill, most in kinds) + ".")
    ads = {c: sum(number(r[c], 0) for r in rows) for c in run.columns if c.startswith("ads_") or c == "rewards"}
    if ads:
        lines.append("- Ads: " + ", ".join(f"{k.replace('ads_', '')} {int(v)}" for k, v in ads.items()) + ".")

    lines += ["", "### Content unlocks", ""]
    if run.pads:
        lines += ["| # | time | unlock | wallet | waited |", "|---|---|---|---|---|"]
        lines += ["| " + " | ".join(cells) + " |" for cells in timeline(run.pads)]
    else:
        lines.append("Nothing was unlocked in this run.")
    lines += ["", "### Staff and levels", ""]
    if run.levels:
        lines += ["| time | bought | wallet |", "|---|---|---|"]
        by_minute = {}
        for minute, what, cash in run.levels:
            by_minute.setdefault(minute, ([], cash))[0].append(what)
        lines += [f"| {clock(m)} | {', '.join(w)} | {int(c):,} |" for m, (w, c) in by_minute.items()]
    else:
        lines.append("Nothing was bought in this run.")
    lines += ["", (f"The figures, one row per game minute: {figures}. " if figures else "")
              + "Their columns (`shopfloor --metrics`): see docs/balance-report.md."]
    return "\n".join(lines) + "\n"


def by_kind(run):
    """Each kind of goods the metrics have columns for, with its open shelves' average fill and the
    most of its customers queued at once: [(kind, "64%", 3)], kinds never on sale left out."""
    out = []
    for column in run.columns:
        if not column.startswith("fill_"):
            continue
        kind = column[len("fill_"):]
        fills = [number(r[column]) for r in run.rows if number(r[column]) is not None]
        if not fills:
            continue
        queued = [number(r.get("queue_" + kind), 0) for r in run.rows]
        out.append((kind, f"{round(100 * sum(fills) / len(fills))}%", int(max(queued, default=0))))
    return out


def wait_text(waits):
    if not waits:
        return "-"
    w, a, b, what = waits[0]
    return f"{w} min ({clock(a)} to {clock(b)}{', then ' + what if what else ', to the end'})"


def main():
    parser = argparse.ArgumentParser(description="Draw the balance report of shopfloor --metrics files.")
    parser.add_argument("metrics", nargs="+", help="one file per run; the first is drawn in full")
    parser.add_argument("out")
    parser.add_argument("--seeds", default="", help="the runs' seeds, comma-separated, in the files' order")
    parser.add_argument("--command", default="", help="how the runs were made, noted in the markdown")
    parser.add_argument("--figures", default="", help="the metrics files beside the report, named in it")
    args = parser.parse_args()
    try:
        labels = [s for s in args.seeds.split(",") if s] if args.seeds else [str(i + 1) for i in range(len(args.metrics))]
        if len(labels) != len(args.metrics):
            raise ReportError(f"--seeds names {len(labels)} runs for {len(args.metrics)} files")
        runs = [Run(label, path) for label, path in zip(labels, args.metrics)]
        if os.path.exists(args.out) and not os.path.isdir(args.out):
            raise ReportError(f"{args.out} is a file; the report needs a folder")
        os.makedirs(args.out, exist_ok=True)
        draw_page(runs[0], os.path.join(args.out, "balance.png"))
        draw_shops(runs, os.path.join(args.out, "shops.png"))
        with open(os.path.join(args.out, "balance.md"), "w") as f:
            f.write(summary(runs, args.command, args.figures))
    except ReportError as e:
        print(f"balance-report: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"balance-report: {e.filename}: {e.strerror}", file=sys.stderr)
        return 1
    print(f"balance-report: {args.out}: balance.png, shops.png and balance.md from {len(runs)} run(s)", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
