#!/usr/bin/env bash
# The shell completions against the program itself: every command, every option of each command
# and every setting key that stowbox-cli names is offered by the bash completion (run as bash runs
# it), is named by the zsh and fish completions, and those two parse.
# Usage: check_completions.sh STOWBOX_CLI COMPLETIONS_DIR
set -uo pipefail
cli=$1 dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[General]\nImapServer=127.0.0.1\n' >"$work/settings.conf"
status=0
fail() {
  echo "$*" >&2
  status=1
}

. "$dir/stowbox-cli.bash"
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _stowbox_cli
  printf '%s\n' "${COMPREPLY[@]}"
}
# Whether bash offers word $1 after the words that follow.
offers() {
  local word=$1 list
  shift
  list=$(offered "$@")
  grep -qx -- "$word" <<<"$list"
}
options_of() {
  "$@" --help | grep -oE '^ +(-[a-zA-Z], )?--[a-z0-9-]+' | grep -oE -- '--[a-z0-9-]+'
}
named_by_others() {
  local word=$1 what=$2 file
  for file in _stowbox-cli stowbox-cli.fish; do
    grep -qw -- "$word" "$dir/$file" || fail "$file does not name $what"
  done
}

commands=$("$cli" --help | sed -n '/^Commands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[ -n "$commands" ] || fail "stowbox-cli --help lists no commands"
for option in $(options_of "$cli"); do
  offers "$option" stowbox-cli -- || fail "bash does not offer the option $option"
  named_by_others "${option#--}" "the option $option"
done
for command in $commands; do
  offers "$command" stowbox-cli "" || fail "bash does not offer the command $command"
  named_by_others "$command" "the command $command"
  for option in $(options_of "$cli" --config "$work/settings.conf" "$command"); do
    offers "$option" stowbox-cli "$command" -- || fail "bash does not offer $option for $command"
    named_by_others "${option#--}" "the option $option"
  done
done
keys=$("$cli" --config "$work/settings.conf" config show 2>/dev/null | grep -v '^#' | cut -d= -f1)
[ -n "$keys" ] || fail "config show names no settings"
for key in $keys; do
  offers "$key" stowbox-cli config set "" || fail "bash does not offer the setting $key"
  named_by_others "$key" "the setting $key"
done

missing=()
if command -v zsh >/dev/null; then
  zsh -n "$dir/_stowbox-cli" || fail "the zsh completion does not parse"
else
  missing+=(zsh)
fi
if command -v fish >/dev/null; then
  fish --no-execute "$dir/stowbox-cli.fish" || fail "the fish completion does not parse"
else
  missing+=(fish)
fi
if [ "$status" = 0 ] && [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: ${missing[*]} not installed, so not parsed"
fi
exit "$status"
