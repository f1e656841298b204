"""The report's plots, laid out with matplotlib (the library MultiQC draws with) as SVG for the
page itself: names and labels as text, which the browser draws with its fonts (shaping every
script, and copied as any text of the page), the legend beside the bars, and on each bar and
label a title that the browser shows on hover (the file and the value), so that the page needs
no script and loads nothing.

MultiQC's own plots cannot do this here: its interactive ones need Highcharts from the network
(Debian does not ship it, and its licence is not one an MIT project may bundle), and its flat
ones are images with the legend below every bar and only every n-th bar labelled past 150.
"""

import collections
import functools
import io
import shutil
import subprocess
import warnings
import xml.etree.ElementTree as ET

import matplotlib
from matplotlib import font_manager, ft2font
from matplotlib.figure import Figure
from matplotlib.ticker import PercentFormatter

# Fonts of the text, in the order matplotlib (to lay it out) and the browser (to draw it) try
# them for each character; for a character neither has, an installed font that has it (found
# with fontconfig) is named after them, and last the browser's own sans-serif.
FONT_FAMILIES = ("DejaVu Sans", "Noto Sans CJK JP")
_STYLE = {"svg.fonttype": "none", "text.parse_math": False, "font.family": [*FONT_FAMILIES, "sans-serif"],
          "font.sans-serif": ["DejaVu Sans"]}
LABEL_SIZE = 8
# Inches per bar: the label's 8 points and a little space between bars.
BAR_PITCH = 0.19
PLOT_WIDTH = 7.0
SVG = "http://www.w3.org/2000/svg"
XLINK = "http://www.w3.org/1999/xlink"
ET.register_namespace("", SVG)
ET.register_namespace("xlink", XLINK)


# One bar: its label (as drawn), the text its hover shows first, and its parts, {kind: value}.
Bar = collections.namedtuple("Bar", "label hover values")


@functools.lru_cache(maxsize=None)
def _main_fonts():
    """[(family, code points it has)] of FONT_FAMILIES that are installed."""
    fonts = []
    for family in FONT_FAMILIES:
        try:
            path = font_manager.findfont(font_manager.FontProperties(family=family), fallback_to_default=False)
        except ValueError:
            continue
        fonts.append((family, frozenset(ft2font.FT2Font(path).get_charmap())))
    return tuple(fonts)


def _installed_font_with(code):
    """The family of an installed regular sans-serif font that has the character, registered
    with matplotlib, or None; fontconfig's fc-list finds it, as matplotlib's own list of fonts
    is only as new as its cache."""
    if shutil.which("fc-list") is None:
        return None
    listed = subprocess.run(["fc-list", f":charset={code:x}", "file", "style"], capture_output=True, text=True,
                            check=False)
    candidates = []
    for line in listed.stdout.splitlines():
        path, _, style = line.partition(": ")
        if path.lower().endswith((".ttf", ".otf")):
            regular = "style=Regular" in style
            sans = "Sans" in path and "Mono" not in path and "Serif" not in path
            candidates.append((not regular, not sans, path))
    for _, _, path in sorted(candidates):
        font = ft2font.FT2Font(path)
        if code in font.get_charmap():
            font_manager.fontManager.addfont(path)
            return font.family_name
    return None


@functools.lru_cache(maxsize=None)
def _font_for(character):
    """The family that has character: one of the main fonts, another installed font, or None."""
    code = ord(character)
    for family, codes in _main_fonts():
        if code in codes:
            return family
    return _installed_font_with(code)


def text_families(text):
    """The font families to draw text with: the main fonts, one for each character that they
    lack and an installed font has, and the browser's own sans-serif."""
    families = [family for family, _ in _main_fonts()]
    for character in set(text):
        family = _font_for(character)
        if family is not None and family not in families:
            families.append(family)
    return families + ["sans-serif"]


def _label_axis(axes, bars):
    axes.set_yticks(range(len(bars)))
    labels = axes.set_yticklabels([bar.label for bar in bars])
    for index, (label, bar) in enumerate(zip(labels, bars)):
        label.set_fontfamily(text_families(bar.label))
        label.set_gid(f"label-{index}")
    axes.set_ylim(len(bars) - 0.5, -0.5)
    axes.tick_params(axis="both", labelsize=LABEL_SIZE, length=0)
    # A long plot repeats the scale at its top, where the legend is.
    axes.tick_params(axis="x", labeltop=len(bars) > 25)
    for side in ("top", "right", "bottom", "left"):
        axes.spines[side].set_visible(False)
    axes.grid(True, axis="x", color="#dedede", linewidth=0.8)
    axes.set_axisbelow(True)


def _figure(bars, title):
    height = BAR_PITCH * max(len(bars), 3) + 0.9
    figure = Figure(figsize=(PLOT_WIDTH, height))
    axes = figure.add_axes((0, 0.45 / height, 1, 1 - 0.9 / height))
    axes.set_title(title, fontsize=11, loc="left", pad=18 if len(bars) > 25 else 6)
    return figure, axes


