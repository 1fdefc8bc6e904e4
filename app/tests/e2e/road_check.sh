#!/usr/bin/env bash
# The road of one request, end to end: the real program runs road.js headless on a copy of the
# tiled sample city (with a thumbnail, as a model opened before has it) with two shapefiles made
# here, and what it leaves is checked from outside, by pixels (ImageMagick), by git and by
# sqlite3.
#   road_check.sh <stratavo program> <folder of the tiled sample> <work folder>
# ROAD_SECOND_RUN=1 adds a second run on a fresh copy that must give the same pictures; it
# doubles the test's time, which CI cannot spare.
set -uo pipefail

program=$1
sample=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
second_run=${ROAD_SECOND_RUN:-0}
# Differences smaller than this are the rasteriser's, not the model's.
fuzz=5%
placeholder='#ff00ff'
failures=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
expect_eq() { # <what> <expected> <actual>
    if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi
}

# The shapefile of three buildings, 80 m square and 150 m apart in a row from x0 eastwards, in
# the open band between the southern blocks and the river (the model is UTM zone 32N): written
# in geographic coordinates, so that the import has to transform them. Fields NAME and H.
make_shapefile() { # <folder> <letter> <x0>
    local folder=$1 letter=$2 x0=$3 y0=5401775 i x
    echo '"WKT","String","Real"' >"$folder/$letter.csvt"
    {
        echo "WKT,NAME,H"
        for i in 1 2 3; do
            x=$((x0 + (i - 1) * 150))
            echo "\"POLYGON(($x $y0,$((x + 80)) $y0,$((x + 80)) $((y0 + 80)),$x $((y0 + 80)),$x $y0))\",$i,$((60 + 20 * i))"
        done
    } >"$folder/$letter.csv"
    ogr2ogr -f "ESRI Shapefile" -overwrite -s_srs EPSG:32632 -t_srs EPSG:4326 \
        "$folder/$letter.shp" "$folder/$letter.csv" -oo GEOM_POSSIBLE_NAMES=WKT \
        -oo KEEP_GEOM_COLUMNS=NO
}

# One run of the program in a fresh home on a fresh copy of the model; its pictures go to
# <run>/out, its log to <run>/Stratavo.log.
run_road() { # <run folder>
    local run=$1
    rm -rf "$run"
    mkdir -p "$run/model" "$run/data" "$run/out" "$run/home/.config/Stratavo" \
        "$run/home/data/Stratavo/Stratavo 2012/logs"
    cp "$sample/sample.svdb" "$run/model/City.sqlite"
    cp -r "$sample/sample.files" "$run/model/City.files"
    # The model was opened before: it has a thumbnail, here one of a single colour that no
    # picture of the view has, so that the check below sees whether the road wrote its own.
    convert -size 100x100 "xc:$placeholder" "$run/model/City.files/Thumbnail.png" || return 1
    make_shapefile "$run/data" A 500250 >/dev/null || return 1
    make_shapefile "$run/data" B 502100 >/dev/null || return 1
    printf '[Scripting]\nRunScriptsStoredInModels=Always\n' \
        >"$run/home/.config/Stratavo/Stratavo 2012.ini"
    # The usage-data question is answered already, as after a first run.
    echo no >"$run/home/data/Stratavo/Stratavo 2012/logs/usage-data-consent"
    # The graphics driver's compiled shaders are kept between runs: compiling them again
    # costs more than the road.
    mkdir -p "$work/shader-cache"
    env HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_DATA_HOME="$run/home/data" \
        XDG_CACHE_HOME="$run/home/cache" MESA_SHADER_CACHE_DIR="$work/shader-cache" \
        QT_QPA_PLATFORM=offscreen EGL_PLATFORM=${EGL_PLATFORM:-surfaceless} \
        STRATAVO_HEADLESS=1 STRATAVO_TIMEOUT=240 STRATAVO_PROMPTS="$here/road_answers.json" \
        timeout -s KILL 270 "$program" -script "$here/road.js" "$run/model/City.sqlite" \
        "$run/data" "$run/out" >"$run/console.txt" 2>&1
    local rc=$?
    cp "$run/home/data/Stratavo/Stratavo 2012/logs/Stratavo.log" "$run/Stratavo.log" 2>/dev/null
    return $rc
}

# The number of pixels that differ between two pictures.
differing() { compare -metric AE -fuzz "$fuzz" "$1" "$2" null: 2>&1; }

