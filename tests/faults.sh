#!/usr/bin/env bash
# Fault tests for bmplist: every file-system call on its three files made to
# fail in turn (strace's fault injection), and real faults (a full disk, a file
# size limit, an immutable file). The oracle for every run: the program ends
# by itself; exit 0 means all three files are byte-exact; any other exit is 1
# with a line on standard error naming one of the files.
#
# usage: faults.sh GROUP PROGRAM REFERENCE
#   GROUP  one of the groups below (faults.sh --groups lists those that run in
#          a build): Linux builds only, as strace, namespaces, chattr and
#          ulimit act on Linux processes
# The scripts given to bash -c and the listings hold literal dollar signs.
# shellcheck disable=SC2016
# The groups run through run_group, which shellcheck cannot follow.
# shellcheck disable=SC2317
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"
# The groups, each where it can run (lib.sh says how). An address-space limit
# means nothing to a sanitizer's shadow memory, which reserves terabytes.
groups=(
    'sweep-display.bmp native group_sweep display.bmp'
    'sweep-display.out native group_sweep display.out'
    'sweep-display.txt native group_sweep display.txt'
    'disk-full native'
    'size-limit native'
    'immutable native'
    'low-memory plain'
    'shorter native'
    'others native'
    'race native'
    'changes native'
    'case-folding native'
)
lib_groups "$@"
group=$1
prog=$(realpath "$2")
ref=$(realpath "$3")
lib_start
# shellcheck disable=SC2034 # read by lib_cleanup
lib_cleanup_extra='chattr -i "$work"/*/display.out 2>/dev/null'

# A bitmap that the program converts in two halves, each of many blocks, one
# of several blocks in one part, and a small one; and their expected files.
make_input() {  # make_input NAME SEED SIZE
    mkdir "$work/$1"
    (cd "$work/$1" && "$ref" "$2" "$3") || { echo "reference failed"; exit 2; }
}
make_input large 6 2621505
make_input medium 8 400062
make_input small 7 126
input=$work/large

# A run's directory: the bitmap, and earlier, longer outputs for it to empty.
fresh() {
    dir=$(mktemp -d "$work/run.XXXXXX")
    cp "$input/display.bmp" "$dir/"
    head -c 300000 /dev/zero >"$dir/display.out"
    head -c 300000 /dev/zero >"$dir/display.txt"
}
# run_under [WRAPPER...]: runs the program in $dir, bounded in time and file size
run_under() {
    (cd "$dir" && ulimit -f 200000 && exec timeout 60 "$@" "$prog") >"$work/stdout" 2>"$work/stderr"
    status=$?
}
# oracle NAME: judges the last run
oracle() {
    local name=$1 notes=()
    if [ "$status" = 0 ]; then
        cmp -s "$dir/display.bmp" "$input/display.bmp" || notes+=("exit 0 but display.bmp changed")
        cmp -s "$dir/display.out" "$input/expected.out" || notes+=("exit 0 but display.out is wrong")
        cmp -s "$dir/display.txt" "$input/expected.txt" || notes+=("exit 0 but display.txt is wrong")
        # (the random bitmaps are no BMP files, and say so)
        ! grep -qv '^bmplist: display\.bmp: \(warning\|hint\): ' "$work/stderr" ||
            notes+=("exit 0 but stderr: $(head -c 200 "$work/stderr")")
    elif [ "$status" = 1 ]; then
        grep -Eq "^bmplist: ${only:-display\.(bmp|out|txt)}: [^:]+: .+\$" "$work/stderr" ||
            notes+=("exit 1 without a message naming ${only:-a file}: [$(head -c 300 "$work/stderr")]")
        [ -z "${only:-}" ] || ! grep -v '^bmplist: display\.bmp: \(warning\|hint\): ' "$work/stderr" | grep -qv "^bmplist: $only: " ||
            notes+=("a message names another file than $only: [$(head -c 300 "$work/stderr")]")
        # Where display.out and display.txt took every write, the listing is of
        # exactly display.out's bytes: the rows read, zeros for the rest, at full length.
        if ! grep -q '^bmplist: display\.\(out\|txt\): ' "$work/stderr"; then
            cp "$dir/display.out" "$work/listed.out"
            (cd "$work" && "$ref" --list listed.out) && cmp -s "$dir/display.txt" "$work/expected.txt" ||
                notes+=("exit 1 and display.txt does not list display.out")
            grep -q '^bmplist: display\.bmp: cannot open' "$work/stderr" || cmp -s <(wc -c <"$dir/display.out") <(wc -c <"$input/expected.out") ||
                notes+=("exit 1 and display.out is not of the full length")
        fi
    else
        notes+=("exit status $status (a signal, a hang or a crash); stderr: $(head -c 300 "$work/stderr")")
    fi
    [ ! -s "$work/stdout" ] || notes+=("printed on stdout")
    record "$name" "${notes[@]}"
}

