#!/usr/bin/env bash
# The listing where users put it: behind a byte directive in real assemblers
# (ca65, dasm, xa65), and bmplist run from the example Makefile and CMake
# project; each compared byte for byte with display.out.
#
# usage: assemble.sh GROUP PROGRAM REFERENCE
#   GROUP  round-trip | make | cmake
# The listings and the scripts given to bash -c hold literal dollar signs.
# shellcheck disable=SC2016
set -u
group=$1
prog=$(realpath "$2")
ref=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../examples
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
passed=0 failed=0 problems=()

record() {  # record NAME [PROBLEM...]
    local name=$1; shift
    if [ $# -eq 0 ]; then
        passed=$((passed + 1)); echo "ok   $name"
    else
        failed=$((failed + 1)); problems+=("$name")
        echo "FAIL $name"; printf '       %s\n' "$@"
    fi
}
need() { for t in "$@"; do command -v "$t" >/dev/null || { echo "skipped: needs $t"; exit 77; }; done; }

# bitmap DIR ROWS: a fitting one-bit BMP of ROWS random rows in DIR/display.bmp
bitmap() {
    local h
    h=$(printf '424d%08x000000003e00000028000000%s%s0100010000000000' 0 "20000000" \
        "$(printf '%08x' "$2" | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/')")
    h+=$(printf '0%.0s' {1..40})00000000ffffff00
    { xxd -r -p <<<"$h"; head -c $((4 * $2)) /dev/urandom; } >"$1/display.bmp"
}

# A linker configuration for ld65 that writes the bytes and nothing else.
ld65_config='MEMORY { ROM: start = 0, size = $10000, file = %O; } SEGMENTS { CODE: load = ROM; }'

# assemble ASSEMBLER SPLIT DIR: assembles DIR/display.txt, as one line or split
# by the README's pipeline, into DIR/ASSEMBLER.bin
assemble() {
    local asm=$1 split=$2 d=$3 directive body
    case $asm in ca65) directive=.byte ;; dasm) directive=.byte ;; xa) directive=.byt ;; esac
    if [ "$split" = split ]; then
        body=$(sh "$examples/split-listing.sh" "$directive" <"$d/display.txt")
    else
        body="        $directive $(tr -d '\r' <"$d/display.txt")"
    fi
    case $asm in
        ca65)
            printf 'logo:\n%s\n' "$body" >"$d/logo.s"
            printf '%s\n' "$ld65_config" >"$d/logo.cfg"
            ca65 -o "$d/logo.o" "$d/logo.s" && ld65 -C "$d/logo.cfg" -o "$d/ca65.bin" "$d/logo.o" ;;
        dasm)
            printf '        processor 6502\n        org 0\n%s\n' "$body" >"$d/logo.asm"
            dasm "$d/logo.asm" -f3 -o"$d/dasm.bin" >/dev/null ;;
        xa)
            printf '%s\n' "$body" >"$d/logo.a65"
            xa -o "$d/xa.bin" "$d/logo.a65" ;;
    esac
}

group_round_trip() {
    need ca65 ld65 dasm xa
    local rows asm split d
    # rows | assembler | one line or split
    while read -r rows asm split; do
        d=$(mktemp -d "$work/case.XXXXXX")
        bitmap "$d" "$rows"
        (cd "$d" && "$prog") || { record "$rows rows: bmplist" "failed"; continue; }
        if assemble "$asm" "$split" "$d" >"$d/log" 2>&1 && cmp -s "$d/$asm.bin" "$d/display.out"; then
            record "$rows rows through $asm, $split"
        else
            record "$rows rows through $asm, $split" "$(head -c 300 "$d/log")"
        fi
    done <<'ROWS'
1 ca65 line
16 ca65 line
100 ca65 line
2000 ca65 line
1 dasm line
16 dasm line
100 dasm line
1 xa line
16 xa line
100 xa line
1 ca65 split
100 ca65 split
2000 ca65 split
1 dasm split
16 dasm split
100 dasm split
2000 dasm split
1 xa split
16 xa split
100 xa split
2000 xa split
ROWS
    # The README shows the split pipeline as it stands in its file.
    if grep -qxF "$(tail -n 1 "$examples/split-listing.sh")" "$here/../README.md"; then
        record "the README shows examples/split-listing.sh"
    else
        record "the README shows examples/split-listing.sh" "its pipeline is not in README.md"
    fi
}

# A bmplist on the PATH that counts its runs in $work/runs.
counting_path() {
    mkdir -p "$work/bin"
    printf '#!/bin/sh\necho run >>"%s/runs"\nexec "%s" "$@"\n' "$work" "$prog" >"$work/bin/bmplist"
    chmod 755 "$work/bin/bmplist"
    chmod 777 "$work"
    : >"$work/runs"
    chmod 666 "$work/runs"
}
runs() { wc -l <"$work/runs"; }

