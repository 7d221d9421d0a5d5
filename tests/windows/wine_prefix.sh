#!/bin/sh
# wine_prefix.sh create PREFIX WIN64_BUILD_DIR | remove PREFIX: makes or removes the wine prefix
# the Windows tests share. Exit status 77 tells CTest that the step was skipped.
set -eu
action=$1
export WINEPREFIX="$2" WINEDEBUG=-all
# Without .NET and the HTML engine, making the prefix offers to download neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

case $action in
create)
    if ! command -v wine >/dev/null 2>&1; then
        echo "wine is not installed: the wine tests will skip"
        exit 77
    fi
    if [ ! -f "${3:-}/ksm.exe" ]; then
        echo "no 64-bit Windows build (KSM_WIN64_BUILD_DIR): the wine tests will skip"
        exit 77
    fi
    rm -rf "$WINEPREFIX"
    wineboot --init
    # wineboot returns before the prefix is written; the server ends when that is done.
    wineserver --wait
    ;;
remove)
    if [ -d "$WINEPREFIX" ] && command -v wineserver >/dev/null 2>&1; then
        wineserver --kill || true
    fi
    rm -rf "$WINEPREFIX"
    ;;
*)
    echo "usage: $0 create PREFIX WIN64_BUILD_DIR | remove PREFIX" >&2
    exit 2
    ;;
esac
