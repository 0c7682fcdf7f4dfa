#!/usr/bin/env bash
# bmplist run from the example build files as a user copies them: the
# Makefile of examples/make and the CMake project of examples/cmake, with a
# counting bmplist on the PATH, the binary they assemble compared with
# display.out, and the failed builds that --strict and failures make.
#
# usage: build_examples.sh GROUP PROGRAM REFERENCE
#   GROUP  make | cmake
# The scripts written here hold literal dollar signs.
# shellcheck disable=SC2016
set -u
group=$1
prog=$(realpath "$2")
ref=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../examples
fixtures=$here/fixtures
# shellcheck source=lib.sh
. "$here/lib.sh"
lib_start

# A bmplist on the PATH that counts its runs in $work/runs.
counting_path() {
    mkdir -p "$work/bin"
    printf '#!/bin/sh\necho run >>"%s/runs"\nexec "%s" "$@"\n' "$work" "$prog" >"$work/bin/bmplist"
    chmod 755 "$work/bin/bmplist"
    chmod 777 "$work"
    : >"$work/runs"
    chmod 666 "$work/runs"
    export PATH=$work/bin:$PATH
}
runs() { wc -l <"$work/runs"; }
# arrow_bmp FILE: FILE the arrow in the layout that shows as drawn, no warning under --strict
arrow_bmp() {
    local art
    mapfile -t art < <(layout "${arrow[@]}")
    bmp "$1" "$(art_rows "${art[@]}")"
}
# expected BITMAP: $work/expected/expected.out is what BITMAP lists as
expected() { rm -rf "$work/expected"; mkdir "$work/expected" && (cd "$work/expected" && "$ref" --from "$1"); }

