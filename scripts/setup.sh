#!/usr/bin/env bash
# Installs what the build needs (Debian packages, only those missing), then
# configures and builds the project.
#
#   scripts/setup.sh [--build-dir DIR] [--sanitize | --tsan | --fuzz] [--type TYPE] [--no-build]
#
# --fuzz builds the libFuzzer targets with clang (and only them).
# --tsan builds with ThreadSanitizer: clang 14 with LLVM's OpenMP runtime and
# its ThreadSanitizer tool, against a oneTBB rebuilt with ThreadSanitizer by
# scripts/tsan_onetbb.sh (cached under VORN_CACHE_DIR).
#
# Environment: BUILD_DIR (default: build), CMAKE_ARGS (extra configure flags).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$here/build}
build_type=RelWithDebInfo
extra=()
do_build=1
fuzz=0
tsan=0

while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --sanitize) extra+=(-DVORN_SANITIZE=ON); shift ;;
    --tsan) tsan=1; shift ;;
    --fuzz) fuzz=1; shift ;;
    --type) build_type=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    *) echo "setup.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

packages=(cmake ninja-build g++ pkg-config libtbb-dev libinih-dev
          libgtest-dev libgmock-dev libbenchmark-dev libopenmesh-dev libcgal-demo)
# Installed without the packages they recommend: libcgal-demo is here only for
# the real scanned meshes in its data archive, and recommends a GUI toolkit.
lean_packages=" libcgal-demo "
# Peer library that a benchmark compares with.
packages+=(libmeshoptimizer-dev)

if [ "$fuzz" -eq 1 ]; then
  packages+=(clang-14 libclang-rt-14-dev libomp-14-dev)
  extra+=(-DVORN_FUZZ=ON -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF -DVORN_BUILD_EXAMPLES=OFF
          -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
fi
if [ "$tsan" -eq 1 ]; then
  packages+=(clang-14 libclang-rt-14-dev libomp-14-dev dpkg-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "setup.sh: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  # Refresh the package index only when it does not know a package we need.
  for p in "${missing[@]}"; do
    if ! apt-cache policy "$p" 2>/dev/null | grep -q 'Candidate: [0-9]'; then
      echo "setup.sh: updating the package index"
      "${sudo[@]}" apt-get update -qq
      break
    fi
  done
  echo "setup.sh: installing ${missing[*]}"
  plain=() lean=()
  for p in "${missing[@]}"; do
    if [[ $lean_packages == *" $p "* ]]; then lean+=("$p"); else plain+=("$p"); fi
  done
  [ ${#plain[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${plain[@]}" >/dev/null
  [ ${#lean[@]} -eq 0 ] ||
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${lean[@]}" >/dev/null
fi

if [ "$tsan" -eq 1 ]; then
  tbb_prefix=$("$here/scripts/tsan_onetbb.sh")
  extra+=(-DVORN_TSAN=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
          -DTBB_DIR="$tbb_prefix/lib/cmake/TBB")
fi

cmake_args=(-S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${extra[@]}")
# shellcheck disable=SC2206
[ -n "${CMAKE_ARGS:-}" ] && cmake_args+=(${CMAKE_ARGS})
cmake "${cmake_args[@]}" >/dev/null
if [ "$do_build" -eq 1 ]; then
  cmake --build "$build_dir" -j"$(nproc)"
fi
