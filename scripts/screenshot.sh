#!/usr/bin/env bash
# Takes a screenshot of the program on the demo farm under Xvfb, for the README.
#   scripts/screenshot.sh [MODE] [OUTPUT.png] [SECONDS]
#     main            the main window with a failed job picked     (docs/screenshot.png)
#     submission      a Blender submission form filled from a job file   (docs/submission.png)
#     preview         the preview of a rendered job's frames             (docs/preview.png)
#     administration  the Administration pane, checked               (docs/administration.png)
#   SECONDS (12) is how long the program runs before the picture; `scripts/screenshot.sh OUT.png`
#   still takes the main picture. Builds first if needed. The farm and the program run on free
#   loopback ports and in temporary folders, so this never touches a farm or settings of yours.
# The steps are made with xdotool, as a person would click; where to click is read from the
# program's read-only test probe.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=main
case "${1:-}" in
main | submission | preview | administration)
    mode=$1
    shift
    ;;
-h | --help)
    sed -n '2,12p' "$0"
    exit 0
    ;;
*.png | '') ;;
*)
    echo "unknown mode '$1': main, submission, preview or administration" >&2
    exit 2
    ;;
esac
case $mode in
main) output=${1:-docs/screenshot.png} ;;
*) output=${1:-docs/$mode.png} ;;
esac
seconds=${2:-12}
[ -x build/vornui/vornui ] || bash scripts/build.sh
mkdir -p "$(dirname "$output")"
rm -f "$output"
state=$(mktemp -d /tmp/vornui-shot-farm.XXXXXX)
home=$(mktemp -d /tmp/vornui-shot-home.XXXXXX)
cleanup() {
    kill "$farm_pid" 2>/dev/null || true
    wait "$farm_pid" 2>/dev/null || true
    rm -rf "$state" "$home"
}
build/vornfarm/app/vornfarm --demo --port 0 --worker-port 0 --proxy-port 0 --recovery-port 0 \
    --state-dir "$state" --reset >"$state/farm.out" 2>&1 &
farm_pid=$!
trap cleanup EXIT
for _ in $(seq 1 200); do
    grep -q "^vornfarm ready " "$state/farm.out" && break
    sleep 0.1
done
# The program finds the farm's live feed on the ports its ready line names.
ready=$(grep -m1 "^vornfarm ready " "$state/farm.out")
export VORN_PROXY_PORT=$(sed -n 's/.*proxy=ws:[^ ]*:\([0-9]*\)\/.*/\1/p' <<<"$ready")
export VORN_PROXY_RECOVERY_PORT=$(sed -n 's/.*recovery=[^ ]*:\([0-9]*\) .*/\1/p' <<<"$ready")
supervisor_port=$(sed -n 's/.*supervisor=[^ ]*:\([0-9]*\) .*/\1/p' <<<"$ready")

arguments=()
export VORN_TEST_DISMISS_DIALOGS=1
case $mode in
submission)
    # A form is a dialog: it must stay open for its picture.
    unset VORN_TEST_DISMISS_DIALOGS
    cat >"$home/job.json" <<'EOF'
{"name": "shot_010_lighting_v003", "priority": 60, "account": "lighting",
 "package": {"submitType": "blender", "range": "1-120",
             "scene": "/projects/vorn_demo/shots/shot_010/lighting_v003.blend",
             "output": "/projects/vorn_demo/render/shot_010/lighting_v003.####.exr"}}
EOF
    arguments=(--submitJSON "$home/job.json")
    ;;
administration)
    # This computer runs the farm's supervisor as a service: the pane shows its log.
    export VORN_SERVICE_DIR=$home/services VORNUI_SERVICE_BACKEND=pidfile
    build/vornfarm/app/vornfarm service install supervisor -- --state-dir "$state" \
        --port "$supervisor_port" >/dev/null
    ;;
esac

HOME=$home XDG_CONFIG_HOME=$home XDG_RUNTIME_DIR=$home VN_CONFIG_DIR=$state \
VORN_TEST_EXIT_AFTER_MS=$((seconds * 1000)) VORN_TEST_PROBE=$home/probe \
VORN_TEST_SCREENSHOT="$(realpath -m "$output")" SHOT_MODE=$mode \
    xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
        build/vornui/vornui "$@" &
        program=$!
        python3 - 2>&3 <<"PY" || echo "screenshot: the steps of $SHOT_MODE did not all run" >&3
