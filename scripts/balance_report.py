"""Draws the balance report of a game run: the CSV that `shopfloor --metrics FILE` writes, one
row per game minute, as one page of plots (balance.png) and a short summary with the unlock
timeline (balance.md) in a folder.

    balance_report.py METRICS.csv OUT_DIR [--command "how the run was made"]
"""

import argparse
import csv
import os
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import FuncFormatter, MaxNLocator  # noqa: E402

NEEDED = ["minute", "wallet", "earned", "spent", "arrived", "served", "gone", "pads_opened",
          "pads_in_scene", "pads_opened_names", "staff_hired", "staff_levels", "player_levels"]
TABLE_ROWS = 60  # unlocks the page's table shows; the markdown lists them all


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


def unlocks(rows):
    """Every pad opened, staff hired and level bought, in order: (minute, what, wallet)."""
    out = []
    last = {"staff_hired": None, "staff_levels": None, "player_levels": None}
    names = {"staff_hired": "staff hired", "staff_levels": "staff level", "player_levels": "player level"}
    for row in rows:
        minute = int(number(row["minute"]))
        wallet = number(row["wallet"], 0)
        for pad in filter(None, row["pads_opened_names"].split(";")):
            out.append((minute, pad, wallet))
        for key in last:
            value = number(row[key])
            if value is None:
                continue  # off the play scene: nothing to compare
            if last[key] is not None and value > last[key]:
                more = int(value - last[key])
                out.append((minute, names[key] + (f" x{more}" if more > 1 else ""), wallet))
            last[key] = value
    return out


def sums(rows, prefix):
    totals = {}
    for row in rows:
        for key, value in row.items():
            if key.startswith(prefix):
                totals[key[len(prefix):]] = totals.get(key[len(prefix):], 0) + number(value, 0)
    return totals


def draw(columns, rows, events, png):
    minutes = [number(r["minute"]) for r in rows]
    wallet = [number(r["wallet"]) for r in rows]
    fig = plt.figure(figsize=(13, 17), dpi=100)
    grid = fig.add_gridspec(4, 1, height_ratios=[1.25, 1, 0.9, 1.6], hspace=0.3, top=0.95, right=0.8)
    fig.suptitle(f"Balance report: {clock(minutes[-1])} of play ({int(minutes[-1])} game minutes)", fontsize=15)
    hours = FuncFormatter(lambda x, _: clock(x) if x >= 0 else "")
    thousands = FuncFormatter(lambda y, _: f"{y:,.0f}")

    def finish(ax, title, ylabel, cash):
        ax.set_title(title)
        ax.set_ylabel(ylabel)
        if cash:
            ax.yaxis.set_major_formatter(thousands)
        ax.grid(alpha=0.3)
        ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=8, frameon=False)

    # The wallet, every unlock marked where it happened; minute 0 holds the balance play began with.
    ax = fig.add_subplot(grid[0])
    ax.plot([0] + minutes, [start_balance(rows)] + [w if w is not None else float("nan") for w in wallet],
            color="#2b6cb0", lw=1.8, label="wallet")
    ax.xaxis.set_major_formatter(hours)
    ax.xaxis.set_major_locator(MaxNLocator(nbins=12, steps=[1, 2, 3, 5, 6, 10], integer=True))
    pads = [e for e in events if not e[1].startswith(("staff ", "player "))]
    others = [e for e in events if e[1].startswith(("staff ", "player "))]
    for minute, what, cash in pads:
        ax.axvline(minute, color="#c05621", lw=0.8, alpha=0.6)
        ax.annotate(what, (minute, cash), xytext=(3, 6), textcoords="offset points", rotation=60, fontsize=7,
                    color="#7b341e")
    if pads:
        ax.plot([], [], color="#c05621", lw=0.8, label="pad opened")
    if others:
        ax.scatter([e[0] for e in others], [e[2] for e in others], marker="^", color="#2f855a", zorder=3,
                   label="staff or player level")
    finish(ax, "Wallet over time, every unlock marked", "cash", True)

    # Cash earned above the line, by source; spent below, by what it bought.
    ax = fig.add_subplot(grid[1], sharex=ax)
    stacked(ax, columns, rows, "earned_", 1, plt.get_cmap("tab10"), "")
    stacked(ax, columns, rows, "spent_", -1, plt.get_cmap("Set2"), "spent on ")
    earned = [number(r["earned"], 0) for r in rows]
    window = 10
    mean = [sum(earned[max(0, i - window + 1):i + 1]) / len(earned[max(0, i - window + 1):i + 1]) for i in range(len(earned))]
    ax.plot(minutes, mean, color="black", lw=1.2, label=f"earned, {window}-minute mean")
    ax.axhline(0, color="black", lw=0.6)
    finish(ax, "Cash per minute: earned by source (above), spent by purchase (below)", "cash per minute", True)

    # Customers.
    ax = fig.add_subplot(grid[2], sharex=ax)
    served = [number(r["served"], 0) for r in rows]
    gone = [number(r["gone"], 0) for r in rows]
    ax.bar(minutes, served, width=-1.0, align="edge", color="#38a169", label=f"served ({int(sum(served))})")
    ax.bar(minutes, [-g for g in gone], width=-1.0, align="edge", color="#e53e3e", label=f"lost: left unserved ({int(sum(gone))})")
    ax.plot(minutes, [number(r["arrived"], 0) for r in rows], color="#4a5568", lw=1, label="arrived")
    ax.axhline(0, color="black", lw=0.6)
    ax.set_xlabel("time played (h:mm of game time)")
    finish(ax, "Customers per minute: served (above) and lost (below)", "customers", False)

    # The unlock timeline.
    ax = fig.add_subplot(grid[3])
    ax.axis("off")
    ax.set_title("Unlock timeline", loc="left")
    if not events:
        ax.text(0.0, 0.9, "Nothing was unlocked in this run.", fontsize=11, transform=ax.transAxes)
    else:
        shown = timeline(events)[:TABLE_ROWS]
        header = ["#", "time", "unlock", "wallet", "after"]
        half = (len(shown) + 1) // 2 if len(shown) > 20 else len(shown)
        blocks = [shown[:half], shown[half:]] if half < len(shown) else [shown]
        for b, block in enumerate(blocks):
            width = 1.0 / len(blocks)
            table = ax.table(cellText=block, colLabels=header, loc="upper left",
                             bbox=[b * width, max(0.0, 1 - 0.045 * (len(block) + 1)), width * 0.97,
                                   min(1.0, 0.045 * (len(block) + 1))],
                             colWidths=[0.06, 0.12, 0.5, 0.16, 0.16])
            table.auto_set_font_size(False)
            table.set_fontsize(8)
            for (r, c), cell in table.get_celld().items():
                if c == 2 and r > 0:
                    cell.set_text_props(ha="left")
                    cell.PAD = 0.02
        if len(events) > TABLE_ROWS:
            ax.text(0.0, -0.04, f"... and {len(events) - TABLE_ROWS} more in balance.md", fontsize=9,
                    transform=ax.transAxes)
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


