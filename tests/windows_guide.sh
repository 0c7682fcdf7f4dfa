#!/usr/bin/env bash
# The cmd examples of docs/README-windows.txt, run as they stand in Wine's cmd,
# one batch file for all of them so that %ERRORLEVEL% follows the command
# before it: each line after a prompt such as "C:\icons> " is a command, run
# in a directory of its own for each prompt's folder, and the lines under it
# up to the next prompt or blank line, where the guide shows any, its output.
# The folder of the zip (C:\Tools\bmplist) holds what scripts/package puts
# beside bmplist.exe, the smiley as display.bmp; any other the guide's
# icon.png (the smiley as Paint saves it, RGB), disc.png (lit on purpose over
# most of the display), smiley.bmp and arrow.bmp.
# Commands of tools this machine lacks under Wine (magick, python, PowerShell)
# are not in that form: the magick and python lines run on Linux, and
# bmplist.exe under Wine lists what they write; PowerShell is left out. The
# for loop over a folder and the CMake lines run in cases of their own.
#
# usage: windows_guide.sh BMPLIST.EXE EMULATOR...
set -u
exe=$(realpath "$1")
shift
emu=("$@")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"
lib_start
guide=$here/../docs/README-windows.txt
[ ${#emu[@]} -gt 0 ] || skip_group "needs Wine"

# Pictures as Paint saves them: 24 bits a pixel, black on white.
paint_smiley=$here/../examples/make/icons/smiley.png paint_disc=$here/../examples/make/icons/disc.png
new_case "the guide's cmd examples, as they stand"
# folder_of PROMPT-FOLDER: the case's directory that stands for that folder, made and filled the first time
folder_of() {
    local d=$dir/${1//[^A-Za-z0-9]/_}
    if [ ! -d "$d" ]; then
        mkdir "$d"
        if [ "$1" = 'C:\Tools\bmplist' ]; then
            cp "$here/../examples/display.bmp" "$d/display.bmp"
        else
            cp "$here/../examples/display.bmp" "$d/smiley.bmp"
            cp "$paint_smiley" "$d/icon.png"
            cp "$paint_disc" "$d/disc.png"
            mapfile -t art < <(layout "${arrow[@]}")
            bmp "$d/arrow.bmp" "$(art_rows "${art[@]}")"
        fi
    fi
    printf '%s' "$d"
}
commands=() folders=() expected=() current=-1
prompt='^  ([A-Z]:\\[^>]*)> (.*)$'
while IFS= read -r line; do
    line=${line%$'\r'}
    if [[ $line =~ $prompt ]]; then
        commands+=("${BASH_REMATCH[2]}")
        folders+=("$(folder_of "${BASH_REMATCH[1]}")")
        expected+=("")
        current=$((${#commands[@]} - 1))
    elif [ "$current" -ge 0 ] && [[ $line == '  '* ]]; then
        expected[current]+="${line#  }"$'\n'
    else
        current=-1
    fi
done <"$guide"
[ ${#commands[@]} -ge 5 ] || note "the guide shows ${#commands[@]} cmd commands"
{
    printf '@echo off\r\nset PATH=Z:%s;%%PATH%%\r\n' "${exe%/*}" | sed 's|/|\\|g'
    at=''
    for ((i = 0; i < ${#commands[@]}; i++)); do
        # A cd only where the folder changes, so that %ERRORLEVEL% stays the command's before it.
        [ "${folders[i]}" = "$at" ] || printf 'cd /d Z:%s\r\n' "${folders[i]//\//\\}"
        at=${folders[i]}
        printf '%s\r\necho ===\r\n' "${commands[i]}"
    done
} >"$dir/guide.bat"
(cd "$dir" && timeout 300 "${emu[@]}" cmd /c guide.bat) 2>"$work/stderr" | tr -d '\r' >"$work/stdout"
i=0 out=''
while IFS= read -r line; do
    if [ "$line" = === ]; then
        if [ -n "${expected[i]}" ] && [ "$out" != "${expected[i]}" ]; then
            note "[${commands[i]}] printed [$out], the guide shows [${expected[i]}]"
        fi
        i=$((i + 1)) out=''
    else
        out+="$line"$'\n'
    fi
done <"$work/stdout"
[ "$i" = ${#commands[@]} ] || note "only $i of ${#commands[@]} commands ran: $(head -c 300 "$work/stderr")"
for f in C__Tools_bmplist/display.txt C__icons/icon.txt C__icons/icon.h C__icons/smiley.out C__icons/arrow.txt C__icons/disc.txt; do
    [ -f "$dir/$f" ] || note "$f was not written"
done
end_case
# The guide's magick and python lines, from the picture Paint saves (an RGB
# PNG, black on white): Wine here has neither, so each runs on Linux as it
# stands, by ImageMagick 6 (which takes these options as 7 does) and Python 3
# with Pillow (cmd's quotes read alike in a POSIX shell), and bmplist.exe
# lists the bitmap it writes under Wine. Each reads icon.png, an 8-column
# drawing, or picture.png, one in the layout; both are the arrow.
mapfile -t lines < <(tr -d '\r' <"$guide" | sed -n 's/^  \(magick .*\)$/\1/p; s/^  \(python -c .*\)$/\1/p')
# Two ways for each width: magick and python.
runnable=("${lines[@]}") eight=()
for line in "${lines[@]}"; do [[ $line != *icon.png* ]] || eight+=("$line"); done
if [ ${#lines[@]} = 4 ] && [ ${#eight[@]} = 2 ] && [[ ${eight[0]} == magick* && ${eight[1]} == python* ]]; then
    record "the guide holds a magick and a python line for each width, the 8-column ones reading icon.png"
else
    record "the guide holds a magick and a python line for each width, the 8-column ones reading icon.png" \
        "it holds ${#lines[@]}, ${#eight[@]} for icon.png: [${lines[*]}]"
fi
if ! command -v convert-im6.q16 >/dev/null || ! /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
    skip_case "the guide's magick and python lines" "needs ImageMagick 6 (convert-im6.q16) and Pillow for /usr/bin/python3"
    runnable=()
fi
# paint FILE LINE...: FILE the picture drawn in LINEs as Paint saves it, "#"
# black and "." white, 24 bits a pixel
paint() {
    /usr/bin/python3 -c 'import sys
from PIL import Image
lines = sys.argv[2:]
picture = Image.new("RGB", (len(lines[0]), len(lines)))
picture.putdata([(0, 0, 0) if c == "#" else (255, 255, 255) for line in lines for c in line])
picture.save(sys.argv[1])' "$@"
}
if [ ${#runnable[@]} -gt 0 ]; then
    mkdir "$work/bin"
    printf '#!/bin/sh\nexec convert-im6.q16 "$@"\n' >"$work/bin/magick"
    printf '#!/bin/sh\nexec /usr/bin/python3 "$@"\n' >"$work/bin/python"
    chmod +x "$work/bin/magick" "$work/bin/python"
    mapfile -t art < <(layout "${arrow[@]}")
    if ! paint "$work/icon.png" "${arrow[@]}" || ! paint "$work/picture.png" "${art[@]}"; then
        echo "the pictures could not be drawn"; exit 1
    fi
fi
# shellcheck disable=SC2016 # the listing's dollar signs
listing=$(printf '%s\r\n' '$18,$3c,$7e,$18,$18,$18' | od -An -v -tx1 | tr -d ' \n')
for line in "${runnable[@]}"; do
    input=picture.png
    [[ $line != *icon.png* ]] || input=icon.png
    new_case "the guide's ${line%% *} line for $input, then bmplist --strict under Wine"
    cp "$work/$input" "$dir/$input"
    (cd "$dir" && PATH=$work/bin:$PATH bash -euo pipefail -c "$line") >"$work/log" 2>&1 || note "the line failed: $(head -c 300 "$work/log")"
    [ ! -s "$work/log" ] || note "the line printed [$(head -c 300 "$work/log")]"
    (cd "$dir" && timeout 120 "${emu[@]}" "$exe" --strict) >"$work/stdout" 2>"$work/stderr" ||
        note "bmplist --strict failed: $(head -c 300 "$work/stderr")"
    [ ! -s "$work/stdout" ] || note "bmplist printed [$(head -c 300 "$work/stdout")]"
    [ ! -s "$work/stderr" ] || note "bmplist printed on stderr [$(head -c 300 "$work/stderr")]"
    [ "$(hex "$dir/display.out" 2>/dev/null)" = 183c7e181818 ] ||
        note "display.out is [$(hex "$dir/display.out" 2>/dev/null)], not the arrow's 183c7e181818"
    [ "$(hex "$dir/display.txt" 2>/dev/null)" = "$listing" ] || note "display.txt is [$(hex "$dir/display.txt" 2>/dev/null)], not [$listing]"
    end_case
done
# The guide's for loop over a folder's pictures and bitmaps, in a batch file,
# its %f doubled as the guide says: each listed, one of each with spaces too.
new_case "the guide's cmd for loop lists each picture and bitmap of the folder"
loop=$(tr -d '\r' <"$guide" | sed -n 's/^  \(for %f in .*\)$/\1/p')
[ -n "$loop" ] || note "the guide shows no for loop"
cp "$here/../examples/display.bmp" "$dir/smiley.bmp"
cp "$here/../examples/display.bmp" "$dir/my smiley.bmp"
cp "$paint_smiley" "$dir/icon.png"
cp "$paint_smiley" "$dir/my icon.png"
mapfile -t art < <(layout "${arrow[@]}")
bmp "$dir/arrow.bmp" "$(art_rows "${art[@]}")"
{ printf '@echo off\r\nset PATH=Z:%s;%%PATH%%\r\n' "${exe%/*}" | sed 's|/|\\|g'; printf '%s\r\n' "${loop//%/%%}"; } >"$dir/loop.bat"
(cd "$dir" && timeout 300 "${emu[@]}" cmd /c loop.bat) >"$work/stdout" 2>"$work/stderr" || note "the loop failed: $(head -c 300 "$work/stderr")"
[ ! -s "$work/stdout" ] || note "the loop printed [$(head -c 300 "$work/stdout")]"
for f in "smiley 3c42a581a599423c" "my smiley 3c42a581a599423c" "arrow 183c7e181818" "icon 3c42a581a599423c" "my icon 3c42a581a599423c"; do
    [ "$(hex "$dir/${f% *}.out" 2>/dev/null)" = "${f##* }" ] || note "${f% *}.out is [$(hex "$dir/${f% *}.out" 2>/dev/null)]"
done
end_case
# The guide's CMake lines in a project of their own, configured here with
# the guide's option set to a folder as the zip's: the build's package beside
# a bmplist.exe that runs the build's under Wine. The project says it is
# 64-bit, which the guide says the 32-bit program serves.
name="the guide's CMake lines list its picture, bitmap and headers through the package beside bmplist.exe, let the disc through by ALLOW, and a warning fails the build, naming the bitmap"
mapfile -t cmake_lines < <(tr -d '\r' <"$guide" | sed -n 's/^  \(find_package(.*\|bmplist_listing(.*\)$/\1/p')
option=$(tr -d '\r' <"$guide" | sed -n 's|^  cmake -S \. -B build -D\([A-Za-z_]*\)=C:/Tools/bmplist$|\1|p')
if ! command -v cmake >/dev/null; then
    skip_case "$name" "needs cmake"
else
    new_case "$name"
    if [ ${#cmake_lines[@]} != 3 ] || [ -z "$option" ]; then
        note "the guide shows ${#cmake_lines[@]} CMake lines [${cmake_lines[*]}] and the option [$option]"
    fi
    folder=$dir/bmplist project=$dir/project
    mkdir -p "$folder" "$project/icons"
    cp "${exe%/*}/bmplistConfig.cmake" "${exe%/*}/bmplistConfigVersion.cmake" "$folder/"
    { echo '#!/bin/bash'; printf 'exec'; printf ' %q' "${emu[@]}" "$exe"; echo ' "$@"'; } >"$folder/bmplist.exe"
    chmod +x "$folder/bmplist.exe"
    # shellcheck disable=SC2016 # CMake's ${listings}
    { printf 'cmake_minimum_required(VERSION 3.20)\nproject(guide NONE)\n'; printf '%s\n' "${cmake_lines[@]}"
      printf 'add_custom_target(icons ALL DEPENDS ${listings} ${listings_HEADERS} ${lit})\n'; } >"$project/CMakeLists.txt"
    cp "$paint_smiley" "$project/icons/icon.png"
    cp "$paint_disc" "$project/icons/disc.png"
    mapfile -t art < <(layout "${arrow[@]}")
    bmp "$project/icons/arrow.bmp" "$(art_rows "${art[@]}")"
    if ! cmake -S "$project" -B "$project/build" -D"$option=$folder" -DCMAKE_SIZEOF_VOID_P=8 >"$work/log" 2>&1 ||
        ! timeout 300 cmake --build "$project/build" >>"$work/log" 2>&1; then
        note "the build failed: $(tail -n 5 "$work/log")"
    fi
    # shellcheck disable=SC2016 # the listing's dollar signs
    smiley_listing=$(printf '%s\r\n' '$3c,$42,$a5,$81,$a5,$99,$42,$3c' | od -An -v -tx1 | tr -d ' \n')
    [ "$(hex "$project/build/icons/icon.txt" 2>/dev/null)" = "$smiley_listing" ] || note "build/icons/icon.txt is not the smiley's listing"
    grep -q '^    0x3c, 0x42, 0xa5, 0x81, 0xa5, 0x99, 0x42, 0x3c' "$project/build/icons/icon.h" 2>/dev/null ||
        note "build/icons/icon.h is not the smiley's header"
    [ -f "$project/build/icons/arrow.h" ] || note "build/icons/arrow.h was not written"
    [ "$(hex "$project/build/icons/disc.out" 2>/dev/null)" = 3c7effffffff7e3c ] || note "build/icons/disc.out is not the disc's"
    [ ! -e "$project/build/icons/disc.h" ] || note "build/icons/disc.h was written, with no C asked"
    [ "$(hex "$project/build/icons/arrow.txt" 2>/dev/null)" = "$listing" ] || note "build/icons/arrow.txt is not the arrow's listing"
    cp "$here/fixtures/transparent-imagemagick.bmp" "$project/icons/arrow.bmp"
    if timeout 300 cmake --build "$project/build" >"$work/log" 2>&1; then
        note "the build of a bitmap that warns succeeded"
    elif ! tr -d '\r' <"$work/log" | grep -q '^bmplist: icons/arrow\.bmp: warning: .* \[none-set\]$'; then
        note "the failed build did not name icons/arrow.bmp: $(grep -m 2 'bmplist' "$work/log")"
    fi
    [ "$(hex "$project/build/icons/arrow.txt" 2>/dev/null)" = "$listing" ] || note "the failed build changed build/icons/arrow.txt"
    end_case
fi
# PowerShell is not there.
skip_case "the guide's PowerShell examples" "Wine has no PowerShell"
finish
