#!/usr/bin/env bash
# Shows that the build installs the tool and its man page where packagers expect them, honours
# DESTDIR, and that the installed program and page work.
# Usage: install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -x "$work/prefix/bin/zendrel"
test -f "$work/prefix/share/man/man1/zendrel.1"

DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/zendrel >/dev/null
test -x "$work/stage/opt/zendrel/bin/zendrel"
test -f "$work/stage/opt/zendrel/share/man/man1/zendrel.1"
test ! -e /opt/zendrel/bin/zendrel || [ "/opt/zendrel" -ef "$work/stage/opt/zendrel" ]

banner=$("$work/prefix/bin/zendrel" --version 2>&1 >/dev/null | head -n 1)
[ "$banner" = "Zendrel, version $version, 2014-05-20" ] || {
    echo "installed banner: $banner"
    exit 1
}
grep -q "^\.TH ZENDREL 1 .*\"zendrel $version\"" "$work/prefix/share/man/man1/zendrel.1"

if command -v man >/dev/null; then
    page=$(MANWIDTH=80 man -l "$work/prefix/share/man/man1/zendrel.1" 2>&1)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "COMPRESSED INPUT" OUTPUT "EXIT STATUS" \
        DIAGNOSTICS EXAMPLES NOTES; do
        grep -q "^$section" <<<"$page" || {
            echo "man -l shows no section $section"
            exit 1
        }
    done
fi
echo "install layout, DESTDIR, banner and man page: ok"