errors_for() {
    case $1 in
        write | writev | pwrite64) echo EIO ENOSPC ;;
        openat) echo EIO EACCES ;;
        *) echo EIO ;;
    esac
}

# Each call the program makes on FILE, made to fail at its first, second, ...
# occurrence and from there on, until an injection no longer fires. The sweep
# counts the injections strace reports, and fails when a call that a plain run
# makes on FILE never fired, or when FILE sees none of openat, read or write and
# close: a sweep that injects nothing proves nothing.
group_sweep() {
    local file=$1 call err n when fired total calls made=() unfired=()
    strace -o /dev/null true 2>/dev/null || skip_group "strace cannot trace here"
    # LeakSanitizer cannot run under ptrace; the other tests check for leaks.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    local only=${file//./\\.}
    calls=(openat read pread64 lseek write writev pwrite64 close fstat newfstatat statx ftruncate fcntl)
    for input in "$work/small" "$work/large"; do
        fresh
        run_under strace -f -o "$work/strace.log" -P "$file" -P "$dir/$file" -e trace="$(IFS=,; echo "${calls[*]}")"
        rm -rf "$dir"
        made=()
        for call in "${calls[@]}"; do
            grep -Eq "^([0-9]+ +)?$call\(" "$work/strace.log" && made+=("$call")
        done
        case " ${made[*]} " in
            *" openat "*" close "*) ;;
            *) record "$file: the program opens and closes it" "calls seen: ${made[*]:-none}"; continue ;;
        esac
        case " ${made[*]} " in
            *" read "* | *" write "* | *" pread64 "* | *" pwrite64 "*) ;;
            *) record "$file: the program reads or writes it" "calls seen: ${made[*]}" ;;
        esac
        for call in "${made[@]}"; do
            total=0
            for err in $(errors_for "$call"); do
                for suffix in "" +; do
                    for ((n = 1; ; n++)); do
                        when=$n$suffix
                        fresh
                        run_under strace -f -o "$work/strace.log" -P "$file" -P "$dir/$file" \
                            -e trace="$call" -e inject="$call:error=$err:when=$when"
                        sed -i '/^strace: Requested path /d' "$work/stderr"  # strace's own note
                        fired=$(grep -c INJECTED "$work/strace.log")
                        oracle "${input##*/} $file $call $err when=$when"
                        total=$((total + fired))
                        rm -rf "$dir"
                        [ "$fired" -gt 0 ] || break
                    done
                done
            done
            echo "${input##*/} bitmap, $file: $call: $total injections fired"
            [ "$total" -gt 0 ] || unfired+=("${input##*/}: $call")
        done
    done
    [ ${#unfired[@]} -eq 0 ] || record "$file: every call the program makes was injected" "never fired: ${unfired[*]}"
}

group_disk_full() {
    local size where
    unshare -m sh -c "mount -t tmpfs -o size=1m tmpfs '$work/large'" 2>/dev/null ||
        skip_group "unshare -m and mount tmpfs are not permitted here"
    for where in display.out display.txt; do
        fresh
        # display.bmp takes 2.5 MiB, display.out 640 KiB, display.txt about 2.5 MiB.
        case $where in display.out) size=2900k ;; display.txt) size=4400k ;; esac
        run_under unshare -m sh -c "mount -t tmpfs -o size=$size tmpfs \"\$PWD\" && cd \"\$PWD\" \
            && cp '$input/display.bmp' . && exec \"\$0\""
        # (the files lived on the tmpfs and went with its namespace)
        oracle "disk full while writing $where"
        { [ "$status" = 1 ] && grep -q "^bmplist: $where: write error: No space left on device$" "$work/stderr"; } ||
            record "disk full while writing $where is reported" "status $status, stderr: $(head -c 300 "$work/stderr")"
    done
}

