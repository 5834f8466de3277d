# Sourced by the fuzz scripts: builds one fuzz target in a configured build dir
# and runs it for a bounded time with its corpus and crash folders there.
#   fuzz_target BUILD TARGET NAME MAX_LEN SEEDS SECONDS [extra libFuzzer flags]
fuzz_target() {
  local build="$1" target="$2" name="$3" max_len="$4" seeds="$5" seconds="$6"
  shift 6
  cmake --build "$build" --target "$target"
  local fuzzer corpus="$build/$name-corpus" artifacts="$build/$name-crashes"
  fuzzer="$(find "$build" -name "$target" -type f -perm -u+x | head -n1)"
  mkdir -p "$corpus" "$artifacts"
  "$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -artifact_prefix="$artifacts/" "$@" "$corpus" "$seeds"
}