def _styled(draw):
    """draw with the report's settings: text as text, never read as a formula (a name may hold
    $), in the report's fonts. A character that no installed font has is measured as a box and
    drawn by the browser as best it can; matplotlib's warning of it says nothing more."""
    @functools.wraps(draw)
    def styled(plot_id, *arguments):
        with matplotlib.rc_context(_STYLE | {"svg.hashsalt": plot_id}), warnings.catch_warnings():
            warnings.filterwarnings("ignore", message=r"Glyph \d+ .* missing from current font")
            return draw(plot_id, *arguments)
    return styled


@_styled
def share_plot(plot_id, title, bars, kinds, unit):
    """SVG text of stacked bars, one per bar of bars, each kind's share of the bar in percent;
    kinds is [(kind, colour)], the legend's order; unit names what the values count. The hover
    of a part gives the bar's hover text, the kind, its share and its count."""
    figure, axes = _figure(bars, title)
    titles = {}
    present = [(kind, colour) for kind, colour in kinds if any(bar.values.get(kind) for bar in bars)]
    starts = [0.0] * len(bars)
    totals = [sum(bar.values.values()) for bar in bars]
    for kind_index, (kind, colour) in enumerate(present):
        rows = [i for i, bar in enumerate(bars) if bar.values.get(kind)]
        widths = [100 * bars[i].values[kind] / totals[i] for i in rows]
        drawn = axes.barh(rows, widths, left=[starts[i] for i in rows], height=0.8, color=colour, label=kind,
                          linewidth=0)
        for patch, row, width in zip(drawn.patches, rows, widths):
            gid = f"bar-{row}-{kind_index}"
            patch.set_gid(gid)
            count = bars[row].values[kind]
            titles[gid] = f"{bars[row].hover}\n{kind}: {width:.2f} % ({count:,} of {totals[row]:,} {unit})"
            starts[row] += width
    _label_axis(axes, bars)
    for index, bar in enumerate(bars):
        parts = ", ".join(f"{kind} {100 * bar.values[kind] / totals[index]:.1f} %" for kind, _ in present
                          if bar.values.get(kind))
        titles[f"label-{index}"] = f"{bar.hover}\n{totals[index]:,} {unit}: {parts}"
    axes.set_xlim(0, 100)
    axes.xaxis.set_major_formatter(PercentFormatter(decimals=0))
    axes.legend(loc="upper left", bbox_to_anchor=(1.02, 1), frameon=False, fontsize=LABEL_SIZE)
    return _svg(figure, plot_id, titles)


@_styled
def count_plot(plot_id, title, bars, colour, unit):
    """SVG text of one bar per bar of bars, its length the value of its one kind, the value
    written at its end so that a bar too short to see still shows; the hover gives the bar's
    hover text."""
    figure, axes = _figure(bars, title)
    titles = {}
    counts = [sum(bar.values.values()) for bar in bars]
    drawn = axes.barh(range(len(bars)), counts, height=0.8, color=colour, linewidth=0)
    for index, (patch, bar) in enumerate(zip(drawn.patches, bars)):
        patch.set_gid(f"bar-{index}")
        titles[f"bar-{index}"] = bar.hover
        titles[f"label-{index}"] = bar.hover
        axes.annotate(f"{counts[index]:,}", (counts[index], index), xytext=(3, 0), textcoords="offset points",
                      va="center", fontsize=LABEL_SIZE)
    _label_axis(axes, bars)
    axes.set_xlim(0, max(counts + [1]) * 1.08)
    axes.set_xlabel(unit, fontsize=LABEL_SIZE)
    return _svg(figure, plot_id, titles)


def _svg(figure, plot_id, titles):
    buffer = io.BytesIO()
    figure.savefig(buffer, format="svg", bbox_inches="tight", metadata={"Date": None})
    return _for_the_page(buffer.getvalue(), plot_id, titles)


def _for_the_page(svg, plot_id, titles):
    """The SVG file's root element as text for a page that holds other plots: every id made the
    plot's own, a title added to each element named in titles, no metadata."""
    root = ET.fromstring(svg)
    for metadata in root.findall(f"{{{SVG}}}metadata"):
        root.remove(metadata)
    href = f"{{{XLINK}}}href"
    for element in root.iter():
        old = element.get("id")
        if old is not None:
            element.set("id", f"{plot_id}-{old}")
            if old in titles:
                hover = ET.Element(f"{{{SVG}}}title")
                hover.text = titles[old]
                element.insert(0, hover)
        if element.get(href, "").startswith("#"):
            element.set(href, f"#{plot_id}-{element.get(href)[1:]}")
        clip = element.get("clip-path")
        if clip and clip.startswith("url(#"):
            element.set("clip-path", f"url(#{plot_id}-{clip[5:]}")
    # Text that the browser draws wider than matplotlib measured it is shown whole.
    root.set("overflow", "visible")
    root.set("class", "zendrel-plot")
    return ET.tostring(root, encoding="unicode")
