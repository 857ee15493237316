#!/usr/bin/env bash
# The package checks that CTest runs (packaging/tests/CMakeLists.txt). DEBS
# are the .deb files of one build (qwj2-loader, qwj2-flash,
# qwj2-virtual-unit); each check picks the packages it needs by name.
#   check.sh desktop FILE                     the menu entry is valid
#   check.sh metainfo FILE SCREENSHOT_DIR     the AppStream data is valid offline and its pictures exist
#   check.sh build BUILD_DIR DEBS             cpack makes exactly these packages, dependencies by
#                                             dpkg-shlibdeps, no GUI library behind qwj2-flash
#   check.sh contents APPSTREAM_ID DEBS       each package holds exactly its expected files
#   check.sh libraries DEBS                   the installed qwj2-flash and virtual unit load no
#                                             GTK, X11 or wx GUI library
#   check.sh lintian DEBS                     lintian --pedantic finds no error, no warning and no
#                                             hardening tag (the rest is printed)
#   check.sh manuals SOURCE_DIR VERSION DEBS  the manual pages name every option (and qwj2-flash's
#                                             commands) and every exit status, carry the version,
#                                             and the wizard's says nothing of the demo's autopilot
#   check.sh versions VERSION DEBS            every installed program's --version, without a display
#   check.sh completion DEBS                  bash completion of qwj2-flash, as installed
#   check.sh help DEBS                        the installed wizard's -h runs under X and ends
#   check.sh menu DEBS                        the installed menu entry starts the wizard, log in
#                                             the XDG state folder
# The checks that need a display use $DISPLAY, or a private Xvfb without one.
set -euo pipefail