# Run alone (not through ./stratavo.sh test), the sanitizers get the test run's options.
if [ -z "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
fi
if [ -z "${LSAN_OPTIONS:-}" ]; then
    export LSAN_OPTIONS=suppressions=$here/../../../scripts/lsan.supp:print_suppressions=0
fi
mkdir -p "$work"
started=$(date +%s)
first=$work/run1
run_road "$first"
rc=$?
echo "The road took $(($(date +%s) - started)) s (exit code $rc)."
if [ $rc -ne 0 ]; then
    grep -a "road: \|ERROR\|PROMPT" "$first/Stratavo.log" 2>/dev/null | tail -30
    tail -30 "$first/console.txt"
    fail "the program ended with $rc"
    exit 1
fi
out=$first/out
files=$first/model/City.files
db=$first/model/City.sqlite
grep -a "road: " "$first/Stratavo.log"

# Pixels. R_A is where P1 differs from P0, R_B where P3 differs from P1; both must be small
# regions of their own, and A's lies west of B's, as the shapefiles lie.
python3 - "$out" "$fuzz" <<'EOF' || failures=$((failures + 1))
import subprocess, sys
out, fuzz = sys.argv[1], float(sys.argv[2].rstrip('%')) / 100

read = {}
def pixels(name):
    if name in read:
        return read[name]
    raw = subprocess.run(['stream', '-map', 'rgb', '-storage-type', 'char',
                          f'{out}/{name}.png', '-'], check=True, capture_output=True).stdout
    assert len(raw) == 256 * 256 * 3, f'{name} is not 256 x 256'
    read[name] = raw
    return raw

# Differing as ImageMagick's fuzz counts: the colour distance over the largest one.
def mask(a, b):
    pa, pb, limit = pixels(a), pixels(b), (fuzz * 255) ** 2 * 3
    found = set()
    for y in range(256):
        row = slice(y * 768, (y + 1) * 768)
        if pa[row] == pb[row]:
            continue
        for x in range(256):
            i = y * 768 + x * 3
            if sum((pa[i + k] - pb[i + k]) ** 2 for k in range(3)) > limit:
                found.add((x, y))
    return found

def box(points, margin=0):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs) - margin, min(ys) - margin, max(xs) + margin, max(ys) + margin)

def inside(points, b):
    return all(b[0] <= x <= b[2] and b[1] <= y <= b[3] for x, y in points)

failed = []
def check(ok, what):
    print(('ok: ' if ok else 'FAILED: ') + what)
    if not ok:
        failed.append(what)

a, b = mask('P0', 'P1'), mask('P1', 'P3')
check(len(a) > 50, f'P1 shows A: {len(a)} pixels differ from P0')
check(len(b) > 50, f'P3 shows B: {len(b)} pixels differ from P1')
if a and b:
    ra, rb = box(a, 2), box(b, 2)
    print(f'R_A = {ra}, R_B = {rb}')
    # Three buildings with their shadows: a region, not the whole view.
    for name, r in (('R_A', ra), ('R_B', rb)):
        check((r[2] - r[0]) * (r[3] - r[1]) < 256 * 256 / 8, f'{name} is a region of the view')
    check(ra[2] < rb[0] or rb[2] < ra[0] or ra[3] < rb[1] or rb[3] < ra[1],
          'R_A and R_B lie apart')
    check((ra[0] + ra[2]) / 2 < (rb[0] + rb[2]) / 2, 'A lies west of B')
    tint = mask('P1', 'P2')
    check(len(tint) > 20, f'P2 tints the selection: {len(tint)} pixels')
    check(inside(tint, ra), 'P2 differs from P1 inside R_A only')
sys.exit(1 if failed else 0)
EOF
expect_eq "P4 equals P1 (B is not in master)" 0 "$(differing "$out/P1.png" "$out/P4.png")"
expect_eq "P5 equals P3 (B is back after the merge)" 0 "$(differing "$out/P3.png" "$out/P5.png")"
expect_eq "the thumbnail" "PNG 100x100" "$(identify -format '%m %wx%h' "$files/Thumbnail.png" 2>&1)"
# The thumbnail is the view's last picture (app.UpdateProjectThumbnail()), not the one the model
# came with: it differs from that almost everywhere and looks like P5 made small.
convert -size 100x100 "xc:$placeholder" "$work/placeholder.png"
convert "$out/P5.png" -resize '100x100!' "$work/P5-small.png"
kept=$(compare -metric AE -fuzz 20% "$files/Thumbnail.png" "$work/placeholder.png" null: 2>&1)
if [[ "$kept" =~ ^[0-9]+$ ]] && [ "$kept" -ge 9000 ]; then
    pass "the thumbnail was written anew ($kept pixels differ from the old one)"
else
    fail "the thumbnail is the one the model came with ($kept pixels differ from it)"
