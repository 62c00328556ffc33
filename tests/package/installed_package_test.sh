#!/usr/bin/env bash
# The Debian package as a user gets it: made with CPack from the build tree, its metadata
# checked, unpacked into a scratch root (dpkg-deb -x), and the programs run from there: the
# installed vantrel-cli's --version, and a whole collection from the installed sample
# marketplace into a CSV. Usage: installed_package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/vantrel_*_amd64.deb) || fail "no vantrel_<version>_amd64.deb"

# Dependencies come from the shared libraries, plus the engine plugin.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libicu libcurl firebird3.0-server-core libfbclient2; do
  [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/vantrel usr/bin/vantrel-cli usr/libexec/vantrel/sample-marketplace \
            usr/share/applications/vantrel.desktop usr/share/metainfo/vantrel.metainfo.xml \
            usr/share/man/man1/vantrel-cli.1.gz usr/share/man/man1/vantrel.1.gz \
            usr/share/bash-completion/completions/vantrel-cli usr/share/vantrel/help/index.html \
            usr/share/icons/hicolor/256x256/apps/vantrel.png \
            usr/share/doc/vantrel/examples/vantrel-update.timer; do
  [[ -e $root/$file ]] || fail "the package lacks /$file"
done
desktop-file-validate "$root/usr/share/applications/vantrel.desktop"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/vantrel.metainfo.xml" \
  >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log" >&2; fail "AppStream metadata"; }
# The manual page says what --help says: every option of the installed program is in it.
page=$(zcat "$root/usr/share/man/man1/vantrel-cli.1.gz" | sed 's/\\-/-/g')
for option in $("$root/usr/bin/vantrel-cli" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
  [[ $page == *"$option"* ]] || fail "vantrel-cli(1) lacks $option"
done

version=$("$root/usr/bin/vantrel-cli" --version)
[[ $version == "vantrel-cli $(dpkg-deb -f "$deb" Version)" ]] || fail "--version says '$version'"

"$root/usr/libexec/vantrel/sample-marketplace" --port 0 >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 1 100); do
  [[ -s $work/server.out ]] && break
  sleep 0.1
done
url=$(head -n 1 "$work/server.out")
[[ $url == http://127.0.0.1:* ]] || fail "the installed sample marketplace did not start"
: >"$work/empty.ini"
HOME=$work "$root/usr/bin/vantrel-cli" --root "$url" --image-root "${url}image/" \
  --settings "$work/empty.ini" --genre "$(HOME=$work "$root/usr/bin/vantrel-cli" --root "$url" \
  --image-root "${url}image/" --settings "$work/empty.ini" --list-genres | head -n 1 | cut -f 2)" \
  --csv "$work/shops.csv" --pause-ms 0 --retry-wait-ms 10 --quiet
lines=$(wc -l <"$work/shops.csv")
(( lines > 1 )) || fail "the collection wrote $lines lines"
echo "package test: $(basename "$deb") installs and collects $((lines - 1)) shops"
