# The queue, the block of its operation policy in cupsd.conf and the print server, as all maintainer
# scripts of the package see them.
queue=Tessaro_Brevimo_Fax
ppd=/usr/share/ppd/brevimo/brevimo.ppd
policy=/usr/share/brevimo/cups-policy.conf
cupsd_conf=/etc/cups/cupsd.conf
block_begin='### BEGIN brevimo: the operation policy of the queue Tessaro_Brevimo_Fax (kept by the package brevimo)'
block_end='### END brevimo'
add_command="lpadmin -p $queue -E -v brevimo:/ -P $ppd -D \"Tessaro Brevimo Fax\" -o printer-is-shared=false -o printer-error-policy=abort-job -o printer-op-policy=brevimo"

# True when a print server answers (the one the system's client configuration names; a socket-activated
# one is started by the question).
cups_running() {
    command -v lpstat >/dev/null 2>&1 || return 1
    [ "$(LC_ALL=C lpstat -r 2>/dev/null)" = "scheduler is running" ]
}

# cupsd.conf without the policy block, on standard output. A begin line without its end line leaves the
# file as it is and ends with 2: what follows it is the administrator's, not ours.
without_block() {
    awk -v begin="$block_begin" -v end="$block_end" '
        !inside && $0 == begin { inside = 1; held = $0 "\n"; next }
        inside && $0 == end { inside = 0; held = ""; next }
        inside { held = held $0 "\n"; next }
        { print }
        END { if (inside) { printf "%s", held; exit 2 } }' "$cupsd_conf"
}

# A temporary file beside cupsd.conf, for its replacement.
conf_draft() {
    mktemp "$cupsd_conf.brevimo.XXXXXX"
}

# Puts the file $1 in place of cupsd.conf, with its owner and mode, when the two differ; true when it did.
replace_conf() {
    if cmp -s "$1" "$cupsd_conf"; then
        rm -f "$1"
        return 1
    fi
    if ! { chown --reference="$cupsd_conf" "$1" && chmod --reference="$cupsd_conf" "$1" &&
        mv -f "$1" "$cupsd_conf"; }; then
        rm -f "$1"
        echo "brevimo: $cupsd_conf konnte nicht geschrieben werden." >&2
        return 1
    fi
}

# Has the print server that reads /etc/cups read its configuration again, through the service manager
# that runs it (invoke-rc.d: systemd's unit or the init script; a local policy may deny it), else by
# SIGHUP to the running scheduler, and waits until it answers again. The scheduler's own start re-executes
# it as "cupsd -C /etc/cups/cupsd.conf -s /etc/cups/cups-files.conf": a cupsd is told apart by the
# configuration it names, not by its options. One started with another configuration is left alone.
reload_cups() {
    if ! { command -v invoke-rc.d >/dev/null 2>&1 && invoke-rc.d --quiet --disclose-deny cups reload >/dev/null 2>&1; }; then
        signal_cups
    fi
    # The scheduler answers again once it has read its configuration.
    tries=0
    sleep 1
    while ! cups_running && [ "$tries" -lt 30 ]; do
        tries=$((tries + 1))
        sleep 1
    done
}

# SIGHUP to every running cupsd that reads /etc/cups/cupsd.conf: named by -c or -C, or by default.
signal_cups() {
    for exe in /proc/[0-9]*/exe; do
        [ "$(readlink "$exe" 2>/dev/null)" = /usr/sbin/cupsd ] || continue
        pid=${exe#/proc/}
        pid=${pid%/exe}
        conf=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null |
            awk 'previous == "-c" || previous == "-C" { print; exit } { previous = $0 }')
        if [ -z "$conf" ] || [ "$conf" = "$cupsd_conf" ]; then
            kill -HUP "$pid" 2>/dev/null || true
        fi
    done
}

inconsistent_block() {
    echo "brevimo: In $cupsd_conf fehlt das Ende des Abschnitts von brevimo (\"$block_end\"); die Datei bleibt unverändert." >&2
}