group_size_limit() {
    # A limit of 1 MiB, below display.txt's size, with SIGXFSZ as a shell leaves
    # it: the limit is a write error, not a death without a word.
    bash -c 'ulimit -f 1024' 2>/dev/null || skip_group "ulimit -f cannot be set here"
    fresh
    run_under bash -c 'ulimit -f 1024; exec "$0"'
    oracle "file size limit"
    { [ "$status" = 1 ] && grep -q '^bmplist: display.txt: write error: File too large$' "$work/stderr"; } ||
        record "file size limit is reported" "status $status, stderr: $(head -c 300 "$work/stderr")"
    cmp -s "$dir/display.out" "$input/expected.out" || record "file size limit leaves display.out whole" "it differs"
    { [ "$(wc -c <"$dir/display.txt")" = 1048576 ] && cmp -s -n 1048576 "$dir/display.txt" "$input/expected.txt"; } ||
        record "file size limit keeps what was written" "display.txt has $(wc -c <"$dir/display.txt") bytes"
}

group_immutable() {
    # An immutable display.out keeps its bytes, and the rows converted are listed.
    fresh
    printf 'earlier' >"$dir/display.out"
    chattr +i "$dir/display.out" 2>/dev/null || skip_group "chattr +i is not supported here"
    run_under
    oracle "immutable display.out"
    local notes=()
    [ "$status" = 1 ] || notes+=("exit status $status, not 1")
    grep -q '^bmplist: display.out: cannot open for writing: Operation not permitted$' "$work/stderr" ||
        notes+=("stderr: $(head -c 300 "$work/stderr")")
    [ "$(cat "$dir/display.out")" = earlier ] || notes+=("display.out changed")
    cmp -s "$dir/display.txt" "$input/expected.txt" || notes+=("display.txt does not list the rows converted")
    chattr -i "$dir/display.out"
    record "immutable display.out keeps its bytes" "${notes[@]}"
}

# A bitmap that gets shorter while it is read, as strace makes a read return
# nothing: a read error saying so, the rows read so far where they belong,
# zeros for the rest, and a listing of exactly those bytes.
group_shorter() {
    local when rows notes
    strace -o /dev/null true 2>/dev/null || skip_group "strace cannot trace here"
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    # 100000 rows: its header, then a block of its last 65536 rows, then the first 34464.
    input=$work/medium
    # the read that finds nothing | the bytes of display.out that were converted
    while read -r when rows; do
        notes=()
        fresh
        run_under strace -f -o "$work/strace.log" -P "$dir/display.bmp" -e trace=pread64 -e inject="pread64:retval=0:when=$when"
        grep -q INJECTED "$work/strace.log" || notes+=("nothing was injected")
        [ "$status" = 1 ] || notes+=("exit status $status, not 1")
        grep -v '^bmplist: display\.bmp: \(warning\|hint\): \|^strace: ' "$work/stderr" >"$work/lines"
        [ "$(cat "$work/lines")" = "bmplist: display.bmp: read error: file became shorter while being read" ] ||
            notes+=("stderr: $(head -c 300 "$work/stderr")")
        { head -c "$rows" "$input/expected.out"
          head -c $(($(stat -c %s "$input/expected.out") - rows)) /dev/zero; } >"$work/listed.out"
        cmp -s "$dir/display.out" "$work/listed.out" || notes+=("display.out is not the rows read and zeros")
        (cd "$work" && "$ref" --list listed.out) || notes+=("reference failed")
        cmp -s "$dir/display.txt" "$work/expected.txt" || notes+=("display.txt does not list display.out's bytes")
        record "display.bmp gets shorter at read $when" "${notes[@]}"
        rm -rf "$dir"
    done <<'ROWS'
2 0
3 65536
ROWS
    # A read error at the very first read: no row read, zeros for all of them.
    fresh
    run_under strace -f -o "$work/strace.log" -P "$dir/display.bmp" -e trace=pread64 -e inject=pread64:error=EIO:when=1
    notes=()
    grep -q INJECTED "$work/strace.log" || notes+=("nothing was injected")
    grep -q '^bmplist: display.bmp: read error: Input/output error$' "$work/stderr" || notes+=("stderr: $(head -c 300 "$work/stderr")")
    head -c "$(stat -c %s "$input/expected.out")" /dev/zero >"$work/want.out"
    cmp -s "$dir/display.out" "$work/want.out" || notes+=("display.out is not all zeros of the full length")
    record "a read error at the first read leaves display.out its full length in zeros" "${notes[@]}"
}

