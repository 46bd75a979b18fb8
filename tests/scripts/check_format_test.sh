#!/usr/bin/env bash
# scripts/check-format against files of known layout, in a scratch folder
# holding a copy of the repository's .clang-format: it passes on formatted
# files, fails naming only the file that is not, and --fix makes it pass.
# Skipped (77) without clang-format.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
command -v clang-format >/dev/null || exit 77
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$root/.clang-format" "$scratch/"
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '%s\n' '#include <vector>' '' 'int sum(const std::vector<int>& values)' '{' '    int total = 0;' \
  '    for (int v : values)' '        total += v;' '    return total;' '}' >"$scratch/formatted.cpp"
printf '%s\n' '#pragma once' '' 'namespace kelo {' '' 'int twice(int v);' '' '} // namespace kelo' >"$scratch/formatted.h"
printf '%s\n' 'int  twice(int v) {return v*2;}' >"$scratch/unformatted.cpp"

out=$("$root/scripts/check-format" "$scratch/formatted.cpp" "$scratch/formatted.h" 2>&1) ||
  fail "formatted files were refused: $out"

out=$("$root/scripts/check-format" "$scratch/formatted.cpp" "$scratch/unformatted.cpp" "$scratch/formatted.h" 2>/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "an unformatted file gave status $status, not 1"
[ "$out" = "$scratch/unformatted.cpp" ] || fail "listed '$out' instead of the unformatted file alone"

"$root/scripts/check-format" "$scratch/does-not-exist.cpp" >/dev/null 2>&1
status=$?
[ "$status" -eq 2 ] || fail "a missing file gave status $status, not 2"

"$root/scripts/check-format" --fix "$scratch/unformatted.cpp" || fail "--fix failed"
out=$("$root/scripts/check-format" "$scratch/unformatted.cpp" 2>&1) || fail "still unformatted after --fix: $out"
grep -q '^int twice(int v)$' "$scratch/unformatted.cpp" || fail "--fix did not lay out the function as .clang-format says"
echo "check-format: all cases passed"
