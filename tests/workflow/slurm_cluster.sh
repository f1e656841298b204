#!/usr/bin/env bash
# A single-node SLURM cluster on this machine, for the workflow's cluster tests: controller and
# compute node on this host, accounting through slurmdbd and MariaDB, all from Debian's packages
# (slurm-wlm, munge, slurmdbd, mariadb-server) and started by hand, since nothing is started for
# them. Nothing else on the machine is touched: the cluster has its own munge key and socket,
# every daemon listens on 127.0.0.1 on free ports chosen at start, and all its state, logs,
# sockets and PID files are under DIR.
#
# Usage: slurm_cluster.sh start DIR    (DIR: a path without blanks; made if missing)
#        slurm_cluster.sh stop DIR     (cancels every job, then stops each daemon by its PID)
#
# A client of the cluster needs SLURM_CONF=DIR/etc/slurm.conf and USER set. The cluster has the
# partition "debug" (the default) and the account "zendrel", which holds the user who started it.
set -euo pipefail

usage() {
    echo "Usage: $0 start DIR | stop DIR" >&2
    exit 2
}
[ $# -eq 2 ] || usage
command=$1
case $2 in
/*) dir=$2 ;;
*) dir=$PWD/$2 ;;
esac
case $dir in *[[:space:]]*)
    echo "The cluster's directory must have no blanks: \"$dir\"" >&2
    exit 2
    ;;
esac

# The daemons in the order they are stopped, the reverse of the order they start in.
daemons=(slurmd slurmctld slurmdbd mariadbd munged)

running() {
    local pid_file=$dir/run/$1.pid
    [ -s "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null
}

stop_daemon() {
    local pid_file=$dir/run/$1.pid pid
    [ -s "$pid_file" ] || return 0
    pid=$(cat "$pid_file")
    if kill "$pid" 2>/dev/null; then
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            echo "$1 (process $pid) did not stop in 10 s: killed" >&2
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -f "$pid_file"
}

stop() {
    export SLURM_CONF=$dir/etc/slurm.conf
    # A job step outlives slurmd; the jobs end first, so that nothing of the cluster is left.
    if running slurmctld && running slurmd; then
        scancel --quiet --full "--user=$(id -un)" 2>/dev/null || true
        for _ in $(seq 150); do
            [ -z "$(squeue --noheader --format=%i 2>/dev/null)" ] && break
            sleep 0.2
        done
    fi
    for daemon in "${daemons[@]}"; do
        stop_daemon "$daemon"
    done
}

# Waits up to 30 s for a command to succeed; says which step failed and where its log is.
wait_for() {
    local what=$1 log=$2
    shift 2
    for _ in $(seq 150); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    echo "The test cluster's $what did not come up; see $log" >&2
    return 1
}

free_ports() {
    python3 -c '
import socket
sockets = [socket.socket() for _ in range(int(__import__("sys").argv[1]))]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in sockets))' "$1"
}

start() {
    local missing=() tool
    for tool in slurmctld slurmd slurmdbd sbatch sacct sacctmgr munged mungekey mariadbd \
        mariadb-install-db mariadb mariadb-admin python3; do
        command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null ||
            missing+=("$tool")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "missing tools: ${missing[*]} (apt-get install slurm-wlm munge slurmdbd mariadb-server)" >&2
        exit 1
    fi
    export PATH=$PATH:/usr/sbin
    for daemon in "${daemons[@]}"; do
        if running "$daemon"; then
            echo "A cluster already runs in \"$dir\" ($daemon, process $(cat "$dir/run/$daemon.pid"))" >&2
            exit 1
        fi
    done
    trap 'stop' ERR
    mkdir -p "$dir"/{etc,munge,state,spool,log,run,mysql,mysql-run,jobs}
    chmod 700 "$dir/munge"
    local user host ctld_port slurmd_port dbd_port db_port
    user=$(id -un)
    host=$(hostname -s)
    read -r ctld_port slurmd_port dbd_port db_port < <(free_ports 4)

    [ -s "$dir/munge/munge.key" ] || mungekey --create --keyfile="$dir/munge/munge.key"
    chmod 400 "$dir/munge/munge.key"
    munged --force --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
        --pid-file="$dir/run/munged.pid" --log-file="$dir/log/munged.log" \
        --seed-file="$dir/run/munged.seed"
    wait_for munge "$dir/log/munged.log" sh -c \
        "munge --socket='$dir/munge/munge.socket' --no-input | unmunge --socket='$dir/munge/munge.socket'"

    # Small InnoDB files: the test's accounting is a few hundred jobs.
    local small=(--innodb-log-file-size=8M --innodb-buffer-pool-size=32M)
    [ -d "$dir/mysql/mysql" ] || mariadb-install-db --no-defaults --datadir="$dir/mysql" --user="$user" \
        --auth-root-authentication-method=socket --skip-test-db "${small[@]}" \
        >"$dir/log/mariadb-install.log" 2>&1
    setsid mariadbd --no-defaults --datadir="$dir/mysql" --user="$user" "${small[@]}" --bind-address=127.0.0.1 \
        --port="$db_port" --socket="$dir/mysql-run/mysqld.sock" --pid-file="$dir/run/mariadbd.pid" \
        --log-error="$dir/log/mariadbd.err" --skip-name-resolve </dev/null >/dev/null 2>&1 &
    wait_for MariaDB "$dir/log/mariadbd.err" \
        mariadb-admin --no-defaults --socket="$dir/mysql-run/mysqld.sock" --user=root ping
    # The password only guards a database that listens on 127.0.0.1 for the length of a test.
    mariadb --no-defaults --socket="$dir/mysql-run/mysqld.sock" --user=root -e "
        CREATE DATABASE IF NOT EXISTS slurm_acct_db;
        CREATE USER IF NOT EXISTS 'slurm'@'127.0.0.1' IDENTIFIED BY 'test-cluster';
        GRANT ALL ON slurm_acct_db.* TO 'slurm'@'127.0.0.1';"

    # slurmdbd reads slurmdbd.conf from beside $SLURM_CONF; it must be private to its user.
    cat >"$dir/etc/slurmdbd.conf" <<CONF
AuthType=auth/munge
AuthInfo=socket=$dir/munge/munge.socket
DbdHost=localhost
DbdAddr=127.0.0.1
DbdPort=$dbd_port
CommunicationParameters=NoInAddrAny
SlurmUser=$user
LogFile=$dir/log/slurmdbd.log
PidFile=$dir/run/slurmdbd.pid
StorageType=accounting_storage/mysql
StorageHost=127.0.0.1
StoragePort=$db_port
StorageUser=slurm
StoragePass=test-cluster
StorageLoc=slurm_acct_db
CONF
    chmod 600 "$dir/etc/slurmdbd.conf"
    local memory
    memory=$(free -m | awk '/^Mem:/ { print int($2 * 0.9) }')
    # AccountingStoragePass names the munge socket for the connection to slurmdbd: AuthInfo is
    # not used for it. NoCtldInAddrAny and NoInAddrAny bind the daemons to the addresses given
    # here (127.0.0.1) rather than to every address of the host.
    cat >"$dir/etc/slurm.conf" <<CONF
ClusterName=zendrel-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$dir/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/slurmd-%n
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
ReturnToService=2
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
JobAcctGatherType=jobacct_gather/linux
AccountingStorageType=accounting_storage/slurmdbd
AccountingStorageHost=localhost
AccountingStoragePort=$dbd_port
AccountingStoragePass=$dir/munge/munge.socket
JobCompType=jobcomp/none
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=$memory State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
    export SLURM_CONF=$dir/etc/slurm.conf
    slurmdbd
    wait_for slurmdbd "$dir/log/slurmdbd.log" sacctmgr --noheader list cluster
    sacctmgr --immediate add cluster zendrel-test >/dev/null 2>&1 || true
    sacctmgr --immediate add account zendrel cluster=zendrel-test >/dev/null 2>&1 || true
    sacctmgr --immediate add user "$user" account=zendrel cluster=zendrel-test >/dev/null 2>&1 || true
    slurmctld
    wait_for slurmctld "$dir/log/slurmctld.log" scontrol ping
    slurmd
    wait_for "compute node" "$dir/log/slurmd.log" sh -c "sinfo --noheader --format=%T | grep -qx idle"
    trap - ERR
    echo "SLURM cluster up: SLURM_CONF=$SLURM_CONF"
}

case $command in
start) start ;;
stop) stop ;;
*) usage ;;
esac
