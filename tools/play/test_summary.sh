#!/usr/bin/env bash
# The last lines of ./test: each stage's figures and their sum, from what the
# stages left in BUILD_ROOT (BUILD_ROOT/PRESET/ctest.log for each preset,
# BUILD_ROOT/web/webtest.tap for the browser tests). Exits non-zero when
# anything failed. A stage that left no summary (a ctest that crashed, a
# preset or browser build that failed, browser tests that never ran) counts
# as one failed test.
#
# Usage: test_summary.sh BUILD_ROOT PRESET...
set -uo pipefail

root="$1"
shift
status=0
passed=0
failed=0
skipped=0
for preset in "$@"; do
  log="$root/$preset/ctest.log"
  line="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" 2>/dev/null || true)"
  if [ -z "$line" ]; then
    echo "$preset: ctest gave no summary"
    failed=$((failed + 1))
    continue
  fi
  echo "$preset: $line"
  total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")"
  bad="$(sed -E 's/.*, ([0-9]+) tests? failed.*/\1/' <<<"$line")"
  # ctest counts a skipped test among the passed ones, and one that could
  # not run ("Not Run") among the failed ones.
  skip="$(grep -cE '\*\*\*Skipped' "$log" || true)"
  passed=$((passed + total - bad - skip))
  failed=$((failed + bad))
  skipped=$((skipped + skip))
done
# node's TAP summary: "# pass N", "# fail N", "# cancelled N", "# skipped N",
# "# todo N", each test in one of them.
web_log="$root/web/webtest.tap"
web_pass="$(awk '/^# pass [0-9]+$/ {print $3}' "$web_log" 2>/dev/null | tail -1)"
web_fail="$(awk '/^# (fail|cancelled) [0-9]+$/ {n += $3} END {print n + 0}' "$web_log" 2>/dev/null || echo 0)"
web_skip="$(awk '/^# (skipped|todo) [0-9]+$/ {n += $3} END {print n + 0}' "$web_log" 2>/dev/null || echo 0)"
if [ -z "$web_pass" ]; then
  echo "web: the browser tests did not run"
  failed=$((failed + 1))
else
  echo "web: ${web_pass} passed, ${web_fail:-0} failed, ${web_skip:-0} skipped"
  passed=$((passed + web_pass))
  failed=$((failed + ${web_fail:-0}))
  skipped=$((skipped + ${web_skip:-0}))
fi
[ "$failed" -eq 0 ] || status=1
echo "tests: $passed passed, $failed failed, $skipped skipped"
exit "$status"
