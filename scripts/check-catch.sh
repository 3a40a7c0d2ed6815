#!/usr/bin/env bash
# Fails when a catch-all swallows silently: every `catch (...)` whose body is empty must
# say why in a comment (e.g. `catch (...) {  // best effort: ...`), or use bestEffort().
set -euo pipefail
cd "$(dirname "$0")/.."

found=$(find src app -type f \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null |
  xargs -0 perl -0ne '
    while (/catch\s*\(\s*\.\.\.\s*\)\s*\{\s*\}/g) {
      my $line = (substr($_, 0, $-[0]) =~ tr/\n//) + 1;
      print "$ARGV:$line: catch (...) with an empty body and no reason\n";
    }')
if [ -n "$found" ]; then
  echo "$found" >&2
  exit 1
fi
