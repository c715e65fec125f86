#!/usr/bin/env bash
# Sets up, builds and runs the project on a Debian 12 machine.
#   ./run.sh test     install what is missing, build, run every test
#   ./run.sh client   install what is missing, build, start the client
#   ./run.sh editor   install what is missing, build, start the model editor
set -euo pipefail
# Arguments passed on to a program (a model file to open, say) are taken
# from the folder the caller is in; the build runs in the checkout.
CALLER_DIR=$PWD
cd "$(dirname "$0")"

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6opengl6-dev libxkbcommon-dev
  libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri
  libjpeg62-turbo-dev
  xvfb xauth
  fonts-dejavu-core
  iproute2 util-linux
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
}

jobs() { nproc 2>/dev/null || echo 2; }

# Builds a preset: every target of it, or those named after it
# (build default --target Zarvo_Client).
build() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(jobs)" "${@:2}"
}

# Runs a command in a network namespace that has nothing but loopback, so no
# test can reach a real network, under a virtual X display for window tests.
isolated() {
  unshare --net bash -c 'ip link set lo up && exec "$@"' isolated xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
}

# Runs each libFuzzer target over a copy of its seed corpus for a bounded time.
run_fuzzers() {
  build fuzz
  local seconds=${ZARVO_FUZZ_SECONDS:-10}
  for f in build/fuzz/fuzzers/*; do
    [ -x "$f" ] || continue
    local name work
    name=$(basename "$f")
    work=$(mktemp -d)
    cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
    echo "fuzzing $name for ${seconds}s"
    "$f" -max_total_time="$seconds" -print_final_stats=1 "$work" 2>"$work.log" || { tail -n 40 "$work.log"; exit 1; }
    grep -E '^Done|stat::number_of_executed_units' "$work.log" || true
    rm -rf "$work" "$work.log"
  done
}

run_tests() {
  build default
  isolated ctest --preset default -j "$(jobs)"
  run_fuzzers
  # The parsers and the transport again, under AddressSanitizer and UBSan.
  build asan
  isolated ctest --preset asan -j "$(jobs)"
  # Last, the tests whose threads do not go through Qt, under ThreadSanitizer.
  build tsan
  isolated ctest --preset tsan -j "$(jobs)"
}

# The program's own target builds what it needs to run (the client's
# plug-in, the data set) and none of the tests or benchmarks.
start_program() {
  local name=$1
  build default --target "$name"
  local exe="$PWD/build/default/bin/$name"
  if [ ! -x "$exe" ]; then
    echo "$name: not built yet"
    exit 1
  fi
  cd "$CALLER_DIR"
  exec "$exe" "${@:2}"
}

case "${1:-}" in
  test) install_packages; run_tests ;;
  client) install_packages; start_program Zarvo_Client "${@:2}" ;;
  editor) install_packages; start_program Vantor "${@:2}" ;;
  *) echo "usage: $0 test|client|editor" >&2; exit 2 ;;
esac
