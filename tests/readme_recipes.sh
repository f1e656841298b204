#!/usr/bin/env bash
# Runs each recipe of the README exactly as printed there, in a directory of its own that holds
# the files it names, and checks what it produced against zendrel run directly. Exits 77
# (skipped) when a tool that the recipes run is not installed.
# Usage: readme_recipes.sh README ZENDREL SAMPLE_FASTA
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/readme_block.sh"
missing=()
for tool in gzip xz zstd bzip2 lz4 python3; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "missing tools: ${missing[*]}"
    exit 77
fi
readme=$(realpath "$1")
zendrel=$(realpath "$2")
sample=$(realpath "$3")
PATH="$(dirname "$zendrel"):$PATH"
export PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The code block that follows the line "<!-- recipe: NAME -->" (or another KIND than recipe).
block() {
    readme_block "$readme" "$1: $2"
}

recipe() {
    block recipe "$1"
}

passed=0
failed=0
check() {
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
        passed=$((passed + 1))
    else
        echo "FAILED: $1"
        diff <(printf '%s\n' "$3") <(printf '%s\n' "$2") || true
        failed=$((failed + 1))
    fi
}

tally_of() {
    zendrel --in "$1" --out "$work/direct.tally"
    cat "$work/direct.tally"
}

# Lays out directory NAME with the shell commands in $2, then runs the recipe there in bash.
run_recipe() {
    local dir="$work/$1"
    mkdir -p "$dir"
    (cd "$dir" && bash -c "$2" && bash -c "$(recipe "$1")")
}

for name in compressed other-format many sum awk python join; do
    if [ -z "$(recipe "$name")" ]; then
        echo "FAILED: no recipe '$name' in $readme"
        exit 1
    fi
done

check "worked example" "$(block output sample.tally)" "$(tally_of "$sample")"

run_recipe compressed "gzip -c '$sample' > x.fa.gz; xz -c '$sample' > x.fa.xz
    zstd -q -c '$sample' > x.fa.zst; bzip2 -c '$sample' > reads"
for format in gz zst xz bz2; do
    check "compressed input: $format" "$(cat "$work/compressed/$format.tally")" \
        "$(tally_of "$sample")"
done

run_recipe other-format "lz4 -q -c '$sample' > x.fa.lz4"
check "other formats through a pipe" "$(cat "$work/other-format/x.tally")" "$(tally_of "$sample")"

run_recipe many "cp '$sample' a.fa; printf '>r\nACGT\n' > b.fa; mkdir sub
    printf '>s\nNNn\n' > sub/c.fa"
for f in a.fa b.fa sub/c.fa; do
    check "many files: $f" "$(cat "$work/many/$f.tally")" "$(tally_of "$work/many/$f")"
done

run_recipe sum "cp '$sample' a.fa; printf '>r\nAC GT\n' > b.fa; printf '>s\n\351NNn\n' > c.fa
    for f in a b c; do zendrel --in \$f.fa --out \$f.fa.tally; done"
cat "$work/sum/a.fa" "$work/sum/b.fa" "$work/sum/c.fa" > "$work/abc.fa"
check "summed tallysets" "$(cat "$work/sum/all.tally")" "$(tally_of "$work/abc.fa")"

# What the README says they print, and what it is by hand: GC = 19 of 44, soft = 8 of 48.
fractions="GC 0.4318 soft-masked 0.1667"
check "GC and soft-masked share as the README shows it" "$(block output fractions)" "$fractions"
check "GC and soft-masked share with awk" \
    "$(run_recipe awk "zendrel --in '$sample' --out sample.tally")" "$fractions"
check "GC and soft-masked share with Python" \
    "$(run_recipe python "zendrel --in '$sample' --out sample.tally")" "$fractions"

check "two tallysets joined" \
    "$(run_recipe join "printf '>a\nAC T\n' > before.fa; printf '>a\nAAG\n>b\nA\n' > after.fa
        zendrel --in before.fa --out before.tally; zendrel --in after.fa --out after.tally")" \
    "$(printf '%s\n' '> 1 2' 'A 1 3' 'C 1 0' 'G 0 1' 'SP 1 0' 'T 1 0')"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
