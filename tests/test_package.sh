#!/bin/sh
# The Debian package made from this build: its files, its Depends line against
# what the binaries really load, lintian, and the programs run from an
# unpacked copy.
#   test_package.sh CPACK BUILD_DIR VERSION
set -eu
cpack=$1
build=$2
version=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# cpack builds what is out of date, installs into its own staging folder
# under -B, and leaves the build folder's packages alone.
if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
fi
deb="$work/out/vypusknik_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
    ls "$work/out" >&2
    echo "FAIL: no $deb" >&2
    exit 1
fi

# --- the files --------------------------------------------------------------
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' >"$work/files"
for f in usr/bin/vypusknik usr/bin/vypusknik-store usr/bin/vypusknik-launcher \
         usr/share/applications/vypusknik.desktop \
         usr/share/icons/hicolor/scalable/apps/vypusknik.svg \
         usr/share/man/man1/vypusknik.1.gz usr/share/man/man1/vypusknik-store.1.gz \
         usr/share/man/man1/vypusknik-launcher.1.gz \
         usr/share/man/ru/man1/vypusknik.1.gz usr/share/man/ru/man1/vypusknik-store.1.gz \
         usr/share/man/ru/man1/vypusknik-launcher.1.gz \
         usr/share/icons/hicolor/48x48/apps/vypusknik.png usr/share/icons/hicolor/256x256/apps/vypusknik.png \
         usr/share/doc/vypusknik/README.md usr/share/doc/vypusknik/copyright \
         usr/share/doc/vypusknik/changelog.gz; do
    grep -qx "\./$f" "$work/files" || fail "the package lacks /$f"
done
# Nothing but programs and shared data: no headers, static libraries, tests or benchmarks.
if grep -v -e '^\./usr/bin/vypusknik' -e '^\./usr/share/' "$work/files" >"$work/stray"; then
    fail "files that do not belong in the package: $(tr '\n' ' ' <"$work/stray")"
fi
grep -q '^\./usr/bin/.*\(test\|bench\)' "$work/files" && fail "a test or benchmark is packaged"

dpkg-deb -x "$deb" "$work/root"
desktop="$work/root/usr/share/applications/vypusknik.desktop"
grep -qx 'Exec=vypusknik-launcher' "$desktop" || fail "the desktop entry does not run the launcher"
# The entry as the menus read it: valid keys and categories, one main
# category (two list the program twice); even a hint counts.
if ! validation=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$validation" ]; then
    fail "desktop-file-validate: $validation"
fi
head -1 "$work/root/usr/share/doc/vypusknik/copyright" \
    | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not in the machine-readable format"
for b in vypusknik vypusknik-store vypusknik-launcher; do
    file -b "$work/root/usr/bin/$b" | grep -q ', stripped' || fail "/usr/bin/$b is not stripped"
done