group_make() {
    need make ca65 ld65
    local d=$work/project
    counting_path
    mkdir -p "$d/icons" && cp "$examples/make/Makefile" "$d/"
    cp "$examples/display.bmp" "$d/icons/smiley.bmp"
    arrow_bmp "$d/icons/arrow-up.bmp"
    arrow_bmp "$d/icons/zz.bmp"
    # built: icons.bin holds the icons' bytes in the order of their names, each behind its label
    built() {
        cat "$d/icons/arrow-up.out" "$d/icons/smiley.out" "$d/icons/zz.out" | cmp -s - "$d/icons.bin" &&
            grep -q '^arrow_up: .byte ' "$d/icons.s" && grep -q '^smiley: .byte \$3c,\$42,' "$d/icons.s"
    }
    # make_runs NAME RUNS [MAKE ARG...]: make succeeds and bmplist has run RUNS times in all
    make_runs() {
        local name=$1 want=$2; shift 2
        if make -C "$d" "$@" >"$work/log" 2>&1 && [ "$(runs)" = "$want" ] && built; then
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
    make_runs "from clean, make -j8 runs bmplist once for each of three icons and builds the binary" 3 -j8
    make_runs "a second make runs nothing" 3
    touch "$d/icons/smiley.bmp"
    make_runs "a touched icon runs bmplist once more" 4 -j8

    # A warning fails the build (--strict), and keeps failing until the
    # picture is mended: no listing of it is left to look up to date.
    cp "$fixtures/pillow-1.bmp" "$d/icons/zz.bmp"
    if make -C "$d" >"$work/log" 2>&1; then
        record "an icon that warns fails make" "make succeeded"
    elif ! grep -q 'bmplist: icons/zz.bmp: warning: 364 of 512 pixels set' "$work/log"; then
        record "an icon that warns fails make" "make did not show the warning: $(tail -n 5 "$work/log")"
    elif make -C "$d" >"$work/log2" 2>&1; then
        record "an icon that warns fails make, and the next make too" "the next make succeeded"
    else
        record "an icon that warns fails make, and the next make too"
    fi
    arrow_bmp "$d/icons/zz.bmp"
    make_runs "the mended icon builds" 7

    # A failed run: a listing that is a directory. make fails, and fails again.
    rm -f "$d/icons/zz.txt" && mkdir "$d/icons/zz.txt" && touch "$d/icons/zz.bmp"
    if make -C "$d" >"$work/log" 2>&1; then
        record "a failed run fails make" "make succeeded"
    elif make -C "$d" >"$work/log2" 2>&1; then
        record "a failed run fails make" "the next make succeeded: $(tail -n 3 "$work/log2")"
    else
        record "a failed run fails make, and the next make too"
    fi
    rmdir "$d/icons/zz.txt"

    # A read-only listing, as a user root is not: after the failure no listing
    # may look up to date, so the next make either fails or lists the new picture.
    make -C "$d" clean >/dev/null && make -C "$d" >/dev/null 2>&1
    chmod -R a+rwX "$d"
    cp "$examples/display.bmp" "$d/icons/zz.bmp"  # another picture than the arrow listed before
    chmod 444 "$d/icons/zz.txt"
    local as_user=()
    [ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if "${as_user[@]}" env PATH="$PATH" make -C "$d" >"$work/log" 2>&1; then
        record "a read-only listing fails make" "make succeeded"
    else
        if "${as_user[@]}" env PATH="$PATH" make -C "$d" >"$work/log2" 2>&1 && ! grep -q '^zz: .byte \$3c,\$42,' "$d/icons.s"; then
            record "a read-only listing fails make; no stale listing afterwards" "the next make took the old listing"
        else
            record "a read-only listing fails make; no stale listing afterwards"
        fi
    fi
}

group_cmake() {
    need cmake ca65 ld65
    local generator d b before
    counting_path
    for generator in "Unix Makefiles" Ninja; do
        if [ "$generator" = Ninja ] && ! command -v ninja >/dev/null; then
            skip_case "the Ninja generator" "ninja is not installed"
            continue
        fi
        d=$work/${generator// /-}
        b="$d/build dir"
        mkdir -p "$d/src" && cp "$examples/cmake/CMakeLists.txt" "$examples/cmake/paste_listing.cmake" \
            "$examples/display.bmp" "$d/src/"
        if cmake -S "$d/src" -B "$b" -G "$generator" >"$work/log" 2>&1 && cmake --build "$b" >>"$work/log" 2>&1 &&
            cmp -s "$b/logo.bin" "$b/bitmaps/display.out"; then
            record "$generator: configures and builds the listing and the binary"
        else
            record "$generator: configures and builds the listing and the binary" "$(tail -n 5 "$work/log")"
        fi
        before=$(runs)
        touch "$d/src/display.bmp"
        if cmake --build "$b" >"$work/log" 2>&1 && [ "$(runs)" = $((before + 1)) ]; then
            record "$generator: touching display.bmp runs bmplist once more"
        else
            record "$generator: touching display.bmp runs bmplist once more" "$(runs) runs, $before before"
        fi
        arrow_bmp "$d/src/display.bmp"
        expected "$d/src/display.bmp"
        if cmake --build "$b" >"$work/log" 2>&1 && cmp -s "$b/logo.bin" "$work/expected/expected.out"; then
            record "$generator: a changed display.bmp rebuilds the listing and the binary"
        else
            record "$generator: a changed display.bmp rebuilds the listing and the binary" "$(tail -n 5 "$work/log")"
        fi
        cp "$fixtures/transparent-imagemagick.bmp" "$d/src/display.bmp"
        if cmake --build "$b" >"$work/log" 2>&1; then
            record "$generator: a bitmap that warns fails the build" "the build succeeded"
        elif ! grep -q 'bmplist: display.bmp: warning: no pixel set' "$work/log"; then
            record "$generator: a bitmap that warns fails the build" "no warning shown: $(tail -n 5 "$work/log")"
        elif cmake --build "$b" >"$work/log2" 2>&1; then
            record "$generator: a bitmap that warns fails the build, and the next build too" "the next build succeeded"
        else
            record "$generator: a bitmap that warns fails the build, and the next build too"
        fi
    done
}

case $group in
    make) group_make ;;
    cmake) group_cmake ;;
    *) echo "build_examples.sh: unknown group $group" >&2; exit 2 ;;
esac
finish
