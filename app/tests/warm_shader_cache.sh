#!/usr/bin/env bash
# warm_shader_cache.sh <program> <sample city folder> <shader cache folder> <stamp>: fills the
# graphics driver's shader cache that every test process of the build shares (see sv_add_tests)
# by one headless run of the program's sample-city script on a copy of the test sample city.
# Without it, the first cases that draw in a fresh build folder compile the program's effects
# and the driver's variants of them (about three seconds a process under the sanitizers, paid
# again by every process that starts before the first has written them). A run that fails
# leaves a warning and the cache as far as it got: the tests then compile the rest themselves.
set -u
program=$1 sample=$2 cache=$3 stamp=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/stratavo-shader-cache.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
cp -r "$sample/SampleCity.sqlite" "$sample/SampleCity.files" "$work/"
SECONDS=0
# The tests' graphics environment (see sv_add_tests); leaks are the tests' to check.
if env -i PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" \
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen EGL_PLATFORM=surfaceless \
    LP_NUM_THREADS=0 MESA_SHADER_CACHE_DIR="$cache" ASAN_OPTIONS=detect_leaks=0 \
    STRATAVO_HEADLESS=1 STRATAVO_TIMEOUT=300 \
    "$program" -script "$(dirname "$program")/scripts/ShowSampleCity.js" \
    "$work/SampleCity.sqlite" "$work/SampleCity.png" >"$work/run.log" 2>&1; then
  echo "The test shader cache is filled ($(du -sh "$cache" | cut -f1) after ${SECONDS} s)"
else
  echo "warning: the run that fills the test shader cache failed; the tests compile their effects themselves:" >&2
  tail -n 20 "$work/run.log" >&2
fi
touch "$stamp"
