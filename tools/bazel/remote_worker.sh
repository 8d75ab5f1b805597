# Bazel's own remote execution worker (the REAPI server in Bazel's source
# tree, Debian's bazel-bootstrap-source), compiled here and run on loopback,
# for tools/bazel/sharded_test.sh, which sources this file:
#
#   remote_worker_classes CACHE   compile the worker into CACHE unless it is
#                                 there already; prints its class path
#   remote_worker_start CLASSPATH DIR
#                                 start it with its folders in DIR, on a free
#                                 loopback port, and wait until it serves;
#                                 sets worker_pid, worker_port, worker_work
#   remote_worker_stop            end the worker and what it started, if it
#                                 runs; nothing else
#
# The worker runs whatever a client sends it, and as shipped it listens on
# every address of the machine. The copy compiled here listens on loopback
# alone, and the start checks that no other address has its port.

remote_worker_sources=/usr/src/bazel-bootstrap/src/tools/remote/src/main/java
remote_worker_server_jar=/usr/share/bazel/A-server.jar
remote_worker_main=com.google.devtools.build.remote.worker.RemoteWorker
remote_worker_listen='NettyServerBuilder.forPort(workerOptions.listenPort)'
remote_worker_loopback='NettyServerBuilder.forAddress(new java.net.InetSocketAddress(java.net.InetAddress.getLoopbackAddress(), workerOptions.listenPort))'
worker_pid=""
worker_port=""
worker_work=""

remote_worker_classes() {
  local cache=$1 stamp fresh
  [ -d "$remote_worker_sources" ] && [ -f "$remote_worker_server_jar" ] ||
    { echo "error: Bazel's remote worker sources missing (Debian: bazel-bootstrap-source)" >&2; return 2; }
  command -v javac >/dev/null || { echo "error: javac not found (Debian: default-jdk-headless)" >&2; return 2; }
  # Compiled again when the sources, Bazel's jar or the change made to them is new.
  stamp="$(dpkg-query -W -f='${Version}' bazel-bootstrap-source 2>/dev/null || true)
$(ls -l --time-style=+%s "$remote_worker_server_jar")
$remote_worker_loopback"
  if [ -d "$cache/classes" ] && [ "$(cat "$cache/stamp" 2>/dev/null)" = "$stamp" ]; then
    echo "$cache/classes:$remote_worker_server_jar"
    return 0
  fi
  mkdir -p "$cache"
  fresh=$(mktemp -d "$cache/compile.XXXXXX")
  cp -R "$remote_worker_sources" "$fresh/src"
  local main=$fresh/src/${remote_worker_main//.//}.java
  sed -i "s|$remote_worker_listen|$remote_worker_loopback|" "$main"
  grep -qF "$remote_worker_loopback" "$main" || {
    echo "error: $main no longer binds as expected ($remote_worker_listen): the worker would listen beyond loopback" >&2
    rm -rf "$fresh"
    return 1
  }
  echo "== compiling Bazel's remote worker into $cache (once)" >&2
  local sources=()
  mapfile -t sources < <(find "$fresh/src" -name '*.java')
  javac -nowarn -encoding UTF-8 -d "$fresh/classes" -cp "$remote_worker_server_jar" "${sources[@]}" 2>&1 |
    grep -v '^Note: ' >&2 || true
  [ -f "$fresh/classes/${remote_worker_main//.//}.class" ] ||
    { echo "error: the remote worker did not compile" >&2; rm -rf "$fresh"; return 1; }
  rm -rf "$cache/classes"
  mv "$fresh/classes" "$cache/classes"
  printf '%s' "$stamp" >"$cache/stamp"
  rm -rf "$fresh"
  echo "$cache/classes:$remote_worker_server_jar"
}

# Prints a port on loopback that nothing listens on now.
remote_worker_free_port() {
  python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

# Fails when a listening socket on PORT has an address other than loopback.
remote_worker_only_loopback() {
  python3 - "$1" <<'EOF'
import sys

port = int(sys.argv[1])
loopback = {"0100007F", "00000000000000000000000001000000", "0000000000000000FFFF00000100007F"}
found = []
for table in ("/proc/net/tcp", "/proc/net/tcp6"):
    try:
        rows = open(table).read().splitlines()[1:]
    except OSError:
        continue
    for row in rows:
        local, state = row.split()[1], row.split()[3]
        address, hexport = local.split(":")
        if state == "0A" and int(hexport, 16) == port:
            found.append(address)
if not found:
    sys.exit(f"FAILED: nothing listens on port {port}")
beyond = [a for a in found if a not in loopback]
if beyond:
    sys.exit(f"FAILED: the remote worker listens beyond loopback on port {port}: {beyond}")
EOF
}

remote_worker_start() {
  local classpath=$1 dir=$2 attempt
  mkdir -p "$dir/work" "$dir/cas"
  worker_work=$dir/work
  # A port found free may be taken before the worker binds it: then it ends,
  # and another port is tried.
  for attempt in 1 2 3; do
    worker_port=$(remote_worker_free_port)
    rm -f "$dir/pid"
    # A session of its own, so that its end takes the runs it started along.
    setsid java -cp "$classpath" "$remote_worker_main" --work_path="$dir/work" --cas_path="$dir/cas" \
      --listen_port="$worker_port" --pid_file="$dir/pid" >"$dir/log" 2>&1 </dev/null &
    worker_pid=$!
    # The worker writes its pid file once it serves; a start that takes five
    # minutes is a hung one.
    local waited=0
    while [ ! -s "$dir/pid" ] && kill -0 "$worker_pid" 2>/dev/null && [ $waited -lt 3000 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if [ -s "$dir/pid" ]; then
      [ "$(tr -d '[:space:]' <"$dir/pid")" = "$worker_pid" ] ||
        { echo "FAILED: the remote worker's pid file names $(cat "$dir/pid"), not $worker_pid" >&2; return 1; }
      remote_worker_only_loopback "$worker_port" || return 1
      return 0
    fi
    kill -0 "$worker_pid" 2>/dev/null && { echo "FAILED: the remote worker did not serve within 5 minutes" >&2; return 1; }
    wait "$worker_pid" 2>/dev/null || true
    worker_pid=""
    grep -q "BindException\|Address already in use" "$dir/log" || break
  done
  echo "FAILED: the remote worker did not start; its log:" >&2
  cat "$dir/log" >&2
  return 1
}

remote_worker_stop() {
  [ -n "$worker_pid" ] || return 0
  kill -TERM -- "-$worker_pid" 2>/dev/null || true
  wait "$worker_pid" 2>/dev/null || true
  worker_pid=""
}
