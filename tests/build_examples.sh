#!/usr/bin/env bash
# bmplist run from the example build files as a user copies them: the
# Makefile of examples/make, with a counting bmplist on the PATH, and the
# CMake project of examples/cmake, through the CMake package installed from
# the build under test into a prefix (and a project of its own); the binary
# they assemble compared with display.out, and the failed builds that
# --strict and failures make.
#
# usage: build_examples.sh GROUP PROGRAM REFERENCE
#   GROUP  one of the groups below (build_examples.sh --groups lists those
#          that run in a build)
#   PROGRAM  the build's bmplist; cmake installs the build tree it lies in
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
# png FILE LINE...: FILE the drawing of LINEs as a PNG, "#" black and "." white
png() {
    local file=$1 line; shift
    { echo "P2 ${#1} $# 255"; for line in "$@"; do line=${line//#/0 }; echo "${line//./255 }"; done; } | pnmtopng >"$file"
}
# arrow_png FILE: FILE the arrow as an 8-column drawing, black on white
arrow_png() { png "$1" "${arrow[@]}"; }
# A disc lit all over but its corners: 52 of 64 pixels, mostly set.
disc=("..####.." ".######." "########" "########" "########" "########" ".######." "..####..")
DISC=3c7effffffff7e3c
# expected BITMAP: $work/expected/expected.out is what BITMAP lists as
expected() { rm -rf "$work/expected"; mkdir "$work/expected" && (cd "$work/expected" && "$ref" --from "$1"); }
# by_bmplist FILE [ARG...]: $work/by/ holds the files bmplist writes for a copy of FILE, with ARGs and --c
by_bmplist() {
    local file=$1; shift
    rm -rf "$work/by"; mkdir "$work/by" && cp "$file" "$work/by/" && (cd "$work/by" && "$prog" --c "$@" -- "${file##*/}" 2>/dev/null)
}
# the_same STEM FILE [ARG...]: STEM.out, STEM.txt and, where there is one,
# STEM.h are what bmplist writes for FILE
the_same() {
    local stem=$1 file=$2 name ext; shift 2
    by_bmplist "$file" "$@" || return 1
    name=${file##*/} name=${name%.*}
    for ext in out txt h; do
        [ "$ext" = h ] && [ ! -e "$stem.h" ] && continue
        cmp -s "$stem.$ext" "$work/by/$name.$ext" || return 1
    done
}
# a_warning LOG FILE KIND: LOG holds a warning of bmplist's about FILE, its line ending in [KIND]
a_warning() { grep -q "^bmplist: $2: warning: .* \[$3\]\$" "$1"; }

group_make() {
    need make ca65 ld65 pnmtopng
    local d=$work/project icons before p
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
    # make_runs NAME RUNS [MAKE ARG...]: make succeeds, bmplist has run RUNS
    # times in all, and icons.bin holds the icons
    make_runs() {
        local name=$1 want_runs=$2; shift 2
        if make -C "$d" "$@" >"$work/log" 2>&1 && [ "$(runs)" = "$want_runs" ] && built "${icons[@]}"; then
            record "$name"
        else
            record "$name" "$(runs) runs; icons.s: $(tr '\n' '|' <"$d/icons.s" | head -c 300); $(tail -n 5 "$work/log")"
        fi
    }
    if diff <(sed -n '/^```make$/,/^```$/p' "$here/../docs/reference.md" | sed '1d;$d') "$examples/make/Makefile" >"$work/log"
    then
        record "docs/reference.md shows examples/make/Makefile verbatim"
    else
        record "docs/reference.md shows examples/make/Makefile verbatim" "$(head -n 10 "$work/log")"
    fi
    make_runs "from clean, make -j8 runs bmplist once for each of four icons, a PNG among them, and builds the binary" 4 -j8
    if cmp -s "$d/icons/face.out" <(xxd -r -p <<<"$SMILEY") && [ ! -e "$d/bitmaps" ]; then
        record "the PNG lists as the smiley beside it, as icons/face.out, with no bitmap made of it"
    else
        record "the PNG lists as the smiley beside it, as icons/face.out, with no bitmap made of it" \
            "icons/face.out is [$(hex "$d/icons/face.out" 2>&1)]; $(ls "$d")"
    fi
    before=$(stat -c '%n %y' "$d"/icons.* "$d"/icons/*)
    make_runs "a second make runs nothing" 4
    if [ "$(stat -c '%n %y' "$d"/icons.* "$d"/icons/*)" = "$before" ]; then
        record "a second make makes nothing"
    else
        record "a second make makes nothing" "a file was made again"
    fi
    touch "$d/icons/smiley.bmp"
    make_runs "a touched icon runs bmplist once more" 5 -j8
    # A name that starts with a digit gets a _ before it, as no assembler takes a label that starts with one.
    arrow_png "$d/icons/2arrow.png"
    icons=("arrow_up=$ARROW" "smiley=$SMILEY" "zz=$ARROW" "_2arrow=$ARROW" "face=$SMILEY")
    make_runs "an added PNG, icons/2arrow.png, is listed, it alone, behind the label _2arrow" 6 -j8
    arrow_png "$d/icons/face.png"
    icons=("arrow_up=$ARROW" "smiley=$SMILEY" "zz=$ARROW" "_2arrow=$ARROW" "face=$ARROW")
    make_runs "a changed PNG is listed again, it alone" 7 -j8
    rm "$d/icons/zz.bmp"
    icons=("arrow_up=$ARROW" "smiley=$SMILEY" "_2arrow=$ARROW" "face=$ARROW")
    make_runs "a removed icon leaves icons.s and icons.bin, with no run of bmplist" 7
    rm "$d/icons/2arrow.png"
    icons=("arrow_up=$ARROW" "smiley=$SMILEY" "face=$ARROW")
    make_runs "a removed PNG leaves them too" 7
    make_runs "and then a make runs nothing" 7

    # A warning fails the build (--strict), and keeps failing until the
    # picture is mended: no listing of it is left to look up to date.
    cp "$fixtures/pillow-1.bmp" "$d/icons/zz.bmp"
    if make -C "$d" >"$work/log" 2>&1; then
        record "an icon that warns fails make" "make succeeded"
    elif ! grep -q '^bmplist: icons/zz.bmp: warning: 364 of 512 pixels set; .* \[mostly-set\]$' "$work/log"; then
        record "an icon that warns fails make" "make did not show the warning: $(tail -n 5 "$work/log")"
    elif make -C "$d" >"$work/log2" 2>&1; then
        record "an icon that warns fails make, and the next make too" "the next make succeeded"
    else
        record "an icon that warns fails make, and the next make too"
    fi
    arrow_bmp "$d/icons/zz.bmp"
    icons=("arrow_up=$ARROW" "smiley=$SMILEY" "zz=$ARROW" "face=$ARROW")
    make_runs "the mended icon builds" 10

    # The Makefile's allowance is icons/disc's alone: the disc, mostly lit,
    # builds under --strict; the same picture by another name fails the build.
    png "$d/icons/disc.png" "${disc[@]}"
    icons=("arrow_up=$ARROW" "smiley=$SMILEY" "zz=$ARROW" "disc=$DISC" "face=$ARROW")
    make_runs "icons/disc.png, mostly lit, builds under --strict by the Makefile's --allow mostly-set" 11
    if grep -q 'warning' "$work/log"; then
        record "and make shows no warning of it" "$(grep -m 2 warning "$work/log")"
    else
        record "and make shows no warning of it"
    fi
    png "$d/icons/ball.png" "${disc[@]}"
    if make -C "$d" >"$work/log" 2>&1; then
        record "the same picture as icons/ball.png fails make, its warning [mostly-set]" "make succeeded"
    elif ! a_warning "$work/log" icons/ball.png mostly-set || grep -q 'icons/disc.png: warning' "$work/log"; then
        record "the same picture as icons/ball.png fails make, its warning [mostly-set]" "$(grep -m 3 'bmplist' "$work/log")"
    else
        record "the same picture as icons/ball.png fails make, its warning [mostly-set]"
    fi
    rm "$d/icons/ball.png" "$d/icons/disc.png" "$d/icons/disc.out" "$d/icons/disc.txt"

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

    # examples/make as it ships, built where a copy of it stands.
    new_case "examples/make builds its own icons, the disc by its allowance, and make clean leaves it as it ships"
    p=$dir/shipped
    cp -R "$examples/make" "$p"
    if ! make -C "$p" >"$work/log" 2>&1; then
        note "make failed: $(tail -n 3 "$work/log")"
    elif [ "$(cat "$p/icons.s")" != 'arrow: .byte $18,$3c,$7e,$18,$18,$18
disc: .byte $3c,$7e,$ff,$ff,$ff,$ff,$7e,$3c
smiley: .byte $3c,$42,$a5,$81,$a5,$99,$42,$3c' ]; then
        note "icons.s is [$(head -c 300 "$p/icons.s")]"
    fi
    make -C "$p" clean >"$work/log" 2>&1 || note "make clean failed: $(tail -n 3 "$work/log")"
    diff -r "$examples/make" "$p" >"$work/log" 2>&1 || note "make clean left: $(head -c 300 "$work/log")"
    end_case

    # make clean removes what make made, and no file of the user's beside it.
    new_case "make clean removes what make made, and leaves the user's files in icons/"
    p=$dir/project
    mkdir -p "$p/icons" && cp "$examples/make/Makefile" "$p/"
    cp "$examples/display.bmp" "$p/icons/smiley.bmp"
    cp "$examples/icon.png" "$p/icons/face.png"
    echo mine >"$p/icons/mine.txt"
    make -C "$p" >"$work/log" 2>&1 || note "make failed: $(tail -n 3 "$work/log")"
    make -C "$p" clean >"$work/log" 2>&1 || note "make clean failed: $(tail -n 3 "$work/log")"
    [ "$(cd "$p" && find . | sort | tr '\n' ' ')" = ". ./Makefile ./icons ./icons/face.png ./icons/mine.txt ./icons/smiley.bmp " ] ||
        note "make clean left $(cd "$p" && find . | sort | tr '\n' ' ')"
    end_case

    # project ICON...: $p, the case's project of the Makefile beside icons/ICON...,
    # each the arrow as a PNG (.png) or a bitmap (.bmp)
    project() {
        p=$dir/project
        mkdir -p "$p/icons" && cp "$examples/make/Makefile" "$p/"
        local icon
        for icon in "$@"; do
            case $icon in *.png) arrow_png "$p/icons/$icon" ;; *) arrow_bmp "$p/icons/$icon" ;; esac
        done
    }

    # Two icons that give one label: FIRST SECOND LABEL, FIRST the one make
    # lists first (the .bmp icons, then the PNGs, each in order of name).
    # The build fails naming both, and again, until one goes; then FIRST
    # alone builds behind LABEL.
    local clash first second label p
    for clash in "a-b.bmp a_b.png a_b" "a.b.bmp a_b.bmp a_b" "2arrow.bmp _2arrow.png _2arrow" "up.bmp up.png up"; do
        read -r first second label <<<"$clash"
        new_case "icons/$first and icons/$second, both the label $label, fail make, naming both"
        project "$first" "$second"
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

    # make splits a name at its spaces, and make and the shell of its recipes
    # read $ ' ; & and more for their own (x$(id>pwned) would run id):
    # such an icon stops make before it runs anything, naming it.
    local name
    for name in 'my icon.bmp' 'x$(id>pwned).bmp' 'a&b.png' "a'b.bmp" 'a:b.png' 'a;b.bmp' 'a\b.bmp' 'a[1].png'; do
        new_case "icons/$name stops make, and make clean, naming it, before anything runs"
        project "$name" ok.bmp
        before=$(runs)
        if make -C "$p" >"$work/log" 2>&1; then
            note "make succeeded"
        elif ! grep -qF "*** make cannot take a name with a character other than a letter, a digit, '.', '_' or '-': rename 'icons/$name'.  Stop." "$work/log"; then
            note "make did not say so: $(tail -n 3 "$work/log")"
        fi
        [ "$(runs)" = "$before" ] || note "bmplist ran"
        [ ! -e "$p/icons.s" ] || note "icons.s was made"
        # make clean would take the name's words for files to remove, in the
        # project and outside icons/.
        : >"$p/icon.out"
        ! make -C "$p" clean >"$work/log" 2>&1 || note "make clean succeeded"
        [ -e "$p/icon.out" ] || note "make clean removed icon.out"
        [ -z "$(find "$p" -name pwned)" ] || note "a command in the name ran"
        end_case
    done
    # Bytes past ASCII are no character of make's or the shell's.
    new_case "icons/naïve.png builds, behind the label na__ve"
    project naïve.png
    if ! make -C "$p" >"$work/log" 2>&1; then
        note "make failed: $(tail -n 3 "$work/log")"
    elif [ "$(cat "$p/icons.s")" != 'na__ve: .byte $18,$3c,$7e,$18,$18,$18' ]; then
        note "icons.s is [$(head -c 200 "$p/icons.s")]"
    fi
    end_case
}

# bmplist installed from the build under test (the directory of PROGRAM) into
# $work/prefix, as a user's cmake --install does
install_prefix() {
    local build
    build=$(dirname "$prog")
    [ -f "$build/cmake_install.cmake" ] || { echo "$build is no CMake build tree to install from"; return 1; }
    cmake --install "$build" --prefix "$work/prefix" >"$work/log" 2>&1 || { tail -n 5 "$work/log"; return 1; }
}
# configure_fails NAME SAID CMAKE-ARG...: configuring fails, saying SAID
configure_fails() {
    local name=$1 said=$2
    shift 2
    if cmake "$@" >"$work/log" 2>&1; then
        record "$name" "it configured"
    elif ! tr -s ' \n' '  ' <"$work/log" | grep -qF "$said"; then
        record "$name" "not said: $said" "$(tail -n 5 "$work/log")"
    else
        record "$name"
    fi
}
# listed NAME BITMAP: NAME.out and NAME.txt are what BITMAP lists as
listed() {
    expected "$2" && cmp -s "$1.out" "$work/expected/expected.out" && cmp -s "$1.txt" "$work/expected/expected.txt"
}

# show_icons_prints BUILD DISPLAY ICON: BUILD's show_icons prints the
# listings DISPLAY.txt and ICON.txt, each behind its name
show_icons_prints() {
    local want
    want="display: $(tr -d '\r' <"$2.txt")"$'\n'"icon: $(tr -d '\r' <"$3.txt")"
    [ "$("$1/show_icons" 2>&1)" = "$want" ]
}
# The C compiler and the flags the example program is built with: C99, and
# every warning of the headers an error.
c_flags=(-DCMAKE_C_COMPILER=cc "-DCMAKE_C_FLAGS=-std=c99 -Wall -Wextra -pedantic -Werror")

group_cmake() {
    need cmake cc pnmtopng pngtopnm pnminvert ppmtopgm
    local generator d b before p bitmap got want found name
    if ! install_prefix >"$work/why" 2>&1; then
        record "cmake --install puts bmplist and its CMake package into a prefix" "$(cat "$work/why")"
        finish
    fi
    # The installed bmplist's --help names the README installed with it, not
    # the source tree's (where the build sets no phrase of its own).
    got=$("$work/prefix/bin/bmplist" --help | tail -n 1)
    want="More in the README ($(realpath "$work/prefix")/share/doc/bmplist/README.md)."
    if [[ $got != "More in the README ("* ]] || { [ "$got" = "$want" ] && [ -f "$work/prefix/share/doc/bmplist/README.md" ]; }; then
        record "the installed bmplist --help names the README installed with it"
    else
        record "the installed bmplist --help names the README installed with it" "it says [$got]"
    fi
    local config=$work/prefix/lib/cmake/bmplist
    if [ -f "$config/bmplistConfig.cmake" ] && [ -f "$config/bmplistConfigVersion.cmake" ] && [ -x "$work/prefix/bin/bmplist" ]; then
        record "cmake --install puts bmplist in bin and its CMake package in lib/cmake/bmplist"
    else
        record "cmake --install puts bmplist in bin and its CMake package in lib/cmake/bmplist" "$(cd "$work/prefix" && find . | head)"
    fi
    # The installed prefix again, its bmplist one that counts its runs in
    # $work/runs, found by the package where the package has it (on no PATH).
    cp -a "$work/prefix" "$work/counted"
    printf '#!/bin/sh\necho run >>"%s/runs"\nexec "%s" "$@"\n' "$work" "$work/prefix/bin/bmplist" >"$work/counted/bin/bmplist"
    # The reference's first cmake and c blocks: the example's two files, all a
    # user who has the installed documents alone needs.
    local file fence
    for file in CMakeLists.txt:cmake show_icons.c:c; do
        fence=${file#*:} file=${file%:*}
        # (the first of each kind from the example's cmake block on: NAME.h's is shown before it)
        if diff <(awk -v fence="$fence" '$0 == "```cmake" { cmake = 1 } cmake && $0 == "```" fence { on = 1; next } on && /^```$/ { exit } on' "$here/../docs/reference.md") \
            "$examples/cmake/$file" >"$work/log"; then
            record "docs/reference.md shows examples/cmake/$file verbatim"
        else
            record "docs/reference.md shows examples/cmake/$file verbatim" "$(head -n 10 "$work/log")"
        fi
    done

    for generator in "Unix Makefiles" Ninja; do
        if [ "$generator" = Ninja ] && ! command -v ninja >/dev/null; then
            skip_case "the Ninja generator" "ninja is not installed"
            continue
        fi
        # examples/cmake as a user copies it, found through CMAKE_PREFIX_PATH.
        : >"$work/runs"
        d=$work/${generator// /-}
        b="$d/build dir"
        mkdir -p "$d/src" && cp "$examples/cmake/CMakeLists.txt" "$examples/cmake/show_icons.c" \
            "$examples/display.bmp" "$examples/icon.png" "$d/src/"
        name="$generator: examples/cmake lists display.bmp and icon.png as C headers, once each, and show_icons, built with them by cc -std=c99 -Wall -Wextra -pedantic -Werror, prints their listings"
        if cmake -S "$d/src" -B "$b" -G "$generator" -DCMAKE_PREFIX_PATH="$work/counted" "${c_flags[@]}" >"$work/log" 2>&1 &&
            cmake --build "$b" >>"$work/log" 2>&1 && show_icons_prints "$b" "$b/display" "$b/icon" &&
            listed "$b/display" "$d/src/display.bmp" && the_same "$b/display" "$d/src/display.bmp" &&
            the_same "$b/icon" "$d/src/icon.png" && [ "$(runs)" = 2 ]; then
            record "$name"
        else
            record "$name" "$(runs) runs" "$("$b/show_icons" 2>&1 | tr '\n' '|')" "$(tail -n 5 "$work/log")"
        fi
        before=$(runs)
        touch "$d/src/display.bmp"
        if cmake --build "$b" >"$work/log" 2>&1 && [ "$(runs)" = $((before + 1)) ]; then
            record "$generator: touching display.bmp runs bmplist once more"
        else
            record "$generator: touching display.bmp runs bmplist once more" "$(runs) runs, $before before"
        fi
        arrow_png "$d/src/icon.png"
        if cmake --build "$b" >"$work/log" 2>&1 && the_same "$b/icon" "$d/src/icon.png" &&
            show_icons_prints "$b" "$b/display" "$b/icon" && grep -qx 'icon: \$18,\$3c,\$7e,\$18,\$18,\$18' <("$b/show_icons"); then
            record "$generator: a changed icon.png rebuilds its header, and show_icons prints the arrow"
        else
            record "$generator: a changed icon.png rebuilds its header, and show_icons prints the arrow" "$(tail -n 5 "$work/log")"
        fi
        png "$d/src/icon.png" "${disc[@]}"
        if cmake --build "$b" >"$work/log" 2>&1; then
            record "$generator: a mostly lit icon.png fails the build" "the build succeeded"
        elif ! a_warning "$work/log" icon.png mostly-set; then
            record "$generator: a mostly lit icon.png fails the build" "no warning shown: $(tail -n 5 "$work/log")"
        elif ! grep -qx 'icon: \$18,\$3c,\$7e,\$18,\$18,\$18' <("$b/show_icons") || ! grep -q '0x18, 0x3c, 0x7e' "$b/icon.h"; then
            record "$generator: a mostly lit icon.png fails the build, and leaves icon.h and show_icons as they were" "$(cat "$b/icon.h")"
        else
            record "$generator: a mostly lit icon.png fails the build, and leaves icon.h and show_icons as they were"
        fi
        arrow_png "$d/src/icon.png"
        arrow_bmp "$d/src/display.bmp"
        expected "$d/src/display.bmp"
        if cmake --build "$b" >"$work/log" 2>&1 && cmp -s "$b/display.out" "$work/expected/expected.out" &&
            show_icons_prints "$b" "$b/display" "$b/icon" && grep -qx 'display: \$18,\$3c,\$7e,\$18,\$18,\$18' <("$b/show_icons"); then
            record "$generator: a changed display.bmp rebuilds its listing, its header and show_icons"
        else
            record "$generator: a changed display.bmp rebuilds its listing, its header and show_icons" "$(tail -n 5 "$work/log")"
        fi
        cp "$fixtures/transparent-imagemagick.bmp" "$d/src/display.bmp"
        if cmake --build "$b" >"$work/log" 2>&1; then
            record "$generator: a bitmap that warns fails the build" "the build succeeded"
        elif ! grep -q '^bmplist: display.bmp: warning: no pixel set.* \[none-set\]$' "$work/log"; then
            record "$generator: a bitmap that warns fails the build" "no warning shown: $(tail -n 5 "$work/log")"
        elif cmake --build "$b" >"$work/log2" 2>&1; then
            record "$generator: a bitmap that warns fails the build, and the next build too" "the next build succeeded"
        else
            record "$generator: a bitmap that warns fails the build, and the next build too"
        fi
        # The failed run leaves no listing of the picture that warned, which a
        # mended bitmap of an older time (cp -p, tar) would let stand.
        expected "$d/src/display.bmp"
        by_bmplist "$d/src/display.bmp"
        if cmp -s "$b/display.txt" "$work/expected/expected.txt" || cmp -s "$b/display.out" "$work/expected/expected.out" ||
            cmp -s "$b/display.h" "$work/by/display.h"; then
            record "$generator: the failed build leaves no listing or header of the bitmap that warned" "display.out, .txt or .h holds it"
        else
            record "$generator: the failed build leaves no listing or header of the bitmap that warned"
        fi
        arrow_bmp "$d/src/display.bmp"
        touch -d 2000-01-01 "$d/src/display.bmp"
        if cmake --build "$b" >"$work/log" 2>&1 && the_same "$b/display" "$d/src/display.bmp" &&
            grep -qx 'display: \$18,\$3c,\$7e,\$18,\$18,\$18' <("$b/show_icons"); then
            record "$generator: the bitmap mended with an older time builds its own listing and header"
        else
            record "$generator: the bitmap mended with an older time builds its own listing and header" "$(tail -n 5 "$work/log")"
        fi

        # ALLOW and OPTIONS, each for its call alone: a disc mostly lit by
        # leave, with its header; a picture light on dark, inverted, its
        # options from the cache; and, when asked, the disc again by another
        # name without leave.
        p=$work/allow-${generator// /-}
        b="$p/build dir"
        mkdir -p "$p"
        png "$p/disc.png" "${disc[@]}"
        png "$p/ball.png" "${disc[@]}"
        arrow_png "$p/light.png"
        pngtopnm "$p/light.png" | pnminvert | pnmtopng >"$p/dark.png"
        cat >"$p/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(allow C)
find_package(bmplist 1.5 REQUIRED)
set(DARK_OPTIONS --invert CACHE STRING "")
bmplist_listing(lit disc.png ALLOW mostly-set C)
bmplist_listing(dark dark.png C OPTIONS ${DARK_OPTIONS})
add_executable(both both.c ${lit_HEADERS} ${dark_HEADERS})
target_include_directories(both PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
if(WITH_BALL)
  bmplist_listing(unlit ball.png)
  add_custom_target(ball ALL DEPENDS ${unlit})
endif()
file(WRITE ${CMAKE_BINARY_DIR}/lists "lit=${lit}\nlit_HEADERS=${lit_HEADERS}\ndark_HEADERS=${dark_HEADERS}\n")
EOF
        printf '%s\n' '#include <stdio.h>' '#include "disc.h"' '#include "dark.h"' \
            'int main(void) { printf("%d %d %d\n", (int)sizeof disc, disc[2], dark[2]); return 0; }' >"$p/both.c"
        new_case "$generator: ALLOW mostly-set lets a mostly lit disc.png through --strict, C sets VAR_HEADERS, OPTIONS --invert lists a picture light on dark"
        if ! cmake -S "$p" -B "$b" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" "${c_flags[@]}" >"$work/log" 2>&1 ||
            ! cmake --build "$b" >>"$work/log" 2>&1; then
            note "the build failed: $(tail -n 5 "$work/log")"
        fi
        ! grep -q 'warning' "$work/log" || note "it warned: $(grep -m 2 warning "$work/log")"
        [ "$(cat "$b/lists" 2>&1)" = "lit=$b/disc.txt"$'\n'"lit_HEADERS=$b/disc.h"$'\n'"dark_HEADERS=$b/dark.h" ] ||
            note "the variables: $(cat "$b/lists" 2>&1)"
        the_same "$b/disc" "$p/disc.png" || note "disc.out, .txt and .h are not the disc's"
        the_same "$b/dark" "$p/dark.png" --invert || note "dark.out, .txt and .h are not the inverted picture's"
        [ "$(hex "$b/dark.out" 2>&1)" = 183c7e181818 ] || note "dark.out is [$(hex "$b/dark.out" 2>&1)], not the arrow"
        [ "$("$b/both" 2>&1)" = "8 255 126" ] || note "both printed [$("$b/both" 2>&1)]"
        end_case
        if cmake -S "$p" -B "$b" '-DDARK_OPTIONS=--invert;--flip-v' >"$work/log" 2>&1 && cmake --build "$b" >>"$work/log" 2>&1 &&
            [ "$(hex "$b/dark.out" 2>&1)" = 1818187e3c18 ] && [ "$("$b/both" 2>&1)" = "8 255 24" ]; then
            record "$generator: changed OPTIONS list the picture again"
        else
            record "$generator: changed OPTIONS list the picture again" "dark.out is [$(hex "$b/dark.out" 2>&1)]" "$(tail -n 5 "$work/log")"
        fi
        if ! cmake -S "$p" -B "$b" -DWITH_BALL=ON >"$work/log" 2>&1; then
            record "$generator: the same picture as ball.png, listed without ALLOW, fails the build" "$(tail -n 5 "$work/log")"
        elif cmake --build "$b" >"$work/log" 2>&1; then
            record "$generator: the same picture as ball.png, listed without ALLOW, fails the build" "the build succeeded"
        elif ! a_warning "$work/log" ball.png mostly-set || grep -q 'disc.png: warning' "$work/log"; then
            record "$generator: the same picture as ball.png, listed without ALLOW, fails the build" "$(grep -m 3 bmplist "$work/log")"
        else
            record "$generator: the same picture as ball.png, listed without ALLOW, fails the build"
        fi

        # A project of its own: bitmaps of one name in two directories, an
        # absolute path, a NAME.BMP with a dot in NAME, one made in the build
        # tree, and from a subdirectory one of its own and one beside it; and
        # pictures, a PNG and a .PGM, as C headers too, one beside them.
        p=$work/own-${generator// /-}
        b="$p/build dir"
        mkdir -p "$p/src/a" "$p/src/b" "$p/src/c" "$p/src/sub" "$p/src/shared" "$p/src/pics"
        cp "$examples/display.bmp" "$p/src/a/x.bmp"
        arrow_bmp "$p/src/b/x.bmp"
        arrow_bmp "$p/src/c/logo.v2.BMP"
        cp "$examples/display.bmp" "$p/src/made.bmp"
        arrow_bmp "$p/src/sub/y.bmp"
        cp "$examples/display.bmp" "$p/src/shared/z.bmp"
        cp "$examples/icon.png" "$p/src/pics/face.png"
        pngtopnm "$p/src/pics/face.png" | ppmtopgm >"$p/src/pics/up.v2.PGM"
        arrow_png "$p/src/shared/w.png"
        cat >"$p/src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(own NONE)
find_package(bmplist 1.5 REQUIRED)
bmplist_listing(top a/x.bmp b/x.bmp ${CMAKE_CURRENT_SOURCE_DIR}/c/logo.v2.BMP)
configure_file(made.bmp ${CMAKE_CURRENT_BINARY_DIR}/made/made.bmp COPYONLY)
bmplist_listing(made ${CMAKE_CURRENT_BINARY_DIR}/made/made.bmp)
bmplist_listing(pics pics/face.png ${CMAKE_CURRENT_SOURCE_DIR}/pics/up.v2.PGM C)
file(WRITE ${CMAKE_BINARY_DIR}/lists "top=${top}\nmade=${made}\npics=${pics}\npics_HEADERS=${pics_HEADERS}\n")
add_custom_target(icons ALL DEPENDS ${top} ${made} ${pics} ${pics_HEADERS})
add_subdirectory(sub)
EOF
        cat >"$p/src/sub/CMakeLists.txt" <<'EOF'
bmplist_listing(sub y.bmp ../shared/z.bmp ../shared/w.png)
file(APPEND ${CMAKE_BINARY_DIR}/lists "sub=${sub}\nsub_HEADERS=${sub_HEADERS}\n")
add_custom_target(sub_icons ALL DEPENDS ${sub})
EOF
        new_case "$generator: a project of its own lists each bitmap and picture at its path mirrored in the build tree, and sets the variables to the NAME.txt and NAME.h paths"
        if ! cmake -S "$p/src" -B "$b" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/log" 2>&1 ||
            ! cmake --build "$b" >>"$work/log" 2>&1; then
            note "the build failed: $(tail -n 5 "$work/log")"
        fi
        want="top=$b/a/x.txt;$b/b/x.txt;$b/c/logo.v2.txt"$'\n'"made=$b/made/made.txt"$'\n'"pics=$b/pics/face.txt;$b/pics/up.v2.txt"
        want+=$'\n'"pics_HEADERS=$b/pics/face.h;$b/pics/up.v2.h"$'\n'"sub=$b/sub/y.txt;$b/shared/z.txt;$b/shared/w.txt"$'\n'"sub_HEADERS="
        got=$(cat "$b/lists" 2>&1)
        [ "$got" = "$want" ] || note "the variables: $got"
        for bitmap in a/x b/x c/logo.v2 made/made sub/y shared/z; do
            found=$p/src/$bitmap.bmp
            [ "$bitmap" = c/logo.v2 ] && found=$p/src/c/logo.v2.BMP
            [ "$bitmap" = made/made ] && found=$p/src/made.bmp
            listed "$b/$bitmap" "$found" || note "$bitmap.out and $bitmap.txt are not the listing of $found"
            [ ! -e "$b/$bitmap.h" ] || note "$bitmap.h was written, with no C asked"
        done
        for found in pics/face.png pics/up.v2.PGM shared/w.png; do
            the_same "$b/${found%.*}" "$p/src/$found" || note "${found%.*}.out, .txt and .h are not what bmplist writes for $found"
        done
        { [ -e "$b/pics/up.v2.h" ] && [ ! -e "$b/shared/w.h" ]; } || note "the headers are not those asked for"
        end_case
        before=$(stat -c '%n %y' "$b"/*/*.txt "$b"/*/*.h)
        if cmake --build "$b" >"$work/log" 2>&1 && [ "$(stat -c '%n %y' "$b"/*/*.txt "$b"/*/*.h)" = "$before" ]; then
            record "$generator: and a second build lists nothing again"
        else
            record "$generator: and a second build lists nothing again" "$(tail -n 5 "$work/log")"
        fi
        # A warning names the file by its path from the top of the build
        # tree, which tells b/x.bmp from a/x.bmp, and sub/y.bmp from a y.bmp.
        for bitmap in b/x.bmp sub/y.bmp shared/z.bmp pics/face.png; do
            cp "$p/src/$bitmap" "$work/kept"
            case $bitmap in
                *.png) png "$p/src/$bitmap" "${disc[@]}" ;;
                *) cp "$fixtures/transparent-imagemagick.bmp" "$p/src/$bitmap" ;;
            esac
            if cmake --build "$b" >"$work/log" 2>&1; then
                record "$generator: a warning names the file as $bitmap" "the build succeeded"
            elif ! grep -q "^bmplist: ${bitmap//./\\.}: warning: " "$work/log"; then
                record "$generator: a warning names the file as $bitmap" "$(grep -m 2 'bmplist:' "$work/log")"
            else
                record "$generator: a warning names the file as $bitmap"
            fi
            cp "$work/kept" "$p/src/$bitmap"
        done
    done

    # What a project gets for what it asks, in a project that asks only that.
    p=$work/asks
    mkdir -p "$p"
    arrow_bmp "$p/arrow.bmp"
    local asks version outcome
    for asks in "1.6 found" "1.5 found" "1.0 found" "1.7 refused" "2 refused" "0.9 refused"; do
        read -r version outcome <<<"$asks"
        printf 'cmake_minimum_required(VERSION 3.20)\nproject(asks NONE)\nfind_package(bmplist %s REQUIRED)\n' "$version" \
            >"$p/CMakeLists.txt"
        if [ "$outcome" = found ]; then
            if cmake -S "$p" -B "$p/build-$version" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/log" 2>&1; then
                record "find_package(bmplist $version) finds 1.6.0"
            else
                record "find_package(bmplist $version) finds 1.6.0" "$(tail -n 5 "$work/log")"
            fi
        else
            configure_fails "find_package(bmplist $version) does not take 1.6.0" 'version: 1.6.0' \
                -S "$p" -B "$p/build-$version" -DCMAKE_PREFIX_PATH="$work/prefix"
        fi
    done
    for asks in "/nowhere/q.bmp|lies outside the project's source and build trees" \
        "arrow.webp|is not named NAME.bmp or a picture's name (.png, .gif, .jpg, .jpeg, .tga, .pbm, .pgm, .ppm, .pnm)" \
        "arrow.bmp ./arrow.bmp|./arrow.bmp lists as $p/build-refused/arrow.txt, as $p/arrow.bmp does already" \
        "arrow.bmp arrow.png|arrow.png lists as $p/build-refused/arrow.txt, as $p/arrow.bmp does already" \
        "a/x.png b/x.bmp C|b/x.bmp and a/x.png give C arrays of one name or include guard" \
        "arrow.bmp ALLOW|ALLOW takes the kinds of warning to let through" \
        "arrow.bmp ALLOW mostly|ALLOW takes a kind of warning (header, mostly-set, early-columns, past-width, not-as-drawn, none-set, columns-cut, rows-cut), not mostly" \
        "arrow.bmp OPTIONS --fit 8|OPTIONS are for pictures, and no file of the call is one" \
        "arrow.png OPTIONS --c|OPTIONS takes picture options, not --c"; do
        printf 'cmake_minimum_required(VERSION 3.20)\nproject(asks NONE)\nfind_package(bmplist 1.5 REQUIRED)\nbmplist_listing(l %s)\n' \
            "${asks%%|*}" >"$p/CMakeLists.txt"
        configure_fails "bmplist_listing of ${asks%%|*} stops the configure, saying why" "${asks#*|}" \
            -S "$p" -B "$p/build-refused" -DCMAKE_PREFIX_PATH="$work/prefix"
        rm -rf "$p/build-refused"
    done

    # A firmware toolchain: cross-compiling for a 32-bit target, with an
    # emulator for its programs, and packages searched in its sysroot alone
    # (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY, as the Pico SDK, ESP-IDF and
    # Zephyr set). CMAKE_PREFIX_PATH is taken inside the sysroot; bmplist_DIR
    # finds the package, whose host bmplist runs as it is.
    p=$work/firmware
    mkdir -p "$p/sysroot"
    arrow_bmp "$p/arrow.bmp"
    cat >"$p/toolchain.cmake" <<'EOF'
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_SIZEOF_VOID_P 4)
set(CMAKE_FIND_ROOT_PATH ${CMAKE_CURRENT_LIST_DIR}/sysroot)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR /bin/false)
EOF
    printf '%s\n' 'cmake_minimum_required(VERSION 3.20)' 'project(firmware NONE)' 'find_package(bmplist 1.5 REQUIRED)' \
        'bmplist_listing(listings arrow.bmp)' 'add_custom_target(icons ALL DEPENDS ${listings})' >"$p/CMakeLists.txt"
    configure_fails "a toolchain that searches its sysroot alone does not find the package through CMAKE_PREFIX_PATH" \
        'Could not find a package configuration file provided by "bmplist"' \
        -S "$p" -B "$p/build-prefix" --toolchain "$p/toolchain.cmake" -DCMAKE_PREFIX_PATH="$work/prefix"
    if cmake -S "$p" -B "$p/build" --toolchain "$p/toolchain.cmake" -Dbmplist_DIR="$config" >"$work/log" 2>&1 &&
        cmake --build "$p/build" >>"$work/log" 2>&1 && listed "$p/build/arrow" "$p/arrow.bmp"; then
        record "with -Dbmplist_DIR=PREFIX/lib/cmake/bmplist it finds it, and lists with the host's bmplist"
    else
        record "with -Dbmplist_DIR=PREFIX/lib/cmake/bmplist it finds it, and lists with the host's bmplist" "$(tail -n 5 "$work/log")"
    fi
}

run_group "$group"
finish
