#!/usr/bin/env python3
"""Kill, server-stop and damaged-file campaign for the runs that write a whole
data store (not part of CTest: it takes minutes and needs its own server).

    python3 scripts/fault-campaign.py BUILD_DIR [--tries 100] [--stops 20] [--damaged 200]

For each of convert, copy (file to file, file to server, server to file) and
import into a server, velmo-cli is killed (SIGKILL) at a random moment of a
run, `--tries` times; the target must then be absent, as it was, or complete.
The server cases also stop a throwaway server (scripts/test-server.sh, never
the shared test server) at a random moment, `--stops` times. Finally the
conversion runs on `--damaged` damaged copies of a version-1 file (bytes
flipped, the file cut short): each must end in a refusal that names what is
wrong, or in a target that passes PRAGMA integrity_check and holds only valid
UTF-8 text. Prints the figures; exits 1 when any run broke a rule.
"""
import argparse
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cli(build, *args, timeout=120):
    return subprocess.run([os.path.join(build, "cli", "velmo-cli"), *args], capture_output=True, text=True,
                          timeout=timeout)


def info(build, path):
    r = cli(build, "info", path)
    return r.stdout if r.returncode == 0 else None


def file_state(path):
    if not os.path.exists(path):
        return "absent"
    with open(path, "rb") as f:
        return f.read()


def integrity_ok(path):
    try:
        db = sqlite3.connect("file:" + path + "?mode=ro", uri=True)
        db.text_factory = bytes
        ok = db.execute("PRAGMA integrity_check").fetchone()[0] == b"ok"
        for (table,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'").fetchall():
            for row in db.execute('SELECT * FROM "%s"' % table.decode()):
                for v in row:
                    if isinstance(v, bytes):
                        v.decode("utf-8")  # raises on bytes that are no UTF-8
        db.close()
        return ok
    except (sqlite3.DatabaseError, UnicodeDecodeError):
        return False


def leftovers(folder):
    return [n for n in os.listdir(folder) if n.startswith("TMP")]


class Server:
    """A throwaway server of scripts/test-server.sh."""

    def __init__(self):
        out = subprocess.run(["bash", os.path.join(ROOT, "scripts", "test-server.sh"), "start"], check=True,
                             capture_output=True, text=True).stdout
        env = dict(part.split("=", 1) for part in out.replace("export ", "").strip().split(" "))
        self.dir = env["VELMO_TEST_PG_DIR"]
        self.admin = env["VELMO_TEST_PG_URI"].strip("'")
        self.n = 0

    def uri(self, db):
        return self.admin.replace("/postgres?", "/%s?" % db)

    def psql(self, uri, sql):
        return subprocess.run(["psql", "-qAtX", uri, "-c", sql], capture_output=True, text=True, timeout=60)

    def new_db(self):
        self.n += 1
        name = "camp%d" % self.n
        self.psql(self.admin, "CREATE DATABASE %s TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'"
                  % name)
        return self.uri(name)

    def tables(self, uri):
        r = self.psql(uri, "SELECT tablename FROM pg_tables WHERE schemaname = current_schema() ORDER BY 1")
        return r.stdout.split()

    def pg_ctl(self, *args):
        bins = sorted(os.listdir("/usr/lib/postgresql"))
        pg_ctl = os.path.join("/usr/lib/postgresql", bins[-1], "bin", "pg_ctl")
        cmd = [pg_ctl, "-D", os.path.join(self.dir, "data"), *args]
        if os.geteuid() == 0:
            cmd = ["runuser", "-u", "postgres", "--"] + cmd
        subprocess.run(cmd, capture_output=True, timeout=120)

    def stop_now(self):
        self.pg_ctl("-m", "immediate", "-w", "stop")

    def start(self):
        self.pg_ctl("-l", os.path.join(self.dir, "server.log"), "-w", "-o",
                    "-c listen_addresses='' -c unix_socket_directories=%s -c fsync=off" % self.dir, "start")

    def close(self):
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "test-server.sh"), "stop", self.dir],
                       capture_output=True)


def run_interrupted(build, args, delay, interrupt=None):
    """Starts velmo-cli, waits delay seconds, then kills it (or calls
    interrupt); returns the exit status (None when killed)."""
    p = subprocess.Popen([os.path.join(build, "cli", "velmo-cli"), *args], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE)
    try:
        p.wait(timeout=delay)
        return p.returncode, p.stderr.read().decode(errors="replace")
    except subprocess.TimeoutExpired:
        pass
    if interrupt:
        interrupt()
        try:
            p.wait(timeout=120)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            return "hang", ""
        return p.returncode, p.stderr.read().decode(errors="replace")
    p.send_signal(signal.SIGKILL)
    p.wait()
    return None, ""


