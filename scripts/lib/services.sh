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

# services_start: starts every service the test suite needs. None yet: the unit tests use fakes
# behind the ports, and the tests that need the reference gateway start and stop their own
# gateway processes on free ports of 127.0.0.1.
services_start() {
    :
}
