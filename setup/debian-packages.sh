#!/usr/bin/env bash
# The Debian packages that the project needs, in one list: installs the
# missing ones when run as root (without the packages they only recommend),
# otherwise names them and fails.
#
# usage: setup/debian-packages.sh release   what the release build and its tests need
#        setup/debian-packages.sh all       what every build, test and the benchmark need
#        setup/debian-packages.sh --list release|all
#                                           only print that list, one package a line
#        setup/debian-packages.sh --uses
#                                           print the table of the all list: each
#                                           package, then what of it the project uses
#
# Each row of the tables below is a package, then what the project uses of
# it: a program (by the name it is run by, or by path where it is run by
# path, as CMake runs its compiler, make and pkg-config), a file it reads
# (by path) or a header it includes (<name.h>); after the #, what needs it.
# A package of another architecture is named with it (wine32:i386).
# tests/check-packages.sh checks that each item is in its package and is
# used; tests/fresh-debian.sh, that nothing is missing.
#
# Packages that are only unpacked, never installed (the guest's kernel and
# busybox-static, the benchmark's busybox-static), are fetched by the
# scripts that use them.
set -euo pipefail

release_table() {
  cat <<'EOF'
cmake          cmake cpack            # configures, builds, tests and packages every build
make           /usr/bin/make          # builds for CMake's default generator, Unix Makefiles
g++            /usr/bin/c++           # the native builds and the case table (CMake's default compiler)
libc6-dev      <unistd.h> <spawn.h> <pty.h>  # the case table starts the program, on a pipe or a terminal
libgtest-dev   <gtest/gtest.h>        # the case table
pkgconf        /usr/bin/pkg-config    # finds libvterm (find_package(PkgConfig))
libvterm-dev   <vterm.h>              # the case table's screen of a terminal
musl-dev       /usr/lib/x86_64-linux-musl/musl-gcc.specs  # the release build is linked against musl
strace         strace                 # the trace of its system calls, a failed close
mawk           awk                    # reads that trace (tests/check-syscalls.sh), measures README.txt lines
git            git                    # the archive's file times, from the commit; the benchmark's earlier downloads
EOF
}

all_table() {
  release_table
  cat <<'EOF'
clang-tidy     clang-tidy             # the source checks
clang-format   clang-format
cppcheck       cppcheck
valgrind       valgrind               # also counts the benchmark's instructions
shellcheck     shellcheck             # check of the shell scripts
clang          clang++                # the clang build
g++-mingw-w64-i686-win32    i686-w64-mingw32-g++    # the Windows builds
g++-mingw-w64-x86-64-win32  x86_64-w64-mingw32-g++
strip-nondeterminism  strip-nondeterminism  # their zips, the same on every build
wine64         /usr/lib/wine/wine64   # running 64-bit Windows code
wine32:i386    /usr/lib/wine/wine     # running 32-bit Windows code
libwine        /usr/lib/wine/wineserver  # the server of both
gcc            gcc                    # whether the kernel runs 32-bit code (tests/guest/i386.sh)
qemu-system-x86  qemu-system-x86_64   # a guest for 32-bit code, where the kernel runs none
apt            apt-get apt-cache      # the guest's kernel and busybox, the benchmark's busybox-static
binutils       readelf objcopy as ld  # the guest's kernel: is the ELF inside it bootable, its modules' dependencies; the benchmark's hand-made program
xz-utils       xz                     # its compressed modules
zstd           zstd
g++-i686-linux-gnu       i686-linux-gnu-g++        # 32-bit x86 Linux
musl-dev:i386            /usr/lib/i386-linux-musl/musl-gcc.specs
g++-aarch64-linux-gnu    aarch64-linux-gnu-g++     # 64-bit ARM Linux
musl-dev:arm64           /usr/lib/aarch64-linux-musl/musl-gcc.specs
g++-arm-linux-gnueabi    arm-linux-gnueabi-g++     # 32-bit ARM Linux (ARMv5TE, soft float)
musl-dev:armel           /usr/lib/arm-linux-musleabi/musl-gcc.specs
g++-riscv64-linux-gnu    riscv64-linux-gnu-g++     # 64-bit RISC-V Linux
g++-powerpc64le-linux-gnu  powerpc64le-linux-gnu-g++  # 64-bit little-endian POWER Linux (POWER8)
musl-dev:ppc64el         /usr/lib/powerpc64le-linux-musl/musl-gcc.specs
g++-s390x-linux-gnu      s390x-linux-gnu-g++       # IBM Z Linux (z196)
musl-dev:s390x           /usr/lib/s390x-linux-musl/musl-gcc.specs
g++-mips64el-linux-gnuabi64  mips64el-linux-gnuabi64-g++  # 64-bit little-endian MIPS Linux
dpkg-dev       dpkg-source dpkg-buildpackage dpkg-architecture  # musl-dev made from its source package where a release has none
debhelper      dh
debian-keyring /usr/share/keyrings/debian-maintainers.gpg  # that source package's signature
qemu-user      qemu-i386 qemu-aarch64 qemu-arm qemu-riscv64 qemu-ppc64le qemu-s390x qemu-mips64el  # running them
hyperfine      hyperfine              # the start-up benchmark
busybox        /bin/busybox
time           /usr/bin/time
EOF
  release_only_table
}

