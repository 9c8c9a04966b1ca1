#!/usr/bin/env bash
# Fails when a file includes a header of a room above its own. Rooms and what each may include
# (its own headers always):
#   foundation   -
#   dsp, gui     foundation
#   framework    dsp
#   equaliser    framework        hosts  framework
#   window       gui framework hosts
#   editor       window equaliser
#   plugin, bench, testhost, tools, fuzz, tests, resources: anything
# "May include" is transitive: framework may include foundation through dsp.
# The one seam the include order cannot show: window/hostviews/ProductWindow.h declares
# window::createProductWindow, which plugin/ defines; the window calls it only through a pointer the
# plug-in hands over, so no window file includes plugin/.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2

declare -A direct=(
  [foundation]=""
  [dsp]="foundation"
  [gui]="foundation"
  [framework]="dsp"
  [equaliser]="framework"
  [hosts]="framework"
  [window]="gui framework hosts"
  [editor]="window equaliser"
)
allowed() {  # room -> every room it may include, itself first
  local seen=" $1 " todo=($1) r d
  while ((${#todo[@]})); do
    r=${todo[0]}; todo=("${todo[@]:1}")
    for d in ${direct[$r]}; do
      [[ $seen == *" $d "* ]] || { seen+="$d "; todo+=("$d"); }
    done
  done
  echo "$seen"
}

bad=0 checked=0 seamMoved=0
for room in "${!direct[@]}"; do
  ok=$(allowed "$room")
  while IFS= read -r -d '' file; do
    checked=$((checked + 1))
    while IFS=: read -r line target; do
      top=${target%%/*}
      [[ $target == */* && -n ${direct[$top]+x} || $top == plugin ]] || continue
      if [[ $ok != *" $top "* ]]; then
        echo "$file:$line: $room includes $target (a room above it)"
        bad=$((bad + 1))
      fi
    done < <(grep -noE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$file" |
             sed -E 's/^([0-9]+):.*"([^"]+)"/\1:\2/')
  done < <(find "$room" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' -o -name '*.inl' \) -print0)
done
if ((checked == 0)); then echo "no source files found under $root"; exit 2; fi
# The seam above must stay where this note names it.
seam=window/hostviews/ProductWindow.h
if ! grep -qE '^[^/]*\bcreateProductWindow\(' "$seam" 2>/dev/null ||
   ! grep -rqsE --include='*.cpp' '^[^/]*\bcreateProductWindow\(' plugin; then
  echo "$seam: createProductWindow is no longer declared there and defined in plugin/ (update the seam above)"
  seamMoved=1
fi
if ((bad)); then echo "$bad include(s) against the room order"; exit 1; fi
((seamMoved)) && exit 1
echo "room order kept in $checked files"
