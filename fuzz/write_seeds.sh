#!/usr/bin/env bash
# write_seeds.sh CORPUS_WRITER SEED_DIR EXAMPLE...: each example and its broken variants into SEED_DIR/FORMAT/.
# (libFuzzer reads a corpus directory's subdirectories too.)
set -euo pipefail
writer=$1
seeds=$2
shift 2
rm -rf "$seeds"
for example in "$@"; do
  name=${example##*/}
  format=${name##*.}
  # The variants of each example in a directory of its own: their names say only how they were broken.
  mkdir -p "$seeds/$format/${name%.*}"
  cp "$example" "$seeds/$format/"
  # The writer breaks libtcod's formats only; the scene parsers' own fuzzing breaks the others.
  case $format in asc|apf|xp) ;; *) continue ;; esac
  # The writer is built for fuzzing too; what libtcod keeps until exit is no finding of its.
  ASAN_OPTIONS=detect_leaks=0 "$writer" "$example" "$seeds/$format/${name%.*}" >/dev/null
done
# A seed that takes a second, the gzip bomb, would take most of the fuzzers' time; the unit tests
# have it.
find "$seeds" -type f -size +64k -delete
touch "$seeds/written"
