# The test harness every test script sources: a work directory, cases that
# pass or fail by the notes they collect, named skips, the closing
# "N passed, N failed" line, and one writer of BMP files.
#
#   lib_start            makes $work (removed at exit) and zeroes the counts
#   new_case NAME        starts a case in a fresh directory $dir (writable by all)
#   note TEXT...         records a problem with the case
#   end_case             passes the case if nothing was noted, else fails it
#   record NAME [PROBLEM...]   a whole case in one call
#   skip_case NAME REASON      a case that cannot run here says why
#   skip_group REASON    the whole group cannot run here: exit 77
#   need TOOL...         skip_group unless every TOOL is on the PATH
#   finish               the closing line; exit 1 on a failure, 77 if nothing ran
# shellcheck shell=bash

lib_start() {
    work=$(mktemp -d)
    chmod 755 "$work"
    trap 'lib_cleanup' EXIT
    passed=0 failed=0 skipped=0 problems=() notes=()
}
# A script may set lib_cleanup_extra to a command run before the work directory goes.
lib_cleanup() {
    [ -z "${lib_cleanup_extra:-}" ] || eval "$lib_cleanup_extra"
    rm -rf "$work"
}

new_case() { case_name=$1; dir=$(mktemp -d "$work/case.XXXXXX"); chmod 777 "$dir"; notes=(); }
note() { notes+=("$*"); }
end_case() {
    if [ ${#notes[@]} -eq 0 ]; then
        passed=$((passed + 1)); echo "ok   $case_name"
    else
        failed=$((failed + 1)); problems+=("$case_name"); echo "FAIL $case_name"
        printf '       %s\n' "${notes[@]}"
    fi
}
record() {
    case_name=$1; shift
    notes=("$@")
    end_case
}
skip_case() { skipped=$((skipped + 1)); echo "skip $1: $2"; }
skip_group() { echo "skipped: $*"; exit 77; }
need() {
    local t
    for t in "$@"; do command -v "$t" >/dev/null || skip_group "needs $t"; done
}
finish() {
    [ "$failed" -eq 0 ] || printf 'failed: %s\n' "${problems[@]}"
    echo "$passed passed, $failed failed, $skipped skipped"
    [ "$failed" -eq 0 ] || exit 1
    [ $((passed + failed)) -gt 0 ] || exit 77
    exit 0
}

# hex FILE: the bytes of FILE as lower-case hex pairs without spaces
hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }
# put FILE HEX: writes the bytes HEX (spaces allowed) to FILE
put() { xxd -r -p <<<"${2// /}" >"$1"; }
# le BYTES VALUE: VALUE as a little-endian number of BYTES bytes, in hex
le() {
    local n=$1 v=$2 i out=
    ((v < 0)) && v=$((v + (1 << (8 * n))))
    for ((i = 0; i < n; i++)); do out+=$(printf '%02x' $(((v >> (8 * i)) & 255))); done
    printf '%s' "$out"
}

# bmp_header [FIELD=VALUE...]: the hex of the 62-byte header of a one-bit BMP,
# 32 x 2 with black as colour 0 and white as 1 unless the fields say otherwise
# (magic, size, offset, info, width, height, planes, bits, compression)
bmp_header() {
    local magic=424d size=0 offset=62 info=40 width=32 height=2 planes=1 bits=1 compression=0 kv
    for kv in "$@"; do local "${kv?}"; done
    printf '%s' "$magic$(le 4 "$size")$(le 4 0)$(le 4 "$offset")$(le 4 "$info")$(le 4 "$width")$(le 4 "$height")"
    printf '%s' "$(le 2 "$planes")$(le 2 "$bits")$(le 4 "$compression")$(le 4 0)$(le 4 2835)$(le 4 2835)"
    printf '%s' "$(le 4 2)$(le 4 2)00000000ffffff00"
}
# bmp FILE ROWS [FIELD=VALUE...]: writes a one-bit BMP of the rows ROWS (hex, as
# stored: bottom row first), its height and size those of ROWS unless given
bmp() {
    local file=$1 rows=${2// /}; shift 2
    put "$file" "$(bmp_header height=$((${#rows} / 8)) size=$((62 + ${#rows} / 2)) "$@")$rows"
}
# art_rows LINE...: the stored rows (hex) of a picture drawn as lines of 32
# characters, top line first, "#" a set pixel (colour 1) and "." a clear one
art_rows() {
    local line bits rows=
    for line in "$@"; do
        bits=${line//#/1}
        rows=$(printf '%08x' $((2#${bits//./0})))$rows
    done
    printf '%s' "$rows"
}
# layout LINE...: each 8-pixel line of a display drawing as the 32 pixels that
# show it as drawn: its pixels 0 and 1 at 6 and 7, 2 to 7 at 26 to 31
layout() {
    local line
    for line in "$@"; do printf '......%s..................%s\n' "${line:0:2}" "${line:2:6}"; done
}
# Two display drawings, each line the bits of its byte, bit 7 first: an 8 x 8
# smiley (3c 42 a5 81 a5 99 42 3c) and an 8 x 6 arrow (18 3c 7e 18 18 18).
# shellcheck disable=SC2034 # for the scripts that source this
smiley=("..####.." ".#....#." "#.#..#.#" "#......#" "#.#..#.#" "#..##..#" ".#....#." "..####..")
# shellcheck disable=SC2034
arrow=("...##..." "..####.." ".######." "...##..." "...##..." "...##...")
# art_pgm LINE...: the same picture as a PGM, "#" black (0) and "." white (255),
# the form drawing tools start from: a drawing black on white
art_pgm() {
    local line
    echo "P2 32 $# 255"
    for line in "$@"; do line=${line//#/0 }; echo "${line//./255 }"; done
}
