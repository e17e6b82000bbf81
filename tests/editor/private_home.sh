# Sourced by the scripts that drive the standalone program on a virtual X display.
#
# run_in_private_home <seconds> <screen WxH> <arguments of the calling script...>
# On the first call, runs the calling script again inside a virtual X display of that size, with
# an empty home folder of its own, and exits with its status: the program's settings file and the
# preset folder are made there, so the program starts at the default state and interface size
# and never touches the user's files. Inside that run, it only returns.
run_in_private_home() {
    if [ "${NIVOLA_PRIVATE_HOME:-}" = "$HOME" ]; then
        export ASAN_OPTIONS=detect_leaks=0
        return 0
    fi

    local seconds=$1 screen=$2 scratch status=0
    shift 2
    scratch=$(mktemp -d)
    mkdir -p "$scratch/home"
    HOME="$scratch/home" NIVOLA_PRIVATE_HOME="$scratch/home" \
        timeout "$seconds" xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" bash "$0" "$@" || status=$?
    rm -rf "$scratch"
    exit "$status"
}
