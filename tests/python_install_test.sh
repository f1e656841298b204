#!/usr/bin/env bash
# Shows that `pip install --no-build-isolation --target DIR .` builds and installs the Python
# module from the source tree with no index at hand, for each interpreter given (Debian's and
# one with headers of its own), and that the installed module runs the README's example and
# prints what the README says.
# Usage: python_install_test.sh SOURCE_DIR ZENDREL PYTHON...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/readme_block.sh"
source=$(realpath "$1")
zendrel=$(realpath "$2")
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The code block that follows the line "<!-- NAME -->" in the README.
block() {
    readme_block "$source/README.md" "$1"
}

mkdir -p "$work/run/examples"
cp "$source/examples/sample.fa" "$work/run/examples/"
(cd "$work/run" && "$zendrel" --in examples/sample.fa --out sample.tally)
expected=$(block "library-output: python")

tried=0
for python in "$@"; do
    if ! "$python" -m pip --version >/dev/null 2>&1; then
        echo "skipped: $python (no pip)"
        continue
    fi
    target=$work/site-$tried
    tried=$((tried + 1))
    PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 "$python" -m pip install --quiet \
        --no-build-isolation --target "$target" "$source" >"$work/pip.log" 2>&1 || {
        cat "$work/pip.log"
        echo "FAILED: pip install with $python"
        exit 1
    }
    got=$(cd "$work/run" && PYTHONPATH=$target "$python" -c "$(block "library: python")")
    [ "$got" = "$expected" ] || {
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") || true
        echo "FAILED: the README's example with $python"
        exit 1
    }
    PYTHONPATH=$target PAGER=cat "$python" -c 'import zendrel; help(zendrel)' |
        grep "Counts every byte value in the sequences of FASTA files" >/dev/null || {
        echo "FAILED: help(zendrel) with $python"
        exit 1
    }
    echo "ok: pip install --target and the README's example with $python"
done
[ "$tried" -gt 0 ] || {
    echo "missing tools: pip for any of $*"
    exit 0
}
