#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks what a desktop and a shell
# will read there: the desktop entry (desktop-file-validate, and the command
# its Exec line runs), the AppStream metadata (appstreamcli), the manual pages
# (man, warnings are failures), the bash completion (it parses, and completes
# what fragtally-cli --help lists), and that the manual page and the
# completion name every command and option that fragtally-cli's help shows,
# and the systemd user service of fragtally-cli watch (systemd-analyze verify
# where it is installed). Needs no display.
#
#   check_install.sh BUILD_DIR GUI(ON|OFF) VERSION
set -uo pipefail
build=$1
gui=$2
version=$3
id=org.fragtally.Fragtally

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# run WHAT COMMAND...: runs COMMAND; its output is shown only on a failure.
run() {
  local what=$1 out
  shift
  if ! out=$("$@" 2>&1); then
    fail "$what"
    printf '%s\n' "$out"
  fi
}

if ! out=$(cmake --install "$build" --prefix "$prefix" 2>&1); then
  printf '%s\n' "$out"
  echo "FAIL: cmake --install"
  exit 1
fi

# --- the files ----------------------------------------------------------------
files=(bin/fragtally-cli share/man/man1/fragtally-cli.1.gz
  share/bash-completion/completions/fragtally-cli share/systemd/user/fragtally-watch.service
  share/doc/fragtally/copyright share/doc/fragtally/changelog.gz)
if [[ $gui == ON ]]; then
  files+=(bin/fragtally share/applications/$id.desktop
    share/icons/hicolor/scalable/apps/$id.svg share/metainfo/$id.metainfo.xml
    share/man/man1/fragtally.1.gz)
fi
for f in "${files[@]}"; do
  [[ -f $prefix/$f ]] || fail "$f is not installed"
done
for f in bin/fragtally-cli bin/fragtally; do
  [[ ! -e $prefix/$f || -x $prefix/$f ]] || fail "$f is not executable"
done

# --- the version, wherever an installed file names it --------------------------------
[[ $("$prefix/bin/fragtally-cli" --version) == "fragtally-cli $version" ]] ||
  fail "fragtally-cli --version is not $version"
zcat "$prefix/share/doc/fragtally/changelog.gz" | sed -n 1p | grep "^fragtally ($version) " >/dev/null ||
  fail "the changelog's newest entry is not $version"
for page in "$prefix"/share/man/man1/*.1.gz; do
  zcat "$page" | grep "^\.TH .* \"fragtally $version\" " >/dev/null ||
    fail "$(basename "$page") is not the manual page of fragtally $version"
done
if [[ $gui == ON ]]; then
  grep -o '<release version="[^"]*"' "$prefix/share/metainfo/$id.metainfo.xml" | sed -n 1p |
    grep "\"$version\"" >/dev/null || fail "the metadata's newest release is not $version"
fi

# --- desktop entry, icon, metadata ----------------------------------------------
if [[ $gui == ON ]]; then
  desktop=$prefix/share/applications/$id.desktop
  run "desktop-file-validate $id.desktop" desktop-file-validate "$desktop"
  grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
  run "appstreamcli validate $id.metainfo.xml" \
    appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
    "$prefix/share/metainfo/$id.metainfo.xml" || fail "the metadata does not launch $id.desktop"
  grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the icon is no SVG"

  # The command a launcher runs. The Exec value, unescaped once as a desktop
  # string ("\\" is "\"), is quoted by the Desktop Entry rules, which are
  # those of sh inside double quotes: sh splits it into the same arguments.
  exec_line=$(sed -n 's/^Exec=//p' "$desktop" | sed 's/\\\\/\\/g')
  mkdir "$work/stub"
  printf '#!/bin/sh\nfor a in "$@"; do printf "<%%s>" "$a"; done\n' >"$work/stub/fragtally"
  chmod +x "$work/stub/fragtally"
  # launched XDG_DATA_HOME(set|unset) VALUE: the arguments fragtally gets.
  launched() {
    local -a environment=(env -u XDG_DATA_HOME HOME=/home/a\ b PATH="$work/stub:$PATH")
    [[ $1 == set ]] && environment+=(XDG_DATA_HOME="$2")
    "${environment[@]}" sh -c 'eval "$1"' sh "$exec_line"
  }
  check_launch() {
    local got
    got=$(launched "$1" "$2")
    [[ $got == "$3" ]] || fail "desktop entry with XDG_DATA_HOME $1 '$2': fragtally got $got, not $3"
  }
  check_launch unset "" "<--data-dir></home/a b/.local/share/fragtally>"
  check_launch set "" "<--data-dir></home/a b/.local/share/fragtally>"
  check_launch set '/data/x y$z' '<--data-dir></data/x y$z/fragtally>'
  check_launch set "relative/dir" "<--data-dir></home/a b/.local/share/fragtally>"
fi

# --- the systemd user service ----------------------------------------------------
unit=$prefix/share/systemd/user/fragtally-watch.service
if [[ -f $unit ]]; then
  exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
  [[ $exec_start == /*/bin/fragtally-cli\ --data-dir\ \$\{FRAGTALLY_DATA_DIR\}\ watch\ * ]] ||
    fail "the service's ExecStart is not the installed fragtally-cli watch: $exec_start"
  # The program as installed in this prefix (the unit names it where the
  # build's prefix puts it), and the manual page its Documentation names.
  if command -v systemd-analyze >/dev/null; then
    mkdir -p "$work/unit" "$work/runtime"
    chmod 700 "$work/runtime"
    sed "s|^ExecStart=[^ ]*|ExecStart=$prefix/bin/fragtally-cli|" "$unit" >"$work/unit/fragtally-watch.service"
    # It warns of what it ignores (an unknown setting or value) and still
    # exits 0: a word from it is a failure too.
    if ! out=$(env XDG_RUNTIME_DIR="$work/runtime" MANPATH="$prefix/share/man" \
      systemd-analyze verify --user "$work/unit/fragtally-watch.service" 2>&1) || [[ -n $out ]]; then
      fail "systemd-analyze verify fragtally-watch.service"
      printf '%s\n' "$out"
    fi
  fi
