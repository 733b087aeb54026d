#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the sample run need.
set -euo pipefail
packages=(
  # build
  cmake g++ make pkg-config libgtest-dev libblkid-dev nlohmann-json3-dev libcli11-dev
  # the desktop program: Qt 6 Widgets, D-Bus and SVG, picture plugins, device monitor,
  # Word document text, fonts, and the .doc reader the preview calls
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-image-formats-plugins libgl-dev
  libudev-dev libzip-dev libpugixml-dev fonts-liberation2 fonts-dejavu-core antiword
  # a fallback font with full-width forms (the find dialog's "File Name：")
  fonts-droid-fallback
  # packaging and its checks, the private bus of the privilege tests, manual pages
  dpkg-dev desktop-file-utils appstream dbus scdoc man-db
  # the stand-in udisks2 service of the privilege tests
  python3-dbus python3-gi
  # fuzzing
  clang libclang-rt-14-dev
  # test images and the independent reader used as an oracle
  dosfstools mtools ntfs-3g attr sleuthkit fuse3 util-linux
  # the editor of the damaged NTFS test images
  python3
  # whole-disk images with MBR and GPT tables (sfdisk)
  fdisk
  # benchmarks: peak memory and time of each tool
  time
  # exFAT test images: the formatter and the FUSE driver that writes them
  exfatprogs exfat-fuse
  # the sandbox the preview's .doc converter runs in
  bubblewrap
  # the test device that fails chosen sectors (a small FUSE file system), and ddrescue maps
  libfuse3-dev gddrescue
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
