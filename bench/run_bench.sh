#!/usr/bin/env bash
# Measures the download road against the tools a user would otherwise trust.
# Usage: bench/run_bench.sh BUILD_DIR   (./dev bench builds the release preset first)
set -euo pipefail
BUILD=${1:?usage: run_bench.sh BUILD_DIR}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT="$ROOT/bench/out"
SIZE_MB=${KORVEL_BENCH_SIZE_MB:-400}
PORT=${KORVEL_BENCH_PORT:-18443}
CLI="$BUILD/bin/korvel-bootstrapper-cli"
SHA="$BUILD/bin/korvel-bench-sha256"

mkdir -p "$OUT/www" "$OUT/tls" "$OUT/nginx" "$OUT/tmp" "$OUT/curl"
PKG="$OUT/www/pkg.exe"

# A package of random bytes, made once and reused.
if [ ! -f "$PKG" ] || [ "$(stat -c %s "$PKG")" -ne $((SIZE_MB * 1048576)) ]; then
  echo "generating a ${SIZE_MB} MB package..." >&2
  head -c $((SIZE_MB * 1048576)) /dev/urandom > "$PKG"
fi
DIGEST=$(openssl dgst -sha256 -r "$PKG" | cut -d' ' -f1)

source "$ROOT/native/tests/support/local_release_server.sh"
make_test_tls "$OUT/tls"
start_release_server "$OUT/nginx" "$OUT/tls" "$PORT" "$OUT/www"
NGINX=$RELEASE_SERVER_PID
trap 'kill $NGINX 2>/dev/null; wait $NGINX 2>/dev/null || true' EXIT
URL="https://127.0.0.1:$PORT/pkg.exe"
ARGS=$(printf '{"url":"%s","expectedHash":"%s"}' "$URL" "$DIGEST")

now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
best_of() {  # best_of N command... -> fastest wall time in seconds
  local n=$1 best="" t0 t1 d
  shift
  for _ in $(seq "$n"); do
    t0=$(now); "$@" >/dev/null; t1=$(now)
    d=$(secs "$t0" "$t1")
    if [ -z "$best" ] || awk -v d="$d" -v b="$best" 'BEGIN { exit !(d < b) }'; then best=$d; fi
  done
  echo "$best"
}

driver_download() {
  rm -rf "$OUT/tmp"/*
  TMPDIR="$OUT/tmp" "$CLI" --ca-file "$OUT/tls/ca.pem" invoke download_installer "$ARGS" > "$OUT/driver.log"
  tail -n 1 "$OUT/driver.log" | grep -q '"ok":null'
}
curl_and_digest() {
  rm -f "$OUT/curl/pkg.exe"
  curl -s --cacert "$OUT/tls/ca.pem" -o "$OUT/curl/pkg.exe" "$URL?t=1"
  openssl dgst -sha256 "$OUT/curl/pkg.exe"
}

echo "package: ${SIZE_MB} MB from nginx over HTTPS on loopback"
# (a) the whole road: download, 500 ms pause, move, verify.
T_DRIVER=$(best_of 3 driver_download)
T_CURL=$(best_of 3 curl_and_digest)
echo "download+verify, driver: ${T_DRIVER} s"
echo "download+verify, curl -o + openssl dgst: ${T_CURL} s"
echo "download+verify ratio (driver / (curl+openssl + 0.5 s pause)): $(ratio "$T_DRIVER" "$(awk -v c="$T_CURL" 'BEGIN{print c+0.5}')")"

# (b) verification alone, on the same file, page cache warm for everyone.
cat "$PKG" > /dev/null
T_OURS=$(best_of 5 "$SHA" "$PKG")
T_SHASUM=$(best_of 5 sha256sum "$PKG")
T_OPENSSL=$(best_of 5 openssl dgst -sha256 "$PKG")
echo "verify, korvel: ${T_OURS} s"
echo "verify, sha256sum: ${T_SHASUM} s"
echo "verify, openssl dgst -sha256: ${T_OPENSSL} s"
echo "verify speed vs openssl dgst (higher is better): $(ratio "$T_OPENSSL" "$T_OURS")"
echo "verify speed vs sha256sum (higher is better): $(ratio "$T_SHASUM" "$T_OURS")"

# (c) peak resident memory of the whole driver process during a download.
rm -rf "$OUT/tmp"/*
/usr/bin/time -f '%M' -o "$OUT/rss.txt" env TMPDIR="$OUT/tmp" "$CLI" --ca-file "$OUT/tls/ca.pem" \
  invoke download_installer "$ARGS" > /dev/null
echo "driver peak RSS during download: $(awk '{ printf "%.1f", $1 / 1024 }' "$OUT/rss.txt") MB"

# (d) resume: kill the driver half-way, then measure what the second attempt fetched.
rm -rf "$OUT/tmp"/*
HALF=$((SIZE_MB * 1048576 / 2))
TMPDIR="$OUT/tmp" "$CLI" --ca-file "$OUT/tls/ca.pem" invoke download_installer "$ARGS" > /dev/null &
DRIVER=$!
PART=""
for _ in $(seq 2000); do
  PART=$(ls "$OUT/tmp"/korvel-setup-*.exe.tmp 2>/dev/null | head -n 1 || true)
  if [ -n "$PART" ] && [ "$(stat -c %s "$PART" 2>/dev/null || echo 0)" -ge "$HALF" ]; then break; fi
  sleep 0.005
done
{ kill -9 "$DRIVER" && wait "$DRIVER"; } 2>/dev/null || true
HAVE=$(stat -c %s "$PART")
MISSING=$((SIZE_MB * 1048576 - HAVE))
: > "$OUT/nginx/bytes.log"
TMPDIR="$OUT/tmp" "$CLI" --ca-file "$OUT/tls/ca.pem" invoke download_installer "$ARGS" > "$OUT/resume.log"
sleep 0.2
SENT=$(tail -n 1 "$OUT/nginx/bytes.log")
echo "resume: bytes on disk after the cut: $HAVE"
echo "resume: bytes missing: $MISSING"
echo "resume: bytes sent in the second attempt: $SENT"
echo "resume: sent / missing: $(ratio "$SENT" "$MISSING")"
tail -n 1 "$OUT/resume.log" | grep -q '"ok":null' && echo "resume: verified ok" || echo "resume: FAILED"
