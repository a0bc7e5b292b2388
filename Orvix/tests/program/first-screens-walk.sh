#!/bin/sh
# What scripts/run does without a display: a reference server of its own, a server list with one entry for it,
# and orvix-demo walking the first screens, signing in and writing their pictures, then the layouts after sign-in.
# The password is never logged. A second add-server adds to the list rather than replacing it. The walk ends with a
# link the server selection's server may not open ("Access Denied").
#   first-screens-walk.sh REFERENCE-SERVER ORVIX-DEMO WORK-DIRECTORY
set -eu
server="$1"; demo="$2"; work="$3"
rm -rf "$work"; mkdir -p "$work/data" "$work/out"
REFSERVER_DEMO_USER="reader:open2sesame" "$server" --port 0 --viewer >"$work/server.out" 2>"$work/server.err" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
tries=0
until grep -q "listening on" "$work/server.out"; do
  tries=$((tries + 1)); [ "$tries" -le 600 ] || { echo "the reference server did not start"; exit 1; }
  sleep 0.1
done
port=$(sed -n 's/^listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.out")
export XDG_DATA_HOME="$work/data"
"$demo" add-server "Reference server" "127.0.0.1:$port"
"$demo" add-server "Second server" "127.0.0.1:9"
list="$work/data/orvix/configured_server_list.bin"
for name in "Reference server" "Second server"; do
  grep -a -q "$name" "$list" || { echo "FAIL: the server list lost \"$name\" to the next add-server"; exit 1; }
done

status=0
printf 'wrong-password\n' | "$demo" walk --user reader --out "$work/wrong" >"$work/wrong.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || { cat "$work/wrong.log"; echo "FAIL: exit status $status with a wrong password"; exit 1; }
grep -q "not signed in (rejected)" "$work/wrong.log" || { cat "$work/wrong.log"; echo "FAIL: no rejection"; exit 1; }

status=0
printf 'open2sesame\n' | "$demo" walk --user reader --out "$work/out" >"$work/walk.log" 2>&1 || status=$?
cat "$work/walk.log"
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; exit 1; }
grep -q "INFO Load Studybrowser did finish: setting idleTimeout to server value" "$work/walk.log" || { echo "FAIL: not signed in"; exit 1; }
for picture in orvix-server-selection orvix-login orvix-login-typed orvix-signed-in orvix-search-panel \
               orvix-search-date-range orvix-search-modalities orvix-study-list orvix-study-content \
               orvix-image-stacks orvix-viewer orvix-image-quality orvix-menu orvix-menu-presets orvix-share-study \
               orvix-help orvix-light-test orvix-measure orvix-layout-1x1 orvix-viewer-overlay orvix-layout-1x2 orvix-layout-2x2 orvix-layout-3d orvix-layout-mipmpr \
               orvix-layout-progress orvix-navigate orvix-document-picture orvix-document-pdf orvix-document-video \
               orvix-av-call orvix-launch-access-denied; do
  [ -s "$work/out/$picture.png" ] || { echo "FAIL: no $picture.png"; exit 1; }
done
if grep -q -e "open2sesame" -e "wrong-password" "$work/walk.log" "$work/wrong.log"; then
  echo "FAIL: a password reached the log"; exit 1
fi
grep -q "browsed the study list and one study's content" "$work/walk.log" || { echo "FAIL: not browsed"; exit 1; }
grep -q "the viewer showed the series, the notice of its stacks and the image-quality popover" "$work/walk.log" || { echo "FAIL: the viewer was not walked"; exit 1; }
grep -q "the menu showed its tiles, the presets and the image-exchange form" "$work/walk.log" || { echo "FAIL: the menu was not walked"; exit 1; }
grep -q "the help screen showed its pages and the light test" "$work/walk.log" || { echo "FAIL: the help screen was not walked"; exit 1; }
grep -q "placed a linear measurement with the loupe showing its length" "$work/walk.log" || { echo "FAIL: nothing was measured"; exit 1; }
grep -q "orvix-demo: search with nothing typed: Unbounded searches are not permitted. Please refine your search criteria." "$work/walk.log" || { echo "FAIL: the server's rules did not refuse a search with nothing typed"; exit 1; }
grep -q "orvix-demo: search panel walked" "$work/walk.log" || { echo "FAIL: the search panel was not walked"; exit 1; }
grep -q "the link that names only a folder was denied" "$work/walk.log" || { echo "FAIL: no Access Denied"; exit 1; }
for picture in orvix-report-pdf orvix-report-text orvix-report-ris orvix-dictation orvix-report orvix-cine \
               orvix-collaboration; do
  [ -s "$work/out/$picture.png" ] || { echo "FAIL: no $picture.png"; exit 1; }
done
grep -q "dictated a report and saved it" "$work/walk.log" || { echo "FAIL: nothing was dictated"; exit 1; }
if cmp -s "$work/out/orvix-signed-in.png" "$work/out/orvix-search-panel.png"; then
  echo "FAIL: orvix-signed-in.png shows the search panel, not the application's bar"; exit 1
fi
grep -q "played the cine of" "$work/walk.log" || { echo "FAIL: the cine did not play"; exit 1; }
grep -q "a participant joined the share, which End Session ended" "$work/walk.log" || { echo "FAIL: no participant joined"; exit 1; }
grep -q "the browser's report rows showed the referral letter, the radiology report and the RIS report" "$work/walk.log" || { echo "FAIL: the reports were not opened"; exit 1; }
echo "first screens walked: signed in, browsed, viewed, thirty-eight pictures, a denied link"
