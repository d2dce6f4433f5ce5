#!/usr/bin/env bash
# Installs the build into temporary DESTDIRs, checks that exactly the programs and the
# stand-ins (with their package documents) arrive, then runs installed programs from there
# with nothing of the build tree on PATH.
# Usage: install_test.sh <cmake> <build dir> [hardening-check options]
#        install_test.sh --packages <hu-programs.deb> <hu-standins.deb> [hardening-check options]
#        (the second form checks what the packages hold)
set -uo pipefail
cmake=$1 build=$2 prefix=/opt/hu
install_component() { DESTDIR="$2" "$cmake" --install "$build" --prefix /usr --component "$1" >/dev/null; }
install_all() { DESTDIR="$1" "$cmake" --install "$build" --prefix $prefix >/dev/null; }
if [ "$1" = --packages ]; then
  declare -A deb=([programs]=$2 [standins]=$3)
  prefix=/usr
  install_component() { dpkg-deb -x "${deb[$1]}" "$2"; }
  install_all() { dpkg-deb -x "${deb[programs]}" "$1" && dpkg-deb -x "${deb[standins]}" "$1"; }
  shift
fi
shift 2
hardening_options=("$@")  # the checks this build cannot pass by its nature (see packaging/CMakeLists.txt)
tmp=$(mktemp -d)
page=hu_install_test_$$
trap 'rm -rf "$tmp" "/dev/shm/$page" "/dev/shm/$page-lock" "/dev/shm/$page-writer" "/dev/shm/sem.$page-create"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

programs="cfgshell FlashTerm FlashClient hdrx-adv748x iplcheck iocprotocheck vwdtool plugctl"
standins="sysetsrvora adv748x_chip adv748xctl slogger sloginfo hddec-client mkipl"
expected_files() {  # <prefix> <component> <binaries>
  for b in $3; do
    echo "$1/bin/$b" "$1/share/man/man1/$b.1.gz" "$1/share/bash-completion/completions/$b" | tr ' ' '\n'
  done
  echo "$1/share/doc/hu-$2/copyright"
  echo "$1/share/doc/hu-$2/changelog.gz"
}
installed_files() { (cd "$1" && find . -type f -o -type l | sed 's|^\./|/|' | LC_ALL=C sort); }
check_list() {  # <what> <destdir> <expected>
  if ! diff <(echo "$3" | LC_ALL=C sort) <(installed_files "$2") >"$tmp/diff"; then
    fail "$1 installs other files than expected (< missing, > extra):"; cat "$tmp/diff" >&2
  fi
}

# Each component alone, then everything: nothing outside the two components is installed.
for component in programs standins; do
  install_component $component "$tmp/$component" || fail "install of $component"
done
check_list programs "$tmp/programs" "$(expected_files /usr programs "$programs")"
check_list standins "$tmp/standins" "$(expected_files /usr standins "$standins")"
install_all "$tmp/all" || fail "install of everything"
check_list everything "$tmp/all" "$(expected_files $prefix programs "$programs"; expected_files $prefix standins "$standins")"

bin=$tmp/all$prefix/bin
for b in $programs $standins; do
  [ -x "$bin/$b" ] || fail "$b is not executable"
  if readelf -d "$bin/$b" | grep -Eq 'RPATH|RUNPATH'; then fail "$b carries a run path"; fi
  # Hardened as Debian builds its packages.
  hardening-check "${hardening_options[@]}" "$bin/$b" >"$tmp/hardening" 2>&1 ||
    { fail "$b is not hardened"; cat "$tmp/hardening" >&2; }
done

# The installed programs run with neither the build tree nor their own folder on PATH.
export HU_ROOT=$tmp/root DORER_PAGE=/$page DORER_PAGELOCK=/$page-lock DORER_PAGECREATELOCK=/$page-create
mkdir -p "$HU_ROOT" "$tmp/empty"
run() { env PATH="$tmp/empty" "$@" >"$tmp/out" 2>&1; }

# Against nothing: the key reads as its default, the service is reported missing.
printf '%s\n' 'getk EnergyMode' lastres exit | run "$bin/cfgshell" --noconnect
grep -q 'NAME: EnergyMode' "$tmp/out" && grep -q '#ERROR:PROXY DISCONNECTED' "$tmp/out" ||
  { fail "cfgshell against nothing"; cat "$tmp/out" >&2; }

# sysetsrv start finds the settings server installed beside the shell.
printf '%s\n' 'sysetsrv start' connect 'getk EnergyMode' exit | run "$bin/cfgshell" --noconnect
grep -q '#SERVER STARTED' "$tmp/out" && grep -q '#CONNECTED' "$tmp/out" ||
  { fail "cfgshell with the installed settings server"; cat "$tmp/out" >&2; }

# No terminal to feed: FlashClient says why and fails.
if run "$bin/FlashClient" -s Flashing || ! grep -q 'Error! No such file or directory' "$tmp/out"; then
  fail "FlashClient without a terminal"; cat "$tmp/out" >&2
fi

# The boot check reads an image made by the installed image maker.
run "$bin/mkipl" "$tmp/ipl.bin" 120101 130101 130515 || { fail "mkipl"; cat "$tmp/out" >&2; }
run "$bin/iplcheck" "$tmp/ipl.bin" && [ "$(cat "$tmp/out")" = 130515 ] ||
  { fail "iplcheck on the image"; cat "$tmp/out" >&2; }
run "$bin/iplcheck" -d 140101 "$tmp/ipl.bin" && fail "iplcheck took an older IPL as new enough"

# man finds the installed pages by the program's name.
man --manpath="$tmp/all$prefix/share/man" cfgshell 2>&1 | grep -q 'cfgshell - the SystemSettings Component shell' ||
  fail "man cfgshell does not show the installed page"

exit $((failures > 0))
