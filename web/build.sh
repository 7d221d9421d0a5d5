#!/bin/sh
# build.sh DIR: builds the page into DIR (index.html and the files it loads), ready to open from
# disk or to serve. Needs Emscripten (Debian: emscripten, node-acorn). The WebAssembly module is
# built in DIR.module, beside DIR.
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
web_dir=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$web_dir")
mkdir -p "$1"
page_dir=$(cd "$1" && pwd)
module_dir=$page_dir.module

# Debian's Emscripten runs its JavaScript optimiser with the system's node, which finds
# Debian's acorn only here.
NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
export NODE_PATH
# -Wno-dev: the codec library's CMake file declares its shared library, which Emscripten cannot
# build and which the module does not use.
emcmake cmake -S "$source_dir" -B "$module_dir" -DCMAKE_BUILD_TYPE=Release -Wno-dev >/dev/null
# A build of its own, also when a CMake build of the tool runs this script from make.
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL cmake --build "$module_dir" -j2 --target page_module

node "$web_dir/assemble.js" "$page_dir" "$module_dir/ksm-module.js"
