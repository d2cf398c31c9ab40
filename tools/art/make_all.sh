#!/bin/sh
# Regenerates every generated file under resources/ from the sources here.
# The font is fetched separately (fetch_font.sh) since it needs the network.
set -eu
cd "$(dirname "$0")"
PY=/usr/bin/python3
$PY make_sprites.py
$PY make_icons.py
$PY make_icon.py
$PY make_props.py
$PY make_sounds.py
$PY make_notes.py
$PY make_photos.py
