#!/usr/bin/env bash
# Measures `./stratavo.sh test` the way CI meets it: a fresh clone, no compiler cache, two
# cores. Prints the time of each phase (dependencies, configure, build, tests), the processor
# time (user + system) of the whole command, and CTest's own sum of test times.
#
#   scripts/ci-cold-2core.sh [<commit-ish>]      (default: HEAD of this clone)
#
# Environment: SV_CI_CPUS (the cores to run on, default "0,1"), SV_CI_KEEP=1 keeps the clone
# (it is removed otherwise), SV_CI_COMMAND (default "test": any `./stratavo.sh` command, e.g.
# to try the script itself on something short). The full measurement takes a while: about
# half of the processor time it reports.
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE=$(pwd)
REF=${1:-HEAD}
CPUS=${SV_CI_CPUS:-0,1}
COMMAND=${SV_CI_COMMAND:-test}
JOBS=$(taskset -c "$CPUS" nproc)

commit=$(git rev-parse --verify "$REF^{commit}")
work=$(mktemp -d "${TMPDIR:-/tmp}/sv-ci-XXXXXX")
cleanup() {
  if [ "${SV_CI_KEEP:-0}" = 1 ]; then
    echo "ci-cold-2core: the clone is kept in $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

# A clone that shares nothing with this one: no build folders, no objects by hard link.
git clone --quiet --no-local --no-checkout "$SOURCE" "$work/stratavo"
git -C "$work/stratavo" checkout --quiet --detach "$commit"
log=$work/stratavo.log

echo "ci-cold-2core: $commit on cores $CPUS ($JOBS jobs), no compiler cache; log in $log"
rc=0
TIMEFORMAT='%R %U %S'
{ time (cd "$work/stratavo" && CCACHE_DISABLE=1 taskset -c "$CPUS" env JOBS="$JOBS" \
    ./stratavo.sh "$COMMAND" >"$log" 2>&1); } 2>"$work/time" || rc=$?
read -r real user sys <"$work/time"

echo "ci-cold-2core: phases"
grep -E '^== .* took [0-9]+ s$' "$log" | sed 's/^== /  /' || true
awk -v r="$real" -v u="$user" -v s="$sys" 'BEGIN {
  printf "  all: %.0f s wall; processor %.0f s (user %.0f s + system %.0f s)\n", r, u + s, u, s }'
# The test command's own summary: the slowest cases, the cases run and the sums of test times.
sed -n '/^== the ten slowest test cases$/,$p' "$log" | sed 's/^/  /'
if [ $rc -ne 0 ]; then
  echo "ci-cold-2core: ./stratavo.sh $COMMAND failed ($rc); the end of its log:"
  tail -n 30 "$log"
  SV_CI_KEEP=1
fi
exit $rc