# The musl-dev of an architecture that only one of the Debian releases has;
# on the other, the build makes it from that release's own source package
# (musl_source_on, cmake/downloads.cmake).
release_only_table() {
  case $(debian_release) in
  12) echo "musl-dev:mips64el        /usr/lib/mips64el-linux-musl/musl-gcc.specs" ;;
  13) echo "musl-dev:riscv64         /usr/lib/riscv64-linux-musl/musl-gcc.specs" ;;
  esac
}

# packages TABLE: the packages of a table, one a line.
packages() {
  "$1" | sed 's/#.*//' | awk 'NF { print $1 }'
}

list=0
# The build that follows this script in the README's commands would fail
# in a build folder left by another user; it stops here instead, at once.
# shellcheck source-path=SCRIPTDIR/.. source=packaging/build-facts.sh
source "$(dirname "$0")/../packaging/build-facts.sh"

case ${1:-} in
--list)
  list=1
  shift
  ;;
--uses)
  all_table | sed 's/[[:space:]]*#.*//; /^$/d'
  exit 0
  ;;
esac
case ${1:-} in
release) mapfile -t wanted < <(packages release_table) ;;
all) mapfile -t wanted < <(packages all_table) ;;
*)
  echo "usage: $0 [--list] release|all | --uses" >&2
  exit 2
  ;;
esac
if ((list)); then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi
(cd "$(dirname "$0")/.." && builds_writable) || exit 1

# Packages of another architecture need it added to dpkg first.
architectures=()
for package in "${wanted[@]}"; do
  if [[ $package == *:* ]]; then
    architecture=${package#*:}
    if [[ $architecture != "$(dpkg --print-architecture)" && " ${architectures[*]} " != *" $architecture "* ]] &&
      ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
      architectures+=("$architecture")
    fi
  fi
done

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qx 'install ok installed' ||
    missing+=("$package")
done
((${#missing[@]})) || exit 0

# --no-install-recommends: no build or test uses what the packages only
# recommend (for Wine: GStreamer, CUPS, SANE, Mesa, fonts, D-Bus, ...), and
# what one does use is on the list above.
if ((EUID != 0)); then
  echo "missing Debian packages; as root:" >&2
  for architecture in "${architectures[@]}"; do
    echo "  dpkg --add-architecture $architecture" >&2
  done
  echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
for architecture in "${architectures[@]}"; do
  dpkg --add-architecture "$architecture"
done
echo "installing ${missing[*]}"
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
