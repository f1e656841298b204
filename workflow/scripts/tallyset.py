"""The tallyset file: one line "SYMBOL COUNT" for each byte value from 32 to 255 counted at
least once, in ascending order, the symbol written as the raw byte and the count in decimal.

Counts are Python integers, so sums of tallysets stay exact at any size.
"""

FIRST_REPORTED_BYTE = 32
RECORD_MARKER = ord(">")


class TallysetError(Exception):
    """A file that is not a well-formed tallyset; the message names the line."""


def parse_tallyset(data):
    """Returns {byte value: count} for the bytes of a tallyset file.

    Fields are taken by position, not split at blanks, since the line for the space character
    starts with a space. Raises TallysetError for anything zendrel would not have written.
    """
    counts = {}
    if data and not data.endswith(b"\n"):
        raise TallysetError("the last line has no line end")
    for number, line in enumerate(data.split(b"\n")[:-1], start=1):
        if len(line) < 3 or line[1:2] != b" ":
            raise TallysetError(f"line {number} is not 'SYMBOL COUNT'")
        symbol, count = line[0], line[2:]
        if symbol < FIRST_REPORTED_BYTE:
            raise TallysetError(f"line {number} has the symbol byte {symbol}, below 32")
        if not count.isdigit() or (count.startswith(b"0") and count != b"0"):
            raise TallysetError(f"line {number} has a count that is not a decimal number")
        if symbol in counts:
            raise TallysetError(f"line {number} repeats the symbol of an earlier line")
        counts[symbol] = int(count)
    return counts


def read_tallyset(path):
    """parse_tallyset of the file at path; TallysetError names the path."""
    with open(path, "rb") as stream:
        data = stream.read()
    try:
        return parse_tallyset(data)
    except TallysetError as error:
        raise TallysetError(f'"{path}" is not a tallyset file: {error}') from None


def format_tallyset(counts):
    """The bytes of the tallyset file for {byte value: count}, zero counts left out."""
    lines = []
    for symbol in range(FIRST_REPORTED_BYTE, 256):
        count = counts.get(symbol, 0)
        if count:
            lines.append(bytes([symbol]) + b" " + str(count).encode("ascii") + b"\n")
    return b"".join(lines)


def add_counts(total, counts):
    """Adds counts into total, both {byte value: count}."""
    for symbol, count in counts.items():
        total[symbol] = total.get(symbol, 0) + count
