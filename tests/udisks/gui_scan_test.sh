#!/usr/bin/env bash
# The desktop program's scan of a block device it may not read, through udisks2 on a real
# D-Bus: a read-only loop device over a fixture image (root only, mode 0600), a private bus
# that every user may join, and udisks_standin.py (as root) at the udisks2 names handing
# out a descriptor of that device (the bus is the system bus of the program, through
# DBUS_SYSTEM_BUS_ADDRESS). The desktop program runs as the user "nobody" on the offscreen
# platform inside the screenshot renderer, which selects the device, scans it and quits:
# with the stand-in answering, the scan shows results; when it refuses, it does not.
# Usage: gui_scan_test.sh UNDELETE_SCREENSHOTS FIXTUREDIR
# Root only; exit 77 (skipped) when loop devices or setpriv are not available.
set -euo pipefail
gui=${1:?usage: gui_scan_test.sh UNDELETE_SCREENSHOTS FIXTUREDIR}
fixtures=${2:?}
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" = 0 ] || skip "a loop device and another user need root"
command -v setpriv >/dev/null && command -v losetup >/dev/null || skip "no setpriv or losetup"
[ -f "$fixtures/fat12.img" ] || fail "missing fixture $fixtures/fat12.img"

work=$(mktemp -d /tmp/undelete-udisks-gui.XXXXXX)
loop= bus_pid= standin_pid=
cleanup() {
  [ -z "$standin_pid" ] || kill "$standin_pid" 2>/dev/null || true
  [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null || true
  [ -z "$loop" ] || losetup -d "$loop" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$fixtures/fat12.img" "$work/disk.img"
loop=$(losetup -r -f --show "$work/disk.img" 2>/dev/null) || skip "no loop device"
[ -b "$loop" ] || skip "no device node for $loop"
chmod 0600 "$loop"
mkdir -p "$work/home"
chown nobody "$work" "$work/home"

dbus-daemon --config-file="$here/private_bus.conf" --fork --print-address=3 --print-pid=4 \
  3>"$work/address" 4>"$work/pid"
address=$(head -1 "$work/address"); bus_pid=$(head -1 "$work/pid")
[ -n "$address" ] || fail "the private bus did not start"

start_standin() {  # BEHAVIOUR
  [ -z "$standin_pid" ] || { kill "$standin_pid"; wait "$standin_pid" 2>/dev/null || true; }
  coproc STANDIN { exec /usr/bin/python3 "$here/udisks_standin.py" --address "$address" \
    --block "$(basename "$loop")=$loop=$loop=$1"; }
  standin_pid=$STANDIN_PID
  read -r -t 20 ready <&"${STANDIN[0]}" && [ "$ready" = ready ] || fail "the stand-in did not start"
}

run_gui() {  # LOG
  (cd "$work/home" && setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
     env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=offscreen \
     DBUS_SYSTEM_BUS_ADDRESS="$address" ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
     ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
     timeout 300 "$gui" "$work/home/shots-$1" "$loop") >"$work/$1.log" 2>&1
}

# The user may not open the device itself.
setpriv --reuid=nobody --regid=nogroup --clear-groups -- sh -c "exec <'$loop'" 2>/dev/null &&
  skip "nobody can read $loop; nothing to test"

start_standin read
run_gui granted || { cat "$work/granted.log"; fail "the scan through udisks2 failed"; }
[ -f "$work/home/shots-granted/scan-page.png" ] || { cat "$work/granted.log"; fail "no scan page shown"; }

start_standin refuse
if run_gui refused; then cat "$work/refused.log"; fail "the scan succeeded although udisks2 refused"; fi
grep -q "showed no results" "$work/refused.log" || { cat "$work/refused.log"; fail "unexpected failure"; }
echo "undelete-gui scanned $loop through udisks2 as nobody; a refusal stopped it"
