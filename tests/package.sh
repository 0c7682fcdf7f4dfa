#!/usr/bin/env bash
# The packages as a user gets them (after scripts/package): the .deb's exact
# contents and fields, lintian with nothing to say, its CMake package found,
# as root apt install, the installed bmplist and dpkg -r; the zip's files,
# its bmplist.exe under Wine (both set against the Linux build scripts/package
# made) and its CMake package found; each --help naming its documentation;
# and a second build from a clone of the commit, elsewhere and later, giving
# the same bytes.
# usage: tests/package.sh VERSION
# The check functions run through check, which shellcheck does not follow.
# shellcheck disable=SC2317
set -u
version=$1
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib.sh
. "$top/tests/lib.sh"
lib_start
"$top/scripts/setup" test >/dev/null || exit 1
deb=$(ls "$top"/build/package/bmplist_"$version"_*.deb)
zip=$top/build/package/bmplist-$version-win32.zip
# What scripts/package built the packages from, and a Wine prefix of that build's.
page=$top/build/package/deb-build/web/bmplist.html
wine=$top/build/package/win32-build/wine
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work" TMPDIR="$work")

# check NAME COMMAND...: a case that passes when COMMAND does
check() {
    local name=$1; shift
    if "$@" >"$work/log" 2>&1; then record "$name"; else record "$name" "$(head -n 20 "$work/log")"; fi
}
contents() {
    local want got field
    want=$(printf '%s\n' ./ ./usr/ ./usr/bin/ ./usr/bin/bmplist \
        ./usr/lib/ ./usr/lib/cmake/ ./usr/lib/cmake/bmplist/ ./usr/lib/cmake/bmplist/bmplistConfig.cmake \
        ./usr/lib/cmake/bmplist/bmplistConfigVersion.cmake ./usr/share/ ./usr/share/bmplist/ ./usr/share/bmplist/bmplist.html \
        ./usr/share/doc/ ./usr/share/doc/bmplist/ \
        ./usr/share/doc/bmplist/LICENSE ./usr/share/doc/bmplist/NEWS.md.gz ./usr/share/doc/bmplist/README.md ./usr/share/doc/bmplist/changelog.gz \
        ./usr/share/doc/bmplist/copyright ./usr/share/doc/bmplist/reference.md ./usr/share/man/ ./usr/share/man/man1/ ./usr/share/man/man1/bmplist.1.gz)
    got=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
    [ "$got" = "$want" ] || { echo "contents: $got"; return 1; }
    # Each field on its own: one that is missing fails, whatever the others hold.
    for field in Maintainer Description Section Depends; do
        [ -n "$(dpkg-deb --field "$deb" "$field")" ] || { echo "no $field"; return 1; }
    done
    [ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || { echo "version $(dpkg-deb --field "$deb" Version)"; return 1; }
    dpkg-deb --field "$deb" Depends | grep -q '^libc6 (>= ' || { echo "Depends: $(dpkg-deb --field "$deb" Depends)"; return 1; }
    awk 'length > 80 { exit 1 }' <(dpkg-deb --field "$deb" Description) || { echo "a description line is too long"; return 1; }
}
unpacked() {
    mkdir -p "$work/deb" && dpkg-deb -x "$deb" "$work/deb" || return 1
    local d=$work/deb/usr/share/doc/bmplist
    # Linked against the C library, with the C++ runtime inside.
    readelf -d "$work/deb/usr/bin/bmplist" | grep -q 'NEEDED.*libc\.so\.6' || { echo "not linked against libc.so.6"; return 1; }
    ! readelf -d "$work/deb/usr/bin/bmplist" | grep -q 'NEEDED.*libstdc++' || { echo "needs libstdc++"; return 1; }
    gzip -t "$work/deb/usr/share/man/man1/bmplist.1.gz" "$d/changelog.gz" "$d/NEWS.md.gz" || return 1
    zcat "$d/NEWS.md.gz" | cmp - "$top/NEWS.md" || return 1
    zcat "$d/changelog.gz" >"$work/changelog"
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] || { echo "changelog version"; return 1; }
    cmp "$d/LICENSE" "$top/LICENSE" || return 1
    cmp "$d/README.md" "$top/README.md" || { echo "README.md is not the tree's"; return 1; }
    cmp "$d/reference.md" "$top/docs/reference.md" || { echo "reference.md is not the tree's docs/reference.md"; return 1; }
    cmp "$work/deb/usr/share/bmplist/bmplist.html" "$page" || { echo "the page is not the one built"; return 1; }
    grep -q '^License: Expat$' "$d/copyright" && grep -qF ' Permission is hereby granted, free of charge' "$d/copyright"
}
deb_help() {
    "$work/deb/usr/bin/bmplist" --help | grep -qF 'the manual (man bmplist) and /usr/share/doc/bmplist'
}
# cmake_finds WANT CMAKE-ARG...: a fresh project, configured with CMAKE-ARGs,
# has find_package(bmplist 1.5) give bmplist::bmplist at WANT
cmake_finds() {
    local want=$1 p
    shift
    p=$(mktemp -d "$work/finds.XXXXXX")
    cat >"$p/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.20)
project(finds NONE)
find_package(bmplist 1.5 REQUIRED)
get_target_property(at bmplist::bmplist IMPORTED_LOCATION)
message(STATUS "bmplist::bmplist is ${at}")
END
    cmake -S "$p" -B "$p/build" "$@" >"$p/log" 2>&1 || { tail -n 5 "$p/log"; return 1; }
    grep -qxF -- "-- bmplist::bmplist is $want" "$p/log" || { grep -F 'bmplist::bmplist' "$p/log"; return 1; }
}
deb_cmake() {
    cmake_finds "$work/deb/usr/bin/bmplist" -Dbmplist_DIR="$work/deb/usr/lib/cmake/bmplist" &&
        cmake_finds "$work/deb/usr/bin/bmplist" -DCMAKE_PREFIX_PATH="$work/deb/usr"
}
lint() {
    local tags
    # A copy, and a working directory, that the unprivileged user may reach,
    # whatever the checkout's modes.
    cp "$deb" "$work/" && chmod 644 "$work/${deb##*/}"
    tags=$(cd "$work" && "${as_user[@]}" lintian "${deb##*/}") || { echo "lintian failed: $tags"; return 1; }
    [ -z "$tags" ] || { echo "$tags"; return 1; }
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
    local d f folder
    d=$(mktemp -d "$work/zip.XXXXXX")
    folder=$d/bmplist-$version-win32
    (cd "$d" && unzip -q "$zip") || return 1
    [ "$(cd "$d" && find . -type f | sort | tr '\n' ' ')" = "$(printf "./bmplist-$version-win32/%s " LICENSE.txt NEWS.txt README-windows.txt bmplist.exe bmplist.html bmplist.txt \
        bmplistConfig.cmake bmplistConfigVersion.cmake display.bmp)" ] ||
        { echo "files: $(cd "$d" && find . -type f | sort)"; return 1; }
    local text
    for text in README-windows.txt NEWS.txt LICENSE.txt bmplist.txt; do
        ! grep -q $'[^\r]$' "$folder/$text" || { echo "$text has a line without CR LF"; return 1; }
    done
    cmp "$folder/bmplist.html" "$page" || { echo "the zip's page is not the one built"; return 1; }
    cmp "$folder/display.bmp" "$top/examples/display.bmp" || { echo "the zip's display.bmp is not the example"; return 1; }
    # The guide's list of what the folder holds is what it holds, and it sends
    # the user to nothing that is not there.
    [ "$(tr -d '\r' <"$folder/README-windows.txt" | awk '/This folder holds:$/ { on = 1; next } on && NF { print $1; seen = 1; next } seen { exit }' | sort)" = \
      "$(cd "$folder" && find . -type f -printf '%P\n' | sort)" ] || { echo "the guide's list of the folder is not what it holds"; return 1; }
    ! grep -n 'README\.md\|man bmplist\|/usr/share\|docs/' "$folder/README-windows.txt" || { echo "the guide names what the zip lacks"; return 1; }
    # The guide's first example, in the unzipped folder as it stands.
    (cd "$folder" && env WINEARCH=win32 WINEPREFIX="$wine" WINEDEBUG=-all wine ./bmplist.exe --strict) || return 1
    cmp "$folder/display.out" "$work/native.out" && cmp "$folder/display.txt" "$work/native.txt" || return 1
    for f in display.out display.txt; do rm "$folder/$f"; done
    example env WINEARCH=win32 WINEPREFIX="$wine" WINEDEBUG=-all wine "$folder/bmplist.exe" || return 1
    env WINEARCH=win32 WINEPREFIX="$wine" WINEDEBUG=-all wine "$folder/bmplist.exe" --help |
        grep -qF 'README-windows.txt beside bmplist.exe' || { echo "--help does not name README-windows.txt"; return 1; }
    # A Windows user's CMake finds the package in the folder, either way.
    cmake_finds "$folder/bmplist.exe" -DCMAKE_PREFIX_PATH="$folder" && cmake_finds "$folder/bmplist.exe" -Dbmplist_DIR="$folder"
}
# The same commit, cloned into a path with a space, packed again a while later.
again() {
    local clone="$work/a second clone"
    git clone -q "$top" "$clone" && (cd "$clone" && scripts/package) || return 1
    cmp "$deb" "$clone/build/package/${deb##*/}" && cmp "$zip" "$clone/build/package/${zip##*/}"
}