fi

# --- manual pages -----------------------------------------------------------------
for page in "$prefix"/share/man/man1/*.1.gz; do
  # man-db's own warnings, as lintian runs it; groff's warnings otherwise go
  # unseen.
  if ! out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ||
    [[ -n $out ]]; then
    fail "$(basename "$page") renders with warnings"
    printf '%s\n' "$out"
  fi
done
# The source of a page: its own words, with troff's "\-" as "-".
page_text() { zcat "$prefix/share/man/man1/$1.1.gz" | sed 's/\\-/-/g'; }

# --- fragtally-cli: manual page and completion against its help ---------------------
cli=$prefix/bin/fragtally-cli
completion=$prefix/share/bash-completion/completions/fragtally-cli
run "bash -n on the completion" bash -n "$completion"
mapfile -t commands < <("$cli" --help | sed -n '/^Subcommands:/,/^$/p' | awk '/^  [a-z]/ {print $1}')
[[ ${#commands[@]} -gt 0 ]] || fail "no command found in fragtally-cli --help"
cli_page=$(page_text fragtally-cli)

# complete WORD...: what the completion offers for the last word (empty: a new one).
complete_words() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    shift
    COMP_WORDS=(fragtally-cli "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_LINE=${COMP_LINE// = /=}
    COMP_POINT=${#COMP_LINE}
    _fragtally_cli fragtally-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "' sh "$completion" "$@"
}
offered=" $(complete_words "") "
for command in "${commands[@]}"; do
  [[ $cli_page == *".B $command"* || $cli_page == *".BR $command "* ]] ||
    fail "the manual page fragtally-cli.1 does not document the command $command"
  [[ $offered == *" $command "* ]] || fail "the completion does not offer the command $command"
  options=" $(complete_words "$command" -) "
  mapfile -t help_options < <("$cli" "$command" --help | grep -oE '^  (-[a-z],)?--[a-z][a-z-]*' |
    sed -E 's/^  //; s/^-[a-z],//')
  for option in "${help_options[@]}"; do
    [[ $option == --help ]] && continue
    [[ $cli_page == *"$option"* ]] ||
      fail "the manual page fragtally-cli.1 does not document $command $option"
    [[ $options == *" $option "* ]] || fail "the completion does not offer $command $option"
  done
done
for option in --help --version; do
  "$cli" --help | grep -E -- "(^|[ ,])$option( |$)" >/dev/null || continue
  [[ $cli_page == *"$option"* ]] || fail "the manual page fragtally-cli.1 does not document $option"
done
# complete_case NAME EXPECTED WORD...
complete_case() {
  local name=$1 expected=$2 got
  shift 2
  got=$(complete_words "$@")
  [[ $got == "$expected" ]] || fail "completion $name: '$got', not '$expected'"
}
complete_case "of a command's start" "parse parse-server " pars
complete_case "of the program's options" "--data-dir --help --version --wait " --
complete_case "of show --format" "csv json text " show --format ""
complete_case "of totals --format=j" "json " totals --format = j
complete_case "of profile --format" "json text " profile --player me --format ""
complete_case "of a value-less option" "" totals --player ""
complete_case "after a command's option" "--data-dir --force --help --player --wait -h " parse --player me -

# --- fragtally: the manual page names its options ------------------------------------
if [[ $gui == ON ]]; then
  gui_page=$(page_text fragtally)
  for option in --data-dir -parse; do
    [[ $gui_page == *".B $option"* || $gui_page == *".BI $option"* ]] ||
      fail "the manual page fragtally.1 does not document $option"
  done
fi

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "The installed tree under $prefix checks out"