# --- the control fields -----------------------------------------------------
for field in Package Version Architecture Maintainer Section Priority Description Installed-Size; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field field"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# has_dep ERE: whether Depends names a package matching it.
has_dep() { echo ", $depends," | grep -Eq "(, |\| )$1( \([^)]*\))?(,| \|)"; }
echo "$depends" | grep -Eq '(^|[ ,])[^ ,]+-dev([ ,(]|$)' && fail "Depends names a -dev package"
# Every library a packaged binary loads must come from a package in Depends:
# the owner of each NEEDED entry, as dpkg-shlibdeps is meant to find it.
for b in "$work"/root/usr/bin/*; do
    objdump -p "$b" | awk '$1 == "NEEDED" { print $2 }'
done | sort -u >"$work/needed"
[ -s "$work/needed" ] || fail "objdump finds no libraries the programs load"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
while read -r soname; do
    owner=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | head -1 | cut -d: -f1)
    if [ -z "$owner" ]; then
        fail "no package holds $soname"
    elif ! has_dep "$(echo "$owner" | sed 's/[+.]/\\&/g')"; then
        fail "$soname comes from $owner, which Depends does not name"
    fi
done <"$work/needed"
# The program's own run-time libraries.
for pkg in libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0 'libxlsxwriter[0-9]+' qt6-translations-l10n; do
    has_dep "$pkg" || fail "Depends lacks $pkg"
done
# What the windows need without linking it: the font they are laid out for
# (Liberation Sans stands in for "MS Sans Serif", see src/kit/window_base.cpp)
# and Qt's own Russian texts.
# xdg-open, which opens the workbooks and the store's folder.
for pkg in qt6-translations-l10n xdg-utils; do
    has_dep "$pkg" || fail "Depends lacks $pkg"
done
suggests=$(dpkg-deb -f "$deb" Suggests)
echo ", $suggests," | grep -Eq '(, |\| )libreoffice-calc( |,)' || fail "Suggests names no program for spreadsheets: $suggests"
font=$(fc-list 'Liberation Sans:style=Regular' file | head -1 | sed 's/: *$//')
if [ -z "$font" ]; then
    fail "no Liberation Sans on this machine (fonts-liberation2)"
else
    owner=$(dpkg -S "$font" 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$owner" ] && has_dep "$owner" || fail "Liberation Sans ($font) comes from \"$owner\", which Depends does not name"
fi

# --- hardening: Debian's flags (dpkg-buildflags) ------------------------------
# Fortified C library calls and relocations bound at start, in every program.
for b in vypusknik vypusknik-store vypusknik-launcher; do
    readelf -d "$work/root/usr/bin/$b" | grep -Eq '\((BIND_NOW|FLAGS)\).*\b(BIND_NOW|NOW)\b' \
        || fail "/usr/bin/$b is not linked with -z now (bindnow)"
    readelf -r "$work/root/usr/bin/$b" | grep -q '__[a-z_]*_chk' \
        || fail "/usr/bin/$b calls no fortified function (_FORTIFY_SOURCE)"
done

# --- lintian: no errors (warnings are allowed), no hardening info tags ------
lintian --display-info --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
grep -q '^E:' "$work/lintian" && fail "lintian reports errors"
for tag in hardening-no-fortify-functions hardening-no-bindnow hardening-no-relro hardening-no-pie \
           binary-has-unneeded-section; do
    grep -q " $tag" "$work/lintian" && fail "lintian: $tag"
done

# --- the unpacked programs --------------------------------------------------
# --version answers without a display: no window is made.
for b in vypusknik vypusknik-store vypusknik-launcher; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/root/usr/bin/$b" --version 2>&1) \
        || fail "$b --version failed: $out"
    [ "$out" = "$b $version" ] || fail "$b --version printed \"$out\""
done
"$work/root/usr/bin/vypusknik-store" create --demo "$work/X.sqlite" >/dev/null || fail "vypusknik-store create --demo"
graduates=$(sqlite3 "$work/X.sqlite" 'SELECT count(*) FROM "Выпускник"' 2>&1) || graduates=0
[ "$graduates" -gt 0 ] 2>/dev/null || fail "the demo store holds no graduates ($graduates)"

# Every command the store tool knows is documented with an example, in the
# English and the Russian page; the tool's usage is Russian.
"$work/root/usr/bin/vypusknik-store" --help >"$work/help"
awk '$1 == "vypusknik-store" { print $2 }' "$work/help" | sort -u >"$work/commands"
[ -s "$work/commands" ] || fail "vypusknik-store --help names no command"
for page in man1 ru/man1; do
    zcat "$work/root/usr/share/man/$page/vypusknik-store.1.gz" >"$work/store.1"
    while read -r command; do
        grep -q "^vypusknik-store $command " "$work/store.1" || fail "man $page/vypusknik-store has no example of $command"
    done <"$work/commands"
done
# A Cyrillic letter in UTF-8 begins with the byte 0xD0 or 0xD1.
cyrillic=$(printf '[\320\321]')
while read -r command; do
    awk -v c="$command" '/^[^ ]|^  -/ { on = 0 } $1 == "vypusknik-store" { on = ($2 == c) } on' "$work/help" | LC_ALL=C grep -q "$cyrillic" \
        || fail "the usage of vypusknik-store $command is not in Russian"
done <"$work/commands"
# The Russian pages are Russian and read as manual pages.
for b in vypusknik vypusknik-store vypusknik-launcher; do
    zcat "$work/root/usr/share/man/ru/man1/$b.1.gz" | grep -q '^\.SH ОПИСАНИЕ' || fail "man ru/man1/$b is not Russian"
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "package $deb checked"
