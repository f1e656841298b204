#!/usr/bin/env bash
# Shows that the man page is free of the mistakes groff warns about. Exits 77 (skipped) when
# groff is not installed.
# Usage: man_page_test.sh MAN_PAGE
set -euo pipefail
command -v groff >/dev/null || {
    echo "groff is not installed"
    exit 77
}
warnings=$(groff -man -ww -z "$1" 2>&1)
if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings"
    exit 1
fi
echo "groff -man -ww: no warnings"
