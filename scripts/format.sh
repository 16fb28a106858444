#!/usr/bin/env bash
# Formats the project's C++ sources with clang-format and the rules in
# .clang-format at the root.
#
#   scripts/format.sh            formats every tracked C++ file in place
#   scripts/format.sh --check    changes nothing; lists the files that differ
#                                from the format and exits 1 when there are any
#
# The files are the tracked *.cpp, *.h and *.c (all of them when the tree is
# not a git checkout), less the ones kept as they are written (below).
# clang-format's output differs a little between its versions: the format is
# the one of Debian 12's clang-format (14), which scripts/install-deps.sh
# installs. CLANG_FORMAT=path picks another binary.
set -euo pipefail
cd "$(dirname "$0")/.."

# Files whose layout is part of what they say, kept out of the format; a
# path here (from the root) is neither formatted nor checked.
excluded=(
  # The obituary catalogue: the killer texts stand in pairs, before and after
  # the killer's name, one pair a line; the format would put each on its own.
  src/parse/obituary.h
)

usage() {
  echo "usage: scripts/format.sh [--check]" >&2
  exit 2
}
check=0
case $# in
  0) ;;
  1) [[ $1 == --check ]] && check=1 || usage ;;
  *) usage ;;
esac

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
  echo "scripts/format.sh: $clang_format not found (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
version=$("$clang_format" --version)
if [[ ! $version =~ version\ 14\. ]]; then
  echo "scripts/format.sh: warning: the format is clang-format 14's; this is $version" >&2
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t all < <(git ls-files -- '*.cpp' '*.h' '*.c')
else
  mapfile -t all < <(find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)
fi
declare -A left_out=()
for x in "${excluded[@]}"; do left_out[$x]=1; done
files=()
for f in "${all[@]}"; do
  if [[ -n ${left_out[$f]:-} ]]; then
    left_out[$f]=seen
  elif [[ -f $f ]]; then # a tracked file deleted in the work tree is not there to format
    files+=("$f")
  fi
done
for x in "${excluded[@]}"; do
  [[ ${left_out[$x]} == seen ]] ||
    echo "scripts/format.sh: warning: $x is left out but is not there (remove it from the list)" >&2
done

jobs=$(nproc)
if [[ $check == 0 ]]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$jobs" "$clang_format" -i --style=file
  exit 0
fi

# One clang-format per file, so that one file that differs (or that
# clang-format cannot read) names that file and no other.
differ=$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$jobs" sh -c '"$0" --dry-run --Werror --style=file "$1" 2>/dev/null || echo "$1"' \
    "$clang_format" | sort)
if [[ -n $differ ]]; then
  count=$(wc -l <<<"$differ")
  echo "scripts/format.sh: $count of ${#files[@]} files differ from .clang-format:" >&2
  echo "$differ" >&2
  echo "scripts/format.sh formats them; $clang_format --dry-run FILE shows where." >&2
  exit 1
fi
echo "scripts/format.sh: ${#files[@]} files formatted"
