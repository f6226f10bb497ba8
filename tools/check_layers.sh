#!/bin/sh
# Checks that the program's rooms only point down: a file includes headers
# of its own room and of rooms below it, never of a room above, and the
# rooms of one level (the windows; the data module, the store making and
# the import) never include each other.
#   db < data|store_making|import < prompts < controls < kit < directories|graduates|search|reports < app|launcher
set -eu
cd "$(dirname "$0")/../src"
rank() {
  case "$1" in
    db) echo 0 ;; data|store_making|import) echo 1 ;; prompts) echo 2 ;; controls) echo 3 ;; kit) echo 4 ;;
    directories|graduates|search|reports) echo 5 ;;
    app|launcher) echo 6 ;;
    *) echo "" ;;
  esac
}
bad=0
for file in $(find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##' | sort); do
  room=${file%%/*}
  own=$(rank "$room")
  if [ -z "$own" ]; then
    echo "room without a rank: $room ($file)"; bad=1; continue
  fi
  for target in $(sed -n 's#^[[:space:]]*\#[[:space:]]*include[[:space:]]*"\([a-z_]*\)/.*#\1#p' "$file" | sort -u); do
    [ "$target" = "$room" ] && continue
    to=$(rank "$target")
    if [ -z "$to" ]; then
      echo "$file includes an unknown room: $target"; bad=1
    elif [ "$to" -ge "$own" ]; then
      echo "$file ($room) includes $target, which is not below it"; bad=1
    fi
  done
done
[ "$bad" -eq 0 ] && echo "layers: every include points down"
exit "$bad"