import json, os, socket, subprocess, sys, time

mode = os.environ["SHOT_MODE"]


def ask(query, limit=60):
    """The probe'"'"'s answer once it is found, else the last answer."""
    end = time.time() + limit
    while True:
        try:
            with socket.socket(socket.AF_UNIX) as s:
                s.connect(os.environ["VORN_TEST_PROBE"])
                s.sendall(json.dumps(query).encode() + b"\n")
                data = b""
                while not data.endswith(b"\n"):
                    data += s.recv(65536) or b"\n"
            answer = json.loads(data or b"{}")
        except (OSError, ValueError):
            answer = {}
        if answer.get("found") or time.time() > end:
            return answer
        time.sleep(0.2)


def click(rect, count=1):
    if "x" not in rect:
        raise SystemExit("nothing to click: %r" % rect)
    x, y = rect["x"] + rect["w"] // 2, rect["y"] + rect["h"] // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(count),
                    "1"], check=True)


def entry(answer, text):
    for item in answer.get("entries", answer.get("menus", [])):
        if item.get("text", "").replace("&", "").strip() == text:
            return item
    raise SystemExit("no entry %r" % text)


def wait_for(found, what, limit=30):
    end = time.time() + limit
    while not found():
        if time.time() > end:
            raise SystemExit("%s did not come" % what)
        time.sleep(0.2)


def popup_entry(text):
    """The entry of that text in the open menu, once the menu shows it."""
    wait_for(lambda: any(item.get("text", "").replace("&", "").strip() == text
                         for item in ask({"q": "popup"}).get("entries", [])), repr(text))
    return entry(ask({"q": "popup"}), text)


def menu(*path):
    click(entry(ask({"q": "window"}), path[0]))
    for text in path[1:]:
        click(popup_entry(text))


def float_dock(name, width, height):
    """Takes a pane out of the window (a double click on its title) and sizes it."""
    dock = ask({"q": "widget", "name": name})
    click({"x": dock["x"] + 60, "y": dock["y"] + 2, "w": 0, "h": 16}, 2)
    end = time.time() + 30
    while not ask({"q": "widget", "name": name}).get("floating") and time.time() < end:
        time.sleep(0.2)
    title = dock["text"]
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % title,
                    "windowsize", str(width), str(height), "windowmove", "40", "40"], check=True)


def wait_jobs():
    end = time.time() + 60
    while (not ask({"q": "window"}).get("visible")
           or ask({"q": "tree", "in": "MainCustomJobDock"}).get("items", 0) == 0
           or not ask({"q": "widget", "name": "searchText"}).get("visible")):
        if time.time() > end:
            raise SystemExit("the job list stayed empty")
        time.sleep(0.2)


if mode == "submission":
    ask({"q": "widget", "name": "SubmissionView"})
elif mode == "main":
    wait_jobs()
    # A failed job, so the picture shows a job with its frames and details.
    click(ask({"q": "row", "in": "MainCustomJobDock", "column": "Status", "text": "failed"}))
elif mode == "preview":
    wait_jobs()
    # A rendered job of the demo farm, found by typing its name in the search field.
    click(ask({"q": "widget", "in": "MainCustomJobDock", "name": "searchText"}))
    subprocess.run(["xdotool", "type", "--delay", "20", "comp_010_v003"], check=True)
    end = time.time() + 30
    while ask({"q": "tree", "in": "MainCustomJobDock"}).get("items") != 1 and time.time() < end:
        time.sleep(0.2)
    click(ask({"q": "row", "in": "MainCustomJobDock", "column": "Name", "text": "comp_010_v003"}))
    click(ask({"q": "tab", "text": "Preview"}))
    wait_for(lambda: ask({"q": "widget", "name": "previewDock"}).get("visible"), "the preview")
    float_dock("previewDock", 1100, 760)
elif mode == "administration":
    wait_jobs()
    menu("View", "Panels", "Administration")
    box = ask({"q": "groupBox", "name": "administationGroup"})
    click(box["mark"])
    float_dock("administrationDock", 1200, 640)
PY
        wait $program' shot "${arguments[@]}" 3>&2 >"$state/program.out" 2>&1
if [ ! -s "$output" ]; then
    echo "no picture: the program said" >&2
    tail -20 "$state/program.out" >&2
    exit 1
fi
echo "screenshot: $output"
