#!/usr/bin/env bash
# Builds the Debian packages from BUILD_DIR (configured with
# -DCMAKE_INSTALL_PREFIX=/usr) and holds them to what Debian asks:
# - lintian finds no error or warning, save those overridden in
#   packaging/deb/lintian-overrides, each with its reason;
# - their names, dependencies, fields, and which package holds which file;
# - the symbols file lists exactly the library's exports (dpkg-gensymbols);
# - dpkg installs them into a scratch root; there, zu and the library are
#   stripped, carry every hardening feature (hardening-check) and have their
#   debug information in the -dbgsym packages;
# - the dev package holds a manual page for each export, which man finds;
# - the examples build and run against that root (scripts/check-install.sh),
#   and dpkg-shlibdeps gives the dependencies of a program linked with it.
# Usage: scripts/check-deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-deb: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
out=$work/out
version=$(sed -n 's/^project(ZuDiri VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
[ "$(dpkg-parsechangelog -l "$src/packaging/deb/changelog" -S Version)" = "$version-1" ] ||
  fail "packaging/deb/changelog has no entry for $version-1"

# Fields of each package: name, Multi-Arch, what Depends holds (_ for a
# blank).
synopses=()
while read -r package multi_arch wanted; do
  deb=$out/${package}_$version-1_$arch.deb
  [ -f "$deb" ] || deb=${deb%.deb}.ddeb
  [ -f "$deb" ] || { ls "$out"; fail "no package $package"; }
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "$package: $depends"
  for want in ${wanted//,/ }; do
    [[ $depends == *"${want//_/ }"* ]] || fail "$package: Depends lacks ${want//_/ }"
  done
  [ "$(dpkg-deb -f "$deb" Multi-Arch)" = "$multi_arch" ] ||
    fail "$package: Multi-Arch is not $multi_arch"
  if [[ $deb == *.deb ]]; then
    [ -n "$(dpkg-deb -f "$deb" Homepage)" ] || fail "$package: no Homepage"
    synopses+=("$(dpkg-deb -f "$deb" Description | head -n 1)")
  fi
done <<EOF
libzudiri1 same libc6,libstdc++6
libzudiri-dev same libzudiri1_(=_$version-1),libstdc++-
zudiri-tools foreign libc6
libzudiri1-dbgsym same libzudiri1_(=_$version-1)
zudiri-tools-dbgsym no zudiri-tools_(=_$version-1)
EOF
[ "$(printf '%s\n' "${synopses[@]}" | sort -u | wc -l)" -eq 3 ] || fail "packages share a synopsis"
# The C++ runtime's files: a real package first, the virtual one after.
first=$(dpkg-deb -f "$out/libzudiri-dev_$version-1_$arch.deb" Depends | tr ',' '\n' |
  grep 'libstdc++' | sed 's/|.*//; s/[[:space:]]//g')
[ "$first" != libstdc++-dev ] || fail "libzudiri-dev depends on the virtual libstdc++-dev first"

# Each file belongs to the package that should carry it.
holds() {  # holds PACKAGE PATTERN: the package lists a path matching PATTERN
  dpkg-deb -c "$out/$1"_*.*deb > "$work/list"
  grep -q -- "$2" "$work/list"
}
while read -r package pattern; do
  holds "$package" "$pattern" || fail "$package holds nothing like $pattern"
done <<'EOF'
libzudiri1 /libzudiri\.so\.1 ->
libzudiri-dev /libzudiri\.so ->
libzudiri-dev /include/zudiri\.hpp$
libzudiri-dev /pkgconfig/zudiri\.pc$
libzudiri-dev /man3/zudiri\.3\.gz$
zudiri-tools /man1/zu\.1\.gz$
zudiri-tools /bash-completion/completions/zu$
zudiri-tools /zsh/vendor-completions/_zu$
zudiri-tools /fish/vendor_completions\.d/zu\.fish$
EOF
! holds libzudiri1 /include/ || fail "libzudiri1 holds headers"
# A manual page for each export of the library (src/frame/exports.txt; the
# third field is the library's own name of a renamed export).
dpkg-deb -c "$out/libzudiri-dev_$version-1_$arch.deb" > "$work/dev-files"
for name in $(sed 's/#.*//' "$src/src/frame/exports.txt" | awk 'NF { print (NF > 2 ? $3 : $1) }'); do
  grep -q "/usr/share/man/man3/$name\.3\.gz\$" "$work/dev-files" ||
    fail "libzudiri-dev: no manual page $name.3"
done
for package in libzudiri1 libzudiri-dev zudiri-tools; do
  for doc in copyright changelog.Debian.gz changelog.gz; do
    holds $package "/usr/share/doc/$package/$doc\$" || fail "$package: no /usr/share/doc/$package/$doc"
  done
  ! holds $package /usr/share/doc/ZuDiri/ || fail "$package: documents under /usr/share/doc/ZuDiri"
done
dpkg-deb --ctrl-tarfile "$out/libzudiri1_$version-1_$arch.deb" | tar -t > "$work/control"
for control in ./symbols ./shlibs ./triggers; do
  grep -qx "$control" "$work/control" || fail "libzudiri1: no $control control file"
done
! grep -qE '^\./(postinst|postrm)$' "$work/control" || fail "libzudiri1: maintainer scripts"

# lintian: every override says why, in the comment lines just above it.
awk '/^#/ { reason = 1; next } NF && !reason { print FILENAME ": no reason for " $0; bad = 1 }
     { reason = 0 } END { exit bad }' "$src"/packaging/deb/lintian-overrides ||
  fail "lintian overrides without a reason"
# (Shown overrides count towards lintian's exit status: the tags decide.)
rc=0
lintian --show-overrides "$out"/*.deb "$out"/*.ddeb > "$work/lintian" 2>&1 || rc=$?
grep -v 'running with root privileges' "$work/lintian" || true
[ $rc -eq 0 ] || [ $rc -eq 2 ] || fail "lintian failed"
! grep -q '^[EW]: ' "$work/lintian" || fail "lintian found errors or warnings"

# Install into a scratch root with dpkg. Packages outside this set count as
# installed there: their records come from the system's database.
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/available"
deps=$(for deb in "$out"/*.deb; do dpkg-deb -f "$deb" Depends; done | tr ',' '\n' |
  sed -E 's/\|.*//; s/\(.*\)//; s/[[:space:]]//g' | grep -Ev '^(libzudiri|zudiri-|$)' | sort -u)
for dep in $deps; do
  record=$(dpkg-query -s "$dep:$arch" 2>/dev/null || dpkg-query -s "$dep") ||
    fail "$dep (a dependency) is not installed"
  printf '%s\n\n' "$record" >> "$admin/status"
  name=$(dpkg-query -W -f='${binary:Package}' "$dep:$arch" 2>/dev/null ||
    dpkg-query -W -f='${binary:Package}' "$dep")
  touch "$admin/info/$name.list" "$admin/info/$name.md5sums"
done
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v fakeroot >/dev/null || fail "installing into a scratch root needs root or fakeroot"
  as_root=(fakeroot)
fi
"${as_root[@]}" dpkg --root="$root" --force-not-root -i "$out"/*.deb "$out"/*.ddeb \
  > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg could not install the packages"; }
[ -z "$(dpkg --root="$root" --audit)" ] || fail "dpkg --audit: $(dpkg --root="$root" --audit)"
libdir=$root/usr/lib/$multiarch
library=$libdir/libzudiri.so.$version

# zu and the library: stripped, hardened, and their debug information in the
# -dbgsym packages under their build ids.
cfi=()
if [[ $arch == amd64 || $arch == i386 ]] &&
  ! readelf -n "$(cc -print-file-name=crti.o)" | grep -q 'IBT'; then
  # CET marks a program only when every object linked into it is marked, and
  # this C library's start files are not: our own objects must be.
  cfi=(--nocfprotection)
  [ "$(readelf -n "$libdir/libzudiri.a" | grep -c 'x86 feature: IBT, SHSTK')" -eq \
    "$(ar t "$libdir/libzudiri.a" | wc -l)" ] || fail "libzudiri.a: objects without CET marks"
fi
hardening-check --quiet "${cfi[@]}" "$root/usr/bin/zu" "$library" ||
  fail "hardening-check: a hardening feature is missing"
for binary in "$root/usr/bin/zu" "$library"; do
  ! readelf -S "$binary" | grep -q '\.debug_info' || fail "$binary is not stripped"
  id=$(readelf -n "$binary" | sed -n 's/.*Build ID: //p')
  debug=$root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info' || fail "no debug information for $binary"
done

# The symbols file names every export of the library, and nothing else.
mkdir -p "$work/symbols/debian"
printf 'Source: zudiri\n\nPackage: libzudiri1\nArchitecture: any\n' > "$work/symbols/debian/control"
(cd "$work/symbols" && dpkg-gensymbols -plibzudiri1 -v"$version" -P"$root" -e"$library" \
  -I"$src/packaging/deb/libzudiri1/symbols" -O"$work/symbols/out" -c4) ||
  fail "packaging/deb/libzudiri1/symbols differs from the library's exports"

"$src/scripts/check-install.sh" "$build" "$root"

# man finds the library's pages in the installed tree, by section.
for page in zoCopyFile zudiri; do
  MANPATH="$root/usr/share/man" man -w 3 "$page" | grep -q "^$root/usr/share/man/man3/$page\.3\.gz\$" ||
    fail "man 3 $page does not find the installed page"
  MANPATH="$root/usr/share/man" MANWIDTH=80 man 3 "$page" 2>/dev/null | grep -q "^NAME" ||
    fail "man 3 $page shows no page"
done

# A program linked with the installed library gets its dependency from the
# symbols file dpkg installed. dpkg-shlibdeps asks the system's database
# which package holds a library; the scratch root is not in it, so the root
# stands as the package's tree, with the symbols and shlibs files dpkg
# installed as its DEBIAN/symbols and DEBIAN/shlibs.
app=$work/app/debian/app/usr/bin
mkdir -p "$app" "$work/app/debian/app/DEBIAN" "$root/DEBIAN"
printf 'Source: app\n\nPackage: app\nArchitecture: any\n' > "$work/app/debian/control"
for control in symbols shlibs; do
  cp "$admin/info/libzudiri1:$arch.$control" "$root/DEBIAN/$control" ||
    fail "dpkg installed no $control file for libzudiri1"
done
cc -std=c11 "$src/examples/safe_log.c" -o "$app/safe_log" \
  $(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$libdir/pkgconfig pkg-config --cflags --libs zudiri)
shlibs=$(cd "$work/app" && dpkg-shlibdeps -O -S"$root" debian/app/usr/bin/safe_log) ||
  fail "dpkg-shlibdeps failed for a program linked with libzudiri.so.1"
echo "$shlibs"
[[ $shlibs == *"libzudiri1 (>= $version)"* ]] || fail "dpkg-shlibdeps: no dependency on libzudiri1"
echo "package check passed"
