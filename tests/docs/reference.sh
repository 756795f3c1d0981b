#!/bin/sh
# The reference is complete: Doxygen, with its warnings as errors, finds
# every export, argument and return value of the headers documented and
# every snippet in examples/; the manual page generator finds a page for
# each export and no more; and man and groff read every page without a
# warning.
# Usage: reference.sh DOXYGEN PYTHON DOXYFILE SOURCE_DIR WORK_DIR
set -eu
doxygen=$1 python=$2 doxyfile=$3 src=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
status=0
# The settings as they are (WARN_AS_ERROR=FAIL_ON_WARNINGS), into this
# test's own directory. (Doxygen 1.9.4 checks the arguments and return
# values only as it writes HTML: without it, it calls every one missing.)
{ cat "$doxyfile"; echo "OUTPUT_DIRECTORY=$work"; } |
  "$doxygen" - || { echo "reference: doxygen warned (above)"; status=1; }
[ -f "$work/xml/index.xml" ] || exit 1
"$python" "$src/tools/man/xml2man.py" --xml "$work/xml" --exports "$src/src/frame/exports.txt" \
  --out "$work/man3" --date 2000-01-01 --keep-going || status=1
# Every page at once: groff names the page of each warning, and man reads
# them as lintian does.
set -- "$work"/man3/*.3
if [ -f "$1" ]; then
  messages=$( { groff -man -ww -z "$@"; LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$@" >/dev/null; } 2>&1)
  if [ -n "$messages" ]; then
    echo "$messages"
    echo "reference: groff or man warned about the pages (above)"
    status=1
  fi
fi
exit $status