def show(name, counts):
    """Prints the figures of a case as soon as it is done."""
    print("%s: %s" % (name, ", ".join("%s %s" % (k, v) for k, v in counts.items())), flush=True)


def timed(build, args):
    t = time.monotonic()
    r = cli(build, *args)
    return time.monotonic() - t, r


def make_sources(build, work):
    """A version-1 file and a current file with some 50,000 structure lines,
    items and partners."""
    csv = os.path.join(work, "s.csv")
    with open(csv, "w", encoding="cp932", newline="") as f:
        for i in range(50000):
            f.write("P%d,C%d,%d,1,0\r\n" % (i // 10, i, i % 7 + 1))
    items = os.path.join(work, "i.csv")
    with open(items, "w", encoding="cp932", newline="") as f:
        for i in range(5000):
            f.write("C%d,0,部品%d,ﾌﾞﾋﾝ,,,,,0,,個,%d,0,0,0,0,1,S1,箱,10,倉庫,工程,ライン,,,,備考\r\n" % (i, i, i))
    current = os.path.join(work, "current.mdb")
    r = cli(build, "import", current, "--structure", csv, "--items", items)
    assert r.returncode == 0, r.stderr
    v1 = os.path.join(work, "v1.mdb")
    r = cli(build, "new", v1, "--version", "1")
    assert r.returncode == 0, r.stderr
    db = sqlite3.connect(v1)
    db.execute("ATTACH ? AS cur", (current,))
    db.execute("INSERT INTO iStruct SELECT CD1, CD2, CAST(INZU AS INTEGER), CAST(KFLG AS TEXT), CAST(CFLG AS TEXT) "
               "FROM cur.iStruct")
    db.execute("INSERT INTO MasItem SELECT * FROM cur.MasItem")
    db.commit()
    db.execute("DETACH cur")
    db.close()
    return current, v1


def campaign_kills(build, work, server, tries, figures, bad):
    current, v1 = make_sources(build, work)
    expected = info(build, current)
    server_source = server.new_db()
    assert cli(build, "copy", current, server_source).returncode == 0
    folder = os.path.join(work, "out")
    os.makedirs(folder, exist_ok=True)

    def reset(target, before):
        if os.path.exists(target):
            os.unlink(target)
        if before is not None:
            shutil.copy(before, target)

    def file_case(name, args_for, target, before):
        reset(target, before)
        took, r = timed(build, args_for())
        assert r.returncode == 0, r.stderr
        counts = {"absent": 0, "as it was": 0, "complete": 0, "finished before the kill": 0, "BAD": 0}
        for i in range(tries):
            reset(target, before)
            state = file_state(target)
            status, err = run_interrupted(build, args_for(), random.uniform(0, took * 1.2))
            now = file_state(target)
            if status == 0:
                counts["finished before the kill"] += 1
                outcome = "complete" if integrity_ok(target) and info(build, target) == expected else "BAD"
            elif now == "absent":
                outcome = "absent" if state == "absent" else "BAD"
            elif now == state:
                outcome = "as it was"
            elif integrity_ok(target) and info(build, target) == expected:
                outcome = "complete"
            else:
                outcome = "BAD"
            counts[outcome] += 1
            if outcome == "BAD":
                bad.append("%s try %d: %r %s" % (name, i, status, err))
        counts["leftovers before the next run"] = len(leftovers(folder))
        cli(build, "new", os.path.join(folder, "sweep.mdb"), "--force")
        counts["leftovers after it"] = len(leftovers(folder))
        figures[name] = counts
        show(name, counts)

    target = os.path.join(folder, "target.mdb")
    before = os.path.join(work, "before.mdb")
    shutil.copy(current, before)  # a converted file of other data is what stands at the target
    cli(build, "new", before, "--force")
    file_case("convert (over an earlier target)", lambda: ["convert", v1, target], target, before)
    file_case("convert (new target)", lambda: ["convert", v1, target], target, None)
    file_case("copy file to file", lambda: ["copy", current, target], target, None)
    file_case("copy server to file", lambda: ["copy", server_source, target], target, None)

    def server_case(name, args_for, n, interrupt_maker=None):
        uri = server.new_db()
        took, r = timed(build, args_for(uri))
        assert r.returncode == 0, r.stderr
        want = info(build, uri)
        counts = {"as it was": 0, "complete": 0, "finished before the interruption": 0, "BAD": 0}
        for i in range(n):
            uri = server.new_db()
            status, err = run_interrupted(build, args_for(uri), random.uniform(0, took * 1.2),
                                          interrupt_maker() if interrupt_maker else None)
            if interrupt_maker:
                server.start()
            if status == 0:
                counts["finished before the interruption"] += 1
            tables = server.tables(uri)
            if status == "hang":
                outcome = "BAD"
            elif not tables:
                outcome = "as it was"
            elif info(build, uri) == want:
                outcome = "complete"
            else:
                outcome = "BAD"
            if status not in (None, 0) and not err.startswith("velmo-cli: "):
                outcome = "BAD"
            counts[outcome] += 1
            if outcome == "BAD":
                bad.append("%s try %d: %r %s tables %s" % (name, i, status, err, tables))
        figures[name] = counts
        show(name, counts)

    csv = os.path.join(work, "s.csv")
    server_case("copy file to server", lambda uri: ["copy", current, uri], tries)
    server_case("import into server", lambda uri: ["import", uri, "--structure", csv], tries)
    return current, v1, server_case, csv


def campaign_stops(build, server, stops, current, csv, server_case):
    def stopper():
        return server.stop_now
    server_case("copy file to server, server stopped", lambda uri: ["copy", current, uri], stops, stopper)
    server_case("import into server, server stopped", lambda uri: ["import", uri, "--structure", csv], stops,
                stopper)


def campaign_damaged(build, work, v1, n, figures, bad):
    with open(v1, "rb") as f:
        original = f.read()
    folder = os.path.join(work, "damaged")
    os.makedirs(folder, exist_ok=True)
    counts = {"refused": 0, "converted, integrity ok, text valid": 0, "BAD": 0}
    reasons = {}
    for i in range(n):
        data = bytearray(original)
        if i % 10 == 9:
            data = data[:random.randrange(100, len(data))]  # cut short
        else:
            for _ in range(random.randint(1, 8)):
                data[random.randrange(100, len(data))] ^= 1 << random.randrange(8)
        src = os.path.join(folder, "src.mdb")
        dst = os.path.join(folder, "dst.mdb")
        for p in (src, dst):
            if os.path.exists(p):
                os.unlink(p)
        with open(src, "wb") as f:
            f.write(bytes(data))
        try:
            r = cli(build, "convert", src, dst, timeout=120)
        except subprocess.TimeoutExpired:
            counts["BAD"] += 1
            bad.append("damaged %d: hang" % i)
            continue
        if r.returncode == 0:
            if integrity_ok(dst):
                counts["converted, integrity ok, text valid"] += 1
            else:
                counts["BAD"] += 1
                bad.append("damaged %d: converted into an invalid target" % i)
        elif r.returncode == 1 and r.stderr.startswith("velmo-cli: ") and not os.path.exists(dst):
            counts["refused"] += 1
            first = [l for l in r.stderr.splitlines() if l and not l.startswith("velmo-cli: 変換")][:1]
            key = first[0][:60] if first else r.stderr.splitlines()[0][:60]
            reasons[key] = reasons.get(key, 0) + 1
        else:
            counts["BAD"] += 1
            bad.append("damaged %d: exit %d %s" % (i, r.returncode, r.stderr[:300]))
        leftover = leftovers(folder)
        if leftover:
            counts["BAD"] += 1
            bad.append("damaged %d: left %s" % (i, leftover))
    figures["convert of damaged version-1 files"] = counts
    figures["refusals by their first line"] = dict(sorted(reasons.items(), key=lambda kv: -kv[1])[:12])
    show("convert of damaged version-1 files", counts)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--tries", type=int, default=100)
    ap.add_argument("--stops", type=int, default=20)
    ap.add_argument("--damaged", type=int, default=200)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    a = ap.parse_args()
    random.seed(a.seed)
    build = os.path.abspath(a.build)
    figures, bad = {}, []
    work = tempfile.mkdtemp(prefix="velmo-campaign-")
    server = Server()
    try:
        current, v1, server_case, csv = campaign_kills(build, work, server, a.tries, figures, bad)
        campaign_stops(build, server, a.stops, current, csv, server_case)
        campaign_damaged(build, work, v1, a.damaged, figures, bad)
    finally:
        server.close()
        shutil.rmtree(work, ignore_errors=True)
    print("seed %d" % a.seed)
    for name, counts in figures.items():
        print("%s: %s" % (name, ", ".join("%s %s" % (k, v) for k, v in counts.items())))
    for b in bad:
        print("BAD " + b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
