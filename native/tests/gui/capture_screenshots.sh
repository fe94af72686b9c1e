#!/usr/bin/env bash
# Captures the wizard's pages in the real GTK host under a virtual display,
# driven the way a user drives it (pointer clicks), against a local nginx
# release server and a stand-in installer that fails three times before it
# succeeds. Writes docs/screenshots/*.png.
# Usage: native/tests/gui/capture_screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=${1:-$ROOT/build}
HOST="$BUILD/bin/gui_demo_host"
OUT="$ROOT/docs/screenshots"
PORT=${KORVEL_SHOT_PORT:-18643}
W=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$W"
}
trap cleanup EXIT
[ -x "$HOST" ] || { echo "build first: $HOST is missing" >&2; exit 1; }

# Release server: a throwaway CA, the manifest, and a package served slowly.
mkdir -p "$W/www/updates" "$W/www/pkg" "$W/tmp" "$W/config/korvel" "$W/data/korvel" "$W/nginx"
source "$ROOT/native/tests/support/local_release_server.sh"
make_test_tls "$W/tls"

# The installer: attempts 1 to 3 fail after a while, later ones succeed.
PKG="$W/www/pkg/korvel-setup.exe"
cat > "$PKG" <<'SH'
#!/bin/sh
dir=$(dirname "$0")
n=$(cat "$dir/attempts" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "$dir/attempts"
if [ "$n" -le 3 ]; then sleep 4; touch "$dir/failed-$n"; exit 1; fi
sleep 1; exit 0
SH
head -c $((24 * 1048576)) /dev/zero | tr '\0' '#' >> "$PKG"
DIGEST=$(sha256sum "$PKG" | cut -d' ' -f1)
printf '{"latest":{"version":"3.9.60","release_notes":"","platforms":{"windows":{"download_url":"https://127.0.0.1:%s/pkg/korvel-setup.exe","checksum":"sha256:%s","file_size":%s}}}}' \
  "$PORT" "$DIGEST" "$(stat -c %s "$PKG")" > "$W/www/updates/manifest.json"
printf '{"Software\\\\korvel\\\\korvel": {"": {"type": "REG_SZ", "data": "/opt/korvel"}, "Version": {"type": "REG_SZ", "data": "3.9.50"}}}' \
  > "$W/config/korvel/registry.json"

start_release_server "$W/nginx" "$W/tls" "$PORT" "$W/www" 'location /pkg/ { limit_rate 2m; }'
PIDS+=("$RELEASE_SERVER_PID")

# A virtual display and the wizard on it.
DISPLAY_NUM=:$((90 + RANDOM % 100))
Xvfb "$DISPLAY_NUM" -screen 0 1280x1024x24 -nolisten tcp &
PIDS+=($!)
export DISPLAY=$DISPLAY_NUM
sleep 1
TMPDIR="$W/tmp" XDG_CONFIG_HOME="$W/config" XDG_DATA_HOME="$W/data" XDG_CACHE_HOME="$W/cache" \
  ASAN_OPTIONS=detect_leaks=0 "$HOST" "https://127.0.0.1:$PORT" "$W/tls/ca.pem" &
PIDS+=($!)

WID=""
for _ in $(seq 100); do
  WID=$(xdotool search --onlyvisible --name 'Korvel' 2>/dev/null | head -n 1 || true)
  [ -n "$WID" ] && break
  sleep 0.1
done
[ -n "$WID" ] || { echo "no window" >&2; exit 1; }

click() { xdotool mousemove --window "$WID" "$1" "$2" click 1; }
shot() { import -window "$WID" "$OUT/$1.png"; echo "captured $1" >&2; }
wait_for() { for _ in $(seq 600); do [ -e "$1" ] && return 0; sleep 0.1; done; echo "timed out: $1" >&2; exit 1; }
NEXT=(636 489)
LICENCE_BOX=(49 414)

sleep 4;                      shot welcome
click "${NEXT[@]}"; sleep 1
click "${LICENCE_BOX[@]}"; sleep 0.5; shot license
click "${NEXT[@]}"; sleep 5;  shot downloading
wait_for "$W/tmp/attempts"; sleep 6.5; shot installing
wait_for "$W/tmp/failed-3"; sleep 1.5; shot install-failed
click "${NEXT[@]}"; sleep 3; shot finish

command -v optipng >/dev/null && optipng -quiet -o2 "$OUT"/{welcome,license,downloading,installing,install-failed,finish}.png
echo "screenshots written to $OUT" >&2
