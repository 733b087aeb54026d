#!/usr/bin/env bash
# The Debian package end to end: builds it with cpack from BUILDDIR, checks its
# dependencies, installs it with apt (which takes missing dependencies from the archive),
# runs the installed `undelete --version` and a scan of a fixture image, starts the
# installed `undelete-gui` offscreen on that image until it quits by itself, then purges
# the package and checks that every path it installed is gone.
# Usage: deb_install_test.sh BUILDDIR VERSION FIXTUREDIR
# Root only (exit 77 = skipped otherwise), and never touches an undelete package that was
# installed before the test.
set -euo pipefail
build=${1:?usage: deb_install_test.sh BUILDDIR VERSION FIXTUREDIR}
version=${2:?}
fixtures=${3:?}
image=$fixtures/fat12.img

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" = 0 ] || skip "installing a package needs root"
command -v cpack >/dev/null && command -v dpkg >/dev/null && command -v apt-get >/dev/null || skip "no cpack, dpkg or apt-get"
[ -f "$image" ] || fail "missing fixture $image"
if dpkg-query -W -f='${Status}' undelete 2>/dev/null | grep -q installed; then
  skip "a package named undelete is installed already; this test would replace it"
fi

work=$(mktemp -d /tmp/undelete-deb-test.XXXXXX)
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then dpkg --purge undelete >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# 1. Build the package from the programs of this build folder.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
deb=$(ls "$work"/out/undelete_"$version"-1_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$work/cpack.log"; fail "no undelete_$version-1_*.deb made"; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for need in antiword qt6-qpa-plugins libc6 libqt6widgets6 libqt6dbus6 libblkid1; do
  grep -Eq "(^|, )$need( |,|$)" <<<"$depends" || fail "Depends lacks $need (shlibdeps or the runtime list)"
done
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/undelete ./usr/bin/undelete-gui ./usr/share/applications/org.undelete.Undelete.desktop \
            ./usr/share/metainfo/org.undelete.Undelete.metainfo.xml \
            ./usr/share/icons/hicolor/scalable/apps/org.undelete.Undelete.svg \
            ./usr/share/icons/hicolor/48x48/apps/org.undelete.Undelete.png \
            ./usr/share/man/man1/undelete.1.gz ./usr/share/man/man1/undelete-gui.1.gz \
            ./usr/share/doc/undelete/README.md; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
# No setuid or setgid file, nothing outside /usr.
if grep -E '^-..[sS]|^-.....[sS]' <<<"$contents"; then fail "setuid or setgid file in the package"; fi
if awk '{print $6}' <<<"$contents" | grep -v '^\./usr/\|^\./$\|^\./usr$'; then fail "files outside /usr"; fi

# Folders that exist already stay after removal; every other path must go.
awk '{print $6}' <<<"$contents" | sed -e 's|^\.||' -e 's|/$||' | grep . | while IFS= read -r path; do
  [ -d "$path" ] && echo "$path"
done >"$work/existing-folders" || true

# 2. Install it; apt resolves dependencies from the archive (all present on a build machine).
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=120 "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install failed"; }
dpkg -L undelete >"$work/paths"
grep -qx /usr/bin/undelete "$work/paths" || fail "dpkg -L lacks /usr/bin/undelete"

# 3. The installed programs.
[ "$(/usr/bin/undelete --version)" = "undelete $version" ] || fail "undelete --version: $(/usr/bin/undelete --version)"
[ "$(QT_QPA_PLATFORM=offscreen /usr/bin/undelete-gui --version)" = "undelete-gui $version" ] ||
  fail "undelete-gui --version"
/usr/bin/undelete scan "$image" >"$work/scan.txt" || { cat "$work/scan.txt"; fail "installed undelete scan failed"; }
grep -q "eport\.doc" "$work/scan.txt" || { cat "$work/scan.txt"; fail "the scan did not list Docs/report.doc"; }
# The desktop program on the image, offscreen: it starts and is still running (its window
# open) when it is stopped after 10 seconds (timeout's 124).
gui_status=0
QT_QPA_PLATFORM=offscreen timeout 10 /usr/bin/undelete-gui "$image" >"$work/gui.log" 2>&1 || gui_status=$?
[ "$gui_status" = 124 ] || { cat "$work/gui.log"; fail "installed undelete-gui did not start (exit $gui_status)"; }
man -w undelete >/dev/null 2>&1 || fail "man does not find the installed undelete page"

# 4. Remove it: every installed file and every folder it made is gone.
dpkg --purge undelete >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg --purge failed"; }
installed=0
left=0
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  if [ -d "$path" ] && [ ! -L "$path" ] && grep -qxF "$path" "$work/existing-folders"; then continue; fi
  echo "left behind: $path"
  left=1
done <"$work/paths"
[ "$left" = 0 ] || fail "files of the package remain after dpkg --purge"
echo "package $(basename "$deb"): built, installed, ran, removed"
