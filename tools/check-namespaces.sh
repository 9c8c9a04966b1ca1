#!/usr/bin/env bash
# Fails when a file of a room with its own namespace does not open it, or when a header puts a
# room's namespace into everyone's scope with a using-directive (.cpp files may, after their
# includes). hosts' SDK layers keep the SDK's own namespaces.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2

rooms="dsp gui framework hosts equaliser window editor"
# Files that only define another room's link-time seams.
declare -A seam=([equaliser/OrvellaFactory.cpp]=framework)

bad=0 checked=0
for room in $rooms; do
  while IFS= read -r -d '' file; do
    [[ $file == */sdk/* ]] && continue
    checked=$((checked + 1))
    if [[ -n ${seam[$file]:-} ]]; then
      ns=${seam[$file]}; opens="^[^/ ].*\b$ns::[A-Za-z_]+\("  # defines them qualified
    else
      ns=$room; opens="^namespace $ns( \{|::)"
    fi
    if ! grep -qE "$opens" "$file"; then
      echo "$file: does not open namespace $ns"
      bad=$((bad + 1))
    fi
  done < <(find "$room" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
while IFS= read -r hit; do
  echo "$hit: a using-directive for a room in a header"
  bad=$((bad + 1))
done < <(grep -rnE --include='*.h' '^\s*using namespace (dsp|framework|hosts|equaliser|gui|window|editor)\b' \
           foundation dsp gui framework equaliser hosts window editor plugin bench testhost tools fuzz tests |
         cut -d: -f1,2)
if ((checked == 0)); then echo "no source files found under $root"; exit 2; fi
if ((bad)); then echo "$bad file(s) outside their room's namespace"; exit 1; fi
echo "room namespaces kept in $checked files"
