#!/usr/bin/env bash
# Black-box cases for bmplist: each runs the program in a fresh directory and
# compares the files it leaves there byte for byte, its exit status and what it
# printed.
#
# usage: cli.sh GROUP PROGRAM [REFERENCE [HOLD]]
#   GROUP      conversion | listing | failures | random | large | posix
#   PROGRAM    the bmplist executable; REFERENCE and HOLD the test helpers
#   EMULATOR   words to run both under (e.g. "wine"); empty to run them directly
set -u
group=$1
prog=$(realpath "$2")
ref=${3:+$(realpath "$3")}
hold=${4:+$(realpath "$4")}
read -ra emu <<<"${EMULATOR:-}"

work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
passed=0 failed=0 problems=()

# A 62-byte header as a 32 x 2 one-bit BMP has it, and 62 other bytes: the
# converter must not look at either.
header=424d46000000000000003e000000280000002000000002000000010001000000000008000000130b0000130b0000000000000000000000000000ffffff00
other=$(printf 'ff%.0s' {1..31}; printf '0a0d1a%.0s' {1..10}; printf '00')

# hex FILE: the bytes of FILE as lower-case hex pairs without spaces
hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }
# put FILE HEX: writes the bytes HEX (spaces allowed) to FILE
put() { local h=${2// /}; printf '%b' "$(sed 's/../\\x&/g' <<<"$h")" >"$1"; }
# listing TEXT: the hex of TEXT with the CR LF line end, or nothing for "-"
listing() { [ "$1" = - ] || printf '%s\r\n' "$1" | od -An -v -tx1 | tr -d ' \n'; }
# rows_for HEX: pixel rows whose display.out is HEX: a row (v>>6) 00 00 (v&3f) folds to v
rows_for() {
    local h=${1// /} i v rows=
    for ((i = ${#h} - 2; i >= 0; i -= 2)); do
        v=$((16#${h:i:2}))
        rows+=$(printf '%02x0000%02x' $((v >> 6)) $((v & 63)))
    done
    printf '%s' "$rows"
}

new_case() { case_name=$1; dir=$(mktemp -d "$work/case.XXXXXX"); chmod 777 "$dir"; notes=(); }
# run [ARG...]: runs the program in the case's directory
# (bounded in time and in file size, so that a runaway cannot fill the disk)
run() {
    (cd "$dir" && ulimit -f 2000000 && exec timeout 300 "${runner[@]}" "${emu[@]}" "$prog" "$@") \
        >"$work/stdout" 2>"$work/stderr"
    status=$?
}
runner=()
note() { notes+=("$*"); }
expect_file() {
    if [ ! -f "$dir/$1" ]; then note "$1 missing"; return; fi
    local got; got=$(hex "$dir/$1")
    [ "$got" = "$2" ] || note "$1 is [${got:0:120}] not [${2:0:120}] (${#got} vs ${#2} hex digits)"
}
expect_absent() { [ ! -e "$dir/$1" ] || note "$1 exists"; }
expect_status() { [ "$status" = "$1" ] || note "exit status $status, not $1"; }
expect_quiet() {
    expect_status 0
    [ ! -s "$work/stdout" ] || note "printed on stdout: $(head -c 200 "$work/stdout")"
    [ ! -s "$work/stderr" ] || note "printed on stderr: $(head -c 200 "$work/stderr")"
}
# expect_failures "FILE: WHAT" ...: exit 1, nothing on stdout, and exactly these
# stderr lines, each "bmplist: FILE: WHAT: REASON" with a non-empty reason
expect_failures() {
    expect_status 1
    [ ! -s "$work/stdout" ] || note "printed on stdout: $(head -c 200 "$work/stdout")"
    local want got
    want=$(printf 'bmplist: %s\n' "$@")
    got=$(tr -d '\r' <"$work/stderr" | sed -n 's/^\(bmplist: [^:]*: [^:]*\): [^:][^:]*$/\1/p')
    [ "$got" = "$want" ] && [ "$(wc -l <"$work/stderr")" = $# ] ||
        note "stderr is [$(tr '\n' '|' <"$work/stderr")], not lines for [$(printf '%s|' "$@")]"
}
end_case() {
    if [ ${#notes[@]} -eq 0 ]; then
        passed=$((passed + 1)); echo "ok   $case_name"
    else
        failed=$((failed + 1)); problems+=("$case_name"); echo "FAIL $case_name"
        printf '       %s\n' "${notes[@]}"
    fi
}
finish() {
    [ $failed -eq 0 ] || printf 'failed: %s\n' "${problems[@]}"
    echo "$passed passed, $failed failed"
    [ $failed -eq 0 ]
    exit
}
skip_group() { echo "skipped: $*"; exit 77; }

# bitmap SPEC: the bytes of a bitmap, SPEC being parts joined by "+" (H and G
# for the two headers, else hex), optionally cut to its first N bytes by ":N"
bitmap() {
    local spec=${1%%:*} part h=
    local IFS=+
    for part in $spec; do
        case $part in H) h+=$header ;; G) h+=$other ;; -) ;; *) h+=$part ;; esac
    done
    [ "$1" = "${1#*:}" ] || h=${h:0:$((2 * ${1#*:}))}
    printf '%s' "$h"
}

group_conversion() {
    # name | bitmap | display.out | display.txt without its CR LF ("-": empty file)
    while IFS='|' read -r name spec out txt; do
        new_case "$name"
        put "$dir/display.bmp" "$(bitmap "$spec")"
        run
        expect_quiet
        expect_file display.bmp "$(bitmap "$spec")"
        expect_file display.out "$out"
        expect_file display.txt "$(listing "$txt")"
        end_case
    done <<'ROWS'
two rows, the last read first|H+12345678+00000080|82fd|$82,$fd
three rows and three trailing bytes|H+12345678+00000080+ffffffff+eeeeee|ff82fd|$ff,$82,$fd
white space and line ends are pixels|H+20202020+0a0d2009|dbaa|$db,$aa
a row folding to a line feed|H+0000000a|0a|$a
any other header gives the same bytes|G+12345678+00000080|82fd|$82,$fd
empty bitmap|-||-
1 byte|H:1||-
58 bytes|H:58||-
61 bytes|H:61||-
62 bytes|H||-
65 bytes|H+01020304:65||-
66 bytes|H+00000001:66|01|$1
69 bytes|H+00000001+ffffff:69|01|$1
70 bytes|H+00000001+00000002:70|0201|$2,$1
rows folding to 20 1a 0d 0a and ff|H+00000020+0000001a+0000000d+0000000a+1a1a1a1a|ff0a0d1a20|$ff,$a,$d,$1a,$20
ROWS

    new_case "a longer earlier display.out and display.txt are replaced whole"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
    head -c 5000 /dev/zero | tr '\0' 'x' >"$dir/display.out"
    head -c 5000 /dev/zero | tr '\0' 'y' >"$dir/display.txt"
    run
    expect_quiet
    expect_file display.out 82fd
    expect_file display.txt "$(listing '$82,$fd')"
    end_case

    new_case "an empty bitmap empties earlier files, with no lone line end"
    : >"$dir/display.bmp"
    printf 'stale' >"$dir/display.out"
    printf '$1,$2\r\n' >"$dir/display.txt"
    run
    expect_quiet
    expect_file display.out ""
    expect_file display.txt ""
    end_case

    new_case "arguments and environment change nothing"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
    runner=(env LANG=de_DE.UTF-8 LC_ALL=C POSIXLY_CORRECT=1 BMPLIST=--help)
    run --help -o other.txt display.txt
    runner=()
    expect_quiet
    expect_file display.out 82fd
    expect_file display.txt "$(listing '$82,$fd')"
    expect_absent other.txt
    end_case

    new_case "a second run gives the same three files"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080+ffffffff)"
    run
    first=$(hex "$dir/display.bmp")/$(hex "$dir/display.out")/$(hex "$dir/display.txt")
    run
    expect_quiet
    [ "$(hex "$dir/display.bmp")/$(hex "$dir/display.out")/$(hex "$dir/display.txt")" = "$first" ] ||
        note "the second run's files differ from the first's"
    end_case
}

group_listing() {
    # display.out as the bitmap's rows make it | display.txt without CR LF
    while IFS='|' read -r out txt; do
        new_case "listing of [$out]"
        put "$dir/display.bmp" "$header$(rows_for "$out")"
        run
        expect_quiet
        expect_file display.out "${out// /}"
        expect_file display.txt "$(listing "$txt")"
        end_case
    done <<'ROWS'
00|$0
01|$1
0a|$a
0f|$f
10|$10
1a|$1a
82|$82
fd|$fd
ff|$ff
82 fd|$82,$fd
ff 82 fd|$ff,$82,$fd
0a 0d 20 09|$a,$d,$20,$9
80 c0 fe|$80,$c0,$fe
ROWS

    new_case "all 256 values in order: 1009 bytes, CR and LF only at the end"
    all= text=
    for ((v = 0; v < 256; v++)); do all+=$(printf '%02x' $v); text+=$(printf '$%x,' $v); done
    put "$dir/display.bmp" "$header$(rows_for "$all")"
    run
    expect_quiet
    expect_file display.out "$all"
    expect_file display.txt "$(listing "${text%,}")"
    size=$(wc -c <"$dir/display.txt")
    [ "$size" = 1009 ] || note "display.txt has $size bytes"
    [ "$(tr -cd '\r\n' <"$dir/display.txt" | od -An -tx1 | tr -d ' \n')" = 0d0a ] ||
        note "display.txt has CR or LF other than its one line end"
    end_case
}

group_failures() {
    new_case "a missing bitmap is reported and not created; display.out is emptied"
    printf 'earlier' >"$dir/display.out"
    run
    expect_failures "display.bmp: cannot open for reading"
    grep -qx 'bmplist: display.bmp: cannot open for reading: No such file or directory' \
        <(tr -d '\r' <"$work/stderr") || note "the reason is not ENOENT's"
    expect_absent display.bmp
    expect_file display.out ""
    expect_file display.txt ""
    end_case

    new_case "a directory as display.bmp"
    mkdir "$dir/display.bmp"
    run
    expect_failures "display.bmp: cannot open for reading"
    expect_file display.out ""
    expect_file display.txt ""
    end_case

    new_case "a directory as display.out: nothing to list"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
    mkdir "$dir/display.out"
    run
    expect_failures "display.out: cannot open for writing" "display.out: cannot open for reading"
    [ -d "$dir/display.out" ] || note "display.out is no longer a directory"
    expect_file display.txt ""
    end_case

    if [ -n "$hold" ]; then
        new_case "another process reading display.bmp does not keep it from being read"
        put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
        (cd "$dir" && exec timeout 300 "${emu[@]}" "$hold" display.bmp "$prog") >"$work/stdout" 2>"$work/stderr"
        status=$?
        expect_quiet
        expect_file display.out 82fd
        expect_file display.txt "$(listing '$82,$fd')"
        end_case
    fi

    new_case "a directory as display.txt: display.out is still complete"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
    mkdir "$dir/display.txt"
    run
    expect_failures "display.txt: cannot open for writing"
    expect_file display.out 82fd
    [ -d "$dir/display.txt" ] || note "display.txt is no longer a directory"
    end_case
}

group_random() {
    [ -n "$ref" ] || { echo "random: no reference program given"; exit 2; }
    # Sizes around the block sizes of the reads and writes (powers of two from
    # 64 KiB up), so that rows split across reads and blocks end at every phase.
    while read -r seed size; do
        new_case "random bitmap of $size bytes (seed $seed)"
        (cd "$dir" && "${emu[@]}" "$ref" "$seed" "$size") || note "reference failed"
        mv "$dir/expected.out" "$dir/expected.txt" "$work/"
        run
        expect_quiet
        cmp -s "$dir/display.out" "$work/expected.out" || note "display.out differs from the reference"
        cmp -s "$dir/display.txt" "$work/expected.txt" || note "display.txt differs from the reference"
        end_case
    done <<'ROWS'
1 3145791
2 3145790
3 1048638
4 1048639
5 4194365
6 262205
7 65601
8 786494
ROWS
}

# A bitmap past 2 GiB, where 32-bit sizes and positions would wrap: a sparse
# file of zero rows between a first row 00 00 00 01 and the last two rows
# 12 34 56 78 and 00 00 00 80. display.out then holds 82 fd, 2^29 - 2 zeros and
# 01; display.txt those as "$82,$fd," (8 bytes), "$0," each (3 bytes) and
# "$1" CR LF (4 bytes): 8 + 3 * (2^29 - 2) + 4 bytes in all.
group_large() {
    local rows=$(((1 << 29) + 1)) avail
    avail=$(df --output=avail -B1 "$work" | tail -n 1)
    [ "$avail" -gt $((6 << 30)) ] || skip_group "needs 6 GiB free in $work, has $avail bytes"
    new_case "a bitmap of 2 GiB and more converts in full"
    put "$dir/display.bmp" "${header}00000001"
    truncate -s $((62 + 4 * (rows - 2))) "$dir/display.bmp"
    put "$dir/tail" 1234567800000080
    cat "$dir/tail" >>"$dir/display.bmp" && rm "$dir/tail"
    run
    expect_quiet
    local out_size txt_size
    out_size=$(stat -c %s "$dir/display.out")
    txt_size=$(stat -c %s "$dir/display.txt")
    [ "$out_size" = $((rows)) ] || note "display.out has $out_size bytes, not $rows"
    [ "$(head -c 3 "$dir/display.out" | od -An -tx1 | tr -d ' \n')" = 82fd00 ] || note "display.out begins wrong"
    [ "$(tail -c 2 "$dir/display.out" | od -An -tx1 | tr -d ' \n')" = 0001 ] || note "display.out ends wrong"
    [ "$txt_size" = $((8 + 3 * (rows - 3) + 4)) ] || note "display.txt has $txt_size bytes"
    [ "$(head -c 11 "$dir/display.txt")" = '$82,$fd,$0,' ] || note "display.txt begins wrong"
    [ "$(tail -c 6 "$dir/display.txt" | od -An -tx1 | tr -d ' \n')" = 302c24310d0a ] || note "display.txt ends wrong"
    end_case
}

# Cases that need POSIX: an unprivileged user (root ignores file modes) and /dev/full.
group_posix() {
    [ ${#emu[@]} -eq 0 ] || skip_group "needs POSIX file modes and /dev/full, not an emulator"
    if [ "$(id -u)" = 0 ]; then
        runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        "${runner[@]}" true || skip_group "setpriv cannot drop to an unprivileged user"
    fi

    new_case "a read-only display.out keeps its bytes and is listed"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
    put "$dir/display.out" 0a0d1a
    chmod 444 "$dir/display.out"
    run
    expect_failures "display.out: cannot open for writing"
    expect_file display.out 0a0d1a
    expect_file display.txt "$(listing '$a,$d,$1a')"
    end_case

    new_case "a read-only display.txt keeps its bytes; display.out is complete"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
    printf 'earlier' >"$dir/display.txt"
    chmod 444 "$dir/display.txt"
    run
    expect_failures "display.txt: cannot open for writing"
    expect_file display.out 82fd
    expect_file display.txt "$(printf earlier | od -An -tx1 | tr -d ' \n')"
    end_case

    new_case "an unreadable display.bmp"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
    chmod 200 "$dir/display.bmp"
    printf 'earlier' >"$dir/display.out"
    chmod 666 "$dir/display.out"
    run
    expect_failures "display.bmp: cannot open for reading"
    expect_file display.out ""
    expect_file display.txt ""
    end_case

    new_case "new files are writable by their owner, as the umask leaves 0666"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
    (umask 022 && run)
    for f in display.out display.txt; do
        mode=$(stat -c %a "$dir/$f")
        [ "$mode" = 644 ] || note "$f has mode $mode, not 644"
    done
    run
    expect_quiet
    end_case

    if [ ${#runner[@]} -gt 0 ]; then
        # With no process left to the user, the writes happen without a second
        # thread. (LeakSanitizer would need a thread of its own.)
        new_case "no thread to be had: the same files"
        (cd "$dir" && "$ref" 3 3145791) || note "reference failed"
        mv "$dir/expected.out" "$dir/expected.txt" "$work/"
        (ulimit -u 1 && export ASAN_OPTIONS=detect_leaks=0 && run && exit $status)
        status=$?
        expect_quiet
        cmp -s "$dir/display.out" "$work/expected.out" || note "display.out differs from the reference"
        cmp -s "$dir/display.txt" "$work/expected.txt" || note "display.txt differs from the reference"
        end_case
    fi
    runner=()

    new_case "display.out on a full disk"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
    ln -s /dev/full "$dir/display.out"
    run
    expect_failures "display.out: write error"
    grep -q 'No space left on device' "$work/stderr" || note "the reason is not ENOSPC's"
    expect_file display.txt ""
    end_case

    new_case "display.txt on a full disk"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
    ln -s /dev/full "$dir/display.txt"
    run
    expect_failures "display.txt: write error"
    expect_file display.out 82fd
    end_case
}

"group_$group"
finish
