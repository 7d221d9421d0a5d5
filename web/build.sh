#!/bin/sh
# build.sh DIR: builds the page into DIR (index.html and the files it loads), ready to open from
# disk or to serve. Needs Emscripten (Debian: emscripten, node-acorn) and node. The WebAssembly
# module is built in DIR.module, beside DIR, and compiled again only when its sources change.
# build.sh --check: says which of those tools are missing, with status 1, or nothing.
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 DIR | --check" >&2
    exit 2
fi
web_dir=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$web_dir")

missing=
note_missing() {
    missing=${missing:+$missing, }$1
}
command -v emcmake >/dev/null || note_missing "Emscripten (apt-get install emscripten node-acorn)"
command -v node >/dev/null || note_missing "node (apt-get install nodejs)"
if [ -n "$missing" ]; then
    echo "The page cannot be built: $missing not found."
    exit 1
fi
if [ "$1" = --check ]; then
    exit 0
fi

mkdir -p "$1"
page_dir=$(cd "$1" && pwd)
module_dir=$page_dir.module
# Debian's Emscripten runs its JavaScript optimiser with the system's node, which finds
# Debian's acorn only here.
NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
export NODE_PATH
# -Wno-dev: the codec library's CMake file declares its shared library, which Emscripten cannot
# build and which the module does not use. Configured once per page folder: the build itself
# configures again when a CMake file changes.
if ! grep -qxF "KSM_WEB_PAGE_DIR:PATH=$page_dir" "$module_dir/CMakeCache.txt" 2>/dev/null; then
    emcmake cmake -S "$source_dir" -B "$module_dir" -DCMAKE_BUILD_TYPE=Release \
        -DKSM_WEB_PAGE_DIR:PATH="$page_dir" -Wno-dev >/dev/null
fi
# A build of its own, also when a CMake build of the tool runs this script from make.
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL cmake --build "$module_dir" -j2 --target page \
    search_agreement_check
