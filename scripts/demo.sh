#!/usr/bin/env bash
# The demo of a first run, as a user would set it up: a folder "Demo" beside the program with a
# project of two QUIK legs (SBER against SBERP), a moving average on the chart, a short strategy
# script and the folder of a simulated QUIK terminal, and the application settings naming the
# project. The simulated terminal feeds a random walk of both prices and executes the orders.
# The project has a DDE service name of its own, so its terminal feeds Kalvoris only when
# Kalvoris started on the demo, never another project that a start dialog chose.
#
#   bash scripts/demo.sh set-up FOLDER      sets the demo up in FOLDER (the program's folder)
#   source scripts/demo.sh                  gives the functions below to another script

# The application settings are read as the program reads its INI files: lines end in LF or
# CR LF (another CR reads as a blank), names of sections and keys are trimmed and compared
# without case, the first section of a name and the first key in it count, values are trimmed of
# blanks and of one pair of enclosing quotes.

# The value of KEY in SECTION of the INI file FILE; fails when the file or the key is missing.
demo_ini_value() {
  [ -f "$1" ] || return 1
  LC_ALL=C awk -v section="$2" -v key="$3" '
    function trim(t) { sub(/^[ \t]+/, "", t); sub(/[ \t]+$/, "", t); return t }
    BEGIN { inside = 0; seen = 0; found = 0 }
    {
      sub(/\r$/, ""); gsub(/\r/, " ")
      t = trim($0)
      if (length(t) >= 2 && substr(t, 1, 1) == "[" && index(t, "]") > 0) {
        name = trim(substr(t, 2, index(t, "]") - 2))
        inside = !seen && tolower(name) == tolower(section)
        if (inside) seen = 1
        next
      }
      eq = index(t, "=")
      if (!inside || t == "" || substr(t, 1, 1) == ";" || eq <= 1) next
      if (tolower(trim(substr(t, 1, eq - 1))) != tolower(key)) next
      v = trim(substr(t, eq + 1))
      q = substr(v, 1, 1)
      if (length(v) >= 2 && (q == "\"" || q == "'\''") && substr(v, length(v)) == q)
        v = substr(v, 2, length(v) - 2)
      print v
      found = 1
      exit
    }
    END { exit found ? 0 : 1 }' "$1"
}