fail() {
    echo "check: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/qwj2-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The .deb of package $1 among the arguments after it.
deb_of() {
    local name=$1 deb
    shift
    for deb in "$@"; do
        [ "$(dpkg-deb --field "$deb" Package)" = "$name" ] && { echo "$deb"; return; }
    done
    fail "no package $name among: $*"
}

# The packages, unpacked together as dpkg would lay them out, under $work/root.
unpack() {
    local deb
    for deb in "$@"; do
        dpkg-deb -x "$deb" "$work/root"
    done
}

check_desktop() {
    desktop-file-validate "$1"
}

check_metainfo() {
    local file=$1 shots=$2 name
    appstreamcli validate --no-net --pedantic "$file"
    # The pictures are named by file; they live in the source tree.
    for name in $(sed -n 's|.*<image>.*/\([^/<]*\)</image>.*|\1|p' "$file"); do
        [ -f "$shots/$name" ] || fail "screenshot $name is named in $file but missing from $shots"
    done
}

# The GUI libraries a bench machine without a desktop does not have.
gui_libraries='gtk|gdk|wx_gtk|libX11|libxcb|cairo|pango'

check_build() {
    local build=$1 deb depends
    shift
    # A cpack run that was stopped leaves its staging folder behind, and the
    # next run would pack what it left there: start from nothing.
    rm -rf "$build"/package/*.deb "$build/_CPack_Packages"
    (cd "$build" && cpack -G DEB --config CPackConfig.cmake) >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; fail "cpack failed"; }
    ls "$build"/package/*.deb | sort >"$work/built"
    printf '%s\n' "$@" | sort >"$work/expected"
    diff -u "$work/expected" "$work/built" || fail "cpack made other packages than these"
    for deb in "$@"; do
        echo "built $deb"
        dpkg-deb --info "$deb"
    done
    # dpkg-shlibdeps found the libraries each program links: the wizard's
    # GTK build of wxWidgets, wxBase alone for the others.
    depends=$(dpkg-deb --field "$(deb_of qwj2-loader "$@")" Depends)
    grep -q 'libwxgtk3' <<<"$depends" || fail "qwj2-loader's Depends names no wxWidgets GUI library: $depends"
    for deb in "$(deb_of qwj2-flash "$@")" "$(deb_of qwj2-virtual-unit "$@")"; do
        depends=$(dpkg-deb --field "$deb" Depends)
        grep -q 'libwxbase3' <<<"$depends" || fail "$deb: Depends names no wxBase: $depends"
        ! grep -Eiq "$gui_libraries|libwxgtk" <<<"$depends" || fail "$deb depends on a GUI library: $depends"
        ! grep -q 'qwj2-loader' <<<"$depends" || fail "$deb depends on the wizard: $depends"
    done
}

check_contents() {
    local id=$1 deb name size
    shift
    for deb in "$@"; do
        name=$(dpkg-deb --field "$deb" Package)
        {
            echo "-rwxr-xr-x root/root ./usr/bin/$name"
            echo "-rw-r--r-- root/root ./usr/share/man/man1/$name.1.gz"
            echo "-rw-r--r-- root/root ./usr/share/doc/$name/changelog.gz"
            echo "-rw-r--r-- root/root ./usr/share/doc/$name/copyright"
            case $name in
                qwj2-loader)
                    echo "-rw-r--r-- root/root ./usr/share/applications/qwj2-loader.desktop"
                    for size in 16 32 48 64 96 128 256; do
                        echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x$size/apps/qwj2-loader.png"
                    done
                    echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/qwj2-loader.svg"
                    echo "-rw-r--r-- root/root ./usr/share/metainfo/$id.metainfo.xml"
                    ;;
                qwj2-flash)
                    echo "-rw-r--r-- root/root ./usr/share/bash-completion/completions/qwj2-flash"
                    ;;
            esac
        } | sort >"$work/expected"
        dpkg-deb --contents "$deb" | awk '$6 !~ /\/$/ { print $1, $2, $6 }' | sort >"$work/actual"
        diff -u "$work/expected" "$work/actual" || fail "$name: the package's files differ from the list above"
        # Directories: root's, and open to everyone.
        dpkg-deb --contents "$deb" | awk '$6 ~ /\/$/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' \
            >"$work/bad-dirs"
        [ ! -s "$work/bad-dirs" ] || { cat "$work/bad-dirs" >&2; fail "$name: directories not 0755 root/root"; }
    done
}

# What the dynamic loader would load for the installed programs that must
# run on a machine without a desktop.
check_libraries() {
    local program
    unpack "$(deb_of qwj2-flash "$@")" "$(deb_of qwj2-virtual-unit "$@")"
    for program in qwj2-flash qwj2-virtual-unit; do
        echo "ldd /usr/bin/$program:"
        ldd "$work/root/usr/bin/$program" | tee "$work/ldd"
        ! grep -q 'not found' "$work/ldd" || fail "$program needs a library that is not installed"
        ! grep -Eq "$gui_libraries" "$work/ldd" || fail "$program loads a GUI library"
    done
}

check_lintian() {
    # Every tag down to the pedantic ones is printed; errors, warnings and
    # any hardening tag (whatever its level) fail.
    lintian --pedantic --display-info --tag-display-limit 0 "$@" | tee "$work/lintian" || true
    ! grep -E '^[EW]: ' "$work/lintian" || fail "lintian reports errors or warnings"
    ! grep -E ' hardening-' "$work/lintian" || fail "lintian reports a hardening tag"
}

# The values of the C++ enumeration $2 in file $1 ("NAME = 4," lines).
enum_values() {
    sed -n "/enum $2/,/};/p" "$1" | sed -n 's/^ *[A-Z_]* = \([0-9]*\).*/\1/p'
}

# The EXIT STATUS section of a rendered manual page.
exit_section() {
    sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$1"
}

# Every option a program lists must be in its manual page, and so must every
# exit status it can end with.
check_manuals() {
    local source=$1 version=$2 option page status
    shift 2
    unpack "$@"
    for program in qwj2-loader qwj2-flash qwj2-virtual-unit; do
        page=$(man -l "$work/root/usr/share/man/man1/$program.1.gz" 2>/dev/null)
        # The build's version and date are in the page's last line.
        tail -n 1 <<<"$page" | grep -Eq "^$program $version +[0-9]{4}-[0-9]{2}-[0-9]{2} " ||
            fail "$program.1 does not carry version $version and a date: $(tail -n 1 <<<"$page")"
        [ "$program" = qwj2-loader ] && continue
        # The terminal programs list their commands and options in --help.
        for option in $("$work/root/usr/bin/$program" --help | grep -o '^  --[a-z-]*') \
            $("$work/root/usr/bin/$program" --help | sed -n '/^Commands:/,/^$/p' | grep -o '^  [a-z]\+'); do
            grep -q -- "$option" <<<"$page" || fail "$program.1 does not mention $option"
        done
    done

    page=$(man -l "$work/root/usr/share/man/man1/qwj2-flash.1.gz" 2>/dev/null)
    for status in $(enum_values "$source/cli/FlashOptions.h" FlashStatus); do
        exit_section "$page" | grep -Eq "^ +$status\b" || fail "qwj2-flash.1 does not list exit status $status"
    done

    page=$(man -l "$work/root/usr/share/man/man1/qwj2-loader.1.gz" 2>/dev/null)
    # The wizard lists its options in its help window (gui/HelpDialog.cpp).
    for option in $(grep -o '{"-[a-z0-9-]*' "$source/gui/HelpDialog.cpp" | cut -c3-) -pages --version; do
        grep -q -- "$option" <<<"$page" || fail "qwj2-loader.1 does not mention $option"
    done
    # 255: no display (wxWidgets' own status).
    for status in $(enum_values "$source/gui/UpgradeDialog.h" ExitStatus) 255; do
        exit_section "$page" | grep -Eq "^ +$status\b" || fail "qwj2-loader.1 does not list exit status $status"
    done
    ! grep -qi 'autopilot' <<<"$page" || fail "qwj2-loader.1 speaks of the demo's autopilot"
}

# Each installed program's --version, with no display at all: the name and
# the version on the first line, the test build said when it is one, the
# firmware the two hosts carry.
check_versions() {
    local version=$1 program
    shift
    unpack "$@"
    for program in qwj2-loader qwj2-flash qwj2-virtual-unit; do
        env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/$program" --version >"$work/out" ||
            fail "$program --version failed"
        cat "$work/out"
        [ "$(head -n 1 "$work/out")" = "$program $version" ] || fail "$program --version: wrong first line"
        if [[ $version == *~testbuild ]]; then
            grep -q 'TEST BUILD' "$work/out" || fail "$program --version does not say it is a test build"
        fi
    done
    for program in qwj2-loader qwj2-flash; do
        "$work/root/usr/bin/$program" --version >"$work/out"
        grep -Eq '^  Main +v[0-9]' "$work/out" || fail "$program --version lists no main controller firmware"
    done
    # The wizard reads its options in any letter case, wherever they stand.
    env -u DISPLAY "$work/root/usr/bin/qwj2-loader" --version >"$work/out"
    env -u DISPLAY "$work/root/usr/bin/qwj2-loader" -auto -VERSION | cmp - "$work/out" ||
        fail "qwj2-loader -auto -VERSION differs from --version"
}

# Completes the words given, the last being the one completed ("" for a
# fresh word), and prints COMPREPLY one a line.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _qwj2_flash
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}"
}

