#!/usr/bin/env bash
# Shows that the build installs the tool, its man page, the licence and the changelog where
# packagers expect them, honours DESTDIR, and that the installed program and page work.
# Usage: install_test.sh BUILD_DIR VERSION RELEASE_DATE [EMULATOR...]
set -euo pipefail
build=$1
version=$2
date=$3
shift 3
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

installed=(bin/zendrel share/man/man1/zendrel.1 share/doc/zendrel/LICENSE
    share/doc/zendrel/CHANGELOG.md share/doc/zendrel/README.md)
cmake --install "$build" --prefix "$work/prefix" >/dev/null
DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/zendrel >/dev/null
for file in "${installed[@]}"; do
    for root in "$work/prefix" "$work/stage/opt/zendrel"; do
        test -f "$root/$file" || {
            echo "not installed: $root/$file"
            exit 1
        }
    done
done
test -x "$work/prefix/bin/zendrel"
test ! -e /opt/zendrel/bin/zendrel || [ "/opt/zendrel" -ef "$work/stage/opt/zendrel" ]
grep -q "MIT License" "$work/prefix/share/doc/zendrel/LICENSE"

banner=$("${emulator[@]}" "$work/prefix/bin/zendrel" --version 2>&1 >/dev/null | head -n 1)
[ "$banner" = "Zendrel, version $version, $date" ] || {
    echo "installed banner: $banner"
    exit 1
}
grep -q "^\.TH ZENDREL 1 \"$date\" \"zendrel $version\"" "$work/prefix/share/man/man1/zendrel.1" || {
    echo "man page title: $(grep '^\.TH' "$work/prefix/share/man/man1/zendrel.1")"
    exit 1
}

if command -v man >/dev/null; then
    page=$(MANWIDTH=80 man -l "$work/prefix/share/man/man1/zendrel.1" 2>&1)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "COMPRESSED INPUT" OUTPUT "EXIT STATUS" \
        DIAGNOSTICS EXAMPLES NOTES COPYRIGHT; do
        grep -q "^$section" <<<"$page" || {
            echo "man -l shows no section $section"
            exit 1
        }
    done
fi
echo "install layout, DESTDIR, banner and man page: ok"
