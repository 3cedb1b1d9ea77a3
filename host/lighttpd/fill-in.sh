# Sourced by the scripts that start lighttpd (scripts/serve, scripts/bench, scripts/test-leaks).
#
#   lighttpd_conf TEMPLATE OUTPUT NAME=VALUE...
# Writes OUTPUT from TEMPLATE (one of the *.conf.in beside this file) with every @NAME@ given
# replaced by its VALUE; a VALUE may not hold '|'.
lighttpd_conf() {
  local template=$1 output=$2 pair edits=()
  shift 2
  for pair; do edits+=(-e "s|@${pair%%=*}@|${pair#*=}|g"); done
  sed "${edits[@]}" "$template" >"$output"
}
