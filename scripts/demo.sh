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

# Whether the application settings in the folder name a project.
demo_project_named() {
  local settings="$1/Kalvoris.ini"
  [ -f "$settings" ] && grep -Eiq '^(SettingsFile|Path_[0-9]+)=.+' "$settings"
}

# Whether the application settings name the demo as the last project.
demo_in_use() {
  local settings="$1/Kalvoris.ini"
  [ -f "$settings" ] && grep -Eiq '^SettingsFile=(.*[/\\])?Demo[/\\]Demo\.ini' "$settings"
}

# Whether the next start may open the demo: it is the last project or one of the recent ones
# that the start dialog offers.
demo_offered() {
  local settings="$1/Kalvoris.ini"
  [ -f "$1/Demo/Demo.ini" ] && [ -f "$settings" ] &&
    grep -Eiq '^(SettingsFile|Path_[0-9]+)=(.*[/\\])?Demo[/\\]Demo\.ini' "$settings"
}

# The demo project's DDE service name, the program's own when it names none.
demo_service() {
  local name
  name=$(grep -Ei '^DdeServiceName=' "$1/Demo/Demo.ini" 2>/dev/null | head -n 1 | cut -d= -f2- |
    tr -d '\r')
  echo "${name:-Kalvoris}"
}

# Whether the demo's terminal is to run beside the next start: whenever the demo may be the
# project in use. A demo set up with the program's own service name would feed any project
# chosen at the start, so it is fed only when it is the last project, as it was set up then.
demo_feed_wanted() {
  if [ "$(demo_service "$1")" = Kalvoris ]; then
    demo_in_use "$1" && [ -f "$1/Demo/Demo.ini" ]
  else
    demo_offered "$1"
  fi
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
  # The application settings name the demo; the other settings (the language) stay.
  local settings="$folder/Kalvoris.ini"
  if [ ! -f "$settings" ]; then
    printf '[CurrentSettings]\r\nLanguage=\r\nSettingsFile=Demo/Demo.ini\r\n' > "$settings"
  elif grep -Eiq '^SettingsFile=' "$settings"; then
    sed -i -E 's|^([Ss][Ee][Tt][Tt][Ii][Nn][Gg][Ss][Ff][Ii][Ll][Ee])=[^\r]*|\1=Demo/Demo.ini|' "$settings"
  elif grep -Eiq '^\[CurrentSettings\]' "$settings"; then
    sed -i -E 's|^(\[[Cc][Uu][Rr][Rr][Ee][Nn][Tt][Ss][Ee][Tt][Tt][Ii][Nn][Gg][Ss]\])\r?$|&\nSettingsFile=Demo/Demo.ini\r|' "$settings"
  else
    printf '[CurrentSettings]\r\nSettingsFile=Demo/Demo.ini\r\n' >> "$settings"
  fi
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
