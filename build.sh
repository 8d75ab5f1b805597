#!/usr/bin/env bash
# One entry point for building and testing golden_drel; see usage below.
set -euo pipefail

usage() {
  cat <<'TEXT'
Usage: ./build.sh COMMAND [ARGS...]

  suite [ARGS...]  build the suite and the reference drel, then run the suite
                   (ARGS go to golden_drel, e.g. ./build.sh suite --list)
  test             build, then run all of the project's own tests
                   (Linux, then the Windows build under Wine)
  sanitize         the project's tests under ASan+UBSan and under TSan
  release          an optimised build and its tests
  install PREFIX   an optimised build of the package, installed at PREFIX
  package [DIR]    the same as a .tar.gz to unpack anywhere, written to DIR
                   (default build-release/packages/)
  bazel [PACKAGE]  build the suite, then run it under Bazel in three shards
                   (WORKSPACE and BUILD.bazel), with checks of the shards, of
                   the cache, of --test_filter and of runfiles off, in Bazel's
                   sandbox and on Bazel's remote worker on loopback; given an
                   installed PACKAGE with those files copied in, run it there
  bench            an optimised build of the benchmarks, then run them all
  deps             only install what the machine lacks (Debian)
  -h, --help       print this text

Standard output carries only the suite's report; everything else (installs,
builds, the tests' log) goes to standard error.
TEXT
}

# Wherever it is started from, work in the source folder; arguments that are
# paths (the suite's --logfile, the install prefix) keep the caller's folder.
caller=$PWD
CDPATH='' cd -- "$(dirname -- "${BASH_SOURCE[0]}")"
root=$PWD

linux_packages=(cmake ninja-build g++ libgtest-dev googletest bash python3 python3-junitparser libxml2-utils tmux strace)
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64)
# The source package holds Bazel's remote worker, compiled with the JDK.
bazel_packages=(bazel-bootstrap bazel-rules-java bazel-bootstrap-source default-jdk-headless)
# clang 16 is the first here whose C++20 library support builds this code.
fuzz_packages=(clang-16 libclang-rt-16-dev)
jobs=$(nproc 2>/dev/null || echo 2)
# Workflow presets take no -j: these set the builds' and the test runs' width.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}

install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# A configure, build and test preset run in turn.
workflow() {
  echo "== cmake --workflow --preset $1"
  cmake --workflow --preset "$1"
}

build_suite() {
  install_packages "${linux_packages[@]}"
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target golden_drel drel
}

# The optimised suite and drel, built once for every install and archive.
build_package() {
  install_packages "${linux_packages[@]}"
  cmake --preset release >/dev/null
  cmake --build --preset release --target golden_package
}

install_package() {
  local prefix
  prefix=$(cd "$caller" && realpath -m -- "$1")
  build_package
  # The suite finds its package from its own path: any prefix serves. Given
  # to the install alone, it need not pass through CMake's install scripts,
  # which a double quote would break.
  cmake --install build-release --prefix "$prefix"
}

make_archive() {
  local folder=$root/build-release/packages
  [ $# -eq 0 ] || folder=$(cd "$caller" && realpath -m -- "$1")
  build_package
  cpack --config build-release/CPackConfig.cmake -B "$folder"
  echo "== the package: $(ls "$folder"/golden_drel-*.tar.gz)"
}

case "${1:-}" in
  suite)
    shift
    build_suite >&2
    cd "$caller"
    exec "$root/build/tests/golden_drel" "$@"
    ;;
  test)
    {
      install_packages "${linux_packages[@]}"
      workflow linux
      install_packages "${windows_packages[@]}"
      bash .ci/windows.sh
    } >&2
    ;;
  sanitize)
    {
      install_packages "${linux_packages[@]}"
      workflow asan
      workflow tsan
    } >&2
    ;;
  release)
    {
      install_packages "${linux_packages[@]}"
      workflow release
    } >&2
    ;;
  install)
    [ $# -eq 2 ] || { usage >&2; exit 2; }
    install_package "$2" >&2
    ;;
  package)
    [ $# -le 2 ] || { usage >&2; exit 2; }
    shift
    make_archive "$@" >&2
    ;;
  bazel)
    [ $# -le 2 ] || { usage >&2; exit 2; }
    {
      if [ $# -eq 2 ]; then
        install_packages "${bazel_packages[@]}"
        tools/bazel/sharded_test.sh "$(cd "$caller" && realpath -- "$2")"
      else
        build_suite
        install_packages "${bazel_packages[@]}"
        tools/bazel/sharded_test.sh
      fi
    } >&2
    ;;
  bench)
    {
      install_packages "${linux_packages[@]}"
      cmake --preset bench >/dev/null
      cmake --build --preset bench
    } >&2
    build-bench/bench/process_bench
    build-bench/bench/runner_bench
    build-bench/bench/suite_bench
    build-bench/bench/update_bench
    build-bench/bench/case_bench
    build-bench/bench/report_memory_bench
    ;;
  deps) install_packages "${linux_packages[@]}" "${windows_packages[@]}" "${bazel_packages[@]}" "${fuzz_packages[@]}" >&2 ;;
  -h | --help) usage ;;
  *)
    usage >&2
    exit 2
    ;;
esac
