"""The report's composition plots, one for each kind of alphabet: for nucleotide files the bases,
masking, N, ambiguity codes and gaps; for protein files the residues by their side chains, X,
the rarer codes, stops and gaps; for the files of neither, bases against other letters. Each
has a bar per file up to a bound; past it, spreads that keep a file far from the rest in sight:
of GC over the nucleotide files, of X over the protein files, and of stray bytes over all.
"""

from alphabet import NUCLEOTIDE_ALPHABETS, PROTEIN
from report_names import shown
from report_plots import Bar, count_plot, share_plot
from report_tables import counted

PREFIX = "zendrel_"
# The kinds of each plot with their colours, in the legend's order. Soft-masked bases share
# one pale kind, so that masking reads at a glance.
NUCLEOTIDE_KINDS = (
    ("A", "#2e7d32"), ("C", "#1565c0"), ("G", "#f9a825"), ("T", "#c62828"), ("U", "#6a1b9a"),
    ("soft-masked a c g t u", "#b0bec5"), ("N n", "#424242"), ("ambiguity codes R Y S W K M B D H V", "#8d6e63"),
    ("gaps - .", "#00838f"), ("other symbols", "#e91e63"),
)
# Residues by side chain (either case), as alignment viewers colour them.
RESIDUE_CLASSES = (
    ("hydrophobic A V L I M", "AVLIM", "#2e7d32"), ("aromatic F W Y", "FWY", "#9e9d24"),
    ("polar S T N Q", "STNQ", "#1565c0"), ("positive K R H", "KRH", "#c62828"), ("negative D E", "DE", "#5e35b1"),
    ("C G P", "CGP", "#f9a825"), ("unknown X", "X", "#424242"), ("U O B Z J", "UOBZJ", "#8d6e63"),
)
PROTEIN_KINDS = tuple((kind, colour) for kind, _, colour in RESIDUE_CLASSES) + (
    ("stop *", "#ff7043"), ("gaps - .", "#00838f"), ("other symbols", "#e91e63"),
)
OTHER_KINDS = (
    ("bases A C G T U N", "#1565c0"), ("other letters", "#f9a825"), ("gaps and stop - . *", "#00838f"),
    ("other symbols", "#e91e63"),
)
SPREAD_COLOUR = "#1565c0"
# How many names the hover of a bar of the spreads lists.
HOVER_NAMES = 10


def other_items(row):
    """[(symbol text, count)] of the row's other_symbols."""
    items = []
    for item in row["other_symbols"].split():
        symbol, count = item.rsplit(":", 1)
        items.append((symbol, int(count)))
    return items


def letter_counts(row):
    """{upper-case letter: count in either case} of the letters the row counts one by one (in a
    nucleotide file, the ambiguity codes are counted together, in other_iupac)."""
    counts = {}
    for letter in "ACGTUN":
        counts[letter] = int(row[letter]) + int(row[letter.lower()])
    for symbol, count in other_items(row):
        if len(symbol) == 1 and symbol.isascii() and symbol.isalpha():
            counts[symbol.upper()] = counts.get(symbol.upper(), 0) + count
    return counts


def stray_count(row):
    """Symbols of the row that are stray bytes: its other symbols that are not letters."""
    return sum(count for symbol, count in other_items(row) if not (len(symbol) == 1 and symbol.isalpha()))


def _with_other(row, values):
    values["other symbols"] = int(row["symbols"]) - sum(values.values())
    return values


def nucleotide_values(row):
    values = {base: int(row[base]) for base in "ACGTU"}
    values["soft-masked a c g t u"] = sum(int(row[base]) for base in "acgtu")
    values["N n"] = int(row["N"]) + int(row["n"])
    values["ambiguity codes R Y S W K M B D H V"] = int(row["other_iupac"] or 0)
    values["gaps - ."] = int(row["-"]) + int(row["."])
    return _with_other(row, values)


def protein_values(row):
    letters = letter_counts(row)
    values = {kind: sum(letters.get(letter, 0) for letter in members) for kind, members, _ in RESIDUE_CLASSES}
    values["stop *"] = int(row["*"])
    values["gaps - ."] = int(row["-"]) + int(row["."])
    return _with_other(row, values)


def other_values(row):
    letters = letter_counts(row)
    bases = sum(letters.get(letter, 0) for letter in "ACGTUN")
    values = {"bases A C G T U N": bases, "other letters": sum(letters.values()) - bases,
              "gaps and stop - . *": int(row["-"]) + int(row["."]) + int(row["*"])}
    return _with_other(row, values)


# (id, heading, what the bars show, which rows, their parts, the kinds)
GROUPS = (
    ("nucleotide", "Nucleotide files", "bases, masking, N, ambiguity codes and gaps",
     lambda row: row["alphabet"] in NUCLEOTIDE_ALPHABETS, nucleotide_values, NUCLEOTIDE_KINDS),
    ("protein", "Protein files", "residues by side chain (either case), X, U O B Z J, stops and gaps",
     lambda row: row["alphabet"] == PROTEIN, protein_values, PROTEIN_KINDS),
    ("other", "Files of neither alphabet", "the bases A C G T U N against the other letters",
     lambda row: row["alphabet"] not in NUCLEOTIDE_ALPHABETS + (PROTEIN,), other_values, OTHER_KINDS),
)


