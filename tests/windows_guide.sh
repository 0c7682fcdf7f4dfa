#!/usr/bin/env bash
# The cmd examples of docs/README-windows.txt, run as they stand in Wine's cmd,
# one batch file for all of them so that %ERRORLEVEL% follows the command
# before it: each line after a prompt such as "C:\icons> " is a command, run
# in a directory of its own for each prompt's folder, and the lines under it
# up to the next prompt or blank line, where the guide shows any, its output.
# The folder of the zip (C:\Tools\bmplist) holds what scripts/package puts
# beside bmplist.exe, the smiley as display.bmp; any other the guide's
# smiley.bmp and arrow.bmp.
# Commands of tools this machine lacks under Wine (magick, python, PowerShell)
# are not in that form, and are left out.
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
for f in C__Tools_bmplist/display.txt C__icons/smiley.out C__icons/arrow.txt; do
    [ -f "$dir/$f" ] || note "$f was not written"
done
end_case
# The guide's other commands need what Wine here does not have.
skip_case "the guide's PowerShell examples" "Wine has no PowerShell"
skip_case "the guide's magick and python lines" "no ImageMagick 7 or Python for Windows under Wine here; tests/recipes.sh runs them on Linux with ImageMagick 6 and Pillow"
finish
