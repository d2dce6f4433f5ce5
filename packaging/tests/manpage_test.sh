#!/usr/bin/env bash
# Every installed program has a manual page that man renders without a warning, and the
# options the page lists are the ones the program's usage text names and its bash
# completion offers: none missing, none extra, so the three cannot drift apart.
# Usage: manpage_test.sh <objcopy> <bin dir> <man page dir> <completion file> <program>...
set -uo pipefail
objcopy=$1 bin=$2 mandir=$3 completion=$4
shift 4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
export LC_ALL=C.UTF-8 MANWIDTH=1000 HU_ROOT=$tmp/root
mkdir -p "$HU_ROOT"
# shellcheck source=/dev/null
source "$completion"

# The program's usage text: the one it carries for the system's usage utility, and what it
# prints when asked (or when given nothing, or an option it does not know).
usage_text() {
    "$objcopy" -O binary --only-section=QNX_usage "$bin/$1" "$tmp/section" 2>/dev/null && tr -d '\0' <"$tmp/section"
    local arguments
    case $1 in
        cfgshell) arguments="--noconnect --help" ;;
        FlashTerm) arguments=-h ;;
        plugctl) arguments=--h ;;
        sysetsrvora | hddec-client) arguments=--help ;;
        FlashClient | adv748x_chip | slogger | sloginfo) arguments=-? ;;
        hdrx-adv748x | iplcheck | iocprotocheck) return ;;  # they serve or read at once
        *) arguments= ;;                                       # usage without a command
    esac
    # shellcheck disable=SC2086
    timeout 10 "$bin/$1" $arguments </dev/null 2>&1 | case $1 in
        cfgshell) sed -n '/command line format/,/^$/p' ;;  # not the command listing after it
        FlashTerm) cat; echo " -h" ;;  # it takes -h to print the text, which does not name it
        *) cat ;;
    esac
}

# Words that start with one or two dashes and a letter, after neither a letter nor a digit.
option_words() { grep -oE '(^|[^A-Za-z0-9_])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[^-]*//' | LC_ALL=C sort -u; }

# The terms of the page's OPTIONS section (the lines indented as terms, not descriptions).
page_options() {
    man -E ascii -l "$1" 2>/dev/null | col -b | sed -n '/^OPTIONS$/,/^[A-Z]/p' | grep -E '^       -' | option_words
}

for program in "$@"; do
    page=$mandir/$program.1.gz
    if [ ! -f "$page" ]; then fail "$program has no manual page"; continue; fi
    warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$program's page: $warnings"
    man -E ascii -l "$page" 2>/dev/null | grep -q '^EXIT STATUS$' || fail "$program's page has no EXIT STATUS"

    page_options "$page" >"$tmp/page"
    usage_text "$program" | option_words >"$tmp/usage"
    _hu_options "$program" | tr ' ' '\n' | sed 's/=$//' | grep . | option_words >"$tmp/completion"
    diff "$tmp/usage" "$tmp/page" >"$tmp/diff" ||
        { fail "$program: the page's options differ from the usage text's (< usage, > page):"; cat "$tmp/diff" >&2; }
    diff "$tmp/usage" "$tmp/completion" >"$tmp/diff" ||
        { fail "$program: the completion's options differ from the usage text's (< usage, > completion):"; cat "$tmp/diff" >&2; }
done
exit $((failures > 0))
