#!/usr/bin/env bash
# Screenshots of the program the way a user gets there: the virtual receiver
# plays its RTK log into a pseudo-terminal, the program starts under Xvfb, the
# port name is typed into the port box and "연결" pressed with the keyboard
# (docs/live-view.png); 20 s are recorded at interval 0 and the file opened
# with "저장된 파일 열기 및 그래프 분석" (docs/analysis-altitude.png), then
# charted as Latitude over Longitude (docs/analysis-track.png) and zoomed with
# the mouse wheel (docs/analysis-zoom.png); the precision report with its
# deviation scatter (docs/analysis-precision.png); a raw NMEA log compared
# with itself moved east (docs/analysis-compare.png,
# docs/analysis-difference.png); the live view with the
# receiver silent for five seconds (docs/live-stale.png); the NTRIP dialog
# and the corrections' status from the test caster (docs/ntrip-*.png); the
# "위성" window (docs/sky-window.png).
set -euo pipefail
cd "$(dirname "$0")/.."
docs=$(realpath -m "${1:-docs}")

bash scripts/deps.sh xvfb xdotool imagemagick
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target nmea_reader_final virtual_receiver ntrip_caster >/dev/null

source tools/live_session.sh
start_live_session 1100x760x24
sleep 4
import -window "$main" "$docs/live-view.png"
xdotool mousemove --window "$main" 123 433 click --repeat 3 1 type 0   # interval 0
xdotool mousemove --window "$main" 250 474 click 1                # 기록 시작
sleep 20
xdotool mousemove --window "$main" 747 474 click 1                # 기록 중지
sleep 1
xdotool key Return                                                # 저장 완료: OK
sleep 0.5
csv=$(ls "$work"/*.csv | head -n 1)

xdotool mousemove --window "$main" 500 537 click 1                # 저장된 파일 열기 및 그래프 분석
sleep 1.5
xdotool type --delay 10 "$csv"
xdotool key Return
window=$(xdotool search --sync --name '\.csv')
sleep 2
import -window "$window" "$docs/analysis-altitude.png"

# Latitude over Longitude: the focus is on the X box; typing picks a column.
xdotool windowfocus --sync "$window" type --delay 30 "Longitude"
xdotool key Tab
xdotool type --delay 30 "Latitude"
xdotool key Tab space                                             # 그래프 그리기
sleep 2
import -window "$window" "$docs/analysis-track.png"

xdotool mousemove --window "$window" 450 400 click --repeat 4 --delay 150 4   # wheel: zoom in
sleep 1
import -window "$window" "$docs/analysis-zoom.png"

xdotool mousemove --window "$window" 100 45 click 1               # the "정밀도 분석" tab
sleep 2
import -window "$window" "$docs/analysis-precision.png"

# A receiver's raw NMEA log (the RTK capture the virtual receiver plays),
# opened the same way, and the same log moved 0.25 m east added with
# "비교할 파일 추가": the two reports side by side (docs/analysis-compare.png)
# and their differences at the epochs they share (docs/analysis-difference.png).
raw=$work/receiver.nmea
cp tests/data/rosnmea-ublox-rtk-fixed-2hz.nmea "$raw"
python3 tools/shift_nmea.py "$raw" "$work/moved-east.nmea" 0.25
xdotool windowraise "$main"
xdotool mousemove --window "$main" 500 537 click 1                # 저장된 파일 열기 및 그래프 분석
sleep 1.5
xdotool type --delay 10 "$raw"
xdotool key Return
raw_window=$(xdotool search --sync --name '\.nmea$')
sleep 2
xdotool mousemove --window "$raw_window" 603 18 click 1           # 비교할 파일 추가
sleep 1.5
xdotool type --delay 10 "$work/moved-east.nmea"
xdotool key Return
sleep 2
xdotool mousemove --window "$raw_window" 100 45 click 1           # 정밀도 분석
sleep 2
import -window "$raw_window" "$docs/analysis-compare.png"
xdotool mousemove --window "$raw_window" 190 45 click 1           # 두 파일 차이
sleep 2
import -window "$raw_window" "$docs/analysis-difference.png"

kill -STOP "$receiver"                                            # the receiver falls silent
xdotool windowraise "$main"
sleep 5.5
import -window "$main" "$docs/live-stale.png"
kill -CONT "$receiver"

# Corrections from the test caster, with the keyboard alone: caster and port
# typed, the sourcetable fetched and its VRS stream picked, user and
# password (docs/ntrip-dialog.png); then "연결" and, once the corrections
# flow to the receiver, the status under the button (docs/ntrip-status.png).
caster_port=$((21000 + RANDOM % 1000))
build/tools/ntrip_caster --port "$caster_port" --user rover --password 'corrections' >"$work/caster.out" &
pids+=($!)
sleep 1
xdotool windowraise "$main"
xdotool mousemove --window "$main" 68 157 click 1                 # NTRIP
dialog=$(xdotool search --sync --name '^NTRIP$')
sleep 0.5
xdotool windowfocus --sync "$dialog" type --delay 20 "127.0.0.1"
xdotool key Tab ctrl+a type --delay 20 "$caster_port"
xdotool key Tab Tab Tab space                                     # 소스테이블
sleep 1.5
xdotool key Down                                                  # the second stream, the VRS
xdotool key Tab type --delay 20 "rover"
xdotool key Tab type --delay 20 "corrections"
sleep 0.5
import -window "$dialog" "$docs/ntrip-dialog.png"
xdotool key Return                                                # 연결
sleep 5
import -window "$main" "$docs/ntrip-status.png"

# The satellites: "위성" beside "NTRIP" opens their window (docs/sky-window.png).
xdotool windowraise "$main"
xdotool mousemove --window "$main" 170 157 click 1                # 위성
sky=$(xdotool search --sync --name '^위성$')
sleep 4
import -window "$sky" "$docs/sky-window.png"
echo "Saved screenshots in $docs (receiver on $device, file $(basename "$csv"))"
