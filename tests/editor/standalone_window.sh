# Sourced by the scripts that start the standalone program on a display.
#
# wait_for_window <pid>: sets `window` to the program's visible window, waiting up to 30 seconds;
# ends the calling script with a failure when the program ends first or no window appears.
wait_for_window() {
    local pid=$1
    window=
    for _ in $(seq 1 300); do
        window=$(xdotool search --onlyvisible --name '^Nivola$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "the standalone program ended before showing its window"
            exit 1
        fi
        sleep 0.1
    done
    echo "no window named Nivola appeared"
    exit 1
}
