"""How the report writes a file's name: as it is wherever the page shows it as it is, and
otherwise quoted as the shell's $'...' reads it back, so that what a reader sees and copies is
always the real name or a spelling of it that gives the real name.

A page shows a name as it is unless it holds a character that draws nothing or something
else (a control, format, private-use or unassigned character, a line or paragraph separator,
a blank other than the space), a space at an end or beside another (HTML shows a run of blanks
as one), or starts with $' (it would read as a quoted name). Escaping for HTML is the page's
business, not this module's: the text here is what the reader is meant to read.
"""

import unicodedata

QUOTE_START = "$'"
_INVISIBLE_CATEGORIES = frozenset(("Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp", "Zs"))
_SHORT_ESCAPES = {"\\": "\\\\", "'": "\\'", "\a": "\\a", "\b": "\\b", "\t": "\\t", "\n": "\\n", "\v": "\\v",
                  "\f": "\\f", "\r": "\\r", "\x1b": "\\E"}


def _invisible(character):
    return character != " " and unicodedata.category(character) in _INVISIBLE_CATEGORIES


def _lone_space(name, index):
    """Whether the space at index is one that HTML shows as it is: inside the name, between two
    characters that are not spaces."""
    return 0 < index < len(name) - 1 and name[index - 1] != " " and name[index + 1] != " "


def shown_as_is(name):
    """Whether the page can show name as it is."""
    if not name or name.startswith(QUOTE_START):
        return False
    return not any(_invisible(c) or (c == " " and not _lone_space(name, i)) for i, c in enumerate(name))


def quoted(name):
    """name as a $'...' word of the shell (bash, zsh, ksh), every character that the page would
    not show as it is written as an escape: \\xNN below 128, \\uNNNN or \\UNNNNNNNN above."""
    parts = []
    for index, character in enumerate(name):
        if character in _SHORT_ESCAPES:
            parts.append(_SHORT_ESCAPES[character])
        elif _invisible(character) or (character == " " and not _lone_space(name, index)):
            code = ord(character)
            parts.append(f"\\x{code:02x}" if code < 128 else f"\\u{code:04x}" if code < 0x10000 else f"\\U{code:08x}")
        else:
            parts.append(character)
    return QUOTE_START + "".join(parts) + "'"


def shown(name):
    """The name as the report writes it: as it is, or quoted."""
    return name if shown_as_is(name) else quoted(name)
