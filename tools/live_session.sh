# Sourced by the scripts that run the real program under Xvfb: starts the
# X server, the virtual receiver (with the arguments given) and a copy of the
# program in a folder of its own (where it saves), types the receiver's
# device into the port box and presses "연결" with the keyboard, as a user
# would. Leaves $work, $device, $receiver (pid), $program (pid) and $main
# (the main window) set; everything stops when the calling script exits.
# Usage: start_live_session SCREEN [virtual_receiver arguments...]
start_live_session() {
    local screen=$1
    shift
    work=$(mktemp -d)
    pids=()
    trap 'kill -CONT "${receiver:-0}" 2>/dev/null || true; kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
    cp build/app/nmea_reader_final build/app/zeltra.png "$work/"

    local display=:$((70 + RANDOM % 29))
    Xvfb "$display" -screen 0 "$screen" >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=$display QT_QPA_PLATFORM=xcb
    sleep 1
    build/tools/virtual_receiver "$@" >"$work/receiver.out" &
    receiver=$!
    pids+=($receiver)
    for _ in $(seq 50); do grep -q '/dev/' "$work/receiver.out" 2>/dev/null && break; sleep 0.1; done
    device=$(grep -o '/dev/[^ ]*' "$work/receiver.out" | head -n 1)

    "$work/nmea_reader_final" >/dev/null 2>&1 &
    program=$!
    pids+=($program)
    main=$(xdotool search --sync --name 'ZELTRA NMEA Reader')
    sleep 1
    xdotool windowfocus --sync "$main" key ctrl+a type --delay 20 "$device"
    xdotool key Tab Tab Tab space # 연결
}