def _hover(row):
    return f"{shown(row['name'])} ({row['alphabet']})"


def html_section(section_id, heading, description, plot):
    return {"id": PREFIX + section_id, "section_name": heading, "description": description, "plot_type": "html",
            "data": f'<div class="zendrel-plot-box" style="overflow-x: auto">{plot}</div>'}


def _spread(numbers, names, label_of):
    """Bars of how many files have each whole number, from the least to the greatest, each with
    the names of its first files in its hover."""
    members = {}
    for number, name in zip(numbers, names):
        members.setdefault(number, []).append(name)
    bars = []
    for number in range(min(members), max(members) + 1):
        found = members.get(number, [])
        hover = f"{label_of(number)}: {counted(len(found), 'file')}"
        if found:
            hover += "\n" + "\n".join(shown(name) for name in found[:HOVER_NAMES])
            if len(found) > HOVER_NAMES:
                hover += f"\nand {len(found) - HOVER_NAMES:,} more"
        bars.append(Bar(label_of(number), hover, {"files": len(found)}))
    return bars


def _whole_percent(share):
    """The whole percent of a share of four places ("0.4318": 43), 100 % in the last bin."""
    return min(99, int(share.replace(".", "")[:3]))


def gc_spread(rows):
    rows = [row for row in rows if row["gc_share"]]
    if not rows:
        return None
    bars = _spread([_whole_percent(row["gc_share"]) for row in rows], [row["name"] for row in rows],
                   lambda number: f"GC {number}\u2013{number + 1} %")
    plot = count_plot(PREFIX + "gc_spread", "Nucleotide files by GC", bars, SPREAD_COLOUR, "files")
    return html_section("gc_spread", "GC of the nucleotide files",
                        f"How many of the {len(rows):,} nucleotide files with bases have each percent of GC: a "
                        "file far from the rest is a bar of its own. Hover over a bar for its files.", plot)


def x_spread(rows):
    rows = [row for row in rows if row["alphabet"] == PROTEIN]
    if not rows:
        return None
    numbers = [min(99, 100 * int(row["x_residues"]) // int(row["residues"])) for row in rows]
    bars = _spread(numbers, [row["name"] for row in rows], lambda number: f"X {number}\u2013{number + 1} %")
    plot = count_plot(PREFIX + "x_spread", "Protein files by unknown residues X", bars, SPREAD_COLOUR, "files")
    return html_section("x_spread", "X of the protein files",
                        f"How many of the {len(rows):,} protein files have each percent of their residues "
                        "unknown (X). Hover over a bar for its files.", plot)


def _magnitude(count):
    """0 for none, then 1 for 1 to 9, 2 for 10 to 99, ..."""
    return len(str(count)) if count else 0


def _magnitude_label(number):
    if number == 0:
        return "no stray bytes"
    if number == 1:
        return "1 to 9"
    return f"{10 ** (number - 1):,} to {10 ** number - 1:,}"


def stray_spread(rows):
    bars = _spread([_magnitude(stray_count(row)) for row in rows], [row["name"] for row in rows], _magnitude_label)
    plot = count_plot(PREFIX + "stray_spread", "Files by stray bytes", bars, SPREAD_COLOUR, "files")
    return html_section("stray_spread", "Stray bytes",
                        f"How many of the {len(rows):,} files have how many stray bytes (symbols that are neither "
                        "letters nor gaps nor stops); the first section names them. Hover over a bar for its "
                        "files.", plot)


def composition_sections(rows, max_bars):
    """[section] of the plots: for each kind of alphabet with files, a bar per file when it has
    at most max_bars files, else its spread; and the spread of stray bytes when any kind had too
    many files for bars."""
    sections = []
    spread = False
    for group_id, heading, what, member, values_of, kinds in GROUPS:
        members = [row for row in rows if member(row)]
        if not members:
            continue
        if len(members) > max_bars:
            spread = True
            section = gc_spread(members) if group_id == "nucleotide" else \
                x_spread(members) if group_id == "protein" else None
            if section is not None:
                sections.append(section)
            continue
        bars = [Bar(shown(row["name"]), _hover(row), values_of(row)) for row in members]
        plot = share_plot(PREFIX + group_id + "_plot", f"Zendrel: {heading.lower()}", bars, kinds, "symbols")
        sections.append(html_section(
            group_id + "_composition", heading,
            f"Share of the symbols of each file ({counted(len(members), 'file')}): {what}. Hover over a bar for its "
            "counts, over a name for the whole file.", plot))
    if spread:
        sections.append(stray_spread(rows))
    return sections
