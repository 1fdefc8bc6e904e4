#!/usr/bin/env bash
# Stratavo's two entry points for a new user:
#   ./stratavo.sh run    set up, build the release configuration, run the program on its sample
#   ./stratavo.sh test   set up, build the test configuration (sanitizers), run every test
#   ./stratavo.sh tsan   set up, build the tests under ThreadSanitizer (build/tsan), run those
#                        of the programs that start threads (CTest label "threads")
#   ./stratavo.sh e2e    set up, build the test configuration, run the end-to-end road twice
#                        (the second time on a fresh copy, which must give the same pictures)
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}
# Let every clone of the project share one compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

phase_start=0
phase() { phase_start=$(date +%s); echo "== $1"; }
phase_end() { echo "== $1 took $(($(date +%s) - phase_start)) s"; }

setup() {
  phase "installing dependencies"
  bash scripts/install-deps.sh
  phase_end "dependencies"
}

configure_and_build() { # <build dir> <cmake args...>
  local dir=$1
  shift
  phase "configuring $dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  phase_end "configure"
  phase "building $dir"
  cmake --build "$dir" -j "$JOBS"
  phase_end "build"
}

cmd_run() {
  setup
  # Compiled in batches as the test build is (see BUILD_COST_FLAGS below).
  configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DSV_TESTS=OFF \
    -DSV_UNITY_BUILD="${SV_UNITY_BUILD:-ON}"
  local bin=build/release/bin sample=build/release/sample/SampleCity.sqlite
  if [ ! -f "$sample" ]; then
    mkdir -p "$(dirname "$sample")"
    rm -rf "${sample%.sqlite}.files"
    phase "making the sample city"
    "$bin/make_sample_city" "$sample"
    phase_end "sample city"
  fi
  echo "The sample city model is $sample (open it with any SQLite or GDAL tool, e.g."
  echo "ogrinfo -so $sample)."
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # With a display: the program's window, with the sample city opened by its script.
    exec "$bin/stratavo" -script "$bin/scripts/OpenSampleCity.js" "$(realpath "$sample")" "$@"
  fi
  # Without one: headless, on whatever GL the machine has (llvmpipe at least). The program
  # opens the model, generates its tile cache, lets the view settle and writes the view's
  # picture and one of its window.
  local picture=build/release/sample/SampleCity.png window=build/release/sample/Stratavo.png
  rm -f "$picture" "$window"
  # Qt keeps its per-session files in the private runtime folder a login session has; a
  # session without one (ssh, a container, CI) gets one of its own for the run.
  local runtime=${XDG_RUNTIME_DIR:-}
  if [ -z "$runtime" ]; then
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/stratavo-runtime.XXXXXX")
    trap "rm -rf '$runtime'" EXIT
  fi
  phase "running the program headless on the sample city"
  XDG_RUNTIME_DIR=$runtime STRATAVO_HEADLESS=1 STRATAVO_TIMEOUT=${STRATAVO_TIMEOUT:-900} \
    STRATAVO_WINDOW_SHOT="$(realpath -m "$window")" \
    EGL_PLATFORM=${EGL_PLATFORM:-surfaceless} QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
    "$bin/stratavo" -script "$bin/scripts/ShowSampleCity.js" "$(realpath "$sample")" \
    "$(realpath -m "$picture")" "$@"
  phase_end "program run"
  echo "The picture of the town from the program's view is $picture"
  echo "The picture of the program's window is $window"
  echo "'./stratavo.sh test' runs every test."
}

# The sanitizer builds: line tables only (-g1), which is what the sanitizers' stack traces read:
# they keep their functions, files and lines, inlined frames included, at a fraction of the
# compile and link time of full debug information. Configure with -g for a debugger that shows
# variables.
SANITIZED_FLAGS="-g1 -O1 -fno-var-tracking"
# The test build is compiled by clang, the release and ThreadSanitizer builds by GCC. clang
# compiled the sanitized objects of a cold test build in 28 % less processor time (1 453 s
# against 2 007 s of job time, the same sources, flags and machine), and its
# UndefinedBehaviorSanitizer checks more (enumeration values, arithmetic on null pointers). Its
# -g1 is line tables alone already.
CLANG_TEST_BUILD="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"
CLANG_SANITIZED_FLAGS="-g1 -O1"
# The test builds compile each library's and each test program's sources in batches (see "Build
# cost" in cmake/Stratavo.cmake); SV_UNITY_BUILD=OFF ./stratavo.sh test compiles a source at a
# time, which is what shows a missing #include.
# SV_SANITIZE_ALL=ON compiles the GL- and widget-heavy libraries under AddressSanitizer and the
# test sources under both sanitizers too (CI leaves them out to fit its time; see there).
BUILD_COST_FLAGS="-DSV_UNITY_BUILD=${SV_UNITY_BUILD:-ON} -DSV_SANITIZE_ALL=${SV_SANITIZE_ALL:-OFF}"

