# Sourced by tools/run.sh and tools/test.sh.
#
# sudo_user_wanted: true when this runs as root through sudo on behalf of
# another user.
# run_as_sudo_user SCRIPT ARGS...: once the caller has installed the packages
# as root, hands any build trees an earlier run left owned by root back to
# that user and runs SCRIPT again as them, with their home folder. The
# plug-in then goes into their ~/.vst3 and every build file is theirs.
sudo_user_wanted() {
    [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "${SUDO_USER}" != root ]
}

run_as_sudo_user() {
    local script="$1" checkout home d
    shift
    checkout="$(cd "$(dirname "$script")/.." && pwd)"
    home="$(getent passwd "$SUDO_USER" | cut -d: -f6)"
    for d in "$checkout"/build "$checkout"/build-*; do
        if [ -e "$d" ]; then chown -R "$(id -u "$SUDO_USER"):$(id -g "$SUDO_USER")" "$d"; fi
    done
    exec runuser -u "$SUDO_USER" -- env -u SUDO_USER -u SUDO_UID -u SUDO_GID -u SUDO_COMMAND \
        HOME="$home" USER="$SUDO_USER" LOGNAME="$SUDO_USER" bash "$script" "$@"
}