group_make() {
    need make ca65 ld65
    local d
    counting_path
    d=$work/project
    mkdir "$d" && cp "$examples/make/Makefile" "$examples/display.bmp" "$d/"
    export PATH=$work/bin:$PATH

    # make_runs NAME RUNS [MAKE ARG...]: make succeeds and bmplist has run RUNS times in all
    make_runs() {
        local name=$1 want=$2; shift 2
        if make -C "$d" "$@" >"$work/log" 2>&1 && [ "$(runs)" = "$want" ] && cmp -s "$d/logo.bin" "$d/display.out"
        then
            record "$name"
        else
            record "$name" "$(runs) runs; $(tail -n 5 "$work/log")"
        fi
    }
    if diff <(sed -n '/^```make$/,/^```$/p' "$here/../README.md" | sed '1d;$d') "$examples/make/Makefile" >"$work/log"
    then
        record "the README shows examples/make/Makefile verbatim"
    else
        record "the README shows examples/make/Makefile verbatim" "$(head -n 10 "$work/log")"
    fi
    make_runs "from clean, make -j8 runs bmplist once and builds the binary" 1 -j8
    make_runs "a second make runs nothing" 1
    touch "$d/display.bmp"
    make_runs "a touched display.bmp runs bmplist once more" 2 -j8

    # A failed run: display.txt a directory. make fails, and fails again.
    rm -f "$d/display.txt" && mkdir "$d/display.txt" && touch "$d/display.bmp"
    if make -C "$d" >"$work/log" 2>&1; then
        record "a failed run fails make" "make succeeded"
    elif make -C "$d" >"$work/log2" 2>&1; then
        record "a failed run fails make" "the next make succeeded: $(tail -n 3 "$work/log2")"
    else
        record "a failed run fails make, and the next make too"
    fi
    rmdir "$d/display.txt"

    # A read-only display.txt, as a user root is not: after the failure no
    # listing may look up to date, so the next make either fails or lists the
    # new picture.
    make -C "$d" clean >/dev/null && make -C "$d" >/dev/null 2>&1
    chmod -R a+rwX "$d"
    cp "$examples/../tests/fixtures/netpbm.bmp" "$d/display.bmp"
    chmod 444 "$d/display.txt"
    local as_user=()
    [ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if "${as_user[@]}" env PATH="$PATH" make -C "$d" >"$work/log" 2>&1; then
        record "a read-only display.txt fails make" "make succeeded"
    else
        mkdir "$work/expected" && (cd "$work/expected" && "$ref" --from "$d/display.bmp")
        if "${as_user[@]}" env PATH="$PATH" make -C "$d" >"$work/log2" 2>&1 &&
            ! cmp -s "$d/logo.bin" "$work/expected/expected.out"; then
            record "a read-only display.txt fails make; no stale listing afterwards" "the next make took the old listing"
        else
            record "a read-only display.txt fails make; no stale listing afterwards"
        fi
    fi
}

group_cmake() {
    need cmake ca65 ld65
    local generator d b
    counting_path
    export PATH=$work/bin:$PATH
    for generator in "Unix Makefiles" Ninja; do
        if [ "$generator" = Ninja ] && ! command -v ninja >/dev/null; then
            echo "skip the Ninja generator: ninja is not installed"
            continue
        fi
        d=$work/${generator// /-}
        b="$d/build dir"
        mkdir -p "$d/src" && cp "$examples/cmake/CMakeLists.txt" "$examples/cmake/paste_listing.cmake" \
            "$examples/display.bmp" "$d/src/"
        if cmake -S "$d/src" -B "$b" -G "$generator" >"$work/log" 2>&1 && cmake --build "$b" >>"$work/log" 2>&1 &&
            cmp -s "$b/logo.bin" "$b/bitmap/display.out"; then
            record "$generator: configures and builds the listing and the binary"
        else
            record "$generator: configures and builds the listing and the binary" "$(tail -n 5 "$work/log")"
        fi
        local before
        before=$(runs)
        touch "$d/src/display.bmp"
        if cmake --build "$b" >"$work/log" 2>&1 && [ "$(runs)" = $((before + 1)) ]; then
            record "$generator: touching display.bmp runs bmplist once more"
        else
            record "$generator: touching display.bmp runs bmplist once more" "$(runs) runs, $before before"
        fi
        cp "$here/fixtures/netpbm.bmp" "$d/src/display.bmp"
        mkdir -p "$work/expected" && (cd "$work/expected" && "$ref" --from "$d/src/display.bmp")
        if cmake --build "$b" >"$work/log" 2>&1 && cmp -s "$b/logo.bin" "$work/expected/expected.out"; then
            record "$generator: a changed display.bmp rebuilds the listing and the binary"
        else
            record "$generator: a changed display.bmp rebuilds the listing and the binary" "$(tail -n 5 "$work/log")"
        fi
        rm -rf "$work/expected"
    done
}

case $group in
    round-trip) group_round_trip ;;
    make) group_make ;;
    cmake) group_cmake ;;
    *) echo "assemble.sh: unknown group $group" >&2; exit 2 ;;
esac
[ $failed -eq 0 ] || printf 'failed: %s\n' "${problems[@]}"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ] || exit 1
[ $passed -gt 0 ] || exit 77