# The sanitizers name a frame's function, file and line through an outside program. Debian's
# clang runtime starts /usr/bin/llvm-symbolizer-14, which comes with the package llvm-14, not
# with clang: on a machine without it every report said "Failed to use and restart external
# symbolizer!" and showed modules and offsets alone. The path is given explicitly, so that a
# report names files and lines wherever this machine has a symbolizer. (GCC's ThreadSanitizer
# runtime reads the debug information itself.)
symbolizer_option() {
  local name path
  for name in llvm-symbolizer-14 llvm-symbolizer; do
    if path=$(command -v "$name"); then
      echo ":external_symbolizer_path=$path"
      return
    fi
  done
  echo "stratavo.sh: no llvm-symbolizer (package llvm-14): sanitizer reports show no files or lines" >&2
}

build_tests() {
  configure_and_build build/test $CLANG_TEST_BUILD -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="$CLANG_SANITIZED_FLAGS" -DSV_SANITIZE=ON -DSV_TESTS=ON $BUILD_COST_FLAGS
}

# The environment the sanitized test programs run in.
export_test_environment() {
  export QT_QPA_PLATFORM=offscreen EGL_PLATFORM=surfaceless
  # The leak checker's walk of dynamic TLS reads stale blocks of libraries that were loaded
  # and unloaded (the GL drivers do), and its tracer then dies at exit on a good run; leak
  # checking itself stays on. Freed memory is held back 16 MB deep (the default, 256 MB, made
  # every test process and every fork of one carry that much more) and allocations remember 8
  # frames: a set of framework cases took 30 % less processor time.
  local symbolizer
  symbolizer=$(symbolizer_option)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:quarantine_size_mb=16:malloc_context_size=8$symbolizer}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1$symbolizer}
}

cmd_test() {
  setup
  build_tests
  phase "testing"
  export_test_environment
  local rc=0 log=build/test/Testing/ctest-output.log results=build/test/Testing/gtest
  mkdir -p "$(dirname "$log")"
  rm -rf "$results"
  # Tests that need a database server read it from the environment that
  # with-postgis.sh and with-mariadb.sh set up around the run (throw-away servers on loopback).
  bash scripts/with-postgis.sh bash scripts/with-mariadb.sh ctest --test-dir build/test --output-on-failure -j "$JOBS" \
    --timeout 300 2>&1 | tee "$log" || rc=$?
  phase_end "tests"
  slowest_tests "$log" "$results"
  return $rc
}

# What a test costs under the sanitizers is watched here: the ten slowest GoogleTest cases (from
# the results each test program writes) and the sum of their times, the number of cases that
# ran, and CTest's own sum of its test times ("Test #12: Name ....   Passed  1.23 sec").
slowest_tests() { # <ctest output> <folder of GoogleTest results>
  local cases
  cases=$(cat "$2"/*.xml 2>/dev/null | awk '/<testcase / {
    name = $0; sub(/^.*<testcase name="/, "", name); sub(/".*$/, "", name)
    suite = $0; sub(/^.*classname="/, "", suite); sub(/".*$/, "", suite)
    time = $0; sub(/^.* time="/, "", time); sub(/".*$/, "", time)
    printf "%9.2f s  %s.%s\n", time, suite, name }')
  echo "== the ten slowest test cases"
  printf '%s\n' "$cases" | sort -rn | awk 'NF && NR <= 10'
  printf '%s\n' "$cases" | awk 'NF { sum += $1; n++ }
    END { printf "%9.0f s  the sum of the times of %d test cases\n", sum, n }'
  awk '/Test +#[0-9]+: .* sec$/ { sum += $(NF - 1); n++ }
       END { printf "%9.0f s  CTest'"'"'s sum of the times of its %d tests\n", sum, n }' "$1"
}

# The end-to-end road with its second run on a fresh copy, which must give the same pictures:
# it doubles the road's time, more than CI's budget for the tests can spare (see the README).
cmd_e2e() {
  setup
  build_tests
  phase "running the end-to-end road twice"
  export_test_environment
  local rc=0
  ROAD_SECOND_RUN=1 ctest --test-dir build/test --output-on-failure -L e2e "$@" || rc=$?
  phase_end "end-to-end road"
  return $rc
}

cmd_tsan() {
  setup
  configure_and_build build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$SANITIZED_FLAGS" \
    -DSV_TSAN=ON -DSV_SANITIZE=OFF -DSV_TESTS=ON $BUILD_COST_FLAGS
  phase "testing under ThreadSanitizer"
  export QT_QPA_PLATFORM=offscreen EGL_PLATFORM=surfaceless
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan.supp}
  local rc=0
  bash scripts/with-postgis.sh bash scripts/with-mariadb.sh ctest --test-dir build/tsan --output-on-failure -j "$JOBS" \
    --timeout 600 -L threads "$@" || rc=$?
  phase_end "tests"
  return $rc
}

case "${1:-}" in
  run) shift; cmd_run "$@" ;;
  test) shift; cmd_test "$@" ;;
  tsan) shift; cmd_tsan "$@" ;;
  e2e) shift; cmd_e2e "$@" ;;
  *) echo "usage: $0 run|test|tsan|e2e" >&2; exit 2 ;;
esac
