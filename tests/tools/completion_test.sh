#!/usr/bin/env bash
# zu's shell completion offers the section and key names of the profile
# named on the line. The bash completion is tried in `bash --norc` as it is
# (no bash-completion package) and, where that package is installed, with
# it; the zsh and fish files must parse, and where those shells are
# installed their completion offers the same names.
# Usage: tests/tools/completion_test.sh ZU SOURCE_DIR
set -euo pipefail
zu=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$2" && pwd)
completions=$src/tools/zu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/tests/data/tools/completion.ini" "$work/my profile.ini"
mkdir "$work/bin"
ln -s "$zu" "$work/bin/zu"
cd "$work"
export LC_ALL=C
status=0

# Cases for bash: the expected replies (sorted, joined by commas), then the
# words after zu as bash splits them ("--format=j" is --format, = and j),
# the last one being completed.
cat > cases.bash <<'EOF'
check 'Paths,my\ section,server' profile get 'my\ profile.ini' ''
check 'server'                   profile get 'my\ profile.ini' s
check 'Paths'                    profile get 'my\ profile.ini' pa
check 'Path,host,port'           profile get 'my\ profile.ini' server ''
check 'port'                     profile set 'my\ profile.ini' server p
check 'first\ key,second'        profile del '"my profile.ini"' "'my section'" ''
check 'first\ key'               profile get-long 'my\ profile.ini' 'my\ section' f
check 'Paths,my\ section,server' profile keys 'my\ profile.ini' ''
check ''                         profile keys 'my\ profile.ini' server ''
check 'Paths,my\ section,server' profile get --default 80 'my\ profile.ini' ''
check 'Path,host,port'           profile get 'my\ profile.ini' --default 80 server ''
check ''                         profile get 'my\ profile.ini' server host ''
check ''                         profile get missing.ini ''
check ''                         profile get . ''
check 'json'                     profile dump 'my\ profile.ini' --format = j
check 'json,lines'               profile keys 'my\ profile.ini' --format ''
check 'my profile.ini'           profile get my
check 'del,del-line'             profile del
check 'profile'                  pro
check 'lock,log'                 help lo
check 'echo'                     lock x.lock -- ech
check 'echo'                     lock -w 5 x.lock ech
check ''                         lock x.lock -w ''
check 'echo'                     lock -n x.lock ech
check 'echo'                     lock x.lock -n ech
check 'echo'                     lock -sw 0.5 x.lock ech
check 'echo'                     lock --time 5 x.lock -- ech
check 'echo'                     lock --time 5 x.lock ech
check 'my profile.ini'           lock -n my
check ''                         lock -E ''
check ''                         lock --conflict-exit-code = ''
check 'echo'                     lock x.lock -c ech
check 'echo'                     lock x.lock --command = ech
check ''                         lock -c ls x.lock ''
check '--,--command,--conflict-exit-code,--exclusive,--help,--nb,--nonblock,--shared,--timeout,--wait' lock --
check '--help,--raw,--sockets,--utf8' errstr --
check '--help,--keep,--progress,-k' copy -
check ''                         trace listen -n ''
EOF