# A stored path as the program takes it: '\' read as '/', relative to the program's folder.
demo_stored_path() {
  local path="${2//\\//}"
  [ -z "$path" ] && return 0
  case "$path" in
    /*) echo "$path" ;;
    *) echo "$1/$path" ;;
  esac
}

# The last project (the settings' current project file), when it exists.
demo_last_project() {
  local path
  path=$(demo_stored_path "$1" "$(demo_ini_value "$1/Kalvoris.ini" CurrentSettings SettingsFile)")
  [ -n "$path" ] && [ -f "$path" ] && echo "$path"
  return 0
}

# The recent projects the start dialog offers, one a line: the entries Path_0, Path_1, ... up to
# the first missing number, those that name an existing file.
demo_recent_projects() {
  local n=0 entry path
  while entry=$(demo_ini_value "$1/Kalvoris.ini" LastProjects "Path_$n"); do
    path=$(demo_stored_path "$1" "$entry")
    [ -n "$path" ] && [ -f "$path" ] && echo "$path"
    n=$((n + 1))
  done
  return 0
}

# Whether the next start has a project: the start dialog offers recent ones, or the last one
# opens. Without either the program starts on an empty unnamed project.
demo_project_named() {
  [ -n "$(demo_recent_projects "$1")" ] || [ -n "$(demo_last_project "$1")" ]
}

# Whether the next start opens the demo by itself: no start dialog, and the demo is the last
# project.
demo_in_use() {
  local last
  [ -z "$(demo_recent_projects "$1")" ] || return 1
  last=$(demo_last_project "$1")
  [ -n "$last" ] && [ "$last" -ef "$1/Demo/Demo.ini" ]
}

# Whether the next start may open the demo: it opens by itself, or the start dialog offers it.
demo_offered() {
  local path
  demo_in_use "$1" && return 0
  while IFS= read -r path; do
    [ "$path" -ef "$1/Demo/Demo.ini" ] && return 0
  done < <(demo_recent_projects "$1")
  return 1
}

# The demo project's DDE service name, the program's own when it names none.
demo_service() {
  local name
  name=$(demo_ini_value "$1/Demo/Demo.ini" Common DdeServiceName)
  echo "${name:-Kalvoris}"
}

# Whether the demo's terminal is to run beside the next start: whenever the demo may be the
# project in use. A demo set up with the program's own service name would feed any project
# chosen at the start, so it is fed only when it opens by itself.
demo_feed_wanted() {
  if [ "$(demo_service "$1")" = Kalvoris ]; then
    demo_in_use "$1"
  else
    demo_offered "$1"
  fi
}

# What scripts/run.sh does before the start: sets the demo up when the next start would have no
# project, then says whether the demo's terminal is to run beside it.
demo_prepare() {
  if ! demo_project_named "$1"; then
    demo_set_up "$1"
  fi
  demo_feed_wanted "$1"
}

# The simulated terminal's scenario: both legs quoted, their balances following the fills,
# every table exported, then a random walk of the prices, four quotes a second, while the orders
# are executed. The export is restarted every two seconds, as a QUIK user restarts it each time
# Kalvoris asks for it (after clearing or loading data, a time-frame or leg change, a new or
# opened project). Written afresh at each start, so an earlier demo plays the current one.
demo_write_scenario() {
  cat > "$1/quik-walk.txt" <<'EOF'
# The simulated QUIK terminal of the demo.
param SBER Sberbank 300.00 300.01 300.00 0.01
param SBERP Sberbank-p 298.00 298.01 298.00 0.01
spot SBER 0 10
spot SBERP 0 10
export all
restart 2000
walk SBER 300 SBERP 298 4
EOF
}

# Sets the current project of the application settings FILE to PATH: the SettingsFile key of the
# first CurrentSettings section is replaced, or added to that section, or the section is added.
# The file keeps its line ends (CR LF unless it has only LF ones).
demo_name_in_settings() {
  local settings="$1" eol=$'\r' updated
  if [ ! -f "$settings" ]; then
    printf '[CurrentSettings]\r\nLanguage=\r\nSettingsFile=%s\r\n' "$2" > "$settings"
    return
  fi
  if [ -s "$settings" ] && ! grep -q $'\r$' "$settings"; then
    eol=""
  fi
  updated=$(LC_ALL=C awk -v path="$2" -v eol="$eol" '
    function trim(t) { sub(/^[ \t]+/, "", t); sub(/[ \t]+$/, "", t); return t }
    function add() { print "SettingsFile=" path eol; done = 1 }
    BEGIN { inside = 0; seen = 0; done = 0 }
    {
      line = $0
      sub(/\r$/, "", line)
      t = trim(line)
      gsub(/\r/, " ", t)
      if (length(t) >= 2 && substr(t, 1, 1) == "[" && index(t, "]") > 0) {
        if (inside && !done) add()
        name = trim(substr(t, 2, index(t, "]") - 2))
        inside = !seen && tolower(name) == "currentsettings"
        if (inside) seen = 1
        print
        next
      }
      eq = index(t, "=")
      if (inside && !done && eq > 1 && substr(t, 1, 1) != ";" &&
          tolower(trim(substr(t, 1, eq - 1))) == "settingsfile") {
        add()
        next
      }
      print
    }
    END {
      if (inside && !done) add()
      if (!seen) { print "[CurrentSettings]" eol; add() }
    }' "$settings"; echo x)
  printf '%s' "${updated%x}" > "$settings"
}

demo_set_up() {
  local folder="$1"
  local demo="$folder/Demo"
  mkdir -p "$demo/QUIK"
  demo="$(cd "$demo" && pwd)"
  # Files are written with CR LF line ends, as the program writes them.
  # An earlier demo keeps what the user made of it: its files are written only when missing.
  [ -f "$demo/Demo.ini" ] || sed 's/$/\r/' > "$demo/Demo.ini" <<EOF
[Common]
QuikPath=$demo/QUIK
ClientCode=DEMO
MicexAccount=L01-00000F00
FortsAccount=
MicexForwardAccount=
DdeServiceName=KalvorisDemo
SystemID=1
TransID=1
SignalInstrument=-1
QuikHistorySource=0
QuikResetTime=03:00:00
DataFileName=DemoData.txt
TimeFrame=0
ChartUpdateMode=1
ChartUpdatePeriod=500
ScriptFileName=DemoScript.txt
MaxQuantity=2
TradeQuantity=1
SessionOpenTime=0
SessionCloseTime=235959
[TQBR_SBERP]
Terminal=0
ClassCode=TQBR
SecCode=SBERP
LotSize=10
MinPriceStep=0.01
Weight=1
MinSharesCountStep=1
SpredSide=1
CollectData=1
[TQBR_SBER]
Terminal=0
ClassCode=TQBR
SecCode=SBER
LotSize=10
MinPriceStep=0.01
Weight=1
MinSharesCountStep=1
SpredSide=-1
CollectData=1
[Function_0]
Name=Moving Average
InputParam0=0
InputParam1=40
OutputParam0_IdName=MA
OutputParam0_Color=clBlue
[GlobVar_0]
Name=band
Value=0.15
EOF
  [ -f "$demo/DemoScript.txt" ] || sed 's/$/\r/' > "$demo/DemoScript.txt" <<'EOF'
// Demo strategy: the spread SBER - SBERP goes back to its moving average.
// Hold one unit bought while the offer lies the band below the average, one
// unit sold while the bid lies the band above it; "band" is a script
// parameter of the project. Each new signal is written to the log once.
var band, mid, side;

main() {
  if (barcount() < 40) { return 0; }
  mid = serievalue("MA", 0);
  if (mid == null) { return 0; }
  band = getglobal("band");
  if (getspreadoffer() < mid - band) {
    if (side != 1) {
      side = 1;
      print("Demo: buy signal at " + tostr(floor(getspreadoffer() * 100 + 0.5) / 100));
    }
    if (getbalancedquantity() < 1) { buyspread(1); }
  }
  if (getspreadbid() > mid + band) {
    if (side != -1) {
      side = -1;
      print("Demo: sell signal at " + tostr(floor(getspreadbid() * 100 + 0.5) / 100));
    }
    if (getbalancedquantity() > -1) { sellspread(1); }
  }
  return 0;
}
EOF
  demo_write_scenario "$demo"
  # The application settings name the demo; the other settings (the language, the recent
  # projects) stay.
  demo_name_in_settings "$folder/Kalvoris.ini" Demo/Demo.ini
  echo "Demo set up in $demo"
}

demo_terminal_pid=""

# Starts the simulated QUIK terminal of the demo; it waits, as long as Kalvoris runs, for a
# DDE server of the demo's service name.
demo_start_terminal() {
  local bin="$1"
  local demo="$bin/Demo"
  demo_write_scenario "$demo"
  "$bin/quik-terminal" --service "$(demo_service "$bin")" --connect-wait 2000000000 \
    --quik-folder "$demo/QUIK" --scenario "$demo/quik-walk.txt" > "$demo/quik-terminal.log" 2>&1 &
  demo_terminal_pid=$!
}

demo_stop_terminal() {
  if [ -n "$demo_terminal_pid" ]; then
    kill "$demo_terminal_pid" 2>/dev/null || true
    wait "$demo_terminal_pid" 2>/dev/null || true
    demo_terminal_pid=""
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case "${1:-}" in
    set-up) demo_set_up "${2:?the program folder}" ;;
    *) echo "usage: $0 set-up FOLDER" >&2; exit 2 ;;
  esac
fi
