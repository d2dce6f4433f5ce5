#!/usr/bin/env bash
# The package version as dpkg sorts it: a release only from its clean tag; every snapshot, clean
# or not, sorts before the release it leads to, and a later commit after an earlier one.
# Usage: package_version_test.sh <cmake> <package_version.cmake>
set -uo pipefail
cmake=$1 script=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

repo=$tmp/repo
git init -q "$repo"
git -C "$repo" -c user.name=t -c user.email=t@t commit -q --allow-empty -m one
echo a >"$repo/file"
git -C "$repo" add file
git -C "$repo" -c user.name=t -c user.email=t@t commit -q -m two

version() {  # the version package_version.cmake gives the repository as it is now
  # In script mode the current binary folder is the working one: the changelog is written there.
  (cd "$tmp" && "$cmake" -DPROJECT_SOURCE_DIR="$repo" -DPROJECT_VERSION=1.2.0 -DHU_PACKAGE_PREFIX=hu \
    -DHU_MAINTAINER=t -P "$script" >/dev/null) || fail "the version script failed"
  sed -n '1s/^hu (\(.*\)) unstable.*/\1/p' "$tmp/changelog"
}
sorts() {  # <a> <op> <b>
  dpkg --compare-versions "$1" "$2" "$3" || fail "expected $1 $2 $3"
}

snapshot=$(version)
[[ $snapshot =~ ^1\.2\.0~git2\.[0-9a-f]{10}$ ]] || fail "untagged commit: $snapshot"
sorts "$snapshot" lt 1.2.0
echo b >"$repo/file"
dirty=$(version)
[ "$dirty" = "$snapshot.dirty" ] || fail "uncommitted change: $dirty"
sorts "$dirty" lt 1.2.0
sorts "$dirty" gt "$snapshot"
git -C "$repo" checkout -q file
git -C "$repo" tag v1.2.0
[ "$(version)" = 1.2.0 ] || fail "clean tag: $(version)"
echo b >"$repo/file"
sorts "$(version)" lt 1.2.0  # the tag with changes is no release
git -C "$repo" -c user.name=t -c user.email=t@t commit -q -am three
later=$(version)
sorts "$later" gt "$snapshot"  # a later commit after an earlier one, also past a count of 9
for n in 4 5 6 7 8 9 10; do git -C "$repo" -c user.name=t -c user.email=t@t commit -q --allow-empty -m "$n"; done
sorts "$(version)" gt "$later"
sorts "$(version)" lt 1.2.0

[ $failures -eq 0 ] && echo "package versions: all checks passed"
exit $failures
