# The test harness every test script sources: the list of a script's groups,
# a work directory, cases that pass or fail by the notes they collect, named
# skips, the closing "N passed, N failed" line, the one runner of a case as a
# row, and one writer of BMP files.
#
#   groups=('NAME WHERE [COMMAND...]' ...)
#                        a script's groups, each named once, here alone: WHERE
#                        is "any" (natively, under an emulator and with
#                        sanitizers), "native" (not under an emulator) or
#                        "plain" (natively and without sanitizers); COMMAND
#                        runs it, group_NAME (each "-" a "_") unless given
#   lib_groups "$@"      answers "SCRIPT --groups [emulator] [sanitizers]": the
#                        groups that can run in such a build, one a line (what
#                        tests/CMakeLists.txt registers); else exits 2 unless
#                        the first argument is a group
#   run_group GROUP      runs the group's command
#   lib_start            makes $work (removed at exit) and zeroes the counts
#   new_case NAME        starts a case in a fresh directory $dir (writable by all)
#   note TEXT...         records a problem with the case
#   end_case             passes the case if nothing was noted, else fails it
#   record NAME [PROBLEM...]   a whole case in one call
#   skip_case NAME REASON      a case that cannot run here says why
#   skip_group REASON    the whole group cannot run here: exit 77
#   need TOOL...         skip_group unless every TOOL is on the PATH
#   finish               the closing line; exit 1 on a failure, 77 if nothing ran
#
#   row NAME SET-UP ARGUMENTS STATUS STDERR FILES [STDOUT]
#                        a case: SET-UP in a fresh $dir, then the program there
#                        ($prog, under the words of ${runner[@]} and ${emu[@]},
#                        which the script sets), judged exactly:
#     SET-UP     shell commands run in the case's directory first
#     ARGUMENTS  the program's arguments as shell words, redirections included
#     STATUS     its exit status
#     STDERR     its lines on standard error, "|" between them, "" for none:
#                each line exactly "bmplist: " and then this, ended by LF, or
#                under an emulator (a Windows program) by CR LF. The one
#                exception, marked where used: a line that ends in {os} is that
#                line up to {os} and then the operating system's own reason
#                (strerror's text, such as "Permission denied", which Wine
#                words differently), any text of one line
#     FILES      "FILE=WANT" words: WANT the hex of the file's bytes (nothing
#                for an empty file), "@OTHER" for the bytes of the file OTHER,
#                "dir", "absent", or "untouched" alone for a directory whose
#                names, sizes, times and bytes stay as they were
#     STDOUT     exactly what it prints on standard output: "" (the default)
#                for nothing, "@FILE" for the bytes of FILE, else these bytes
# shellcheck shell=bash
# The sourcing script sets groups, prog and emu.
# shellcheck disable=SC2154

