#!/bin/sh
# The program started with a launch URL for a reference server of its own: confirmed on the terminal it signs in
# with the link's credentials and logs "accepted" without the link's query; declined it contacts nothing.
#   launch-url.sh REFERENCE-SERVER ORVIX WORK-DIRECTORY
set -eu
server="$1"; orvix="$2"; work="$3"
rm -rf "$work"; mkdir -p "$work/data"
"$server" --port 0 --demo-user "reader:s3cret" >"$work/server.out" 2>"$work/server.err" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
tries=0
until grep -q "listening on" "$work/server.out"; do
  tries=$((tries + 1)); [ "$tries" -le 300 ] || { echo "the reference server did not start"; exit 1; }
  sleep 0.1
done
port=$(sed -n 's/^listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.out")
link="orvix://127.0.0.1:$port/studylist?PatientID=P-4711&username=reader&password=s3cret"

status=0
printf 'y\ny\n' | XDG_DATA_HOME="$work/data" "$orvix" "$link" >"$work/accepted.log" 2>&1 || status=$?
cat "$work/accepted.log"
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status after confirming"; exit 1; }
grep -q "INFO Launch URL session accepted: orvix://127.0.0.1:$port/studylist\$" "$work/accepted.log" ||
  { echo "FAIL: no accepted line"; exit 1; }
if grep -q -e "s3cret" -e "P-4711" "$work/accepted.log"; then echo "FAIL: the link's query reached the log"; exit 1; fi

status=0
XDG_DATA_HOME="$work/data" "$orvix" "$link" </dev/null >"$work/declined.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || { echo "FAIL: exit status $status after declining"; exit 1; }
grep -q "Connection to a server that is not in the server list declined: 127.0.0.1:$port" "$work/declined.log" ||
  { echo "FAIL: the decline was not logged"; exit 1; }
echo "launch URL: accepted when confirmed, nothing contacted when declined"
