#!/usr/bin/env bash
# ./run.sh editor and ./run.sh client pass their arguments on to the program
# from the folder the caller typed them in: a relative model path names the
# caller's file, not one in the checkout. The set-up and the build are
# stood in for by stubs of dpkg-query and cmake, the programs by a script
# that writes down where it started and what it was given.
set -euo pipefail
source_dir=$1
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
printf '#!/bin/sh\nexit 0\n' > "$work/stubs/cmake"
printf '#!/bin/sh\nprintf "install ok installed"\n' > "$work/stubs/dpkg-query"
chmod +x "$work/stubs/cmake" "$work/stubs/dpkg-query"

fail() { echo "FAIL: $*" >&2; exit 1; }

check() {
  local command=$1
  shift
  local out="$work/out-$command"
  (cd "$work/caller" && RUN_SCRIPT_TEST_OUT=$out PATH="$work/stubs:$PATH" "$work/checkout/run.sh" "$command" "$@") \
    || fail "./run.sh $command $* exited with $?"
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

check editor models/box.cgm
check client "models/box.cgm" "two words"
echo "run.sh passes arguments on from the caller's folder"
