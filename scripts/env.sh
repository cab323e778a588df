# Sourced by the project's scripts: compiler cache settings shared by every build folder.
export CCACHE_SLOPPINESS=time_macros
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
ZELK_JOBS="${ZELK_JOBS:-$(nproc)}"
