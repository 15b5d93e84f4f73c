# Sourced by tools/run.sh and tools/test.sh.
#
# run_as_sudo_user SCRIPT ARGS...: when this runs as root through sudo, the
# caller has installed the packages as root; this hands the old build folders
# back to the user who ran sudo and runs SCRIPT again as that user, with their
# home folder. The plug-in then goes into their ~/.vst3 and every build file is
# theirs. Returns without doing anything otherwise (a plain user, or root
# logged in as root).
sudo_user_wanted() {
    [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "${SUDO_USER}" != root ]
}

run_as_sudo_user() {
    local script="$1" root d
    shift
    root="$(cd "$(dirname "$script")/.." && pwd)"
    # Earlier runs under sudo left root-owned build trees behind.
    for d in "$root"/build "$root"/build-*; do
        [ -e "$d" ] && chown -R "${SUDO_UID}:${SUDO_GID}" "$d"
    done
    exec sudo -u "$SUDO_USER" -H -- bash "$script" "$@"
}
