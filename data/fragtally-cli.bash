# bash completion for fragtally-cli                        -*- shell-script -*-
#
# A new command is one line in _fragtally_cli_options (its options) and its
# name in _fragtally_cli_commands; an option that takes a value gets a line in
# _fragtally_cli_value, a positional argument one in _fragtally_cli_positional.

_fragtally_cli_commands="parse count check repair show totals progress opponents profile detect export parse-server leaderboard report games alias open watch"

# The options of one command, besides -h and --help.
_fragtally_cli_options() {
  case $1 in
    parse) echo "--player --force" ;;
    count | check) ;;
    show) echo "--player --grids --format --plain-names" ;;
    totals | progress | opponents) echo "--player --format --plain-names" ;;
    profile) echo "--player --format" ;;
    detect) echo "--home" ;;
    export) echo "--sqlite --force" ;;
    parse-server | repair) echo "--player" ;;
    leaderboard) echo "--min-games --gametype --merge-plain-names --format --plain-names" ;;
    report) echo "--html --title --min-games --all-games --player --merge-plain-names" ;;
    open) echo "--player --no-open" ;;
    watch) echo "--html --interval --player --title --min-games --all-games --merge-plain-names" ;;
    games) echo "--from --to --format" ;;
    alias) ;;
  esac
}

# Completes the value of option $2 of command $1; fails when $2 takes none.
_fragtally_cli_value() {
  case $1:$2 in
    profile:--format) mapfile -t COMPREPLY < <(compgen -W "text json" -- "$cur") ;;
    *:--format) mapfile -t COMPREPLY < <(compgen -W "text csv json" -- "$cur") ;;
    *:--player) COMPREPLY=() ;;
    detect:--home | *:--data-dir) _filedir -d ;;
    *:--wait) COMPREPLY=() ;;
    export:--sqlite) _filedir ;;
    report:--html | watch:--html) _filedir -d ;;
    *:--title | *:--min-games | watch:--interval | games:--from | games:--to | leaderboard:--gametype) COMPREPLY=() ;;
    *) return 1 ;;
  esac
}

# Completes a positional argument of command $1.
_fragtally_cli_positional() {
  case $1 in
    parse | open) _filedir -d ;;
    parse-server | watch) _filedir ;;
    alias)
      # The first word after alias is what to do; names follow it.
      local j
      for ((j = i + 1; j < cword; j++)); do
        [[ ${words[j]} != -* ]] && return
      done
      mapfile -t COMPREPLY < <(compgen -W "list add remove" -- "$cur")
      ;;
  esac
}

_fragtally_cli() {
  local cur prev words cword split
  _init_completion -s || return

  local command="" i
  for ((i = 1; i < cword; i++)); do
    if [[ " $_fragtally_cli_commands " == *" ${words[i]} "* ]]; then
      command=${words[i]}
      break
    fi
  done

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "-h --help --version --data-dir --wait" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$_fragtally_cli_commands" -- "$cur")
    fi
    return
  fi

  _fragtally_cli_value "$command" "$prev" && return
  $split && return

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_fragtally_cli_options "$command") --data-dir --wait -h --help" -- "$cur")
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
  else
    _fragtally_cli_positional "$command"
  fi
} &&
  complete -F _fragtally_cli fragtally-cli

# ex: filetype=sh
