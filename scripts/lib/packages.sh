# Debian packages that building, running and testing Quillmark need, and a helper that installs
# the missing ones. Sourced by scripts/setup.

# Build tools and libraries.
QM_BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-websockets-dev
    libpulse-dev libsoxr-dev qtkeychain-qt6-dev
    libx11-dev libxfixes-dev libxdamage-dev libxtst-dev libxkbcommon-dev libxcb1-dev libxcb-xkb-dev
    qt6-qpa-plugins
    qt6-declarative-dev qt6-declarative-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
    qt6-svg-dev libglib2.0-dev
    libpocketsphinx-dev libespeak-ng-dev qt6-httpserver-dev
)

# What the interface loads at run time: QML modules, the SVG image plugin, the voice of the
# spoken introduction (espeak-ng, run as a program of its own), fonts (text and colour emoji for
# transcripts); the reference gateway's speech models (recognition and synthesis).
QM_RUNTIME_PACKAGES=(
    qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
    qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
    qml6-module-qtquick-shapes qml6-module-qtquick-window qml6-module-qtwebengine
    libqt6svg6 fonts-inter fonts-dejavu-core fonts-noto-color-emoji
    espeak-ng pocketsphinx-en-us espeak-ng-data
)

# Tests, benchmarks and the fuzzer (GNOME's keyboard settings schemas for the desktop shortcut).
QM_TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev openssl
    clang libclang-rt-14-dev
    pulseaudio pulseaudio-utils espeak-ng sox
    xvfb xauth dbus python3-dbusmock openbox x11-utils x11-xkb-utils xterm xcompmgr
    desktop-file-utils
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
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}
