#!/usr/bin/env bash
# bmplist run from the example build files as a user copies them: the
# Makefile of examples/make and the CMake project of examples/cmake, with a
# counting bmplist on the PATH, the binary they assemble compared with
# display.out, and the failed builds that --strict and failures make.
#
# usage: build_examples.sh GROUP PROGRAM REFERENCE
#   GROUP  one of the groups below (build_examples.sh --groups lists those
#          that run in a build)
# The scripts written here hold literal dollar signs.
# shellcheck disable=SC2016
# The groups run through run_group, which shellcheck cannot follow.
# shellcheck disable=SC2317
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"
# The groups, each where it can run (lib.sh says how): the example builds and
# their assemblers run on Linux.
groups=(
    'make native'
    'cmake native'
)
lib_groups "$@"
group=$1
prog=$(realpath "$2")
ref=$(realpath "$3")
examples=$here/../examples
fixtures=$here/fixtures
lib_start

# A bmplist, and a convert (ImageMagick 6), on the PATH that count their runs
# in $work/runs and $work/converts.
counting_path() {
    mkdir -p "$work/bin"
    printf '#!/bin/sh\necho run >>"%s/runs"\nexec "%s" "$@"\n' "$work" "$prog" >"$work/bin/bmplist"
    printf '#!/bin/sh\necho run >>"%s/converts"\nexec convert-im6.q16 "$@"\n' "$work" >"$work/bin/convert"
    chmod 755 "$work/bin/bmplist" "$work/bin/convert"
    chmod 777 "$work"
    : >"$work/runs"
    : >"$work/converts"
    chmod 666 "$work/runs" "$work/converts"
    export PATH=$work/bin:$PATH
}
runs() { wc -l <"$work/runs"; }
converts() { wc -l <"$work/converts"; }
# arrow_bmp FILE: FILE the arrow in the layout that shows as drawn, no warning under --strict
arrow_bmp() {
    local art
    mapfile -t art < <(layout "${arrow[@]}")
    bmp "$1" "$(art_rows "${art[@]}")"
}
# arrow_png FILE: FILE the arrow as an 8-column drawing, black on white
arrow_png() {
    local line
    { echo "P2 8 ${#arrow[@]} 255"; for line in "${arrow[@]}"; do line=${line//#/0 }; echo "${line//./255 }"; done; } |
        pnmtopng >"$1"
}
# expected BITMAP: $work/expected/expected.out is what BITMAP lists as
expected() { rm -rf "$work/expected"; mkdir "$work/expected" && (cd "$work/expected" && "$ref" --from "$1"); }

group_make() {
    need make ca65 ld65 convert-im6.q16 pnmtopng
    local d=$work/project icons before
    counting_path
    mkdir -p "$d/icons" && cp "$examples/make/Makefile" "$d/"
    cp "$examples/display.bmp" "$d/icons/smiley.bmp"
    arrow_bmp "$d/icons/arrow-up.bmp"
    arrow_bmp "$d/icons/zz.bmp"
    cp "$examples/icon.png" "$d/icons/face.png"
    # built LABEL=BYTES...: icons.s holds these labels, in this order, each
    # with the listing of BYTES, and icons.bin their bytes
    built() {
        local word labels='' bytes=''
        for word in "$@"; do
            labels+="${word%%=*}:"$'\n' bytes+=${word#*=}
        done
        [ "$(sed 's/ .*//' "$d/icons.s")" = "${labels%$'\n'}" ] && [ "$(hex "$d/icons.bin")" = "$bytes" ] &&
            grep -q '^face: .byte \$' "$d/icons.s"
    }
    local SMILEY=3c42a581a599423c ARROW=183c7e181818
    icons=("arrow_up=$ARROW" "smiley=$SMILEY" "zz=$ARROW" "face=$SMILEY")
    # make_runs NAME RUNS CONVERTS [MAKE ARG...]: make succeeds, bmplist and
    # convert have run RUNS and CONVERTS times in all, and icons.bin holds the icons
    make_runs() {
        local name=$1 want_runs=$2 want_converts=$3; shift 3
        if make -C "$d" "$@" >"$work/log" 2>&1 && [ "$(runs)" = "$want_runs" ] && [ "$(converts)" = "$want_converts" ] &&
            built "${icons[@]}"; then
            record "$name"
        else
            record "$name" "$(runs) runs, $(converts) converts; icons.s: $(tr '\n' '|' <"$d/icons.s" | head -c 300); $(tail -n 5 "$work/log")"
        fi
    }
    if diff <(sed -n '/^```make$/,/^```$/p' "$here/../README.md" | sed '1d;$d') "$examples/make/Makefile" >"$work/log"
    then
        record "the README shows examples/make/Makefile verbatim"
    else
        record "the README shows examples/make/Makefile verbatim" "$(head -n 10 "$work/log")"
    fi
    make_runs "from clean, make -j8 lays out the drawing once, runs bmplist once for each of four icons, builds the binary" 4 1 -j8
    if [ -f "$d/bitmaps/face.bmp" ] && cmp -s "$d/bitmaps/face.out" <(xxd -r -p <<<"$SMILEY"); then
        record "the drawing's bitmap stays, and lists as the smiley"
    else
        record "the drawing's bitmap stays, and lists as the smiley" "bitmaps/ holds: $(ls "$d/bitmaps" 2>&1)"
    fi
    before=$(stat -c '%n %y' "$d"/icons.* "$d"/bitmaps/*)
    make_runs "a second make runs nothing" 4 1
    if [ "$(stat -c '%n %y' "$d"/icons.* "$d"/bitmaps/*)" = "$before" ]; then
        record "a second make makes nothing"
    else
        record "a second make makes nothing" "a file was made again"
    fi
    touch "$d/icons/smiley.bmp"
    make_runs "a touched icon runs bmplist once more" 5 1 -j8
    # A name that starts with a digit gets a _ before it, as no assembler takes a label that starts with one.
    arrow_png "$d/icons/2arrow.png"
    icons=("arrow_up=$ARROW" "smiley=$SMILEY" "zz=$ARROW" "_2arrow=$ARROW" "face=$SMILEY")
    make_runs "an added drawing, icons/2arrow.png, is laid out and listed, it alone, behind the label _2arrow" 6 2 -j8
    arrow_png "$d/icons/face.png"
    icons=("arrow_up=$ARROW" "smiley=$SMILEY" "zz=$ARROW" "_2arrow=$ARROW" "face=$ARROW")
    make_runs "a changed drawing is laid out and listed again, it alone" 7 3 -j8
    rm "$d/icons/zz.bmp"
    icons=("arrow_up=$ARROW" "smiley=$SMILEY" "_2arrow=$ARROW" "face=$ARROW")
    make_runs "a removed icon leaves icons.s and icons.bin, with no run of bmplist" 7 3
    rm "$d/icons/2arrow.png"
    icons=("arrow_up=$ARROW" "smiley=$SMILEY" "face=$ARROW")
    make_runs "a removed drawing leaves them too" 7 3
    make_runs "and then a make runs nothing" 7 3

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
    icons=("arrow_up=$ARROW" "smiley=$SMILEY" "zz=$ARROW" "face=$ARROW")
    make_runs "the mended icon builds" 10 3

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

    # Two icons that give one label: FIRST SECOND LABEL, FIRST the one make
    # lists first (the .bmp icons, then the drawings, each in order of name).
    # The build fails naming both, and again, until one goes; then FIRST
    # alone builds behind LABEL.
    local clash first second label p
    for clash in "a-b.bmp a_b.png a_b" "a.b.bmp a_b.bmp a_b" "2arrow.bmp _2arrow.png _2arrow" "up.bmp up.png up"; do
        read -r first second label <<<"$clash"
        new_case "icons/$first and icons/$second, both the label $label, fail make, naming both"
        p=$dir/project
        mkdir -p "$p/icons" && cp "$examples/make/Makefile" "$p/"
        for f in "$first" "$second"; do
            case $f in *.png) arrow_png "$p/icons/$f" ;; *) arrow_bmp "$p/icons/$f" ;; esac
        done
        if make -C "$p" >"$work/log" 2>&1; then
            note "make succeeded"
        elif ! grep -qxF "icons.s: icons/$first and icons/$second both give the label $label: rename one" "$work/log"; then
            note "make did not say so: $(tail -n 3 "$work/log")"
        elif [ -e "$p/icons.s" ]; then
            note "icons.s is left"
        elif make -C "$p" >"$work/log" 2>&1; then
            note "the next make succeeded"
        fi
        rm "$p/icons/$second"
        if ! make -C "$p" >"$work/log" 2>&1; then
            note "without icons/$second make failed: $(tail -n 3 "$work/log")"
        elif [ "$(cat "$p/icons.s")" != "$label: .byte \$18,\$3c,\$7e,\$18,\$18,\$18" ]; then
            note "without icons/$second icons.s is [$(head -c 200 "$p/icons.s")]"
        fi
        end_case
    done

    # make splits a name at its spaces: such an icon stops make before it
    # runs anything, naming it.
    new_case "an icon whose name has a space stops make, naming it, before anything runs"
    p=$dir/project
    mkdir -p "$p/icons" && cp "$examples/make/Makefile" "$p/"
    arrow_bmp "$p/icons/my icon.bmp"
    arrow_bmp "$p/icons/ok.bmp"
    before=$(runs)
    if make -C "$p" >"$work/log" 2>&1; then
        note "make succeeded"
    elif ! grep -qF "*** make cannot take a name with a space: rename 'icons/my icon.bmp'.  Stop." "$work/log"; then
        note "make did not say so: $(tail -n 3 "$work/log")"
    fi
    [ "$(runs)" = "$before" ] || note "bmplist ran"
    [ ! -e "$p/icons.s" ] || note "icons.s was made"
    # make clean would take the name's words for files to remove, in the
    # project and outside icons/.
    : >"$p/icon.out"
    ! make -C "$p" clean >"$work/log" 2>&1 || note "make clean succeeded"
    [ -e "$p/icon.out" ] || note "make clean removed icon.out"
    end_case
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

run_group "$group"
finish
