#!/usr/bin/env bash
# The bash completion of tallyra-cli, called as bash calls it: COMP_WORDS
# and COMP_CWORD set, the function run, COMPREPLY compared. Then its tables
# against the program itself: the commands of --help, each command's
# options from "COMMAND --help", the speeds --speed accepts.
#
#   completion_test.sh COMPLETION_FILE TALLYRA_CLI
set -u
completion=$1
program=$2
# shellcheck source=/dev/null
source "$completion"
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A tallyra-cli whose "ports" lists two ports, as the real one does.
fake=$work/tallyra-cli
printf '#!/bin/sh\n[ "$1" = ports ] && printf "%%s\\n" /dev/ttyUSB0 "/dev/ttyS0 (COM1)"\n' >"$fake"
chmod +x "$fake"
mkdir "$work/files" "$work/files/reports"
touch "$work/files/Fiscal.bin" "$work/files/notes.txt"

sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }

# check NAME EXPECTED WORD... : the last word is the one being completed.
check() {
  local name=$1 expected=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tallyra_cli
  local got
  got=$(printf '%s ' "${COMPREPLY[@]}" | sorted)
  expected=$(sorted <<<"$expected")
  if [ "$got" != "$expected" ]; then
    echo "FAIL $name: expected [$expected], got [$got]"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

speeds="1200 2400 4800 9600 14400 19200 28800 38400"
check commands "read decode detect ports burn verify simulate demo --help --version" tallyra-cli ""
check command-prefix "decode detect demo" tallyra-cli de
check read-options "--z --dates --month --short --port --speed --checksum --out --force --quiet --no-raw --help" tallyra-cli read --
check read-option-prefix "--short --speed" tallyra-cli read --z 1 2 --s
check decode-options "--checksum --out --force --quiet --no-raw --help" tallyra-cli decode Fiscal.bin --
check detect-options "--port --ecr --save --help" tallyra-cli detect --
check speeds "$speeds" tallyra-cli read --speed ""
check speed-prefix "19200" tallyra-cli read --speed 19
check speed-after-equals "$speeds" tallyra-cli read --speed =
check speed-prefix-after-equals "9600" tallyra-cli read --speed = 96
check simulate-speed "$speeds" tallyra-cli simulate --link /tmp/ecr --speed ""
check checksum "2 4" tallyra-cli read --checksum ""
check decode-checksum "2 4" tallyra-cli decode Fiscal.bin --checksum ""
check ports "/dev/ttyUSB0 /dev/ttyS0 COM1" "$fake" read --port ""
check port-prefix "/dev/ttyUSB0" "$fake" detect --port /dev/ttyU
check no-value-for-z "" tallyra-cli read --z ""
(
  cd "$work/files" || exit 1
  check decode-file "Fiscal.bin notes.txt reports" tallyra-cli decode ""
  check burn-file "Fiscal.bin" tallyra-cli burn F
  check verify-paths "Fiscal.bin notes.txt reports" tallyra-cli verify reports ""
  check burn-more-files "notes.txt" tallyra-cli burn Fiscal.bin n
  check nothing-after-the-file "" tallyra-cli decode Fiscal.bin ""
  check out-folder "reports" tallyra-cli read --z 1 2 --out ""
  exit $failures
)
failures=$?

# The tables against the program.
commands=$("$program" --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z][a-z]*\).*/\1/p' | tr '\n' ' ')
check commands-of-help "$commands --help --version" tallyra-cli ""
for command in $commands; do
  options=$("$program" "$command" --help | sed -n '1,/^$/p' | grep -o -- '--[a-z][a-z-]*' | tr '\n' ' ')
  case $command in decode | burn | verify) file=FILE ;; *) file= ;; esac
  check "options-of-$command-help" "$options --help" tallyra-cli "$command" $file --
done
accepted=$("$program" read --z 1 2 --speed 1 2>&1 | sed -n 's/.*--speed is one of \(.*\), not.*/\1/p' | tr -d ',')
[ -n "$accepted" ] || { echo "FAIL the program names no speeds"; failures=$((failures + 1)); }
check speeds-the-program-accepts "$accepted" tallyra-cli read --speed ""

[ $failures -eq 0 ] && echo "completion: all cases pass"
exit $failures
