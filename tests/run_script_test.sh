#!/usr/bin/env bash
# ./run.sh editor and ./run.sh client pass their arguments on to the program
# from the folder the caller typed them in: a relative model path names the
# caller's file, not one in the checkout. They build only the program they
# start, through its own target, while ./run.sh test builds every preset
# whole. The set-up, the build and the isolation are stood in for by stubs
# of dpkg-query, cmake and unshare (the cmake stub writes down how it was
# called), the programs by a script that writes down where it started and
# what it was given. What a program's target builds is then read from the
# real build tree's graph.
#   run_script_test.sh <source folder> <build folder> <ninja>
set -euo pipefail
source_dir=$1
build_dir=$2
ninja=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/checkout/build/default/bin" "$work/caller/models" "$work/stubs"
cp "$source_dir/run.sh" "$work/checkout/"
chmod +x "$work/checkout/run.sh"
touch "$work/caller/models/box.cgm"
for program in Vantor Zarvo_Client; do
  cat > "$work/checkout/build/default/bin/$program" <<'PROGRAM'
#!/usr/bin/env bash
printf '%s\n' "$PWD" "$@" > "$RUN_SCRIPT_TEST_OUT"
PROGRAM
  chmod +x "$work/checkout/build/default/bin/$program"
done
cat > "$work/stubs/cmake" <<'STUB'
#!/bin/sh
printf '%s\n' "$*" >> "$RUN_SCRIPT_TEST_CMAKE"
STUB
printf '#!/bin/sh\nprintf "install ok installed"\n' > "$work/stubs/dpkg-query"
printf '#!/bin/sh\nexit 0\n' > "$work/stubs/unshare"
chmod +x "$work/stubs/cmake" "$work/stubs/dpkg-query" "$work/stubs/unshare"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs ./run.sh from the caller's folder; what cmake was asked lands in
# $work/cmake-<command>.
run() {
  local command=$1
  shift
  : > "$work/cmake-$command"
  (cd "$work/caller" && RUN_SCRIPT_TEST_OUT="$work/out-$command" RUN_SCRIPT_TEST_CMAKE="$work/cmake-$command" \
    PATH="$work/stubs:$PATH" "$work/checkout/run.sh" "$command" "$@") \
    || fail "./run.sh $command $* exited with $?"
}

# The build calls run.sh made for a command, one a line.
builds() { grep -e '^--build ' "$work/cmake-$1" || true; }

check_arguments() {
  local command=$1
  shift
  local out="$work/out-$command"
  mapfile -t seen < "$out"
  [ "${seen[0]}" = "$work/caller" ] || fail "$command started in ${seen[0]}, not in the caller's folder"
  [ "${#seen[@]}" -eq $(($# + 1)) ] || fail "$command was given ${seen[*]:1}, not $*"
  local i=1
  for arg in "$@"; do
    [ "${seen[$i]}" = "$arg" ] || fail "$command argument $i was '${seen[$i]}', not '$arg'"
    i=$((i + 1))
  done
  [ -f "${seen[0]}/${seen[1]}" ] || fail "$command: ${seen[1]} does not name the caller's file"
}

# The programs and libraries that building the target links, from scratch
# (object files aside), sorted.
linked_by() {
  "$ninja" -C "$build_dir" -t commands "$1" | grep -o -e ' -o [^ ]*' | awk '{print $2}' | grep -v -e '\.o$' | sort -u
}

# ./run.sh <command> builds the default preset's target of the program and
# nothing else; that target links the program and what it needs, writes the
# data set into bin/, and links no test or benchmark.
check_program_build() {
  local command=$1 program=$2
  shift 2
  local calls
  calls=$(builds "$command")
  [ "$(printf '%s\n' "$calls" | grep -c .)" -eq 1 ] || fail "$command built more than once: $calls"
  [ "$calls" = "--build --preset default -j $(nproc) --target $program" ] \
    || fail "$command built '$calls', not the target $program alone"
  local expected linked
  expected=$(printf '%s\n' "$@" | sort -u)
  linked=$(linked_by "$program")
  [ "$linked" = "$expected" ] || fail "the target $program links $(echo $linked), not $(echo $expected)"
  "$ninja" -C "$build_dir" -t commands "$program" > "$work/commands-$program"
  grep -q -F -e "zarvo_make_data_set $build_dir/bin" "$work/commands-$program" \
    || fail "the target $program does not write the data set into $build_dir/bin"
}

run editor models/box.cgm
check_arguments editor models/box.cgm
check_program_build editor Vantor bin/Vantor tools/zarvo_make_data_set

run client "models/box.cgm" "two words"
check_arguments client "models/box.cgm" "two words"
check_program_build client Zarvo_Client bin/Zarvo_Client bin/libTallyleaf.so tools/zarvo_make_data_set

# ./run.sh test builds each preset whole: the default one with every test
# and benchmark, the others their preset's own targets.
run test
expected_test_builds=$(printf -- '--build --preset %s -j %s\n' default "$(nproc)" fuzz "$(nproc)" asan "$(nproc)" \
  tsan "$(nproc)")
[ "$(builds test)" = "$expected_test_builds" ] || fail "./run.sh test built: $(builds test)"
# The whole default build does link the tests and benchmarks, which the
# programs' targets were seen to leave out.
linked_by all > "$work/linked-all"
grep -q -e '^tests/' "$work/linked-all" || fail "the default build links no test program"
grep -q -e '^bin/.*_bench$' "$work/linked-all" || fail "the default build links no benchmark"

echo "run.sh passes arguments on from the caller's folder and builds only the program it starts"
