#!/bin/sh
# Builds the programs and runs the main job on the bundled sample text.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev -j "$(nproc)"
build/dev/tools/tvxtool settings
