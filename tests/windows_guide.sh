#!/usr/bin/env bash
# The cmd examples of docs/README-windows.txt, run as they stand in Wine's cmd,
# one batch file for all of them so that %ERRORLEVEL% follows the command
# before it: each line after "C:\icons> " is a command, and the lines under it
# up to the next prompt or blank line, where the guide shows any, its output.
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
cp "$here/../examples/display.bmp" "$dir/smiley.bmp"
mapfile -t art < <(layout "${arrow[@]}")
bmp "$dir/arrow.bmp" "$(art_rows "${art[@]}")"
commands=() expected=() current=-1
while IFS= read -r line; do
    line=${line%$'\r'}
    if [[ $line == '  C:\icons> '* ]]; then
        commands+=("${line#'  C:\icons> '}")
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
    printf '@echo off\r\nset PATH=Z:%s;%%PATH%%\r\ncd /d Z:%s\r\n' "${exe%/*}" "$dir" | sed 's|/|\\|g'
    for c in "${commands[@]}"; do printf '%s\r\necho ===\r\n' "$c"; done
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
if [ ! -f "$dir/smiley.out" ] || [ ! -f "$dir/arrow.txt" ]; then note "the files were not written"; fi
end_case
# The guide's other commands need what Wine here does not have.
skip_case "the guide's PowerShell examples" "Wine has no PowerShell"
skip_case "the guide's magick and python lines" "no ImageMagick 7 or Python for Windows under Wine here; the Linux tests run the same recipes with ImageMagick 6 and Pillow"
finish