# expect WANTED WORDS...: the completion of WORDS is exactly WANTED (lines).
expect() {
    local wanted=$1 got
    shift
    got=$(complete_words "$@")
    [ "$got" = "$wanted" ] || fail "completing '$*' gave '${got//$'\n'/ }', not '${wanted//$'\n'/ }'"
}

# The completion as bash-completion finds it, driven through COMP_WORDS and
# COMP_CWORD as bash fills them. Ports come from the program itself; a stub
# program stands for a machine with known adapters.
check_completion() {
    unpack "$(deb_of qwj2-flash "$@")"
    local flash=$work/root/usr/bin/qwj2-flash files=$work/files stub=$work/stub option options=
    # shellcheck source=/dev/null
    source "$work/root/usr/share/bash-completion/completions/qwj2-flash"
    complete -p qwj2-flash
    [ "$(complete -p qwj2-flash)" = "complete -F _qwj2_flash qwj2-flash" ] || fail "qwj2-flash is not completed"

    expect "update" "$flash" up
    expect $'save\nrestore' "$flash" settings ""
    expect "--modules" "$flash" update --mod
    expect $'main,dsp\nmain,video\nmain,vxp\nmain,velmo' "$flash" update --modules main,
    expect "R440" "$flash" --json detect --model R44
    expect "retry" "$flash" update --on-error = r
    expect $'-kd510\n-kd550\n-kd560-mcu\n-kd560-vxp\n-kd570' "$flash" program -kd5
    expect "--paths" "$flash" ports --pa
    expect "" "$flash" detect --ye
    expect "--quiet" "$flash" detect --qu
    expect "--verbose" "$flash" --verb
    expect $'-v\n-velmo' "$flash" program -mcu main.mot -v
    expect "detect" "$flash" help de
    expect "" "$flash" help detect ""

    # File names: for the module options' images, settings files and --log.
    mkdir -p "$files"
    touch "$files/main image.mot" "$files/dsp.txt" "$files/unit.txt"
    expect "$files/main image.mot" "$flash" program -mcu "$files/ma"
    expect "$files/dsp.txt" "$flash" program -mcu "$files/main image.mot" -dsp "$files/d"
    expect "$files/unit.txt" "$flash" settings save "$files/u"
    expect "$files/unit.txt" "$flash" detect --log "$files/u"

    # The ports the program lists, as --port's values, also after "=".
    printf '#!/bin/sh\n[ "$1 $2" = "ports --paths" ] && printf "/dev/ttyUSB7\\n/dev/ttyACM3\\n"\n' >"$stub"
    chmod +x "$stub"
    expect "/dev/ttyUSB7" "$stub" detect --port /dev/ttyU
    expect $'/dev/ttyUSB7\n/dev/ttyACM3' "$stub" update --port = ""
    expect "$("$flash" ports --paths)" "$flash" detect --port ""

    # Every command and option --help lists is offered somewhere.
    for option in ports detect update program settings; do
        options+=" $(complete_words "$flash" "$option" -)"
    done
    options+=" $(complete_words "$flash" "") $(complete_words "$flash" -)"
    for option in $("$flash" --help | grep -oE '^  --?[a-z-]+') \
        $("$flash" --help | sed -n '/^Commands:/,/^$/p' | grep -o '^  [a-z]\+'); do
        grep -qw -- "$option" <<<"$options" || fail "completion never offers $option, which --help lists"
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
    local pid
    unpack "$(deb_of qwj2-loader "$@")"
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
    local home state
    unpack "$(deb_of qwj2-loader "$@")"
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
    desktop | metainfo | build | contents | libraries | lintian | manuals | versions | completion | help | menu)
        "check_$command" "$@"
        ;;
    *) fail "unknown check '$command'" ;;
esac
