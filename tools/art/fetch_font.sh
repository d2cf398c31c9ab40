#!/bin/sh
# Copies the regular weight of the Vazirmatn font (SIL Open Font License 1.1)
# and its licence from the npm package "vazirmatn" into resources/assets/.
# The version is pinned so that a rerun gives the same file.
set -eu
VERSION=33.0.3
here=$(cd "$(dirname "$0")" && pwd)
dest="$here/../../resources/assets"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm pack --silent "vazirmatn@$VERSION" >/dev/null && tar xzf "vazirmatn-$VERSION.tgz")
mkdir -p "$dest"
cp "$tmp/package/fonts/ttf/Vazirmatn-Regular.ttf" "$dest/Vazirmatn-400.ttf"
cp "$tmp/package/OFL.txt" "$dest/Vazirmatn-OFL.txt"
echo "copied Vazirmatn $VERSION to $dest"