# Address-space limits from 1 MiB, where the program can barely load, to well
# past where it has every buffer, in steps of 128 KiB: at each, a run keeps the
# oracle and never dies of a signal, unless the fully static C library's own
# start-up already does before main (its --version dies too), which is counted.
group_low_memory() {
    local kib runs=0 unloadable=0 startup=0 failing=0 working version
    bash -c 'ulimit -v 100000' 2>/dev/null || skip_group "ulimit -v cannot be set here"
    for input in "$work/small" "$work/large"; do
        working=0
        for ((kib = 1024; kib <= 32768; kib += 128)); do
            fresh
            bash -c 'cd "$0" && ulimit -v "$1" && exec "$2" --version' "$dir" "$kib" "$prog" >/dev/null 2>&1
            version=$?
            run_under bash -c 'ulimit -v "$0" && exec "$1"' "$kib"
            runs=$((runs + 1))
            if [ "$version" -ge 128 ]; then
                startup=$((startup + 1))
            elif [ "$version" -ne 0 ]; then
                unloadable=$((unloadable + 1))
            else
                oracle "${input##*/} bitmap under ulimit -v $kib"
                [ "$status" = 1 ] && failing=$((failing + 1))
                [ "$status" = 0 ] && working=$kib
            fi
            rm -rf "$dir"
        done
        [ "$working" = 32768 ] || record "the ${input##*/} bitmap converts with 32 MiB" "last working limit: $working KiB"
    done
    echo "limits: $runs runs; $unloadable where the program cannot be loaded, $startup where the C library's start-up dies before main, $failing failing with a message"
    [ "$failing" -gt 0 ] || record "the limits reach into failed allocations" "no run failed with a message"
}

# Another process at work on the same files: display.out renamed over by a
# link to another file while the run writes, and a second run on the same
# files at once. display.txt lists what the run converted, never what
# display.out's name leads to afterwards.
group_others() {
    local notes=() pids round
    strace -o /dev/null true 2>/dev/null || skip_group "strace cannot trace here"
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    input=$work/large
    fresh
    printf 'secret bytes of another file' >"$dir/secret"
    # Renamed over once the run has opened display.out, while its first write waits a second.
    : >"$work/strace.log"
    (until grep -q '^[0-9 ]*openat(.*display\.out' "$work/strace.log"; do sleep 0.01; done
     cd "$dir" && ln -s secret link && mv -T link display.out) &
    run_under strace -f -o "$work/strace.log" -P display.out -P "$dir/display.out" -e trace=openat,write,pwrite64 \
        -e inject=write,pwrite64:delay_enter=1000000:when=1
    wait
    sed -i '/^strace: Requested path /d' "$work/stderr"
    grep -q DELAYED "$work/strace.log" || notes+=("no write to display.out waited, so the rename may have come after the run")
    [ "$status" = 0 ] || notes+=("exit status $status: $(head -c 300 "$work/stderr")")
    [ "$(readlink "$dir/display.out")" = secret ] || notes+=("display.out was not renamed over during the run")
    cmp -s "$dir/display.txt" "$input/expected.txt" || notes+=("display.txt does not list the rows converted")
    [ "$(cat "$dir/secret")" = 'secret bytes of another file' ] || notes+=("the other file changed")
    record "display.out renamed over by a link while the run writes: the rows converted are listed" "${notes[@]}"
    rm -rf "$dir"
    for round in 1 2 3; do
        notes=()
        fresh
        pids=()
        for run in a b; do
            (cd "$dir" && exec timeout 60 "$prog") >"$work/stdout.$run" 2>"$work/stderr.$run" &
            pids+=($!)
        done
        for run in 0 1; do wait "${pids[run]}" || notes+=("run $run: exit status $?")
        done
        grep -qv '^bmplist: display\.bmp: \(warning\|hint\): ' "$work"/stderr.* && notes+=("a message: $(cat "$work"/stderr.*)")
        cmp -s "$dir/display.out" "$input/expected.out" || notes+=("display.out is wrong")
        cmp -s "$dir/display.txt" "$input/expected.txt" || notes+=("display.txt is wrong")
        record "two runs at once on the same files, round $round: both succeed, the files are exact" "${notes[@]}"
        rm -rf "$dir"
    done
}

