#!/usr/bin/env bash
# Makes the qemu guest's boot files in DIR: DIR/kernel, Debian's own x86-64
# kernel (uncompressed where it boots that way, else the bzImage), and
# DIR/initramfs (cpio.gz: static busybox, the 9p and overlay modules,
# ./init). The packages are downloaded, not installed, at the versions that
# apt names now. They stay in DIR, so that making the image again downloads
# only a version not yet there. Messages go to standard error.
#
# usage: image.sh DIR        e.g. bash tests/guest/image.sh build/win32/guest
# clear: rm -r DIR
set -euo pipefail
# Tools' words in English, ranges in ASCII, paths in UTF-8, whatever the
# user's language (docs/testing.md, "Paths and languages").
export LC_ALL=C.UTF-8
exec >&2

if (($# != 1)); then
  echo "usage: image.sh DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
dir=$(cd "$1" && pwd)
# The modules that init mounts with: the 9p shares over virtio's PCI
# transport, and the overlay.
modules=(virtio_pci 9pnet_virtio 9p overlay)

# versions: prints "PACKAGE VERSION" for the kernel that linux-image-amd64
# depends on, and for busybox-static. One apt-cache call for both: each
# takes seconds here.
versions() {
  apt-cache show --no-all-versions linux-image-amd64 busybox-static 2>/dev/null | awk '
    /^Package:/ { p = $2 }
    p == "linux-image-amd64" && /^Depends:/ && match($0, /linux-image-[^ ,]+ \(= [^)]+\)/) {
      split(substr($0, RSTART, RLENGTH), d, /[ ()=]+/); print d[1], d[2] }
    p == "busybox-static" && /^Version:/ { print "busybox-static", $2 }'
}
found=$(versions)
if (($(wc -l <<<"$found") < 2)); then
  if ((EUID != 0)); then
    echo "image.sh: apt knows no linux-image-amd64 or busybox-static: run 'apt-get update' as root" >&2
    exit 1
  fi
  echo "image.sh: apt knows no linux-image-amd64 or busybox-static; running apt-get update" >&2
  apt-get update -q >/dev/null
  found=$(versions)
fi
read -r kpkg kver < <(grep -v '^busybox-static ' <<<"$found") || true
read -r _ bver < <(grep '^busybox-static ' <<<"$found") || true
if [[ -z ${kver:-} || -z ${bver:-} ]]; then
  echo "image.sh: apt names no version of the kernel linux-image-amd64 depends on, or of busybox-static" >&2
  exit 1
fi
echo "image.sh: making $dir ($kpkg $kver, busybox-static $bver)"

# shellcheck source-path=SCRIPTDIR source=../debian-download.sh
source "$here/../debian-download.sh"
fetch() { # fetch PACKAGE VERSION FILE
  [[ -f $dir/$3 ]] || download_package "$1=$2" "$dir/$3"
}
# Named by package and version, the epoch's colon as %3a, as apt writes it.
kdeb=${kpkg}_${kver//:/%3a}.deb
bdeb=busybox-static_${bver//:/%3a}.deb
fetch "$kpkg" "$kver" "$kdeb"
fetch busybox-static "$bver" "$bdeb"
# Only the current versions' packages are kept.
find "$dir" -maxdepth 1 -name '*.deb' ! -name "$kdeb" ! -name "$bdeb" -delete

work=$(mktemp -d "$dir/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$dir/$kdeb" "$work/kernel"
dpkg-deb -x "$dir/$bdeb" "$work/busybox"
vmlinuz=$(echo "$work"/kernel/boot/vmlinuz-*)
busybox=$(package_program "$work/busybox" busybox)

# qemu boots the ELF inside the bzImage fastest, through its PVH entry (Xen
# ELF note 18). The compressed ELF starts at one of its compressor's magic
# numbers: the first that decompresses to an ELF with that note.
kernel=$vmlinuz
for format in 'xz -dc:\xfd7zXZ\x00' 'zstd -dc:\x28\xb5\x2f\xfd' 'gzip -dc:\x1f\x8b\x08'; do
  for offset in $(LC_ALL=C grep -obUaP "${format#*:}" "$vmlinuz" | cut -d: -f1 | head -n5); do
    tail -c +$((offset + 1)) "$vmlinuz" | ${format%%:*} >"$work/vmlinux" 2>/dev/null || true
    if [[ $(head -c4 "$work/vmlinux" | od -An -c | tr -d ' ') == '177ELF' ]] \
      && readelf -n "$work/vmlinux" 2>/dev/null | grep -q 'Xen.*(0x00000012)'; then
      kernel=$work/vmlinux
      break 2
    fi
  done
done

root=$work/root
mkdir -p "$root/bin" "$root/lib/modules"
cp "$busybox" "$root/bin/busybox"
ln -s busybox "$root/bin/sh"
install -m 755 "$here/init" "$root/init"
# Each module goes in after those it depends on (depends= in its .modinfo),
# numbered so that init loads them in that order. One that the kernel has
# built in (modules.builtin) needs no loading. The modules' folder
# (/lib/modules in Debian 12, /usr/lib/modules in 13) and compression differ
# by kernel package.
builtin=$(find "$work/kernel" -path '*/lib/modules/*/modules.builtin')
[[ -n $builtin ]] || { echo "image.sh: $kpkg has no modules.builtin" >&2; exit 1; }
added=" "
add_module() { # add_module NAME
  local name=${1//-/_} found to depends dependency dependencies
  [[ $added == *" $name "* ]] && return
  added+="$name "
  found=$(find "${builtin%/*}" -name "$name.ko*" -o -name "${name//_/-}.ko*" | head -n1)
  if [[ -z $found ]]; then
    grep -q -E "/(${name}|${name//_/-})\.ko\$" "$builtin" && return
    echo "image.sh: $kpkg has no module $name" >&2
    exit 1
  fi
  to=$work/$name.ko
  case $found in
    *.ko.xz) xz -dc "$found" >"$to" ;;
    *.ko.zst) zstd -qdc "$found" >"$to" ;;
    *.ko.gz) gzip -dc "$found" >"$to" ;;
    *) cp "$found" "$to" ;;
  esac
  objcopy -O binary -j .modinfo "$to" "$to.modinfo"
  depends=$(tr '\0' '\n' <"$to.modinfo" | sed -n 's/^depends=//p')
  IFS=, read -ra dependencies <<<"$depends"
  for dependency in "${dependencies[@]}"; do
    add_module "$dependency"
  done
  mv "$to" "$root/lib/modules/$(printf %02d "$count")-$name.ko"
  count=$((count + 1))
}
count=0
for m in "${modules[@]}"; do
  add_module "$m"
done
(cd "$root" && find . | "$busybox" cpio -o -H newc -R 0:0 2>/dev/null) | gzip -9 >"$work/initramfs"

mv "$kernel" "$dir/kernel"
mv "$work/initramfs" "$dir/initramfs"
# Dated now, for the build, which compares times: the bzImage would keep
# the package's.
touch "$dir/kernel" "$dir/initramfs"
if [[ $kernel == "$vmlinuz" ]]; then
  echo "image.sh: made $dir (compressed kernel: found no bootable ELF inside it)"
else
  echo "image.sh: made $dir"
fi
