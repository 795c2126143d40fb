# Shared by the scripts: package installation and the build. Source it, do not run it.

STOWBOX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Packages that building Stowbox needs on Debian 12.
STOWBOX_BUILD_PACKAGES=(g++ make cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
  libgl-dev libssl-dev openssl ca-certificates librsvg2-bin)

# What scripts/fuzz needs beyond the build: clang with libFuzzer and the sanitizers.
STOWBOX_FUZZ_PACKAGES=(clang)

# What the window needs at run time beyond the build: a font (the dialogs are laid out for a
# small sans font) and fontconfig to find it.
STOWBOX_GUI_PACKAGES=(fontconfig fonts-dejavu-core adwaita-icon-theme)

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
