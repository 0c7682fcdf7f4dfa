#!/usr/bin/env bash
# From a drawing to its listing as a user goes: the README's quick start, the
# recipes of docs/reference.md and of the Windows guide run as they stand on pictures drawn 8 and 32 pixels
# wide, and what bmplist says of a drawing that is not laid out yet.
#
# usage: recipes.sh GROUP PROGRAM REFERENCE [EMULATOR...]
#   GROUP      one of the groups below (recipes.sh --groups lists those that
#              run in a build): recipes, the README's quick start, the
#              reference's 8-column and 32-pixel recipes and the guide's magick and python
#              lines, on a plain, an anti-aliased, a transparent and a
#              coloured picture (needs ImageMagick 6, netpbm and Pillow);
#              narrow, the warning and hint for a bitmap 8 pixels wide or
#              less, and every hint's "see" against the guide the user has:
#              the README, or README-windows.txt under an emulator (Wine)
#   PROGRAM    the bmplist executable; REFERENCE the plain reference helper
#   EMULATOR   the command to run them under, as separate words
# The listings hold literal dollar signs, so they stand in single quotes.
# shellcheck disable=SC2016
# The groups run through run_group, which shellcheck cannot follow.
# shellcheck disable=SC2317
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"
# The groups, each where it can run (lib.sh says how).
groups=(
    'recipes native'
    'narrow any'
)
lib_groups "$@"
group=$1
prog=$(realpath "$2")
ref=$(realpath "$3")
shift 3
emu=("$@")
readme=$here/../README.md
reference=$here/../docs/reference.md
guide=$here/../docs/README-windows.txt
lib_start

# txt LISTING: the hex of display.txt for LISTING, its CR LF added
txt() { printf '%s\r\n' "$1" | od -An -v -tx1 | tr -d ' \n'; }
# art FILE [FIELD=V ...] LINE...: FILE a bitmap of the picture drawn in LINEs,
# top line first, "#" a set pixel; FIELD=V words change its header
art() {
    local file=$1 fields=(); shift
    while [[ ${1:-} == *=* ]]; do fields+=("$1"); shift; done
    bmp "$file" "$(art_rows "$@")" "${fields[@]}"
}

# block MARKER FILE: the lines of the code block that follows the line MARKER in FILE
block() { awk -v marker="$1" '$0 == marker { on = 1; next } on && /^```/ { if (inside) exit; inside = 1; next } inside' "$2"; }
# quoted LINE: LINE as one shell word in single quotes
quoted() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# pictures WIDTH: $work/WIDTH-KIND.png for each kind of picture of the arrow
# (18 3c 7e 18 18 18), drawn WIDTH pixels wide: 8 as the display shows it, 32
# in the layout that shows as drawn. plain: black on white; anti-aliased: the
# clear pixels beside a drawn one light grey, the drawn ones at the ends of a
# line dark grey; transparent: black on nothing; coloured: green and dark red
# with a pink edge, whose greys by Rec. 601 weights (as netpbm, Pillow and the
# page make them) fall on the other side of 50 % than by Rec. 709 weights.
pictures() {
    local width=$1 lines
    if [ "$width" = 8 ]; then lines=("${arrow[@]}"); else mapfile -t lines < <(layout "${arrow[@]}"); fi
    /usr/bin/python3 - "$work/$width" "${lines[@]}" <<'EOF'
import sys
from PIL import Image
prefix, lines = sys.argv[1], sys.argv[2:]
w, h = len(lines[0]), len(lines)
def drawn(x, y): return 0 <= x < w and lines[y][x] == "#"
def edge(x, y): return not drawn(x, y) and (drawn(x - 1, y) or drawn(x + 1, y))
def end(x, y): return drawn(x, y) and not (drawn(x - 1, y) and drawn(x + 1, y))
kinds = {
    "plain": ("L", lambda x, y: 0 if drawn(x, y) else 255),
    "anti-aliased": ("L", lambda x, y: (64 if end(x, y) else 0) if drawn(x, y) else 192 if edge(x, y) else 255),
    "transparent": ("RGBA", lambda x, y: (0, 0, 0, 255) if drawn(x, y) else (0, 0, 0, 0)),
    "coloured": ("RGB", lambda x, y: ((0, 200, 0) if (x + y) % 2 else (150, 0, 0)) if drawn(x, y)
                 else (255, 80, 80) if edge(x, y) else (255, 255, 255)),
}
for kind, (mode, colour) in kinds.items():
    picture = Image.new(mode, (w, h))
    picture.putdata([colour(x, y) for y in range(h) for x in range(w)])
    picture.save(f"{prefix}-{kind}.png")
EOF
}

