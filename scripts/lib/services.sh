# The services that tests need, in one place. scripts/test starts what the tests need with
# services_start and stops everything it started with services_stop_all, also on failure.
# A service is added as a start function here that runs it through services_spawn.

QM_SERVICE_PIDS=()
QM_SERVICE_NAMES=()
QM_SERVICE_LOGS=${QM_SERVICE_LOGS:-$(mktemp -d)}

# services_spawn NAME COMMAND...: runs COMMAND in the background, its output in
# $QM_SERVICE_LOGS/NAME.log, and remembers it so that services_stop_all stops it.
services_spawn() {
    local name=$1
    shift
    "$@" >"$QM_SERVICE_LOGS/$name.log" 2>&1 &
    QM_SERVICE_PIDS+=("$!")
    QM_SERVICE_NAMES+=("$name")
}

# services_stop_all: stops the services in the reverse order of their start; a service that
# does not end within 5 seconds of SIGTERM is killed.
services_stop_all() {
    local i pid tries
    for ((i = ${#QM_SERVICE_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${QM_SERVICE_PIDS[i]}
        kill -TERM "$pid" 2>/dev/null || continue
        for ((tries = 0; tries < 50; tries++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            echo "services: ${QM_SERVICE_NAMES[i]} did not stop; killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
        fi
        wait "$pid" 2>/dev/null || true
    done
    QM_SERVICE_PIDS=()
    QM_SERVICE_NAMES=()
}

# start_pulseaudio: a private PulseAudio server with a null sink "spk" as the speaker (the
# default output) and a virtual microphone "vmic" (the default input) fed by playing into the
# null sink "micfeed". Exports XDG_RUNTIME_DIR and PULSE_SERVER for the tests.
start_pulseaudio() {
    local runtime config
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    config="$runtime/test.pa"
    cat >"$config" <<'PA'
load-module module-native-protocol-unix auth-anonymous=1 socket=/tmp/quillmark-test-pulse/native
load-module module-null-sink sink_name=spk sink_properties=device.description=VirtualSpeaker rate=48000
load-module module-null-sink sink_name=micfeed sink_properties=device.description=MicFeed rate=48000
load-module module-remap-source master=micfeed.monitor source_name=vmic source_properties=device.description=VirtualMic
set-default-sink spk
set-default-source vmic
PA
    sed -i "s|/tmp/quillmark-test-pulse/native|$runtime/pulse/native|" "$config"
    mkdir -p "$runtime/pulse"
    export XDG_RUNTIME_DIR=$runtime
    export PULSE_SERVER="unix:$runtime/pulse/native"
    services_spawn pulseaudio pulseaudio --daemonize=no --exit-idle-time=-1 -n -F "$config" \
        --log-target=stderr
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        pactl info >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "services: PulseAudio did not start; see $QM_SERVICE_LOGS/pulseaudio.log" >&2
    return 1
}

# services_track NAME PID: remembers a service that started itself in the background.
services_track() {
    QM_SERVICE_NAMES+=("$1")
    QM_SERVICE_PIDS+=("$2")
}

# start_xvfb: an X server at 1920x1080 on a free display; exports DISPLAY. Xvfb picks the
# display itself (a socket left behind by a killed server does not fool it) and writes its
# number only once it accepts connections; it never resets when its last client leaves.
start_xvfb() {
    local number="$QM_SERVICE_LOGS/xvfb.display" tries display
    : >"$number"
    services_spawn xvfb bash -c 'exec Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp \
        -noreset 3>"$0"' "$number"
    for ((tries = 0; tries < 100; tries++)); do
        display=$(tr -dc 0-9 <"$number")
        if [ -n "$display" ]; then
            export DISPLAY=":$display"
            xprop -root -len 0 _NET_SUPPORTED >/dev/null 2>&1 && return 0
        fi
        sleep 0.1
    done
    echo "services: Xvfb did not start; see $QM_SERVICE_LOGS/xvfb.log" >&2
    return 1
}

# start_window_manager: openbox on $DISPLAY, so that the active window is tracked
# (_NET_ACTIVE_WINDOW) as on a desktop. Its default configuration binds Alt+Space to its window
# menu; here that binding is left out, as on a desktop whose user gave the key to Quillmark, so
# that the program can take its hot key. An openbox that does not manage the screen within 10
# seconds is stopped and started again, twice at most; each attempt keeps its own log.
start_window_manager() {
    local attempt tries pid log=openbox config="$QM_SERVICE_LOGS/openbox-rc.xml"
    sed '/<keybind key="A-space">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$config" || return 1
    for ((attempt = 1; attempt <= 3; attempt++)); do
        ((attempt > 1)) && log=openbox-$attempt
        services_spawn "$log" openbox --sm-disable --config-file "$config"
        pid=${QM_SERVICE_PIDS[-1]}
        for ((tries = 0; tries < 100; tries++)); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        echo "services: openbox did not start (attempt $attempt); see $QM_SERVICE_LOGS/$log.log" >&2
    done
    echo "services: the window manager did not start" >&2
    return 1
}

# start_session_bus: a private D-Bus session bus; exports DBUS_SESSION_BUS_ADDRESS, so that
# nothing reaches (or autolaunches) another bus.
start_session_bus() {
    local output address pid
    output=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || return 1
    address=$(printf '%s\n' "$output" | sed -n 1p)
    pid=$(printf '%s\n' "$output" | sed -n 2p)
    services_track dbus "$pid"
    export DBUS_SESSION_BUS_ADDRESS=$address
}

# wait_for_bus_name NAME: waits up to 10 s until NAME has an owner on the session bus.
wait_for_bus_name() {
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null |
            grep -q 'boolean true' && return 0
        sleep 0.1
    done
    return 1
}

# start_keyring: gnome-keyring's Secret Service on the private bus, with a fresh login keyring
# that is unlocked. Its data and control folders are the run's own (XDG_RUNTIME_DIR comes from
# start_pulseaudio), so it never joins a daemon of another session.
start_keyring() {
    local data pid
    data=$(mktemp -d)
    echo -n quillmark-test | XDG_DATA_HOME=$data XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$data} \
        gnome-keyring-daemon --unlock --components=secrets >/dev/null \
        2>"$QM_SERVICE_LOGS/keyring.log" || return 1
    pid=$(pgrep -n -x gnome-keyring-d) || return 1
    services_track keyring "$pid"
    wait_for_bus_name org.freedesktop.secrets && return 0
    echo "services: the keyring did not start; see $QM_SERVICE_LOGS/keyring.log" >&2
    return 1
}

# start_notification_service: a service on the private bus that owns
# org.freedesktop.Notifications and records the calls it gets.
start_notification_service() {
    services_spawn notifications /usr/bin/python3 -m dbusmock --session --template notification_daemon
    wait_for_bus_name org.freedesktop.Notifications && return 0
    echo "services: the notification service did not start; see $QM_SERVICE_LOGS/notifications.log" >&2
    return 1
}

# The identity platform's emulator, from the npm registry, in build/node.
QM_FIREBASE_TOOLS_VERSION=15.37.0

# install_identity_emulator ROOT: installs firebase-tools (once) under ROOT/build/node.
install_identity_emulator() {
    local prefix="$1/build/node"
    if [ -x "$prefix/node_modules/.bin/firebase" ] &&
        grep -q "\"version\": \"$QM_FIREBASE_TOOLS_VERSION\"" \
            "$prefix/node_modules/firebase-tools/package.json" 2>/dev/null; then
        return 0
    fi
    # The machine's Node.js and npm where it has them (Debian's otherwise).
    if ! command -v npm >/dev/null; then
        # shellcheck source=packages.sh
        source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
        qm_install_packages nodejs npm
    fi
    mkdir -p "$prefix"
    NO_UPDATE_NOTIFIER=1 npm install --prefix "$prefix" --no-audit --no-fund --loglevel=error \
        "firebase-tools@$QM_FIREBASE_TOOLS_VERSION"
}

# free_port: a TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_identity_emulator ROOT [PROJECT]: the auth emulator on 127.0.0.1 and free ports (project
# PROJECT, demo-test by default); exports FIREBASE_AUTH_EMULATOR_HOST.
start_identity_emulator() {
    local root=$1 project=${2:-demo-test} config tries auth hub logging
    auth=$(free_port) && hub=$(free_port) && logging=$(free_port) || return 1
    config="$QM_SERVICE_LOGS/firebase.json"
    printf '{"emulators":{"singleProjectMode":true,"auth":{"host":"127.0.0.1","port":%s},"hub":{"host":"127.0.0.1","port":%s},"logging":{"host":"127.0.0.1","port":%s},"ui":{"enabled":false}}}\n' \
        "$auth" "$hub" "$logging" >"$config"
    # Run from the log folder: the emulator writes its debug log into its working directory.
    NO_UPDATE_NOTIFIER=1 services_spawn identity-emulator bash -c 'cd "$0" && exec "$@"' \
        "$QM_SERVICE_LOGS" "$root/build/node/node_modules/.bin/firebase" \
        emulators:start --only auth --project "$project" --config "$config"
    for ((tries = 0; tries < 600; tries++)); do
        if curl -s -o /dev/null "http://127.0.0.1:$auth/"; then
            export FIREBASE_AUTH_EMULATOR_HOST="127.0.0.1:$auth"
            return 0
        fi
        sleep 0.1
    done
    echo "services: the identity emulator did not start; see $QM_SERVICE_LOGS/identity-emulator.log" >&2
    return 1
}

# services_start ROOT: starts every service the test suite needs. The tests that need the reference
# gateway start and stop their own gateway processes on free ports of 127.0.0.1.
services_start() {
    start_pulseaudio && start_xvfb && start_session_bus && start_window_manager &&
        start_notification_service && start_keyring && start_identity_emulator "$1"
}
