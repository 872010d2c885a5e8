#!/usr/bin/env bash
# Set-up, build and run on a Debian machine.
#   ./quillbox.sh run [ARGS]     install what is missing, build, run the program
#   ./quillbox.sh test           install what is missing, build, run the whole test suite
#   ./quillbox.sh bench [ARGS]   install what is missing, build, run the benchmarks
#   ./quillbox.sh shot FILE.png  build, start the program under Xvfb, screenshot its window
set -euo pipefail
cd "$(dirname "$0")"

# Parallel jobs for building and testing: all cores unless QBX_JOBS says fewer
# (several checkouts building on one machine share it that way).
JOBS="${QBX_JOBS:-$(nproc)}"

PACKAGES=(build-essential cmake ninja-build pkg-config zlib1g-dev libbz2-dev libjpeg-dev
          libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev bzip2 clang-14 libclang-rt-14-dev
          qt6-base-dev qt6-svg-dev qt6-image-formats-plugins libgl-dev libx11-dev libxcb1-dev libxcb-res0-dev libxkbcommon-x11-0 libxcb-cursor0
          xvfb xauth x11-apps imagemagick fonts-dejavu-core trayer xdotool
          libhunspell-dev hunspell-en-us hunspell-ru libssl-dev poppler-utils libmspack-dev)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# The program and the benchmarks build optimized in build/release; the test
# suite builds with AddressSanitizer and UndefinedBehaviorSanitizer in build/test.
build_release() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQBX_BUILD_TESTS=OFF >/dev/null
  cmake --build build/release -j"$JOBS"
}

build_tests() {
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQBX_SANITIZE=ON \
        -DQBX_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
  cmake --build build/test -j"$JOBS"
}

# The libFuzzer targets of fuzz/ build with clang in build/fuzz; the test
# command replays their corpora there (seconds; fuzz/campaign.sh fuzzes).
build_fuzz() {
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 \
        -DCMAKE_CXX_COMPILER=clang++-14 -DQBX_FUZZ=ON -DQBX_BUILD_TESTS=OFF -DQBX_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
  cmake --build build/fuzz -j"$JOBS"
}

case "${1:-}" in
  run)
    install_missing
    build_release
    shift
    exec build/release/app/Quillbox "$@"
    ;;
  bench)
    install_missing
    build_release
    shift
    exec build/release/bench/kdr_bench "$@"
    ;;
  shot)
    out="${2:?usage: $0 shot FILE.png}"
    case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
    install_missing
    build_release
    # A first start in a home of its own, so that the picture does not depend
    # on this user's settings.
    home="$(mktemp -d)"
    trap 'rm -rf "$home"' EXIT
    HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1280x960x24" bash -c '
        build/release/app/Quillbox /nodb & pid=$!
        sleep 4
        import -window root "$1"
        kill -TERM $pid; wait $pid' _ "$out"
    echo "screenshot: $out"
    ;;
  test)
    install_missing
    build_tests
    build_fuzz
    # The suite runs headless; the tests that need a real X server run under
    # xvfb-run (registered as such in app/CMakeLists.txt).
    export QT_QPA_PLATFORM=offscreen
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
    # The fuzz corpora replay first, so that the suite's summary closes the run.
    ctest --test-dir build/fuzz --output-on-failure -j"$JOBS" --timeout 900
    ctest --test-dir build/test --output-on-failure -j"$JOBS" --timeout 900
    ;;
  *)
    echo "usage: $0 run|test|bench|shot FILE.png" >&2
    exit 2
    ;;
esac
