# Shell functions for scripts that need a real HTTPS release server on
# loopback (the benchmarks, the screenshot capture). Source this file.

# make_test_tls DIR: a throwaway CA (DIR/ca.pem) and a certificate for
# 127.0.0.1 and localhost (DIR/server.crt, DIR/server.key). Kept when present.
make_test_tls() {
  local dir=$1
  mkdir -p "$dir"
  [ -f "$dir/server.crt" ] && return 0
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=korvel throwaway CA" \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' > "$dir/ext.cnf"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$dir/ext.cnf" -out "$dir/server.crt" 2>/dev/null
}

# start_release_server WORKDIR TLS_DIR PORT ROOT [SERVER_DIRECTIVES]: nginx
# serving ROOT over HTTPS on 127.0.0.1:PORT in the background, its files in
# WORKDIR; extra directives go into the server block. Sets RELEASE_SERVER_PID
# and returns once the server answers.
start_release_server() {
  local work=$1 tls=$2 port=$3 root=$4 extra=${5:-}
  mkdir -p "$work"
  cat > "$work/nginx.conf" <<CONF
worker_processes 1;
user root;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
  log_format bytes '\$body_bytes_sent';
  access_log $work/bytes.log bytes;
  sendfile on;
  tcp_nopush on;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $tls/server.crt;
    ssl_certificate_key $tls/server.key;
    root $root;
    $extra
  }
}
CONF
  : > "$work/bytes.log"
  nginx -c "$work/nginx.conf" -p "$work" &
  RELEASE_SERVER_PID=$!
  for _ in $(seq 50); do
    curl -s --cacert "$tls/ca.pem" -o /dev/null "https://127.0.0.1:$port/" && return 0
    sleep 0.1
  done
  echo "nginx did not start; see $work/error.log" >&2
  return 1
}
