# Debian packages that building, running and testing Quillmark need, and a helper that installs
# the missing ones. Sourced by scripts/setup.

# The libraries and tools of the build, and what the programs load at run time (Qt's plugins and
# QML modules, the libraries that Qt's X11 plugin and the keyring library open when they find
# them, fonts, the voice of the spoken introduction, the reference gateway's speech models) are
# the ones debian/control names, so that a build here and the packages agree.
qm_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# qm_control_packages STANZA FIELD: the package names in a field of debian/control's stanza
# (STANZA is "Source" or a binary package's name), without versions, architecture or profile
# restrictions, architecture qualifiers, alternatives after the first, or substitution variables.
# Field names match in any case; comment lines are skipped.
qm_control_packages() {
    awk -v stanza="$1" -v field="$2" '
        { sub(/\r$/, "") }
        /^#/ { next }
        /^[ \t]*$/ { inside = 0; infield = 0; next }
        /^[^ \t]/ {
            infield = 0
            name = tolower(substr($0, 1, index($0, ":") - 1))
            value = substr($0, index($0, ":") + 1)
            gsub(/[ \t]/, "", value)
            if (name == "source") inside = (stanza == "Source")
            if (name == "package") inside = (value == stanza)
            if (inside && name == tolower(field)) { infield = 1; $0 = substr($0, index($0, ":") + 1) }
        }
        inside && infield { list = list " " $0 }
        END {
            n = split(list, items, ",")
            for (i = 1; i <= n; i++) {
                item = items[i]
                sub(/\|.*/, "", item)
                gsub(/\([^)]*\)|\[[^]]*\]|<[^>]*>/, "", item)
                sub(/:[a-z0-9-]+/, "", item)
                gsub(/[ \t]/, "", item)
                if (item != "" && item !~ /^\$/ && item !~ /^debhelper-compat/) print item
            }
        }' "$qm_root/debian/control"
}

mapfile -t QM_BUILD_PACKAGES < <(echo g++; qm_control_packages Source Build-Depends)
mapfile -t QM_RUNTIME_PACKAGES < <(qm_control_packages quillmark Depends
                                   qm_control_packages quillmark-gateway Depends)

# What scripts/package needs beside the build dependencies (dpkg-buildpackage checks that
# build-essential is installed).
QM_PACKAGING_PACKAGES=(build-essential debhelper)

# Tests, benchmarks and the fuzzer (GNOME's keyboard settings schemas for the desktop shortcut;
# the checkers of the packages' metadata).
QM_TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev openssl
    clang libclang-rt-14-dev
    pulseaudio pulseaudio-utils espeak-ng sox
    xvfb xauth dbus python3-dbusmock openbox x11-utils x11-xkb-utils xterm xcompmgr
    desktop-file-utils appstream lintian libglib2.0-bin
    python3-gi gir1.2-gtk-3.0
    curl gnome-keyring
    qml6-module-qttest locales
    gnome-settings-daemon-common
)

# qm_install_packages PACKAGE...: installs the packages that are not installed yet.
qm_install_packages() {
    local missing=() package
    for package in "$@"; do
        if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}
