#!/usr/bin/env bash
# The packages as a user gets them: the .deb's contents, installed with dpkg
# (as root only: it changes the machine) and removed again; the zip unpacked
# in a fresh directory and its bmplist.exe run under Wine on the example.
# usage: tests/package.sh VERSION   (after scripts/package)
set -u
version=$1
top=$(cd "$(dirname "$0")/.." && pwd)
deb=$(ls "$top"/build/native/bmplist_"$version"_*.deb)
zip=$top/build/mingw-i686/bmplist-$version-win32.zip
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0 skipped=0
check() {  # check NAME COMMAND...
    local name=$1; shift
    if "$@" >"$work/log" 2>&1; then
        passed=$((passed + 1)); echo "ok   $name"
    else
        failed=$((failed + 1)); echo "FAIL $name"; sed 's/^/       /' "$work/log" | head -n 20
    fi
}
contents() {
    local want got
    want=$(printf '%s\n' ./usr/ ./usr/bin/ ./usr/bin/bmplist ./usr/share/ ./usr/share/doc/ \
        ./usr/share/doc/bmplist/ ./usr/share/doc/bmplist/README.md ./usr/share/man/ ./usr/share/man/man1/ \
        ./usr/share/man/man1/bmplist.1.gz)
    got=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
    [ "$got" = "$want" ] || { echo "contents: $got"; return 1; }
    dpkg-deb --field "$deb" Maintainer Description Section | grep -q . || return 1
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/bmplist.1.gz | gzip -t
}
example() {  # example COMMAND...: converts the example in a fresh directory as the README shows
    local d
    d=$(mktemp -d "$work/example.XXXXXX")
    cp "$top/examples/display.bmp" "$d/"
    (cd "$d" && "$@") || return 1
    cmp "$d/display.out" "$work/native.out" && cmp "$d/display.txt" "$work/native.txt"
}
installed() {
    [ "$(bmplist --version)" = "bmplist $version" ] && man -w bmplist && [ "$(command -v bmplist)" = /usr/bin/bmplist ]
}
removed() {
    local f
    for f in $(dpkg-deb --contents "$deb" | awk '$1 ~ /^-/ { print substr($6, 2) }'); do
        [ ! -e "$f" ] || { echo "$f is still there"; return 1; }
    done
}
windows() {
    local d
    d=$(mktemp -d "$work/zip.XXXXXX")
    (cd "$d" && unzip -q "$zip") || return 1
    ls "$d"/*/bmplist.exe "$d"/*/README.txt "$d"/*/bmplist.txt || return 1
    grep -q $'\r$' "$d"/*/README.txt || { echo "README.txt has no CR LF"; return 1; }
    example env WINEARCH=win32 WINEPREFIX="$top/build/mingw-i686/wine" WINEDEBUG=-all wine "$(echo "$d"/*/bmplist.exe)"
}

mkdir "$work/native" && cp "$top/examples/display.bmp" "$work/native/"
(cd "$work/native" && "$top/build/native/bmplist") && mv "$work/native/display.out" "$work/native.out" &&
    mv "$work/native/display.txt" "$work/native.txt"
check "the .deb holds bmplist, its manual and the README" contents
if [ "$(id -u)" = 0 ] && command -v dpkg >/dev/null; then
    if dpkg -s bmplist >/dev/null 2>&1; then
        echo "skip installing the .deb: a bmplist package is installed already"; skipped=$((skipped + 1))
    else
        check "dpkg -i installs it" dpkg -i "$deb"
        check "the installed bmplist has its version and manual" installed
        check "the installed bmplist converts the example" example bmplist
        check "dpkg -r removes every file it installed" dpkg -r bmplist
        check "and they are gone" removed
    fi
else
    echo "skip installing the .deb: that takes root"; skipped=$((skipped + 1))
fi
if command -v wine >/dev/null; then
    check "the zip's bmplist.exe converts the example under Wine as on Linux" windows
else
    echo "skip the zip under Wine: wine is not installed"; skipped=$((skipped + 1))
fi
echo "$passed passed, $failed failed, $skipped skipped"
[ $failed -eq 0 ]
