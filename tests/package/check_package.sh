#!/usr/bin/env bash
# Builds the Debian packages from the build folder given and checks what they
# hold: the programs, the udev rule with both serial-number markers, a valid
# desktop entry and AppStream metainfo, the icons, the manual pages (which
# list what the programs' --help lists) and the licence.
#   check_package.sh BUILD_DIR QT_MAJOR
# QT_MAJOR (5 or 6) is the Qt the build folder was configured with; its
# libraries are what the packages must depend on.
# Exits 77 (skipped) where the Debian packaging tools are missing.
set -euo pipefail

build=$1
qt=$2
for tool in dpkg-deb dpkg-shlibdeps cpack desktop-file-validate appstreamcli readelf; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (scripts/setup installs it); the package cannot be checked here"
        exit 77
    fi
done

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || {
    cat "$out/cpack.log"
    echo "FAIL: cpack could not build the packages"
    exit 1
}

shopt -s nullglob
main_debs=("$out"/kelo_*.deb)
sim_debs=("$out"/kelo-sim_*.deb)
if [ ${#main_debs[@]} -ne 1 ] || [ ${#sim_debs[@]} -ne 1 ]; then
    cat "$out/cpack.log"
    echo "FAIL: expected one kelo and one kelo-sim package in $out: $(ls "$out")"
    exit 1
fi
main_deb=${main_debs[0]}
sim_deb=${sim_debs[0]}

root="$out/root"
sim_root="$out/sim"
dpkg-deb -x "$main_deb" "$root"
dpkg-deb -x "$sim_deb" "$sim_root"
control="$out/control"
dpkg-deb -e "$main_deb" "$control"

for file in usr/bin/kelo usr/bin/kelo-cli usr/libexec/kelo/kelo-recorder usr/libexec/kelo/kelo-cheat-sheet; do
    [ -x "$root/$file" ] || fail "$file missing or not executable"
done
# kelo-cli starts without Qt's GUI libraries; only the cheat-sheet program it runs for "export --pdf" loads them.
readelf -d "$root/usr/bin/kelo-cli" | grep -E 'NEEDED.*libQt[0-9]+(Gui|Widgets)' &&
    fail "kelo-cli loads Qt's GUI libraries at every start"
# pkexec asks with Kelo's words when the action names the helper where the package put it.
policy="$root/usr/share/polkit-1/actions/app.kelo.Kelo.policy"
if [ -f "$policy" ]; then
    grep -qF '<annotate key="org.freedesktop.policykit.exec.path">/usr/libexec/kelo/kelo-recorder</annotate>' "$policy" ||
        fail "the polkit action does not name /usr/libexec/kelo/kelo-recorder"
    if command -v xmllint >/dev/null; then xmllint --noout "$policy" || fail "the polkit action is not well-formed XML"; fi
else
    fail "polkit action missing"
fi
recommends=$(dpkg-deb -f "$main_deb" Recommends)
for wanted in pkexec ca-certificates; do
    grep -qw "$wanted" <<<"$recommends" || fail "Recommends lacks $wanted: $recommends"
done
[ "$(dpkg-deb -f "$main_deb" Suggests)" = "kelo-sim" ] || fail "Suggests is not kelo-sim: $(dpkg-deb -f "$main_deb" Suggests)"
# The programs find the HTTPS module in ../lib/<architecture>/kelo from their own folder: a folder the dynamic
# loader does not search, so the package needs no ldconfig and leaves nothing behind when removed.
modules=("$root"/usr/lib/*/kelo/libkelo_https.so)
[ ${#modules[@]} -eq 1 ] || fail "the HTTPS module is missing from usr/lib/<architecture>/kelo"
[ -e "$control/postrm" ] && fail "a postrm keeps the package listed after apt-get remove: $(cat "$control/postrm")"
# Stripped programs, whose symbols are in the dbgsym packages under the build id the error box looks them up by.
debug_debs=("$out"/kelo-dbgsym_*.ddeb)
if [ ${#debug_debs[@]} -ne 1 ]; then
    fail "no kelo-dbgsym package"
else
    debug_root="$out/debug"
    dpkg-deb -x "${debug_debs[0]}" "$debug_root"
    for file in usr/bin/kelo usr/bin/kelo-cli usr/libexec/kelo/kelo-recorder usr/libexec/kelo/kelo-cheat-sheet; do
        [ -x "$root/$file" ] || continue
        readelf -S "$root/$file" | grep -q '\.symtab' && fail "$file is not stripped"
        id=$(readelf -n "$root/$file" | awk '/Build ID:/ { print $3 }')
        [ -n "$id" ] || { fail "$file has no build id"; continue; }
        debug_file="$debug_root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
        [ -f "$debug_file" ] && readelf -S "$debug_file" | grep -q '\.symtab' ||
            fail "the symbols of $file are not in kelo-dbgsym under its build id"
    done
fi
dpkg-deb -f "$main_deb" Depends | grep -q "libqt${qt}network${qt}" || fail "Depends lacks Qt Network, which the HTTPS module needs"
[ -e "$root/usr/bin/kelo-sim" ] && fail "kelo-sim belongs in its own package"
[ -x "$sim_root/usr/bin/kelo-sim" ] || fail "kelo-sim missing from the kelo-sim package"

rule="$root/usr/lib/udev/rules.d/60-kelo.rules"
if [ -f "$rule" ]; then
    grep -q 'ATTRS{serial}=="\*kelo:f64c2b3c\*"' "$rule" || fail "the udev rule lacks the keyboard marker"
    grep -q 'ATTRS{serial}=="\*kebl:d4f8159c\*"' "$rule" || fail "the udev rule lacks the bootloader marker"
else
    fail "udev rule missing"
fi
[ -x "$control/postinst" ] || fail "postinst missing"
grep -q "udevadm control --reload-rules" "$control/postinst" || fail "postinst does not reload udev"
dpkg-deb -f "$main_deb" Depends | grep -q "libqt${qt}widgets${qt}" || fail "Depends lacks the Qt libraries: $(dpkg-deb -f "$main_deb" Depends)"
# Each package's Description: its own summary line, then the long text as
# plain paragraphs (a line indented by two spaces would show verbatim).
for deb_summary in "$main_deb:configurator for programmable keyboards" "$sim_deb:simulated keyboard for Kelo"; do
    deb=${deb_summary%%:*}
    description=$(dpkg-deb -f "$deb" Description)
    [ "$(head -1 <<<"$description")" = "${deb_summary#*:}" ] ||
        fail "$(basename "$deb") has the summary '$(head -1 <<<"$description")'"
    [ "$(wc -l <<<"$description")" -gt 1 ] || fail "$(basename "$deb") has no long description"
    [ "$(sed -n '2s/^ //p' <<<"$description")" != "${deb_summary#*:}" ] ||
        fail "$(basename "$deb") repeats its summary as the long description"
    if tail -n +2 <<<"$description" | grep -q '^  '; then
        fail "$(basename "$deb") has a Description with verbatim lines: $description"
    fi
done

desktop="$root/usr/share/applications/app.kelo.Kelo.desktop"
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop entry does not validate"
else
    fail "desktop entry missing"
fi
metainfo="$root/usr/share/metainfo/app.kelo.Kelo.metainfo.xml"
if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" || fail "metainfo does not validate"
else
    fail "metainfo missing"
fi

icons="$root/usr/share/icons/hicolor"
[ -f "$icons/scalable/apps/app.kelo.Kelo.svg" ] || fail "scalable icon missing"
for size in 16 32 48 64 128 256; do
    [ -f "$icons/${size}x${size}/apps/app.kelo.Kelo.png" ] || fail "${size}px icon missing"
done

for page in kelo kelo-cli; do
    [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "manual page of $page missing"
done
[ -f "$sim_root/usr/share/man/man1/kelo-sim.1.gz" ] || fail "manual page of kelo-sim missing"
# Each page shows how a user starts out and where problems go.
for page in "$root/usr/share/man/man1/kelo.1.gz" "$root/usr/share/man/man1/kelo-cli.1.gz" \
    "$sim_root/usr/share/man/man1/kelo-sim.1.gz"; do
    [ -f "$page" ] || continue
    for section in EXAMPLES "REPORTING BUGS"; do
        zgrep -qxF ".SH $section" "$page" || fail "the manual page $(basename "$page" .1.gz) has no $section"
    done
done
# Every command kelo-cli --help names has its entry in the manual page, with
# the usage line and description "kelo-cli COMMAND --help" prints.
man_text=$(zcat "$root/usr/share/man/man1/kelo-cli.1.gz" | sed 's/\\-/-/g')
for command in $("$build/src/cli/kelo-cli" --help | awk '/^  [a-z]/ { print $1 }'); do
    grep -q "^\.B $command" <<<"$man_text" || fail "the manual page of kelo-cli lacks $command"
    help=$("$build/src/cli/kelo-cli" "$command" --help) || fail "kelo-cli $command --help failed"
    usage=$(sed -n '1s/^usage: kelo-cli //p' <<<"$help")
    summary=$(sed -n '3p' <<<"$help")
    grep -qxF ".B $usage" <<<"$man_text" || fail "the manual page lacks the usage of kelo-cli $command --help: $usage"
    grep -qxF "$summary" <<<"$man_text" || fail "the manual page lacks the description of $command: $summary"
done
[ -f "$root/usr/share/bash-completion/completions/kelo-cli" ] || fail "bash completion missing"
[ -f "$root/usr/share/zsh/vendor-completions/_kelo-cli" ] || fail "zsh completion missing"
[ -f "$root/usr/share/fish/vendor_completions.d/kelo-cli.fish" ] || fail "fish completion missing"
# Each shell reads its file without a syntax error, where that shell is installed.
bash -n "$root/usr/share/bash-completion/completions/kelo-cli" || fail "the bash completion does not parse"
if command -v zsh >/dev/null; then zsh -n "$root/usr/share/zsh/vendor-completions/_kelo-cli" || fail "the zsh completion does not parse"; fi
if command -v fish >/dev/null; then
    fish --no-execute "$root/usr/share/fish/vendor_completions.d/kelo-cli.fish" || fail "the fish completion does not parse"
fi
[ -f "$root/usr/share/doc/kelo/copyright" ] || fail "licence missing"
for notice in "Gabi Melman" "Victor Zverovich" "Niels Lohmann"; do
    grep -q "$notice" "$root/usr/share/doc/kelo/copyright" || fail "the copyright file lacks the notice of $notice"
done
[ -f "$root/usr/share/doc/kelo/changelog.gz" ] || fail "changelog of kelo missing"
[ -f "$sim_root/usr/share/doc/kelo-sim/changelog.gz" ] || fail "changelog of kelo-sim missing"

# What Debian's own checker says: no error and no warning (its notes about how the test build was compiled are
# left to the release build of scripts/package).
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$main_deb" "$sim_deb" >"$out/lintian.log" 2>&1 ||
        fail "lintian: $(grep -E '^[EW]:' "$out/lintian.log" | tr '\n' ' ')"
fi

# The unpacked kelo-cli finds the cheat-sheet program where the package put it, and export --pdf draws without a
# display, from the unpacked simulator's keyboard.
if command -v pdfinfo >/dev/null; then
    definition="$(cd "$(dirname "$0")/../data" && pwd)/corpus/definitions-v3/drop__sense75__sense75.json"
    mkdir -p "$out/devices"
    "$sim_root/usr/bin/kelo-sim" --dir "$out/devices/kb" --definition "$definition" --layers 2 >"$out/sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 200); do
        grep -q '^ready' "$out/sim.log" && break
        sleep 0.1
    done
    if env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM KELO_VHID_DIR="$out/devices" \
        "$root/usr/bin/kelo-cli" export --pdf "$out/sheet.pdf" >"$out/export.log" 2>&1; then
        pages=$(pdfinfo "$out/sheet.pdf" | awk '/^Pages:/ { print $2 }')
        [ "${pages:-0}" -ge 2 ] || fail "the installed kelo-cli export --pdf drew ${pages:-no} pages for two layers"
    else
        fail "the installed kelo-cli export --pdf failed: $(cat "$out/export.log")"
    fi
    kill "$sim_pid"
    wait "$sim_pid" || true
fi

version=$(dpkg-deb -f "$main_deb" Version)
[ "$("$build/src/cli/kelo-cli" --version)" = "kelo-cli $version" ] || fail "kelo-cli --version is not $version"

if [ "$failures" -gt 0 ]; then
    echo "$failures problems in $(basename "$main_deb")"
    exit 1
fi
echo "$(basename "$main_deb") and $(basename "$sim_deb") hold what they should"