mkdir "$work/native" && cp "$top/examples/display.bmp" "$work/native/"
(cd "$work/native" && "$top/build/package/deb-build/bmplist") && mv "$work/native/display.out" "$work/native.out" &&
    mv "$work/native/display.txt" "$work/native.txt"
check "the .deb holds bmplist, the page, its manual, README, the reference, NEWS, LICENSE, changelog and copyright, and its fields" contents
check "the .deb's bmplist needs the C library only; its README and reference are the tree's; its changelog, news and copyright are Debian's" unpacked
check "the .deb's bmplist --help sends the user to the manual and /usr/share/doc/bmplist" deb_help
check "lintian has nothing to say of the .deb" lint
check "the .deb's CMake package, unpacked, finds the bmplist beside it, by bmplist_DIR and by CMAKE_PREFIX_PATH" deb_cmake
if [ "$(id -u)" = 0 ] && command -v dpkg >/dev/null; then
    if dpkg -s bmplist >/dev/null 2>&1; then
        skip_case "installing the .deb" "a bmplist package is installed already"
    else
        check "apt install of the .deb, as the README shows it, installs it" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$(realpath "$deb")"
        check "the installed bmplist has its version and manual" installed
        check "the installed bmplist converts the example" example bmplist
        check "a CMake project finds the installed package with no hint: /usr/bin/bmplist" cmake_finds /usr/bin/bmplist
        check "dpkg -r removes every file it installed" dpkg -r bmplist
        check "and they are gone" removed
    fi
else
    skip_case "installing the .deb" "that takes root"
fi
if command -v wine >/dev/null; then
    check "the zip holds what its guide lists, the example as display.bmp, and its bmplist.exe converts that under Wine as on Linux" windows
else
    skip_case "the zip under Wine" "wine is not installed"
fi
if [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
    skip_case "a second build gives the same bytes" "the work tree has uncommitted changes: only a commit can be built twice"
else
    check "a second build from the same commit, elsewhere and later, gives the same .deb and zip" again
fi
finish
