#!/usr/bin/env bash
# The package checks that CTest runs (packaging/tests/CMakeLists.txt):
#   check.sh desktop FILE                     the menu entry is valid
#   check.sh metainfo FILE SCREENSHOT_DIR     the AppStream data is valid and its pictures exist
#   check.sh build BUILD_DIR                  cpack makes the .deb (dependencies by dpkg-shlibdeps)
#   check.sh contents DEB APPSTREAM_ID PROGRAM...   the .deb holds exactly the expected files
#   check.sh lintian DEB                      lintian finds no error (warnings are printed)
#   check.sh manuals DEB SOURCE_DIR           the manual pages name every option (and qwj2-flash's
#                                             commands)
#   check.sh help DEB                         the installed wizard's -h runs under X and ends
#   check.sh menu DEB                         the installed menu entry starts the wizard, log in
#                                             the XDG state folder
# The checks that need a display use $DISPLAY, or a private Xvfb without one.
set -euo pipefail

fail() {
    echo "check: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/qwj2-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The package, unpacked as dpkg would lay it out, under $work/root.
unpack() {
    dpkg-deb -x "$1" "$work/root"
}

check_desktop() {
    desktop-file-validate "$1"
}

check_metainfo() {
    local file=$1 shots=$2 name
    appstreamcli validate --no-net "$file"
    # The pictures are named by file; they live in the source tree.
    for name in $(sed -n 's|.*<image>.*/\([^/<]*\)</image>.*|\1|p' "$file"); do
        [ -f "$shots/$name" ] || fail "screenshot $name is named in $file but missing from $shots"
    done
}

check_build() {
    local build=$1 debs
    # A cpack run that was stopped leaves its staging folder behind, and the
    # next run would pack what it left there: start from nothing.
    rm -rf "$build"/package/*.deb "$build/_CPack_Packages"
    (cd "$build" && cpack -G DEB --config CPackConfig.cmake) >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; fail "cpack failed"; }
    debs=("$build"/package/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $build/package"
    echo "built ${debs[0]}"
    dpkg-deb --field "${debs[0]}" >/dev/null
    dpkg-deb --info "${debs[0]}"
    # dpkg-shlibdeps found the libraries the programs link.
    dpkg-deb --field "${debs[0]}" Depends | grep -q 'libwxgtk3' ||
        fail "Depends names no wxWidgets library: dpkg-shlibdeps did not run"
}

check_contents() {
    local deb=$1 id=$2 program size
    shift 2
    {
        for program in "$@"; do
            echo "-rwxr-xr-x root/root ./usr/bin/$program"
            echo "-rw-r--r-- root/root ./usr/share/man/man1/$program.1.gz"
        done
        echo "-rw-r--r-- root/root ./usr/share/applications/qwj2-loader.desktop"
        echo "-rw-r--r-- root/root ./usr/share/doc/qwj2-loader/changelog.gz"
        echo "-rw-r--r-- root/root ./usr/share/doc/qwj2-loader/copyright"
        for size in 16 32 48 64 96 128 256; do
            echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x$size/apps/qwj2-loader.png"
        done
        echo "-rw-r--r-- root/root ./usr/share/metainfo/$id.metainfo.xml"
    } | sort >"$work/expected"
    dpkg-deb --contents "$deb" | awk '$6 !~ /\/$/ { print $1, $2, $6 }' | sort >"$work/actual"
    diff -u "$work/expected" "$work/actual" || fail "the package's files differ from the list above"
    # Directories: root's, and open to everyone.
    dpkg-deb --contents "$deb" | awk '$6 ~ /\/$/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' \
        >"$work/bad-dirs"
    [ ! -s "$work/bad-dirs" ] || { cat "$work/bad-dirs" >&2; fail "directories not 0755 root/root"; }
}

check_lintian() {
    local deb=$1
    # Warnings are printed and pass; an error fails.
    lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
}

# Every option a program lists must be in its manual page.
check_manuals() {
    local deb=$1 source=$2 option page
    unpack "$deb"
    page=$(man -l "$work/root/usr/share/man/man1/qwj2-virtual-unit.1.gz" 2>/dev/null)
    for option in $("$work/root/usr/bin/qwj2-virtual-unit" --help | grep -o '^  --[a-z-]*'); do
        grep -q -- "$option" <<<"$page" || fail "qwj2-virtual-unit.1 does not mention $option"
    done
    # The terminal front end lists its commands and options in --help.
    if [ -x "$work/root/usr/bin/qwj2-flash" ]; then
        page=$(man -l "$work/root/usr/share/man/man1/qwj2-flash.1.gz" 2>/dev/null)
        for option in $("$work/root/usr/bin/qwj2-flash" --help | grep -o '^  --[a-z-]*') \
            $("$work/root/usr/bin/qwj2-flash" --help | sed -n '/^Commands:/,/^$/p' | grep -o '^  [a-z]\+'); do
            grep -q -- "$option" <<<"$page" || fail "qwj2-flash.1 does not mention $option"
        done
    fi
    page=$(man -l "$work/root/usr/share/man/man1/qwj2-loader.1.gz" 2>/dev/null)
    # The wizard lists its options in its help window (app/HelpDialog.cpp).
    for option in $(grep -o '{"-[a-z0-9-]*' "$source/app/HelpDialog.cpp" | cut -c3-); do
        grep -q -- "$option" <<<"$page" || fail "qwj2-loader.1 does not mention $option"
    done
}

# Waits until a top-level window with this title is on the display the
# program uses, or fails after about a minute.
wait_for_window() {
    local title=$1 waited=0
    until xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\""; do
        [ $waited -lt 600 ] || fail "no window \"$title\" appeared"
        sleep 0.1
        waited=$((waited + 1))
    done
}

# Ends a program the check started and waits for it; its status is the
# signal's, which says nothing about the program.
end_program() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The installed wizard, started with -h: the help window comes up (the
# shipped program has no autopilot to close it, so the check ends it), a
# picture of it is taken, and the log names the command line.
check_help() {
    local deb=$1 pid
    unpack "$deb"
    mkdir "$work/run"
    (cd "$work/run" && exec env NO_AT_BRIDGE=1 "$work/root/usr/bin/qwj2-loader" -h) >"$work/out" 2>&1 &
    pid=$!
    wait_for_window "Command Line Options"
    import -window root "$work/help.png" || fail "no picture of the help window could be taken"
    end_program "$pid"
    cat "$work/out"
    grep -q "]: command line: $work/root/usr/bin/qwj2-loader -h" "$work/run/log.txt" ||
        fail "log.txt has no command line"
}

# The menu entry as the desktop starts it (GLib reads its Exec line), with a
# fresh home folder: the log must land in the XDG state folder, not in the
# home folder, and the first window a person sees (the agreement) comes up.
check_menu() {
    local deb=$1 home state
    unpack "$deb"
    home=$work/home
    mkdir -p "$home"
    (cd "$home" && env -u XDG_STATE_HOME HOME="$home" PATH="$work/root/usr/bin:$PATH" NO_AT_BRIDGE=1 \
        gio launch "$work/root/usr/share/applications/qwj2-loader.desktop")
    state=$home/.local/state/qwj2-loader
    wait_for_window "License Agreement"
    # gio does not wait for the program, nor say which it started.
    pkill -f -- "-log-dir $state" || fail "the wizard started from the menu is not running"
    for _ in $(seq 100); do
        pgrep -f -- "-log-dir $state" >/dev/null || break
        sleep 0.1
    done
    [ -f "$state/log.txt" ] || fail "no log in $state (home: $(ls -A "$home"))"
    [ ! -e "$home/log.txt" ] || fail "the menu entry wrote log.txt into the home folder"
    [ "$(stat -c %a "$state")" = 700 ] || fail "$state is not private to its owner"
    cat "$state/log.txt"
    grep -q "]: command line: qwj2-loader -log-dir $state\$" "$state/log.txt" ||
        fail "the log does not show the menu entry's command line"
}

command=${1:-}
shift || true
if [ -z "${DISPLAY:-}" ] && { [ "$command" = help ] || [ "$command" = menu ]; }; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$command" "$@"
fi
case $command in
    desktop | metainfo | build | contents | lintian | manuals | help | menu) "check_$command" "$@" ;;
    *) fail "unknown check '$command'" ;;
esac
