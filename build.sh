#!/usr/bin/env bash
# One entry point for building and testing golden_drel.
#
#   ./build.sh suite      build, then run the suite against the reference drel
#   ./build.sh test       build, then run all of the project's own tests
#                         (Linux, then the Windows build under Wine)
#   ./build.sh sanitize   the project's tests under ASan+UBSan and under TSan
#   ./build.sh bazel      build, then run the suite under Bazel in three shards
#   ./build.sh deps       only install what the machine lacks (Debian)
#   ./build.sh bench      Release build of the benchmarks, then run them all
#
# Anything after `suite` goes to golden_drel, e.g. ./build.sh suite --list
set -euo pipefail
cd "$(dirname "$0")"

linux_packages=(cmake ninja-build g++ googletest bash python3 python3-junitparser libxml2-utils)
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64)
bazel_packages=(bazel-bootstrap bazel-rules-java)
# clang 16 is the first here whose C++20 library support builds this code.
fuzz_packages=(clang-16 libclang-rt-16-dev)
jobs=$(nproc 2>/dev/null || echo 2)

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

build_linux() {
  install_packages "${linux_packages[@]}"
  cmake --preset linux >/dev/null
  cmake --build --preset linux -j "$jobs"
}

test_linux() {
  echo "== Linux: unit and end-to-end tests"
  ctest --preset linux -j "$jobs"
}

test_windows() {
  install_packages "${windows_packages[@]}"
  bash .ci/windows.sh
}

sanitize() {
  install_packages "${linux_packages[@]}"
  local name flags
  for pair in "asan:address,undefined" "tsan:thread"; do
    name=${pair%%:*}
    flags=${pair#*:}
    echo "== Linux tests with -fsanitize=$flags"
    # A package root of its own, so the instrumented drel does not replace the plain one.
    cmake -S . -B "build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGOLDEN_SANITIZE="$flags" \
      -DGOLDEN_PACKAGE_ROOT="$PWD/build-$name/package" >/dev/null
    cmake --build "build-$name" -j "$jobs"
    "build-$name/tests/golden_drel"
    ctest --test-dir "build-$name" -j "$jobs" --output-on-failure
  done
}

case "${1:-}" in
  suite)
    shift
    build_linux
    exec build/tests/golden_drel "$@"
    ;;
  test)
    build_linux
    test_linux
    test_windows
    ;;
  sanitize) sanitize ;;
  bazel)
    build_linux
    install_packages "${bazel_packages[@]}"
    tools/bazel/sharded_test.sh
    ;;
  bench)
    install_packages "${linux_packages[@]}"
    cmake --preset bench >/dev/null
    cmake --build --preset bench -j "$jobs"
    build-bench/bench/process_bench
    build-bench/bench/runner_bench
    build-bench/bench/suite_bench
    ;;
  deps) install_packages "${linux_packages[@]}" "${windows_packages[@]}" "${bazel_packages[@]}" "${fuzz_packages[@]}" ;;
  *)
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
