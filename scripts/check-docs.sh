#!/usr/bin/env bash
# Checks that every relative link in README.md and docs/*.md leads to a file
# or directory of the repository, and that a "#section" part names a heading
# of the Markdown file it leads to (as GitHub makes heading anchors).
# Web and mail links are not followed. Uses bash, grep and sed only.
# Usage: scripts/check-docs.sh   (exit 1 and one line per broken link)
set -euo pipefail
cd "$(dirname "$0")/.."

# The anchors of a Markdown file's headings, one a line: lower case, spaces
# as "-", punctuation other than "-" and "_" dropped. Fenced code is skipped.
anchors() {
  sed -n '/^```/,/^```/!{/^#\{1,6\} /p}' "$1" |
    sed -e 's/^#* *//' -e 's/ *$//' -e 's/[`*]//g' -e 's/\[\([^]]*\)\]([^)]*)/\1/g' |
    sed -e 's/./\L&/g' -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

broken=0
checked=0
for doc in README.md docs/*.md; do
  [ -f "$doc" ] || continue
  dir=$(dirname "$doc")
  # Links outside fenced code: the "(...)" after "]", one a line.
  while IFS= read -r target; do
    case $target in
      http://* | https://* | mailto:* | "") continue ;;
    esac
    checked=$((checked + 1))
    path=${target%%#*}
    anchor=""
    [ "$path" = "$target" ] || anchor=${target#*#}
    if [ -z "$path" ]; then
      file=$doc
    else
      file=$dir/$path
    fi
    if [ ! -e "$file" ]; then
      echo "$doc: broken link ($target): no $file"
      broken=$((broken + 1))
      continue
    fi
    if [ -n "$anchor" ] && [[ $file == *.md ]] && ! anchors "$file" | grep -qxF -- "$anchor"; then
      echo "$doc: broken link ($target): no heading #$anchor in $file"
      broken=$((broken + 1))
    fi
  done < <(sed '/^```/,/^```/d' "$doc" | grep -o '\](<\?[^)>[:space:]]*>\?)' |
           sed -e 's/^](<\?//' -e 's/>\?)$//')
done

if [ "$broken" -gt 0 ]; then
  echo "check-docs: $broken broken of $checked relative links"
  exit 1
fi
echo "check-docs: $checked relative links, all resolve"
