#!/usr/bin/env bash
# Fetches Debian's Dear ImGui source package, the version the Linux build uses
# (libimgui-dev), and unpacks it into BUILD_DIR/imgui-source for the Windows
# window program, which compiles it with its Win32 and Direct3D 11 back ends.
# apt runs with a private configuration under BUILD_DIR/apt (its own source
# list with a deb-src line for this machine's Debian suite, its own lists and
# cache), so the machine's apt set-up is neither needed nor touched. apt checks
# the files against the suite's signed index. Nothing of it is committed.
# Usage: tools/fetch-imgui-source.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
mkdir -p "$1"
build=$(cd "$1" && pwd)
source_dir=$build/imgui-source

# The source version of the Linux build's library, installed or as apt would
# install it (a rebuild's "+bN" belongs to the binary package only).
version=$(dpkg-query -W -f='${source:Version}\n' "libimgui-dev:$(dpkg --print-architecture)" 2>/dev/null || true)
[ -n "$version" ] || version=$(apt-cache policy libimgui-dev | awk '/Candidate:/ { print $2 }' | sed 's/+b[0-9]*$//')
[ -n "$version" ] && [ "$version" != "(none)" ] || { echo "no libimgui-dev version known to apt" >&2; exit 1; }
if [ "$(cat "$source_dir/.debian-version" 2>/dev/null)" = "$version" ]; then
  exit 0
fi

# Debian's own archive for this machine's suite, or the mirror the machine uses for it.
. /etc/os-release
suite=$VERSION_CODENAME
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' 2>/dev/null |
  awk -v suite="$suite" '$2 == suite { print $1; exit }')
mirror=${mirror:-http://deb.debian.org/debian/}

apt_dir=$build/apt
rm -rf "$apt_dir"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" "$apt_dir/download"
echo "deb-src $mirror $suite main" >"$apt_dir/sources.list"
cat >"$apt_dir/apt.conf" <<CONF
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
APT::Sandbox::User "root";
CONF
export APT_CONFIG=$apt_dir/apt.conf
apt-get update -q >/dev/null
(cd "$apt_dir/download" && apt-get source -q --download-only "imgui=$version" >/dev/null)

rm -rf "$source_dir"
dsc=$(ls "$apt_dir"/download/imgui_*.dsc)
dpkg-source --no-check -x "$dsc" "$source_dir" >/dev/null
echo "$version" >"$source_dir/.debian-version"
echo "Dear ImGui $version sources in $source_dir"
