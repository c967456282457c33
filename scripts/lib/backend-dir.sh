# Sourced: `backend_dir NAME` sets BACKEND_DIR to the folder for a throw-away local backend
# cluster, build/NAME. As root the cluster runs as lumivarrent-pg, which must be able to enter
# the checkout; below a closed folder (root's home) a temporary folder is used instead, named in
# BACKEND_TMP_DIR for the caller to remove.
backend_dir() {
  local root=${LUMI_ROOT:-$PWD}
  BACKEND_TMP_DIR=""
  BACKEND_DIR=$root/build/$1
  mkdir -p "$root/build"
  if [ "$(id -u)" -eq 0 ] && ! runuser -u lumivarrent-pg -- test -x "$root/build" 2>/dev/null; then
    BACKEND_TMP_DIR=$(mktemp -d "/tmp/lumivarrent-$1.XXXXXX")
    chmod 711 "$BACKEND_TMP_DIR"
    BACKEND_DIR=$BACKEND_TMP_DIR/cluster
    echo "lumivarrent-pg cannot enter $root/build; the cluster lives in $BACKEND_TMP_DIR"
  fi
}
