# Shared by the scripts: package installation and the build. Source it, do not run it.

STOWBOX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Packages that building Stowbox needs on Debian 12.
STOWBOX_BUILD_PACKAGES=(g++ make cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
  libgl-dev libssl-dev openssl ca-certificates librsvg2-bin libsodium-dev
  qtkeychain-qt6-dev qt6-networkauth-dev qt6-l10n-tools)

# What scripts/fuzz needs beyond the build: clang with libFuzzer and the sanitizers.
STOWBOX_FUZZ_PACKAGES=(clang)

# What scripts/package needs beyond the build: CPack finds the binaries with file and their
# libraries' packages with dpkg-shlibdeps (dpkg-dev).
STOWBOX_PACKAGE_PACKAGES=(dpkg-dev file)

# What the window needs at run time beyond the build: a font (the dialogs are laid out for a
# small sans font) and fontconfig to find it; Qt's translations for the standard dialogs.
STOWBOX_GUI_PACKAGES=(fontconfig fonts-dejavu-core adwaita-icon-theme qt6-translations-l10n)

_apt_updated=0

# Installs the named Debian packages that are not installed yet, non-interactively.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  if [ $_apt_updated -eq 0 ]; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    _apt_updated=1
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures and builds into $1 with build type $2: everything, or only the targets after it.
stowbox_build() {
  local dir=$1 type=$2
  shift 2
  cmake -S "$STOWBOX_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)" ${1:+--target "$@"}
}

# Runs a command as root, through sudo when this shell is not root.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# start_private_stack DIR DEFAULT_BASE_PORT [--throwaway]
# Installs and starts a private mail stack in DIR on MAILSTACK_BASE_PORT (DEFAULT_BASE_PORT when
# unset), writes its env file DIR/env.sh and exports STOWBOX_MAILSTACK_DIR and
# STOWBOX_MAILSTACK_ENV. The daemons run as other users and must enter DIR, so it is a short,
# world-searchable directory (not mktemp -d). With --throwaway the stack is stopped and DIR
# removed when the script exits.
start_private_stack() {
  export MAILSTACK_BASE_PORT=${MAILSTACK_BASE_PORT:-$2}
  _start_stack "$1" "$MAILSTACK_BASE_PORT" dovecot "${3:-}"
  export STOWBOX_MAILSTACK_DIR=$1 STOWBOX_MAILSTACK_ENV=$1/env.sh
}

# start_flavour_stack FLAVOUR DIR BASE_PORT [--throwaway]
# The same for another IMAP server (see scripts/mailstack start), without OAuth; exports
# STOWBOX_MAILSTACK_DIR_<FLAVOUR> (upper case, "-" as "_"), where the tests of that flavour look.
start_flavour_stack() {
  local flavour=$1 var
  MAILSTACK_OAUTH=0 _start_stack "$2" "$3" "$flavour" "${4:-}"
  var=STOWBOX_MAILSTACK_DIR_$(tr a-z- A-Z_ <<<"$flavour")
  export "$var=$2"
}

# start_small_stack DIR BASE_PORT [--throwaway]
# A default Dovecot whose server refuses messages above 1 MiB (Postfix's limit and Dovecot's
# quota), for what only a server's own refusal shows; exports STOWBOX_MAILSTACK_DIR_SMALL.
start_small_stack() {
  MAILSTACK_OAUTH=0 MAILSTACK_SIZE_LIMIT=1048576 _start_stack "$1" "$2" dovecot "${3:-}"
  export STOWBOX_MAILSTACK_DIR_SMALL=$1
}

_stowbox_throwaway_stacks=()
_stowbox_stack_installed=0

# Stops the stacks started with --throwaway and removes their directories. A stack that did not
# stop keeps its directory, where its pid files are.
_stop_throwaway_stacks() {
  local dir
  for dir in "${_stowbox_throwaway_stacks[@]}"; do
    as_root "$STOWBOX_ROOT/scripts/mailstack" stop "$dir" && rm -rf "$dir"
  done
}

# _start_stack DIR BASE_PORT FLAVOUR [--throwaway]
_start_stack() {
  local dir=$1 mailstack=$STOWBOX_ROOT/scripts/mailstack
  if [ $_stowbox_stack_installed -eq 0 ]; then
    as_root "$mailstack" install
    _stowbox_stack_installed=1
  fi
  mkdir -p -m 755 "$dir"
  if [ "${4:-}" = --throwaway ]; then
    _stowbox_throwaway_stacks+=("$dir")
    trap _stop_throwaway_stacks EXIT
  fi
  # Spelled out: sudo does not pass the caller's environment on.
  as_root env MAILSTACK_BASE_PORT="$2" MAILSTACK_OAUTH="${MAILSTACK_OAUTH:-}" \
    MAILSTACK_SIZE_LIMIT="${MAILSTACK_SIZE_LIMIT:-}" "$mailstack" start "$dir" "$3"
  (umask 077 && as_root "$mailstack" env "$dir" >"$dir/env.sh")
}
