#!/usr/bin/env bash
# Makes Debian's musl-dev for an architecture that this machine's Debian
# release has no musl-dev for, from the release's own musl source package,
# and unpacks it into DIR/root. Debian's own recipe builds it: the source
# package's debian/rules, run by dpkg-buildpackage as a cross build.
#
# usage: cmake/musl-from-source.sh ARCH DIR
#   ARCH: Debian's name of the architecture (riscv64)
#   Leaves DIR/root/usr/lib/<triple>/musl-gcc.specs, naming the headers and
#   libraries where they are in DIR/root, and DIR/packages: the source
#   package and the Debian packages that built it, "package version
#   architecture" a line, for the toolchain file (packaging/dist.sh).
#
# What is checked:
#   - apt: the release's InRelease against the machine's keys for its
#     sources, the Sources index against InRelease, the source package's
#     files against the index (SHA256);
#   - dpkg-source: the .dsc's signature, by its uploader, against the keys
#     of Debian's developers and maintainers (debian-keyring), and each file
#     against the .dsc.
# apt keeps its state in DIR/apt and reads a sources list made there from
# this machine's own, so the machine's apt setup stays as it is and a user
# who is not root may run this.
set -euo pipefail
export LC_ALL=C
[[ $# == 2 ]] || { echo "usage: cmake/musl-from-source.sh ARCH DIR" >&2; exit 2; }
arch=$1
dir=$(realpath -m -- "$2")
for needed in dpkg-source dpkg-buildpackage dh /usr/share/keyrings/debian-maintainers.gpg; do
  [[ -e $needed ]] || command -v "$needed" >/dev/null ||
    { echo "musl-from-source.sh: no $needed: install the packages that setup/debian-packages.sh all lists" >&2; exit 1; }
done
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -n $codename ]] || { echo "musl-from-source.sh: /etc/os-release names no release" >&2; exit 1; }

# The sources list: the machine's entries for its release and that
# release's -updates and -security, as deb-src.
apt=$dir/apt
rm -rf "$apt" "$dir/source" "$dir/root" "$dir/packages"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$apt/preferences.d" \
  "$apt/home" "$dir/source"
shopt -s nullglob
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [[ -f $list ]] || continue
  awk -v release="$codename" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[|=|\]$/) break
      if ($(i + 1) ~ "^" release "(-updates|-security)?$") { $1 = "deb-src"; print } }' "$list"
done >"$apt/sources.list"
for stanzas in /etc/apt/sources.list.d/*.sources; do
  # Each stanza whose suites are the release's, as one of Types: deb-src.
  awk -v release="$codename" 'BEGIN { RS = ""; ORS = "\n\n" }
      $0 ~ "(^|\n)Suites:[^\n]*[ \t]" release "(-updates|-security)?([ \t\n]|$)" &&
      $0 ~ "(^|\n)Types:[^\n]*[ \t]deb([ \t\n]|$)" {
        sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); print }' "$stanzas"
done >"$apt/parts/release.sources"
[[ -s $apt/sources.list || -s $apt/parts/release.sources ]] ||
  { echo "musl-from-source.sh: this machine's apt sources name no suite $codename" >&2; exit 1; }
options=(
  -o "Dir::Etc::SourceList=$apt/sources.list"
  -o "Dir::Etc::SourceParts=$apt/parts"
  -o "Dir::Etc::PreferencesParts=$apt/preferences.d"
  -o "Dir::State::Lists=$apt/lists"
  -o "Dir::Cache=$apt/cache"
  -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
  -o Debug::NoLocking=true
  -o APT::Sandbox::User=
  -o Acquire::Retries=3
)
apt-get "${options[@]}" -q update
(cd "$dir/source" && apt-get "${options[@]}" -q source --download-only musl)
dsc=("$dir/source"/musl_*.dsc)
((${#dsc[@]} == 1)) || { echo "musl-from-source.sh: not one .dsc in $dir/source" >&2; exit 1; }
# A home of its own: dpkg-source trusts the keys in ~/.gnupg/trustedkeys.gpg
# too, which must not count here.
(cd "$dir/source" && HOME=$apt/home dpkg-source --require-valid-signature \
  --require-strong-checksums -x "${dsc[0]##*/}" musl)

# make cannot take a space in the path of its targets, and dpkg-buildflags
# keeps the build's folder out of the objects (-ffile-prefix-map) only
# where its path holds nothing but [-+:.0-9a-zA-Z~/_]: the build runs in
# such a folder, TMPDIR's where it is one, else /tmp.
parent=${TMPDIR:-/tmp}
[[ $parent =~ ^[-+:.0-9a-zA-Z~/_]+$ ]] || parent=/tmp
scratch=$(mktemp -d "$parent/musl-from-source.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -a "$dir/source/musl" "$scratch/musl"
# With nothing of the builder's environment but PATH: debian/rules and
# musl's configure take CC, CFLAGS and the like from it.
(cd "$scratch/musl" && env -i PATH="$PATH" HOME="$apt/home" LC_ALL=C TMPDIR="$parent" \
  dpkg-buildpackage -a "$arch" -B -d -uc -us -j"${MUSL_JOBS:-2}")
dev=("$scratch"/musl-dev_*_"$arch".deb)
((${#dev[@]} == 1)) || { echo "musl-from-source.sh: the build made no one musl-dev for $arch" >&2; exit 1; }
dpkg-deb -x "${dev[0]}" "$dir/root"

# The specs file names Debian's folders; here they are in DIR/root. A specs
# file splits its words at spaces and reads % as its own, so the path gets
# a backslash before each space, tab and backslash, and %% for %.
specs=("$dir/root"/usr/lib/*/musl-gcc.specs)
((${#specs[@]} == 1)) || { echo "musl-from-source.sh: not one musl-gcc.specs in $dir/root" >&2; exit 1; }
triple=${specs[0]%/musl-gcc.specs}
triple=${triple##*/}
in_specs=$(printf '%s' "$dir/root" | sed 's/[\\ \t]/\\&/g; s/%/%%/g')
in_sed=$(printf '%s' "$in_specs" | sed 's/[\\&]/\\&/g')
d=$'\001'
sed -i "s$d/usr/\\(include\\|lib\\)/$triple$d$in_sed/usr/\\1/$triple${d}g" "${specs[0]}"
# musl's specs put cc1_cpu in place of gcc's own cc1 spec. On MIPS that
# spec turns the driver's -EL into -mel, and without it gcc 14 hands -EL to
# cc1plus, which refuses it; gcc's own spec is kept, with musl's options
# after it (x86's holds cc1_cpu; RISC-V has none).
sed -i "1i %rename cc1 gcc_cc1
s/^%(cc1_cpu) -nostdinc/%(gcc_cc1) -nostdinc/" "${specs[0]}"

# The packages for the toolchain file: the source package, then what built
# it.
version=$(dpkg-deb -f "${dev[0]}" Version)
gnu_type=$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
{
  echo "musl $version source"
  dpkg-query -W -f='${Package} ${Version} ${Architecture}\n' dpkg-dev debhelper \
    "gcc-${gnu_type//_/-}" "binutils-${gnu_type//_/-}"
} >"$dir/packages"
echo "musl-from-source.sh: musl-dev $version for $arch in $dir/root"
