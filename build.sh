#!/usr/bin/env bash
# Kolvaro's one entry point for setting up, building, starting and testing.
#   ./build.sh run    install what is missing, build, start the program
#   ./build.sh test   install what is missing, build with sanitizers, run all tests
#   ./build.sh bench  build optimised and run the benchmarks
#   ./build.sh deps   only install the Debian packages
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc)

packages=(g++ cmake ninja-build pkg-config libfltk1.3-dev fluid libboost-dev
  libboost-system-dev libboost-date-time-dev libboost-locale-dev libicu-dev libssl-dev
  libmsgsl-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libxcomposite-dev
  poppler-utils fonts-dejavu-core tzdata qpdf x11-apps imagemagick xdotool xclip faketime
  clang libclang-rt-14-dev ledger ca-certificates)

deps() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installerer: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

configure() { # dir, cmake options...
  local dir=$1; shift
  # ccache where installed: nothing on a fresh machine, repeated builds for a
  # developer (CCACHE_DISABLE=1 switches it off for one run).
  local launcher=""
  command -v ccache >/dev/null && launcher=ccache
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" "$@" >/dev/null
}
# Precompiled headers stay cacheable.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}

# Danish local time for everything started from here.
export TZ=Europe/Copenhagen

# phase NAME starts timing a phase and ends the one before; phases prints one
# line per phase: its wall time and the processor time (user + system) of
# everything it ran, so each run shows where the time goes.
phase_names=() phase_lines=() phase_wall=0 phase_cpu=0 cpu_now=0
children_cpu() { # sets cpu_now: processor seconds of all finished children so far
  times >"$root/build/.times" # in this shell: a subshell has no children of ours
  cpu_now=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$root/build/.times")
}
phase_end() {
  ((${#phase_names[@]})) || return 0
  children_cpu
  phase_lines+=("$(awk -v n="${phase_names[-1]}" -v w0="$phase_wall" -v w1="$(date +%s.%N)" \
    -v c0="$phase_cpu" -v c1="$cpu_now" 'BEGIN { w = w1 - w0; c = c1 - c0
    printf "phase %-11s %3d:%02d wall %4d:%02d cpu\n", n, w / 60, w % 60, c / 60, c % 60 }')")
}
phase() {
  mkdir -p "$root/build"
  phase_end
  phase_names+=("$1")
  phase_wall=$(date +%s.%N)
  children_cpu
  phase_cpu=$cpu_now
}
phases() {
  phase_end
  phase_names=()
  printf '%s\n' "${phase_lines[@]}"
}

case "${1:-run}" in
  deps) deps ;;
  run)
    deps
    configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVARO_TESTS=OFF
    cmake --build build/release -j "$jobs" --target kolvaro
    shift || true
    exec build/release/kolvaro "$@"
    ;;
  test)
    phase install
    deps
    phase "test build"
    # Line tables are all a sanitizer report needs; full debug information
    # only makes this build slower (a developer's own build keeps -g).
    configure build/test -DCMAKE_BUILD_TYPE=Debug -DKOLVARO_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1
    cmake --build build/test -j "$jobs"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export LSAN_OPTIONS=suppressions=$root/tests/support/lsan.supp
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    status=0
    # Fuzz every parser of outside input for a short, bounded time.
    if compgen -G "fuzz/*_fuzz.cpp" >/dev/null; then
      phase "fuzz build"
      # Line tables suffice for the crash reports here too.
      configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
        -DKOLVARO_FUZZ=ON -DKOLVARO_TESTS=OFF -DKOLVARO_GUI=OFF
      cmake --build build/fuzz -j "$jobs" --target fuzzers
      phase "fuzz runs"
      # Each target runs for the same bounded time, as many at once as there
      # are cores; the results are reported in order afterwards.
      fuzz_pids=() fuzz_names=()
      for f in build/fuzz/fuzz/*_fuzz; do
        name=$(basename "$f")
        corpus=build/fuzz/corpus/$name; mkdir -p "$corpus"
        seeds=()
        [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
        while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
        "$f" -max_total_time=15 -rss_limit_mb=2048 "$corpus" "${seeds[@]}" >"build/fuzz/$name.log" 2>&1 &
        fuzz_pids+=($!) fuzz_names+=("$name")
      done
      for i in "${!fuzz_pids[@]}"; do
        name=${fuzz_names[$i]}
        if wait "${fuzz_pids[$i]}"; then
          echo "fuzz $name: ok"
        else
          echo "fuzz $name: FAILED"; tail -n 40 "build/fuzz/$name.log"; status=1
        fi
      done
    fi
    phase tests
    # -noreset: without it Xvfb resets whenever its last client leaves, and a
    # test starting during the reset fails with "Can't open display".
    (cd build/test && xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96 -noreset" \
        ctest -j "$jobs" --output-on-failure --timeout 300) | tee build/ctest.log || status=1
    phases
    # ctest's count repeated last, as the run's closing line.
    awk '/tests passed, [0-9]+ tests? failed out of/ {
      printf "ctest: %d passed, %d failed\n", $NF - $4, $4 }' build/ctest.log
    exit $status
    ;;
  bench)
    deps
    configure build/bench -DCMAKE_BUILD_TYPE=Release -DKOLVARO_TESTS=OFF -DKOLVARO_BENCH=ON
    cmake --build build/bench -j "$jobs"
    shift || true
    for b in build/bench/bench/*_bench; do
      case "$(basename "$b")" in gui_*) xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96 -noreset" "$b" "$@" ;; *) "$b" "$@" ;; esac
    done
    ;;
  *) echo "brug: $0 run|test|bench|deps" >&2; exit 2 ;;
esac
