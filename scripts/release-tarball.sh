#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: release-tarball.sh ROOT OUTPUT
# Makes the release tarball OUTPUT, NAME.tar.gz with every file under NAME/,
# of the project at ROOT, so that it has the same bytes whoever makes it and
# wherever: members sorted by name, owned by 0:0, modes 0644 and 0755, every
# time the release's own, and gzip writing no name or time of its own.
#
# In a checkout the files are the commit's (HEAD) and the time is its commit
# time; uncommitted changes stay out, and the files they touch are named. In
# an unpacked release, which has no git, the files are those of the tree, and
# the time the newest of theirs: what the tarball gave them. SOURCE_DATE_EPOCH,
# where it is set, gives the time in either case. The packaging, debian/, is
# a distribution's, and stays out: the tarball is the upstream one that a
# source package puts beside it.
set -euo pipefail
# The opening comment is the usage: -h or --help prints it, and a wrong
# argument its first line, on standard error with status 2.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
# What is wrong, then the files it names, one a line; status 1.
refuse() { printf 'release-tarball: %s\n%s\n' "$1" "$2" >&2; exit 1; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[[ $# -eq 2 && -d $1 ]] || usage_error

# Without links, as git names its top folder.
root=$(CDPATH='' cd -- "$1" && pwd -P)
output=$2
name=$(basename -- "$output" .tar.gz)
stage=$(mktemp -d "${TMPDIR:-/tmp}/zendrith-release-XXXXXX")
# The files are copied from the project's folder: from a relative TMPDIR, the
# stage is taken from here.
[[ $stage == /* ]] || stage=$PWD/$stage
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"

if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
  changed=$(git -C "$root" status --porcelain --untracked-files=no)
  [ -z "$changed" ] ||
    printf '%s\n' "release-tarball: the tarball is of the commit; these uncommitted changes stay out of it:" "$changed" >&2
  git -C "$root" archive --format=tar HEAD -- . ':(exclude)debian' | tar -x -C "$stage/$name"
  epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct HEAD)}
else
  # Another user could swap a folder of the tree for a link to one of the
  # caller's between the listing and the copy: only a tree of the caller's
  # alone, where no other user may write, is listed and copied, from within.
  (
    CDPATH='' cd -- "$root"
    theirs=$(find . \( ! -user "$(id -u)" -o -type d \( -perm -o+w -o -perm -g+w ! -group "$(id -g)" \) \) -print)
    [ -z "$theirs" ] ||
      refuse "the tree is not the caller's alone: these are another user's, or others may write in them; nothing is archived:" "$theirs"
    mapfile -t files < <(bash scripts/lib/release-files.sh . | grep -v '^debian/')
    cp -P --parents --preserve=timestamps -- "${files[@]}" "$stage/$name"
  )
  # The tree's own listing may still make one of its files a link.
  links=$(CDPATH='' cd -- "$stage/$name" && find . -type l -printf '%P\n')
  [ -z "$links" ] || refuse "these files of the tree became links as they were copied, and are not archived:" "$links"
  # From within the copy: find returns to where it started, which the caller
  # may not be allowed into.
  epoch=${SOURCE_DATE_EPOCH:-$(CDPATH='' cd -- "$stage/$name" && find . -type f -printf '%Ts\n' | sort -n | tail -n 1)}
fi

tar -C "$stage" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
  --mode=u=rwX,go=rX --mtime="@$epoch" -cf - -- "$name" | gzip -9n >"$output.new"
mv -- "$output.new" "$output"
echo "$output"