def start_balance(rows):
    first = rows[0]
    return number(first["wallet"], 0) - number(first["earned"], 0) + number(first["spent"], 0)


def timeline(events):
    out, previous = [], 0
    for i, (minute, what, cash) in enumerate(events, start=1):
        out.append([str(i), clock(minute), what, f"{int(cash):,}", f"{minute - previous} min"])
        previous = minute
    return out


def summary(columns, rows, events, command, figures):
    minutes = int(number(rows[-1]["minute"]))
    lines = ["# Balance report", ""]
    if command:
        lines += ["Made from a real run of the game with:", "", "```sh", command, "```", ""]
    lines += ["![Wallet, cash per minute, customers and the unlock timeline](balance.png)", ""]
    earned, spent = sums(rows, "earned_"), sums(rows, "spent_")
    served = sum(number(r["served"], 0) for r in rows)
    gone = sum(number(r["gone"], 0) for r in rows)
    arrived = sum(number(r["arrived"], 0) for r in rows)
    start = start_balance(rows)
    pads_total = max((number(r["pads_in_scene"], 0) for r in rows), default=0)
    pads = int(number(rows[-1]["pads_opened"], 0))

    def listing(totals):
        parts = [f"{k} {int(v):,}" for k, v in sorted(totals.items(), key=lambda kv: -kv[1]) if v]
        return ", ".join(parts) if parts else "nothing"

    lines += [f"- Played: {clock(minutes)} ({minutes} game minutes).",
              f"- Wallet: {int(start):,} at the start, {int(number(rows[-1]['wallet'], 0)):,} at the end.",
              f"- Earned {int(sum(earned.values())):,}: {listing(earned)}.",
              f"- Spent {int(sum(spent.values())):,}: {listing(spent)}.",
              f"- Customers: {int(arrived)} arrived, {int(served)} served, {int(gone)} left unserved.",
              f"- Pads opened: {pads} of {int(pads_total)}."]
    ads = {c: sum(number(r[c], 0) for r in rows) for c in columns if c.startswith("ads_") or c == "rewards"}
    if ads:
        lines.append("- Ads: " + ", ".join(f"{k.replace('ads_', '')} {int(v)}" for k, v in ads.items()) + ".")
    if events:
        gaps = [b[0] - a[0] for a, b in zip(events, events[1:])]
        lines.append(f"- First unlock at {clock(events[0][0])}, last at {clock(events[-1][0])}"
                     + (f"; the longest wait between two was {max(gaps)} minutes." if gaps else "."))
    lines += ["", "## Unlock timeline", ""]
    if events:
        lines += ["| # | time | unlock | wallet | after |", "|---|---|---|---|---|"]
        lines += ["| " + " | ".join(cells) + " |" for cells in timeline(events)]
    else:
        lines.append("Nothing was unlocked in this run.")
    lines += ["", (f"The figures, one row per game minute: [{figures}]({figures}). " if figures else "")
              + "Their columns (`shopfloor --metrics`): see the README's \"Balance report\"."]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description="Draw the balance report of a shopfloor --metrics file.")
    parser.add_argument("metrics")
    parser.add_argument("out")
    parser.add_argument("--command", default="", help="how the run was made, noted in the markdown")
    parser.add_argument("--figures", default="", help="the metrics file's name beside the report, linked from it")
    args = parser.parse_args()
    try:
        columns, rows = read(args.metrics)
        events = unlocks(rows)
        if os.path.exists(args.out) and not os.path.isdir(args.out):
            raise ReportError(f"{args.out} is a file; the report needs a folder")
        os.makedirs(args.out, exist_ok=True)
        draw(columns, rows, events, os.path.join(args.out, "balance.png"))
        with open(os.path.join(args.out, "balance.md"), "w") as f:
            f.write(summary(columns, rows, events, args.command, args.figures))
    except ReportError as e:
        print(f"balance-report: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"balance-report: {e.filename}: {e.strerror}", file=sys.stderr)
        return 1
    print(f"balance-report: {os.path.join(args.out, 'balance.png')} and balance.md, {len(rows)} minutes, "
          f"{len(events)} unlocks", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