# race LINK TARGET REASON NAME: a run on a small display.bmp whose second open of display.out (the
# create, after the first found nothing) waits a second on entry, while the
# link LINK -> TARGET is made in its directory as soon as strace logs that
# first open's ENOENT; it must refuse display.out for REASON, create nothing
# that LINK leads to, and leave the link as it was. The case is NAME.
race() {
    local link=$1 target=$2 reason=$3 notes=()
    dir=$(mktemp -d "$work/run.XXXXXX")
    cp "$work/small/display.bmp" "$dir/"
    : >"$work/strace.log"
    (until grep -q '^[0-9 ]*openat(.*display\.out.* ENOENT' "$work/strace.log"; do sleep 0.01; done
     ln -s "$target" "$dir/$link") &
    run_under strace -f -o "$work/strace.log" -P display.out -P "$dir/display.out" -e trace=openat \
        -e inject=openat:delay_enter=1000000:when=2
    wait
    sed -i '/^strace: Requested path /d' "$work/stderr"
    grep -q DELAYED "$work/strace.log" || notes+=("no open of display.out waited, so the link may have come too late")
    [ "$status" = 1 ] || notes+=("exit status $status, not 1")
    grep -v '^bmplist: display\.bmp: \(warning\|hint\): ' "$work/stderr" |
        cmp -s - <(printf 'bmplist: display.out: cannot open for writing: %s\n' "$reason") ||
        notes+=("stderr: $(head -c 300 "$work/stderr")")
    if [ -e "$dir/$link" ]; then notes+=("$link leads to a file that was created"); fi
    [ "$(readlink "$dir/$link")" = "$target" ] || notes+=("$link is no longer the link")
    record "$4" "${notes[@]}"
}

# late_link TARGET LINE NAME: bmplist a.bmp b.bmp, where b.bmp, missing at the
# start, is made a link to TARGET once a.txt has bytes, while b.bmp's open
# waits a second on entry; an earlier b.out holds a bitmap. The run must exit
# 1 with LINE among its messages. Leaves notes and case for the caller's checks.
late_link() {
    notes=() case=$3
    dir=$(mktemp -d "$work/run.XXXXXX")
    cp "$work/small/display.bmp" "$dir/a.bmp"
    cp "$work/small/display.bmp" "$dir/b.out"
    (until [ -s "$dir/a.txt" ]; do sleep 0.01; done; ln -s "$1" "$dir/b.bmp") &
    (cd "$dir" && exec timeout 60 strace -f -o "$work/strace.log" -P b.bmp -e trace=openat \
        -e inject=openat:delay_enter=1000000 "$prog" a.bmp b.bmp) >"$work/stdout" 2>"$work/stderr"
    status=$?
    wait
    grep -q DELAYED "$work/strace.log" || notes+=("no open of b.bmp waited, so the link may have come too late")
    [ "$status" = 1 ] || notes+=("exit status $status, not 1")
    grep -qxF "bmplist: $2" "$work/stderr" || notes+=("stderr: $(head -c 300 "$work/stderr")")
}

# The create (O_EXCL) finds a link made at display.out after the run found
# nothing there, and refuses it; a missing input creates no output at all.
group_race() {
    local notes case
    strace -o /dev/null true 2>/dev/null || skip_group "strace cannot trace here"
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    race display.out elsewhere 'not writing through a dangling symbolic link' \
        "a link made at display.out between the look and the create: refused, nothing created"
    notes=()
    dir=$(mktemp -d "$work/run.XXXXXX")
    run_under
    [ "$status" = 1 ] || notes+=("exit status $status, not 1")
    [ -z "$(ls -A "$dir")" ] || notes+=("files made for a missing display.bmp: $(ls -A "$dir")")
    record "display.bmp missing: nothing created, so no link made meanwhile can lead an output to it" "${notes[@]}"
    late_link a.out 'b.bmp: cannot open for reading: it is the same file as a.out' \
        "b.bmp made a link to a.out, already written, before b.bmp's open: b.bmp is not read"
    cmp -s "$dir/a.out" "$work/small/expected.out" || notes+=("a.out is not a.bmp's bytes")
    cmp -s "$dir/b.out" "$work/small/display.bmp" || notes+=("b.out changed, though b.bmp was not read")
    if [ -e "$dir/b.txt" ]; then notes+=("b.bmp, which is a.out, got a listing"); fi
    record "$case" "${notes[@]}"
    late_link b.out 'b.out: cannot open for writing: it is the same file as b.bmp' \
        "b.bmp made a link to its own earlier b.out before b.bmp's open: b.out is kept, b.txt lists it"
    cmp -s "$dir/b.out" "$work/small/display.bmp" || notes+=("b.out, which is b.bmp, changed")
    cmp -s "$dir/b.txt" "$work/small/expected.txt" || notes+=("b.txt does not list b.bmp's rows")
    record "$case" "${notes[@]}"
}

