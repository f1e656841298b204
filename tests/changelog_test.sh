#!/usr/bin/env bash
# Shows that the changelog's newest section is this release, with the version and the date the
# build gives the banner and the man page, and that every section names a version and a date,
# newest first.
# Usage: changelog_test.sh CHANGELOG VERSION RELEASE_DATE
set -euo pipefail
changelog=$1
version=$2
date=$3

newest=$(grep -m 1 '^## ' "$changelog" || true)
[ "$newest" = "## $version ($date)" ] || {
    echo "the newest section of $changelog is '$newest', not '## $version ($date)'"
    exit 1
}
if bad=$(grep '^## ' "$changelog" | grep -Ev '^## [0-9]+\.[0-9]+\.[0-9]+ \([0-9]{4}-[0-9]{2}-[0-9]{2}\)$'); then
    echo "sections without a version and a date: $bad"
    exit 1
fi
versions=$(grep '^## ' "$changelog" | cut -d ' ' -f 2)
sort -V -r -C <<<"$versions" || {
    echo "sections not newest first:" $versions
    exit 1
}
echo "changelog: newest section $version ($date)"