# One bash runs every case: MODE is "plain" or the bash-completion script.
cat > run.bash <<'EOF'
mode=$1 zu=$2
[[ $mode == plain ]] || source "$mode"
source "$3"
compopt() { :; }  # only works inside a completion bash itself runs
failed=0
check() {
  local expected=$1 line="" w
  shift
  COMP_WORDS=("$zu" "$@")
  COMP_CWORD=$(($# ))
  for w in "${COMP_WORDS[@]}"; do
    if [[ -z $line || $w == = || $line == *= ]]; then line+=$w; else line+=" $w"; fi
  done
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _zu zu "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort -u | paste -sd, -)
  if [[ $got != "$expected" ]]; then
    ((${#got} > 200)) && got="${got:0:200}..."  # every command name, say
    echo "bash ($mode): zu ${*@Q}: got '$got', want '$expected'"
    failed=1
  fi
}
source ./cases.bash
exit $failed
EOF
bash --norc --noprofile run.bash plain "$zu" "$completions/zu.bash-completion" || status=1
if [ -f /usr/share/bash-completion/bash_completion ]; then
  bash --norc --noprofile run.bash /usr/share/bash-completion/bash_completion "$zu" \
    "$completions/zu.bash-completion" || status=1
else
  echo "bash-completion is not installed: checked without it only"
fi

# zsh: the file parses, and _zu offers the names. compadd, _files and the
# other completion-system functions are stand-ins that record the offers.
if command -v zsh >/dev/null; then
  zsh -n "$completions/_zu" || status=1
  cat > run.zsh <<'EOF'
offered=()
compadd() {
  local array=0
  while (( $# )); do
    case $1 in
      -M|-S) shift 2 ;;
      -a) array=1; shift ;;
      --) shift; break ;;
      -*) shift ;;
      *) break ;;
    esac
  done
  if (( array )); then
    local name
    for name; do offered+=("${(@P)name}"); done
  else
    offered+=("$@")
  fi
}
_files() { offered+=('(files)') }
_message() { }
_describe() { local -a list=("${(@P)3}"); offered+=("${(@)list%%:*}") }
# Command names come from zsh's $commands hash, which a local of that name
# would hide.
_normal() { [[ ${(t)commands} == association* ]] && offered+=("(command ${words[1]})") }
_command_names() { [[ ${(t)commands} == association* ]] && offered+=("(commands $PREFIX)") }
compset() { PREFIX=${PREFIX#*=} }
words=(zu) CURRENT=2 PREFIX=-
source $1
failed=0
check() {
  local expected=$1
  shift
  words=(zu "$@") CURRENT=$(( $# + 1 )) PREFIX=$@[-1] offered=()
  _zu
  local got=${(j:,:)${(ou)offered}}
  if [[ $got != $expected ]]; then
    print -r -- "zsh: zu $*: got '$got', want '$expected'"
    failed=1
  fi
}
check 'Paths,my section,server' profile get 'my\ profile.ini' ''
check 'Path,host,port'          profile get-long 'my\ profile.ini' server ''
check 'first key,second'        profile del '"my profile.ini"' "'my section'" ''
check 'Paths,my section,server' profile get --default 80 'my\ profile.ini' ''
check ''                        profile get 'my\ profile.ini' server host ''
check ''                        profile keys 'my\ profile.ini' server ''
check '(files)'                 profile dump ''
check 'json,lines'              profile keys 'my\ profile.ini' --format ''
check 'ini,json,lines'          profile dump 'my\ profile.ini' --format=j
check '(command ech)'           lock x.lock -- ech
check '(command ech)'           lock x.lock ech
check '(command ech)'           lock -n x.lock ech
check '(command ech)'           lock x.lock -n ech
check '(command ech)'           lock -sw 0.5 x.lock ech
check '(command ech)'           lock --time 5 x.lock ech
check '(files)'                 lock -n my
check '(commands ech)'          lock x.lock -c ech
check '(commands ech)'          lock x.lock --command=ech
check ''                        lock -c ls x.lock ''
check '--,--command,--conflict-exit-code,--exclusive,--help,--nb,--nonblock,--shared,--timeout,--wait,-E,-c,-n,-s,-w,-x' lock -
check '--help,--raw,--sockets,--utf8' errstr --
exit $failed
EOF
  PATH=$work/bin:$PATH zsh -f run.zsh "$completions/_zu" || status=1
else
  echo "zsh is not installed: its completion is not checked"
fi

# fish: the file parses, and `complete -C` (fish's own completion of a
# command line) gives the names.
if command -v fish >/dev/null; then
  fish --no-execute "$completions/zu.fish" || status=1
  # One fish runs every case: the expected offers, then the command line up
  # to the cursor.
  cat > run.fish <<'EOF'
source $argv[1]
set -l failed 0
while read -l entry
    set -l case (string split -m1 '|' -- $entry)
    set -l got (complete -C $case[2] | string replace -r '\t.*' '' | sort -u | string join ,)
    if test "$got" != "$case[1]"
        echo "fish: '$case[2]': got '$got', want '$case[1]'"
        set failed 1
    end
end
exit $failed
EOF
  PATH=$work/bin:$PATH fish --no-config run.fish "$completions/zu.fish" <<'EOF' || status=1
Paths,my section,server|zu profile get my\ profile.ini 
Path,host,port|zu profile get 'my profile.ini' server 
first key,second|zu profile set my\ profile.ini 'my section' 
server|zu profile get my\ profile.ini s
|zu profile get my\ profile.ini server host 
del,del-line|zu profile del
echo|zu lock x.lock -- ech
echo|zu lock -w 5 x.lock ech
echo|zu lock -n x.lock ech
echo|zu lock x.lock -n ech
echo|zu lock -sw 0.5 x.lock ech
echo|zu lock --time 5 x.lock ech
my profile.ini|zu lock -n my
|zu lock -E 
echo|zu lock x.lock -c ech
|zu lock -c ls x.lock 
--command,--conflict-exit-code,--exclusive,--nb,--nonblock,--shared,--timeout,--wait|zu lock --
--raw,--sockets,--utf8|zu errstr --
EOF
else
  echo "fish is not installed: its completion is not checked"
fi
[ $status -eq 0 ] && echo "completion test passed"
exit $status
