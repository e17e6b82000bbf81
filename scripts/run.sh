#!/usr/bin/env bash
# Installs what is missing, builds the standalone program and the VST3 plug-in, and starts the
# standalone program. Without an X display it starts on a virtual one (Xvfb), where the window
# exists but cannot be seen; with no sound card it starts with no audio device.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target Nivola_Standalone Nivola_VST3

program=build/processor/Nivola_artefacts/Release/Standalone/Nivola

if [ -z "${DISPLAY:-}" ]; then
    echo "No X display: starting Nivola on a virtual display." >&2
    exec xvfb-run -a "$program" "$@"
fi

exec "$program" "$@"
