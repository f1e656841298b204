# Sourced by the tests that run what the README prints, so that each reads its blocks alike.

# readme_block README MARKER: the code block that follows the line "<!-- MARKER -->" in README.
readme_block() {
    awk -v marker="<!-- $2 -->" '
        $0 == marker { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$1"
}