# A bitmap rewritten in place while its reads are made slow, and one saved by
# rename while the run starts, where an earlier output is a link to it.
group_changes() {
    local notes=()
    strace -o /dev/null true 2>/dev/null || skip_group "strace cannot trace here"
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    input=$work/large
    fresh
    # Another bitmap of the same size, so that only the times tell: its first row set.
    cp "$input/display.bmp" "$work/other.bmp"
    printf '\377\377\377\377' | dd of="$work/other.bmp" bs=1 seek=62 conv=notrunc status=none
    : >"$work/strace.log"
    (for _ in $(seq 3000); do grep -q '^[0-9 ]*pread64(' "$work/strace.log" && break; sleep 0.01; done
     dd if="$work/other.bmp" of="$dir/display.bmp" conv=notrunc status=none) &
    (cd "$dir" && exec timeout 60 strace -f -o "$work/strace.log" -P display.bmp -e trace=pread64 \
        -e inject=pread64:delay_enter=300000 "$prog" --strict --allow header) >"$work/stdout" 2>"$work/stderr"
    status=$?
    wait
    grep -q DELAYED "$work/strace.log" || notes+=("no read waited, so the rewrite may have come after the run")
    [ "$status" = 1 ] || notes+=("exit status $status, not 1")
    grep -qxF 'bmplist: display.bmp: changed while it was read' "$work/stderr" || notes+=("stderr: $(head -c 300 "$work/stderr")")
    record "display.bmp rewritten in place while read: not listed as either file, exit 1" "${notes[@]}"
    rm -rf "$dir"

    notes=()
    dir=$(mktemp -d "$work/run.XXXXXX")
    cp "$work/small/display.bmp" "$dir/x.bmp"
    cp "$work/small/display.bmp" "$dir/a.bmp"
    printf 'the bitmap saved meanwhile' >"$dir/a.new"
    ln -s a.bmp "$dir/x.out"
    : >"$work/strace.log"
    # Saved by rename once x.bmp is open, while the next open of the two, x.out's, waits a second on entry.
    (for _ in $(seq 3000); do grep -q '^[0-9 ]*openat(.*x\.bmp' "$work/strace.log" && break; sleep 0.01; done
     mv "$dir/a.new" "$dir/a.bmp") &
    (cd "$dir" && exec timeout 60 strace -f -o "$work/strace.log" -P x.bmp -P x.out -e trace=openat \
        -e inject=openat:delay_enter=1000000:when=2 "$prog" x.bmp a.bmp) >"$work/stdout" 2>"$work/stderr"
    status=$?
    wait
    grep -q 'openat(.*x\.out.*DELAYED' "$work/strace.log" || notes+=("the open of x.out did not wait, so the rename may have come too late")
    [ "$status" = 1 ] || notes+=("exit status $status, not 1")
    [ "$(cat "$dir/a.bmp")" = 'the bitmap saved meanwhile' ] || notes+=("a.bmp, saved by rename, changed")
    grep -qxF 'bmplist: x.out: cannot open for writing: it is the same file as a.bmp' "$work/stderr" ||
        notes+=("stderr: $(head -c 300 "$work/stderr")")
    record "a.bmp saved by rename while x.out, a link to it, opens: a.bmp kept, x.out refused" "${notes[@]}"
}