fi
like=$(compare -metric RMSE "$files/Thumbnail.png" "$work/P5-small.png" null: 2>&1)
like=${like#*(}
like=${like%)*}
if python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < 0.15 else 1)" "$like" 2>/dev/null; then
    pass "the thumbnail shows P5 (normalised RMSE $like)"
else
    fail "the thumbnail does not show P5 (normalised RMSE $like)"
fi

# git, in the model's repository.
g() { git -C "$files" "$@"; }
merge=$(g rev-parse -q --verify refs/heads/master)
expect_eq "master's last commit" "Committing merge P1" "$(g log -1 --format=%s "$merge")"
expect_eq "the merge's parents" 2 "$(g log -1 --format=%P "$merge" | wc -w)"
# Master's own line, oldest first: A's import, then the commit that carries the description.
subjects=$(g log --first-parent --reverse --format='%H %s' "$merge^1")
import_a=$(echo "$subjects" | grep -n ' Commit imported data\.$' | head -1 | cut -d: -f1)
described=""
while read -r commit _; do
    if g show --format= "$commit" -- exploded/Buildings | grep -q '^+.*"Changed on master"'; then
        described=$(echo "$subjects" | grep -n "^$commit " | cut -d: -f1)
    fi
done <<<"$subjects"
if [ -n "$import_a" ] && [ -n "$described" ] && [ "$import_a" -lt "$described" ]; then
    pass "master: A's import ($import_a), then the description ($described), then the merge"
else
    fail "master's line: A's import at [$import_a], the description at [$described]"
    echo "$subjects"
fi
expect_eq "P1's import in the merge's second parent" "Commit imported data." \
    "$(g log --format=%s "$merge^1..$merge^2" | grep -x 'Commit imported data\.' | head -1)"
expect_eq "the branch P1" P1 "$(g for-each-ref --format='%(refname:short)' refs/heads/P1)"
# The thumbnail is derived: no version holds it, and it leaves the working tree clean.
expect_eq "git status" "" "$(g status --porcelain --untracked-files=all)"
expect_eq "the thumbnail in no version" "" "$(g log --all --format=%H -- Thumbnail.png)"
buckets=$(g grep -h -e '"A-[123]"' -e '"B-[123]"' master -- exploded/Buildings)
expect_eq "master's buckets: the six buildings" 6 "$(echo "$buckets" | grep -c .)"
expect_eq "master's buckets: their external ids" "0 0 1 1 2 2" \
    "$(echo "$buckets" | python3 -c '
import json, sys
print(" ".join(sorted(json.loads(l.rstrip().rstrip(","))[4] for l in sys.stdin)))')"
expect_eq "master's buckets: A-1's description" 1 \
    "$(echo "$buckets" | grep -c '"A-1","Changed on master"')"

# The database.
expect_eq "the imported buildings" "A-1|80.0|8.0|Changed on master
A-2|100.0|10.0|
A-3|120.0|12.0|
B-1|80.0|8.0|
B-2|100.0|10.0|
B-3|120.0|12.0|" "$(sqlite3 "$db" "SELECT _Name, printf('%.1f', _Height), printf('%.1f', _RoofHeight),
    coalesce(_Description, '') FROM Buildings WHERE _Name GLOB '[AB]-*' ORDER BY _Name")"
expect_eq "the buildings, the six new ones with them" 339 \
    "$(sqlite3 "$db" "SELECT count(*) FROM Buildings")"
expect_eq "nothing marked INVALID" 0 "$(sqlite3 "$db" "SELECT count(*) FROM Buildings WHERE _DataSourceID = 'INVALID'")"

# The log.
expect_eq "JavaScript errors" 0 "$(grep -ac 'JavaScript error:' "$first/Stratavo.log")"
expect_eq "the prompts" 'PROMPT: dialog "orv::MergeProposalsDialog" -> 1 (filled: listView)
PROMPT: dialog "orv::NewProposalDialog" -> 1 (filled: descTextEdit, nameLineEdit)' \
    "$(grep -ao 'PROMPT: .*' "$first/Stratavo.log" | sort)"

# A second run on a fresh copy gives the same pictures.
if [ "$second_run" = 1 ]; then
    if run_road "$work/run2"; then
        for p in P0 P1 P2 P3 P4 P5; do
            expect_eq "the second run's $p" 0 "$(differing "$out/$p.png" "$work/run2/out/$p.png")"
        done
    else
        fail "the second run ended with $?"
        grep -a "road: \|ERROR\|PROMPT" "$work/run2/Stratavo.log" 2>/dev/null | tail -30
    fi
fi

echo "The check took $(($(date +%s) - started)) s."
if [ $failures -ne 0 ]; then
    echo "$failures checks failed; the run is in $work"
    exit 1
fi
rm -rf "$work/run1" "$work/run2"
echo "The road of one request is whole."
