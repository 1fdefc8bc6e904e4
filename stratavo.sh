#!/usr/bin/env bash
# Stratavo's two entry points for a new user:
#   ./stratavo.sh run    set up, build the release configuration, run the program on its sample
#   ./stratavo.sh test   set up, build the test configuration (sanitizers), run every test
#   ./stratavo.sh tsan   set up, build the tests under ThreadSanitizer (build/tsan), run those
#                        of the programs that start threads (CTest label "threads")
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
  configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DSV_TESTS=OFF
  if [ -x build/release/bin/stratavo ]; then
    exec build/release/bin/stratavo "$@"
  fi
  echo "The program itself is not written yet; the libraries are built in build/release/bin."
  if [ -x build/release/bin/make_sample_city ]; then
    local sample=build/release/sample/SampleCity.sqlite
    mkdir -p "$(dirname "$sample")"
    rm -rf "$sample" "${sample%.sqlite}.files"
    phase "making the sample city"
    build/release/bin/make_sample_city "$sample"
    phase_end "sample city"
    echo "The sample city model is in $sample (open it with any SQLite or GDAL tool, e.g."
    echo "ogrinfo -so $sample)."
    if [ -x build/release/bin/show_sample_city ]; then
      local picture=build/release/sample/SampleCity.png
      phase "tiling the sample city and rendering it"
      # Headless: EGL without a display, on whatever GL the machine has (llvmpipe at least).
      EGL_PLATFORM=${EGL_PLATFORM:-surfaceless} QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
        build/release/bin/show_sample_city "$sample" "$picture"
      phase_end "tile cache and picture"
    fi
    echo "'./stratavo.sh test' runs every test."
  fi
}

# The sanitizer builds: full debug information without the compiler's tracking of where each
# variable lives at every instruction, which took a fifth of the build's compile time; stack
# traces keep their functions, files and lines, and a debugger still knows every variable, if
# not always where an optimised one lives at the moment.
SANITIZED_FLAGS="-g -O1 -fno-var-tracking"

cmd_test() {
  setup
  configure_and_build build/test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$SANITIZED_FLAGS" \
    -DSV_SANITIZE=ON -DSV_TESTS=ON
  phase "testing"
  export QT_QPA_PLATFORM=offscreen EGL_PLATFORM=surfaceless
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  local rc=0
  # Tests that need a database server read it from the environment that
  # with-postgis.sh sets up around the run (a throw-away cluster on loopback).
  bash scripts/with-postgis.sh ctest --test-dir build/test --output-on-failure -j "$JOBS" \
    --timeout 300 || rc=$?
  phase_end "tests"
  return $rc
}

cmd_tsan() {
  setup
  configure_and_build build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$SANITIZED_FLAGS" \
    -DSV_TSAN=ON -DSV_SANITIZE=OFF -DSV_TESTS=ON
  phase "testing under ThreadSanitizer"
  export QT_QPA_PLATFORM=offscreen EGL_PLATFORM=surfaceless
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan.supp}
  local rc=0
  bash scripts/with-postgis.sh ctest --test-dir build/tsan --output-on-failure -j "$JOBS" \
    --timeout 600 -L threads "$@" || rc=$?
  phase_end "tests"
  return $rc
}

case "${1:-}" in
  run) shift; cmd_run "$@" ;;
  test) shift; cmd_test "$@" ;;
  tsan) shift; cmd_tsan "$@" ;;
  *) echo "usage: $0 run|test|tsan" >&2; exit 2 ;;
esac