# An exFAT image through exfat-fuse, where each spelling of a name has its own
# inode number: a link to another spelling of an input is that input.
group_case_folding() {
    local notes=() mnt loop
    [ "$(id -u)" = 0 ] || skip_group "mounting an exFAT image takes root"
    need mkfs.exfat mount.exfat-fuse losetup
    [ -c /dev/fuse ] || skip_group "no /dev/fuse here"
    mnt=$work/mnt
    mkdir "$mnt"
    truncate -s 8M "$work/exfat.img"
    mkfs.exfat "$work/exfat.img" >/dev/null 2>&1 || skip_group "mkfs.exfat failed"
    loop=$(losetup -f --show "$work/exfat.img" 2>/dev/null) || skip_group "no loop device to be had"
    # shellcheck disable=SC2034 # read by lib_cleanup
    lib_cleanup_extra="umount '$mnt' 2>/dev/null; losetup -d '$loop' 2>/dev/null"
    mount.exfat-fuse "$loop" "$mnt" >/dev/null 2>&1 || skip_group "exfat-fuse cannot mount here"
    cp "$work/small/display.bmp" "$mnt/icon.bmp"
    [ "$(stat -c %i "$mnt/icon.bmp")" != "$(stat -c %i "$mnt/ICON.BMP")" ] || notes+=("the two spellings share an inode number, so this shows nothing")
    dir=$(mktemp -d "$work/run.XXXXXX")
    cp "$work/small/display.bmp" "$dir/x.bmp"
    ln -s "$mnt/ICON.BMP" "$dir/x.out"
    (cd "$dir" && exec timeout 60 "$prog" x.bmp "$mnt/icon.bmp") >"$work/stdout" 2>"$work/stderr"
    status=$?
    [ "$status" = 1 ] || notes+=("exit status $status, not 1")
    cmp -s "$mnt/icon.bmp" "$work/small/display.bmp" || notes+=("icon.bmp was written through x.out")
    grep -qF "bmplist: x.out: cannot open for writing: it is the same file as $mnt/icon.bmp" "$work/stderr" ||
        notes+=("stderr: $(head -c 300 "$work/stderr")")
    record "x.out a link to ICON.BMP, icon.bmp an input, on exFAT: refused, icon.bmp kept" "${notes[@]}"

    notes=()
    cp "$work/small/display.bmp" "$mnt/a.bmp"
    ln -s "$mnt/A.OUT" "$dir/b.bmp"
    (cd "$dir" && exec timeout 60 "$prog" "$mnt/a.bmp" b.bmp) >"$work/stdout" 2>"$work/stderr"
    status=$?
    [ "$status" = 1 ] || notes+=("exit status $status, not 1")
    [ ! -e "$mnt/a.out" ] || notes+=("a.out, which b.bmp leads to, was kept")
    grep -qF "bmplist: $mnt/a.out: cannot open for writing: it is the same file as b.bmp" "$work/stderr" ||
        notes+=("stderr: $(head -c 300 "$work/stderr")")
    record "b.bmp a dangling link to A.OUT on exFAT: a.out, a.bmp's output, is not made" "${notes[@]}"
    umount "$mnt"
    losetup -d "$loop"

    # vfat, where the kernel mounts it: one inode for both spellings, so the identity alone holds.
    notes=()
    truncate -s 8M "$work/vfat.img"
    if ! command -v mkfs.vfat >/dev/null || ! mkfs.vfat "$work/vfat.img" >/dev/null 2>&1; then
        skip_case "vfat" "mkfs.vfat cannot make an image here"
    elif ! loop=$(losetup -f --show "$work/vfat.img" 2>/dev/null); then
        skip_case "vfat" "no loop device to be had"
    elif lib_cleanup_extra="umount '$mnt' 2>/dev/null; losetup -d '$loop' 2>/dev/null" && ! mount -t vfat "$loop" "$mnt" 2>/dev/null; then
        losetup -d "$loop"
        skip_case "vfat" "this kernel mounts no vfat ($(grep -c vfat /proc/filesystems) in /proc/filesystems)"
    else
        cp "$work/small/display.bmp" "$mnt/icon.bmp"
        ln -sf "$mnt/ICON.BMP" "$dir/x.out"
        (cd "$dir" && exec timeout 60 "$prog" x.bmp "$mnt/icon.bmp") >"$work/stdout" 2>"$work/stderr"
        status=$?
        [ "$status" = 1 ] || notes+=("exit status $status, not 1")
        cmp -s "$mnt/icon.bmp" "$work/small/display.bmp" || notes+=("icon.bmp was written through x.out")
        record "x.out a link to ICON.BMP, icon.bmp an input, on vfat: refused, icon.bmp kept" "${notes[@]}"
        umount "$mnt"
        losetup -d "$loop"
    fi
}

run_group "$group"
finish