group_recipes() {
    local line kind width name lines=() arrow_files
    [ ${#emu[@]} -eq 0 ] || skip_group "the recipes run on Linux; under an emulator see windows_guide.sh"
    need convert-im6.q16 pngtopnm ppmtobmp /usr/bin/python3
    /usr/bin/python3 -c 'import PIL' 2>/dev/null || skip_group "needs Pillow for /usr/bin/python3 (python3-pil)"
    # The names the README uses, for the tools Debian installs under others:
    # convert and magick for ImageMagick 6, python3 and python for the one with
    # Pillow.
    mkdir "$work/bin"
    ln -s "$prog" "$work/bin/bmplist"
    printf '#!/bin/sh\nexec convert-im6.q16 "$@"\n' >"$work/bin/convert"
    cp "$work/bin/convert" "$work/bin/magick"
    printf '#!/bin/sh\nexec /usr/bin/python3 "$@"\n' >"$work/bin/python3"
    cp "$work/bin/python3" "$work/bin/python"
    chmod +x "$work/bin/convert" "$work/bin/magick" "$work/bin/python3" "$work/bin/python"
    if ! pictures 8 || ! pictures 32; then echo "the pictures could not be drawn"; exit 1; fi
    arrow_files="display.out=183c7e181818 display.txt=$(txt '$18,$3c,$7e,$18,$18,$18')"

    # recipe NAME INPUT PICTURE LINE: LINE, a shell command reading INPUT, run as
    # it stands on PICTURE with bmplist --strict after it
    recipe() {
        row "$1" "cp '$3' '$2' && PATH='$work/bin':\$PATH bash -euo pipefail -c $(quoted "$4") >recipe.log 2>&1" \
            --strict 0 '' "$arrow_files"
        [ ! -s "$dir/recipe.log" ] || record "$1: prints nothing" "it printed [$(head -c 200 "$dir/recipe.log")]"
    }

    # The quick start, as a new user takes it after scripts/example, in the
    # top folder of the source: the smiley of examples/icon.png gives the
    # preview and listing the README shows beside it, and the bytes of
    # examples/display.bmp.
    mapfile -t lines < <(block '<!-- quick start -->' "$readme")
    new_case "the README's quick start, on examples/icon.png, prints what the README shows"
    [ ${#lines[@]} = 1 ] || note "the quick start is [${lines[*]}]"
    [[ ${lines[0]:-} == build/native/bmplist*examples/icon.png* ]] || note "the quick start does not run build/native/bmplist on examples/icon.png"
    mkdir -p "$dir/build/native" "$dir/examples"
    ln -s "$prog" "$dir/build/native/bmplist"
    cp "$here/../examples/icon.png" "$dir/examples/icon.png"
    (cd "$dir" && bash -euo pipefail -c "$(printf '%s\n' "${lines[@]}")") >"$work/stdout" 2>"$work/stderr" ||
        note "it failed: $(head -c 300 "$work/stderr")"
    [ ! -s "$work/stderr" ] || note "it printed on stderr: $(head -c 300 "$work/stderr")"
    diff <(block '<!-- quick start preview -->' "$readme") "$work/stdout" >"$work/diff" || note "the preview differs: $(head -n 6 "$work/diff")"
    grep -qF "$(tr -d '\r' <"$dir/examples/icon.txt")" <(sed -n '1,100p' "$readme") || note "the README's first 100 lines do not hold its listing"
    if ! (cd "$work" && rm -rf expected && mkdir expected && cd expected && "$ref" --from "$here/../examples/display.bmp") ||
        ! cmp -s "$dir/examples/icon.out" "$work/expected/expected.out"; then
        note "icon.out is not that of examples/display.bmp"
    fi
    end_case

    # The reference's 8-column recipes stand before the 32-pixel ones.
    mapfile -t lines < <(block '<!-- 8-column recipes -->' "$reference")
    new_case "the reference's 8-column recipes: two or more, before the 32-pixel ones, icon.png to display.bmp"
    [ ${#lines[@]} -ge 2 ] || note "it holds ${#lines[@]} recipes"
    [ "$(grep -n -m1 '^<!-- 8-column recipes -->$' "$reference" | cut -d: -f1)" -lt \
      "$(grep -n -m1 '^<!-- recipes -->$' "$reference" | cut -d: -f1)" ] 2>/dev/null || note "they are not before <!-- recipes -->"
    for line in "${lines[@]}"; do
        [[ $line == *icon.png*display.bmp* ]] || note "[$line] does not read icon.png and write display.bmp"
    done
    end_case
    for line in "${lines[@]}"; do
        for kind in plain anti-aliased transparent coloured; do
            recipe "8-column recipe ${line%% *}, $kind" icon.png "$work/8-$kind.png" "$line"
        done
    done
    # A picture wider than the display, made 8 wide by each way the quick start
    # gives: the arrow with each pixel 2 x 2 (16 x 12, scaled back exactly, as
    # each display pixel is the mean of 4 alike), the arrow turned
    # anticlockwise (6 x 8, turned back), and the arrow behind 8 columns of a
    # checkerboard (16 x 6, the board cut away).
    /usr/bin/python3 - "$work" "${arrow[@]}" <<'PY' || record "the wide pictures" "they could not be drawn"
import sys
from PIL import Image
work, lines = sys.argv[1], sys.argv[2:]
arrow = Image.new("L", (8, len(lines)))
arrow.putdata([0 if c == "#" else 255 for line in lines for c in line])
arrow.resize((16, 2 * len(lines)), Image.NEAREST).save(f"{work}/wide--scale.png")
arrow.transpose(Image.ROTATE_90).save(f"{work}/wide--rotate.png")
board = Image.new("L", (16, len(lines)), 255)
board.putdata([(0 if (x + y) % 2 else 255) if x < 8 else (0 if lines[y][x - 8] == "#" else 255)
               for y in range(len(lines)) for x in range(16)])
board.save(f"{work}/wide--crop.png")
PY
    mapfile -t lines < <(block '<!-- wide picture -->' "$reference")
    [ ${#lines[@]} = 3 ] || record "the reference's ways for a wide picture" "it holds ${#lines[@]}: [${lines[*]}]"
    for line in "${lines[@]}"; do
        for way in -scale -rotate -crop; do
            [[ $line != *" $way "* ]] || recipe "the reference's ${way#-} for a wide picture" logo.png "$work/wide-$way.png" "$line"
        done
    done
    mapfile -t lines < <(block '<!-- recipes -->' "$reference")
    [ ${#lines[@]} -ge 3 ] || record "the reference's 32-pixel recipes" "it holds ${#lines[@]} recipes"
    for line in "${lines[@]}"; do
        for kind in plain anti-aliased transparent coloured; do
            recipe "recipe ${line%% *}, $kind" picture.png "$work/32-$kind.png" "$line"
        done
    done

    # The Windows guide's lines for ImageMagick 7, run here by ImageMagick 6,
    # which takes these options alike, one for each width; and its line for
    # Pillow, whose quotes cmd and a POSIX shell read alike.
    mapfile -t lines < <(tr -d '\r' <"$guide" | sed -n 's/^  \(magick .*\)$/\1/p')
    [ ${#lines[@]} = 2 ] || record "the guide's magick lines" "it holds ${#lines[@]}: [${lines[*]}]"
    mapfile -t -O ${#lines[@]} lines < <(tr -d '\r' <"$guide" | sed -n 's/^  \(python -c .*\)$/\1/p')
    for line in "${lines[@]}"; do
        case $line in
            *icon.png*) width=8 name=icon.png ;;
            *) width=32 name=picture.png ;;
        esac
        for kind in plain anti-aliased transparent coloured; do
            recipe "the guide's ${line%% *} line for $name, $kind" "$name" "$work/$width-$kind.png" "$line"
        done
    done
}

# What bmplist says of a bitmap that holds an 8-column drawing not laid out yet,
# and where every hint sends the user.
group_narrow() {
    local f=display.bmp readme_name="the README" file=$readme section='' line p smiley_early=()
    if [ ${#emu[@]} -gt 0 ]; then readme_name=README-windows.txt file=$guide; fi
    local eight="lay the 8-column drawing out in pixels 6, 7 and 26 to 31 with the 8-column recipe, or open the picture in the page bmplist.html, which does; see \"Making a suitable display.bmp\" in $readme_name"
    local drawn="draw the display's 8 columns in pixels 6, 7 and 26 to 31, the layout that shows as drawn; see \"Drawing for the display\" in $readme_name"
    # Each warning line ends in its kind; these tails end theirs, so they hold it.
    local early="only columns 6 to 31 reach the listing [early-columns]"
    local blurred="the display does not show the pixels as drawn: a pixel lights two bits, or two pixels one bit [not-as-drawn]"
    for line in "${smiley[@]}"; do smiley_early+=("$line........................"); done
    row "the smiley in a bitmap 8 pixels wide: its width said, and the 8-column way out" \
        "art display.bmp width=8 $(printf "'%s' " "${smiley_early[@]}")" --strict 1 \
        "$f: warning: pixels set in columns 0 to 5 in 8 of 8 rows of a bitmap only 8 pixels wide; $early|$f: hint: $eight" \
        "display.out=0080404040408000"
    row "6 pixels wide" 'art display.bmp width=6 "#..............................." ................................' '' 0 \
        "$f: warning: pixels set in columns 0 to 5 in 1 of 2 rows of a bitmap only 6 pixels wide; $early|$f: hint: $eight" ''
    row "1 pixel wide" 'art display.bmp width=1 "#..............................." ................................' '' 0 \
        "$f: warning: pixels set in columns 0 to 5 in 1 of 2 rows of a bitmap only 1 pixel wide; $early|$f: hint: $eight" ''
    row "9 pixels wide: a 32-pixel drawing that strays" 'art display.bmp width=9 "#..............................."' '' 0 \
        "$f: warning: pixels set in columns 0 to 5 in 1 of 1 row; $early|$f: hint: $drawn" ''
    row "8 pixels wide, only pixels 6 and 7 set: no warning" 'art display.bmp width=8 ......##........................' \
        --strict 0 '' "display.out=c0"
    # Both warnings send the user to the layout; the second hint is not printed again.
    row "a hint two warnings share prints once" 'art display.bmp "#...........#..................."' '' 0 \
        "$f: warning: pixels set in columns 0 to 5 in 1 of 1 row; $early|$f: hint: $drawn|$f: warning: in 1 of 1 row $blurred" ''

    # Every kind of warning at once, one bitmap each: each hint's "see" names
    # a section of the guide the user has.
    new_case "every hint names a section that $readme_name holds"
    (
        cd "$dir" || exit 1
        for p in 'magic=4241' offset=146 info=124 info=12 width=33 height=-2 height=0 planes=2 bits=8 compression=1 height=3; do
            put "h-$p.bmp" "$(bmp_header "$p")0000000100000020"
        done
        : >empty.bmp
        art most.bmp '......##########################' '......##########################'
        art early.bmp '#.....#.........................'
        art blurred.bmp '............#...................'
        art none.bmp '................................'
        art narrow.bmp width=8 '#...............................'
        "${emu[@]}" "$prog" ./*.bmp
    ) >/dev/null 2>"$work/stderr"
    tr -d '\r' <"$work/stderr" | sed -n 's/^bmplist: [^:]*: hint: //p' | sort -u >"$work/hints"
    [ "$(wc -l <"$work/hints")" -ge 12 ] || note "only $(wc -l <"$work/hints") hints: $(head -c 300 "$work/stderr")"
    while IFS= read -r line; do
        [[ $line == *"; see \""*"\" in $readme_name" ]] || { note "[$line] does not end in: see \"...\" in $readme_name"; continue; }
        section=${line##*; see \"} section=${section%%\"*}
        # A section of the README is a "## " heading; one of the guide a line
        # underlined with dashes.
        if [ "$file" = "$readme" ]; then
            grep -qxF "## $section" "$file" || note "the README has no section \"$section\""
        else
            tr -d '\r' <"$file" | grep -A1 -xF "$section" | grep -q '^---' || note "README-windows.txt has no section \"$section\""
        fi
    done <"$work/hints"
    end_case
}

run_group "$group"
finish
