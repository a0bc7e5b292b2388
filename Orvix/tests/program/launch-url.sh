#!/bin/sh
# The program started headless with a launch URL for a listed reference server that signs in at its identity
# provider: the desktop's opener is a stand-in that plays the browser and opens the provider's return with a second
# "orvix URL", which hands it to the running program and exits 0; the running program then signs in. A URL of
# another scheme is refused, the socket is the user's only, and neither the link's query nor the return's reaches
# a log.
#   launch-url.sh REFERENCE-SERVER ORVIX ORVIX-DEMO WORK-DIRECTORY
set -eu
server="$1"; orvix="$2"; demo="$3"; work="$4"
rm -rf "$work"; mkdir -p "$work/data" "$work/run" "$work/bin"
chmod 700 "$work/run"
"$server" --port 0 --oauth --demo-user "reader:s3cret" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
orvix_pid=""
trap 'kill "$server_pid" 2>/dev/null || true; [ -z "$orvix_pid" ] || kill "$orvix_pid" 2>/dev/null || true' EXIT
# Waits (up to 60 s) until the command succeeds.
await() {
  tries=0
  until "$@"; do
    tries=$((tries + 1)); [ "$tries" -le 600 ] || return 1
    sleep 0.1
  done
}
await grep -q "listening on" "$work/server.out" || { echo "the reference server did not start"; exit 1; }
port=$(sed -n 's/^listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.out")
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
"$demo" add-server "Reference server" "127.0.0.1:$port" >/dev/null

# The browser: signs in at the identity provider's page and opens the address it is sent back to.
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
form=\$(curl -s -o /dev/null -w '%{redirect_url}' "\$1")
back=\$(curl -s -o /dev/null -w '%{redirect_url}' --data-urlencode username=reader --data-urlencode password=s3cret \\
  --data-urlencode "request=\${form#*=}" "\${1%%/authorize*}/login")
printf '%s\n' "\$back" >"$work/return-url"
status=0
"$orvix" "\$back" >"$work/second.log" 2>&1 || status=\$?
echo "\$status" >"$work/second.status"
EOF
chmod +x "$work/bin/xdg-open"

link="orvix://127.0.0.1:$port/studylist?PatientID=P-4711"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER PATH="$work/bin:$PATH" "$orvix" "$link" >"$work/orvix.log" 2>&1 &
orvix_pid=$!
fail() { cat "$work/orvix.log"; [ ! -f "$work/second.log" ] || cat "$work/second.log"; echo "FAIL: $1"; exit 1; }
await grep -q "INFO Authentication Accepted" "$work/orvix.log" || fail "not signed in"
# The first instance may take the handed-over URL and sign in before the second start has exited.
await test -s "$work/second.status" || fail "the second start did not end"
[ "$(cat "$work/second.status")" = 0 ] || fail "the second start exited with $(cat "$work/second.status")"
grep -q "^orvix://127.0.0.1:$port/zentile/oauth/callback?" "$work/return-url" || fail "no return address"
grep -q "INFO Launch URL handed to the running instance: orvix://127.0.0.1:$port/zentile/oauth/callback\$" \
  "$work/second.log" || fail "the second start did not hand its URL over"
grep -q "INFO Showing startup screen" "$work/orvix.log" && fail "the start-up screen was shown"

# The shipped desktop entry hands both schemes' links to the program.
entry="$(dirname "$0")/../../Resources/orvix.desktop"
grep -qx 'Exec=orvix %u' "$entry" && grep -qx 'MimeType=x-scheme-handler/orvix;x-scheme-handler/orvixs;' "$entry" ||
  fail "the desktop entry does not name orvix %u for both schemes"

socket=$(ls "$work/run"/orvix-*.socket)
[ "$(stat -c %a "$socket")" = 600 ] || fail "the socket's mode is $(stat -c %a "$socket")"

# Another scheme is no launch URL: refused, and nothing reaches the running program.
status=0
"$orvix" "https://127.0.0.1:$port/studylist?PatientID=P-4711" >"$work/other.log" 2>&1 || status=$?
[ "$status" -eq 2 ] || { cat "$work/other.log"; fail "exit status $status for another scheme"; }
grep -q "only orvix and orvixs URLs" "$work/other.log" || { cat "$work/other.log"; fail "the refusal does not say why"; }

kill -TERM "$orvix_pid"
status=0
wait "$orvix_pid" || status=$?
orvix_pid=""
cat "$work/orvix.log"
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
[ ! -e "$socket" ] || fail "the socket was left behind"
code=$(sed -n 's/.*[?&]code=\([^&]*\).*/\1/p' "$work/return-url")
[ -n "$code" ] || fail "the return carries no code"
if grep -q -e "s3cret" -e "P-4711" -e "code=" -e "$code" "$work/orvix.log" "$work/second.log"; then
  fail "the link's query reached the log"
fi
echo "launch URL: signed in at the identity provider, the return handed to the running program"
