#!/usr/bin/env bash
# The bash completion of quillset-cli against the program itself: its commands come from --help,
# so a new command completes without touching the script.
#   CompletionTest.sh COMPLETION_SCRIPT PROGRAM_FOLDER
set -euo pipefail
PATH="$2:$PATH"
source "$1"

fail=0
expect() {
    local line="$1" wanted="$2"
    read -r -a COMP_WORDS <<<"$line"
    [[ "$line" == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quillset_cli
    if [ "${COMPREPLY[*]}" != "$wanted" ]; then
        echo "'$line' completed to '${COMPREPLY[*]}', not '$wanted'"
        fail=1
    fi
}

expect "quillset-cli --simulate kvd730 logo-" "logo-file logo-print logo-erase logo-convert logo-load"
expect "quillset-cli --simulate kvd7" "kvd730"
expect "quillset-cli --family " "0 1 2 3"
expect "quillset-cli --spe" "--speed"
expect "quillset-cli --speed 11" "115200"
expect "quillset-cli --simulate rt37 ide" "identify"
expect "quillset-cli --simulate kvd730 print-text --rep" "--replace"
expect "quillset-cli --simulate kvd730 wifi --password-f" "--password-file"
expect "quillset-cli --simulate mod" "modem"
expect "quillset-cli --simulate modem modem " "connect send ftp"
expect "quillset-cli --simulate modem mod" "modem"
expect "quillset-cli modem ftp --ftp-p" "--ftp-password-file"
# The ports are those quillset-cli ports lists, whatever this machine has.
ports="$(quillset-cli ports | sed -n 's/^\([^: ][^: ]*\):.*/\1/p' | tr '\n' ' ')"
expect "quillset-cli --port " "${ports% }"
# Every command the program lists completes from nothing.
commands="$(quillset-cli --help | awk '/^commands:/ { on = 1; next } /^[^ ]/ { on = 0 } on && /^  [a-z]/ { print $1 }' | tr '\n' ' ')"
[ -n "$commands" ] || { echo "no commands in --help"; exit 1; }
expect "quillset-cli " "${commands% }"
exit $fail