lib_groups() {
    local entry name where emulator=false sanitizers=false word
    if [ "${1:-}" = --groups ]; then
        shift
        for word in "$@"; do
            case $word in
                emulator) emulator=true ;;
                sanitizers) sanitizers=true ;;
                *) echo "$0: --groups takes emulator and sanitizers, not $word" >&2; exit 2 ;;
            esac
        done
        for entry in "${groups[@]}"; do
            read -r name where _ <<<"$entry"
            case $where in
                any) echo "$name" ;;
                native) $emulator || echo "$name" ;;
                plain) $emulator || $sanitizers || echo "$name" ;;
                *) echo "$0: group $name: WHERE is any, native or plain, not $where" >&2; exit 2 ;;
            esac
        done
        exit 0
    fi
    for entry in "${groups[@]}"; do
        read -r name _ <<<"$entry"
        [ "$name" != "${1:-}" ] || return 0
    done
    echo "$0: unknown group ${1:-(none)}; $0 --groups lists them" >&2
    exit 2
}
run_group() {
    local entry name command=()
    for entry in "${groups[@]}"; do
        read -r name _ <<<"$entry"
        [ "$name" = "$1" ] || continue
        read -ra command <<<"$entry"
        command=("${command[@]:2}")
        [ ${#command[@]} -gt 0 ] || command=("group_${name//-/_}")
        "${command[@]}"
        return
    done
}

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

# The row runner (the header above says what a row holds).
# shellcheck disable=SC2034 # read in the command row evaluates
runner=()
# snapshot: the names, sizes, times and bytes of the files in $dir
snapshot() { (cd "$dir" && stat -c '%n %s %Y' ./* 2>/dev/null && for f in ./*; do [ -f "$f" ] && hex "$f"; done); }
# shown FILE: FILE's first bytes on one line, "|" for LF, \r for CR
shown() { head -c 300 "$1" | sed -z 's/\r/\\r/g; s/\n/|/g' | tr -d '\0'; }
row() {
    local name=$1 setup=$2 args=$3 want_status=$4 want_err=$5 want_files=$6 want_out=${7-} before='' word file want
    new_case "$name"
    (cd "$dir" && eval "$setup") >"$work/setup.log" 2>&1 || note "the set-up failed: $(head -c 200 "$work/setup.log")"
    [ "$want_files" != untouched ] || { touch -d '2001-02-03 04:05:06' "$dir"/* 2>/dev/null; before=$(snapshot); }
    # Bounded in time and in file size, so that a runaway cannot fill the disk.
    (cd "$dir" && ulimit -f 2000000 && set -o pipefail &&
        eval "timeout 60 \"\${runner[@]}\" \"\${emu[@]}\" \"\$prog\" $args") >"$work/stdout" 2>"$work/stderr"
    status=$?
    [ "$status" = "$want_status" ] || note "exit status $status, not $want_status"
    expect_stderr "$want_err"
    case $want_out in
        @*) cmp -s "$work/stdout" "${want_out#@}" || note "stdout is [$(shown "$work/stdout")], not [$(shown "${want_out#@}")]" ;;
        *) cmp -s "$work/stdout" <(printf '%s' "$want_out") ||
               note "stdout is [$(shown "$work/stdout")], not [$(shown <(printf '%s' "$want_out"))]" ;;
    esac
    if [ "$want_files" = untouched ]; then
        [ "$before" = "$(snapshot)" ] || note "the directory changed"
    else
        for word in $want_files; do
            file=${word%%=*} want=${word#*=}
            case $want in
                dir) [ -d "$dir/$file" ] || note "$file is no directory" ;;
                @*) cmp -s "$dir/$file" "$dir/${want#@}" || note "$file differs from ${want#@}" ;;
                absent) if [ -e "$dir/$file" ] || [ -L "$dir/$file" ]; then note "$file exists"; fi ;;
                *) if [ ! -f "$dir/$file" ]; then note "$file missing"
                   elif [ "$(hex "$dir/$file")" != "$want" ]; then
                       note "$file is [$(hex "$dir/$file" | head -c 100)] not [${want:0:100}]"
                   fi ;;
            esac
        done
    fi
    end_case
}
# expect_stderr "LINE|LINE...": standard error is exactly these lines, each
# "bmplist: " and the line, a line that ends in {os} taking the rest of its
# line from what was printed (one line's text, at least a byte of it)
expect_stderr() {
    local want=() got=() line rest i text='' eol=$'\n' cr=''
    [ ${#emu[@]} -eq 0 ] || eol=$'\r\n' cr=$'\r'  # Windows ends console lines in CR LF
    [ -z "$1" ] || IFS='|' read -ra want <<<"$1"
    mapfile -t got <"$work/stderr"
    for ((i = 0; i < ${#want[@]}; i++)); do
        line="bmplist: ${want[i]}"
        if [[ $line == *'{os}' ]]; then
            line=${line%'{os}'} rest=${got[i]-}
            rest=${rest%"$cr"}
            [[ $rest != "$line"?* || $rest == *$'\r'* ]] || line=$rest
        fi
        text+=$line$eol
    done
    printf '%s' "$text" >"$work/stderr.want"
    cmp -s "$work/stderr" "$work/stderr.want" || note "stderr is [$(shown "$work/stderr")], not [$(shown "$work/stderr.want")]"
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
