#!/usr/bin/env python3
"""The simulator as a whole program against a panel played by this script.

The script shares no code with the simulator or the panel: it frames, splits and reads the texts with
Python's standard library only, so a fault both C++ sides share cannot hide here.

Environment: TERMSIM (the simulator), RULES_A and RULES_B (two entry-rule libraries that answer BUY start
words 5 and 196608). Run one case: process_test.py ProcessTest.test_handshake_and_snapshots
"""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

TERMSIM = os.environ.get("TERMSIM", "")
RULES_A = os.environ.get("RULES_A", "")
RULES_B = os.environ.get("RULES_B", "")
DEMO_FOLDERS = os.environ.get("DEMO_FOLDERS", "")

# Generous: the sanitizer build runs several times slower.
WAIT = 15.0

ENGINES_HEADER = (
    "B_NAME,B_OPERATION,B_STARTRULE,B_BUYRULE,B_SELLRULE,B_EXITBUYRULE,B_EXITSELLRULE,B_EXITRULE,B_ILOT,"
    "B_MAXLOT,B_MAXCOUNT,B_DIRECTION, B_DIRECTIONTYPE, B_RECOVERYMODE,B_RECOVERYVALUE,B_PIPSTEP,B_TIMESTEP,"
    "B_ORDERTYPE,B_KEEPBUYSELL,B_EXITMODE,B_MAXTIME,B_STARTIMEE,B_HEDGEMAGNITUDE,B_MINPROFIT,B_BUYMINPROFIT,"
    "B_SELLMINPROFIT,B_TP,B_TS,B_SL,B_BUYTP,B_BUYTS,B_BUYSL,B_SELLTP,B_SELLTS,B_SELLSL,B_BUYLOTTP,B_BUYLOTTS,"
    "B_BUYLOTSL,B_SELLLOTTP,B_SELLLOTTS,B_SELLLOTSL"
)


def engine_line(rule, operation):
    fields = [f"{rule} {operation}", operation, rule, rule, rule, rule, rule, rule, "0.1", "3.2", "6",
              "BACKWARD", "MINMAX", "C", "1", "10", "-1", "MONO", "FALSE", "EXITANY", "-1", "-1", "1"]
    return ",".join(fields + ["0"] * 18)


def items(text):
    """Items "key = [value] " of a text "*VERB ...*", in order."""
    space = text.index(" ")
    rest = text[space + 1:]
    found = []
    while rest and not rest.startswith("*"):
        equals = rest.find(" = [")
        close = rest.find("]", equals + 4)
        if equals < 0 or close < 0:
            break
        found.append((rest[:equals], rest[equals + 4:close]))
        rest = rest[close + 2:]
    return found


def verb(text):
    return text[1:text.index(" ")] if text.startswith("*") and " " in text else ""


def value(text, key):
    for k, v in items(text):
        if k == key:
            return v
    return None


class FakePanel:
    """Listens on a loopback port as the panel does and speaks the NUL-terminated framing."""

    def __init__(self, port=0):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.peer = None
        self.pending = b""
        self.texts = []

    def accept(self, within=WAIT):
        self.listener.settimeout(within)
        self.peer, _ = self.listener.accept()
        self.peer.settimeout(0.2)

    def send(self, data):
        self.peer.sendall(data)

    def command(self, text):
        self.send(b"*" + text.encode() + b"*\0")

    def read(self):
        try:
            data = self.peer.recv(65536)
        except socket.timeout:
            return True
        if not data:
            return False
        self.pending += data
        *complete, self.pending = self.pending.split(b"\0")
        self.texts.extend(t.decode("utf-8", "replace") for t in complete)
        return True

    def expect(self, wanted, within=WAIT, where=None):
        """The next text of that verb (and passing `where`); the texts before it are consumed."""
        end = time.monotonic() + within
        while time.monotonic() < end:
            while self.texts:
                text = self.texts.pop(0)
                if verb(text) == wanted and (where is None or where(text)):
                    return text
            if not self.read():
                raise AssertionError(f"the simulator closed the connection while {wanted} was awaited")
        raise AssertionError(f"no {wanted} within {within} s")

    def close(self):
        if self.peer:
            self.peer.close()
            self.peer = None
        self.listener.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ProcessTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(TERMSIM and os.path.exists(TERMSIM), "TERMSIM must name the simulator")
        self.root = tempfile.mkdtemp(prefix="termsim-process-")
        self.folder = os.path.join(self.root, "T1")
        os.makedirs(os.path.join(self.folder, "experts", "files"))
        with open(os.path.join(self.folder, "experts", "files", "MR_Engines.csv"), "w", newline="") as f:
            f.write("\r\n".join([ENGINES_HEADER, engine_line("A", "BUY"), engine_line("C", "SELL")]) + "\r\n")
        self.use_rules(RULES_A)
        self.processes = []
        self.panels = []

    def tearDown(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
            p.errors.close()
        for panel in self.panels:
            panel.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def use_rules(self, library):
        shutil.copyfile(library, os.path.join(self.folder, "MR_EntryRules.so"))

    def panel(self, port=0):
        p = FakePanel(port)
        self.panels.append(p)
        return p

    def start(self, *args, program=None, cwd=None):
        # Its remarks go to a file: a pipe nobody reads could fill up and stop the program.
        errors = open(os.path.join(self.root, f"stderr-{len(self.processes)}.txt"), "w+")
        p = subprocess.Popen([program or TERMSIM, *args], cwd=cwd or self.root, stdout=subprocess.DEVNULL,
                             stderr=errors)
        p.errors = errors
        self.processes.append(p)
        return p

    def finish(self, process):
        """Waits for the process to end; returns what it wrote to its standard error."""
        process.wait(timeout=WAIT)
        process.errors.seek(0)
        return process.errors.read()

    def start_for(self, panel, *extra):
        return self.start("--panel", f"127.0.0.1:{panel.port}", "--dir", self.folder, "--tick-ms", "200",
                          "--seed", "3", *extra)

    def stop(self, process):
        process.send_signal(signal.SIGTERM)
        errors = self.finish(process)
        self.assertEqual(process.returncode, 0, errors)
        return errors

    def test_handshake_and_snapshots(self):
        panel = self.panel()
        sim = self.start_for(panel)
        panel.accept()
        properties = panel.expect("SET_PROPERTIES")
        self.assertEqual(len(items(properties)), 16)
        self.assertEqual(value(properties, "TerminalPath"), self.folder)
        self.assertEqual(value(properties, "TerminalName"), "T1")
        init = panel.expect("INIT")
        self.assertRegex(value(init, "StartDate"), r"^\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2}$")
        flags = panel.expect("ENGINEFLAGS")
        self.assertEqual(len(value(flags, "Flags").split()), 2)
        # Every tick a snapshot, counted, with its account part last; the rule flags follow it.
        numbers = []
        for _ in range(5):
            snapshot = panel.expect("ENGINE")
            numbers.append(int(value(snapshot, "Number")))
            keys = [k for k, _ in items(snapshot)]
            self.assertEqual(keys[-7:], ["Engine", "Profit", "TotalProfit", "NbrLots", "Equity", "Balance",
                                         "FreeMargin"])
        self.assertEqual(numbers, list(range(numbers[0], numbers[0] + 5)))
        rules = panel.expect("RULEFLAGS")
        self.assertEqual([k for k, _ in items(rules)][:3], ["BUY", "SELL", "BUYSELL"])
        panel.command("SET_PROPERTIES ")
        self.assertEqual(value(panel.expect("SET_PROPERTIES"), "TerminalPath"), self.folder)
        self.assertIn("stopping on signal 15", self.stop(sim))

    def test_commands_are_logged_byte_for_byte_and_carried_out(self):
        panel = self.panel()
        sim = self.start_for(panel)
        panel.accept()
        panel.expect("ENGINE")
        # Two commands, cut in awkward places, then one in a piece of its own.
        panel.send(b"*BUY -1 = [0.05 20 40 ]*\0*GET_")
        time.sleep(0.1)
        panel.send(b"NEWS *\0")
        panel.command("SET_PROPERTIES Sound = [9] ")
        operation = panel.expect("OPERATION")
        session = value(operation, "Code").split()[-1]
        self.assertEqual(value(operation, "Code"), f"BUY session {session}")
        self.assertTrue(value(panel.expect("NEWS"), "Description"))
        snapshot = panel.expect("ENGINE", where=lambda t: f"Session = [{session}]" in t)
        self.assertIn("BuyLot = [0.05]", snapshot)
        panel.command("SET_PROPERTIES ")
        self.assertEqual(value(panel.expect("SET_PROPERTIES"), "Sound"), "9")
        self.stop(sim)
        with open(os.path.join(self.folder, "experts", "files", "received.log"), "rb") as log:
            self.assertEqual(log.read(), b"*BUY -1 = [0.05 20 40 ]*\n*GET_NEWS *\n*SET_PROPERTIES Sound = [9] *\n"
                                         b"*SET_PROPERTIES *\n")

    def test_comes_back_when_the_panel_does(self):
        panel = self.panel()
        sim = self.start_for(panel)
        panel.accept()
        panel.expect("ENGINE")
        port = panel.port
        panel.close()
        time.sleep(0.5)
        again = self.panel(port)
        again.accept()
        self.assertEqual(value(again.expect("SET_PROPERTIES"), "TerminalPath"), self.folder)
        again.expect("ENGINE")
        errors = self.stop(sim)
        self.assertIn("the panel closed the connection", errors)
        self.assertEqual(errors.count("connected to the panel"), 2)

    def test_waits_for_a_panel_that_is_not_there_yet(self):
        port = free_port()
        sim = self.start("--panel", f"127.0.0.1:{port}", "--dir", self.folder, "--tick-ms", "200")
        time.sleep(1.0)
        self.assertIsNone(sim.poll())
        panel = self.panel(port)
        panel.accept()
        panel.expect("SET_PROPERTIES")
        self.stop(sim)

    def test_rules_come_from_the_library_in_the_folder(self):
        panel = self.panel()
        sim = self.start_for(panel)
        panel.accept()
        self.assertEqual(value(panel.expect("RULEFLAGS"), "BUY"), "5")
        self.stop(sim)
        panel.peer.close()
        panel.peer = None
        # Replacing the library changes the rules at the next start, as the panel's distribution does.
        self.use_rules(RULES_B)
        sim = self.start_for(panel)
        panel.accept()
        self.assertEqual(value(panel.expect("RULEFLAGS"), "BUY"), "196608")
        self.stop(sim)

    def test_runs_from_its_folder_without_arguments(self):
        panel = self.panel()
        program = os.path.join(self.folder, "terminal.exe")
        shutil.copy2(TERMSIM, program)
        with open(os.path.join(self.folder, "terminal.ini"), "w") as ini:
            ini.write(f"# demo terminal\npanel = 127.0.0.1:{panel.port}\ntick-ms = 200\nname = Demo One\n")
        sim = self.start(program=program, cwd="/")
        panel.accept()
        properties = panel.expect("SET_PROPERTIES")
        self.assertEqual(value(properties, "TerminalPath"), self.folder)
        self.assertEqual(value(properties, "TerminalName"), "Demo One")
        panel.command("GET_NEWS ")
        panel.expect("NEWS")
        self.stop(sim)
        with open(os.path.join(self.folder, "experts", "files", "received.log"), "rb") as log:
            self.assertEqual(log.read(), b"*GET_NEWS *\n")

    def test_demo_terminal_runs_with_the_real_rules(self):
        panel = self.panel()
        root = os.path.join(self.root, "demo")
        made = subprocess.run([DEMO_FOLDERS, root, "--ports", f"{panel.port},{free_port()}"],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(made.returncode, 0, made.stderr)
        folder = os.path.join(root, "T1")
        sim = self.start(program=os.path.join(folder, "terminal.exe"), cwd="/")
        panel.accept()
        self.assertEqual(value(panel.expect("SET_PROPERTIES"), "TerminalPath"), folder)
        self.assertEqual(len(value(panel.expect("ENGINEFLAGS"), "Flags").split()), 5)
        rules = panel.expect("RULEFLAGS", within=30)
        self.assertEqual(len(items(rules)), 14)
        errors = self.stop(sim)
        self.assertIn("entry rules from " + os.path.join(folder, "MR_EntryRules.so"), errors)

    def test_refuses_to_start_without_what_it_needs(self):
        cases = [
            (["--dir", self.folder], "no panel address"),
            (["--panel", "127.0.0.1:1", "--speed", "2"], "unknown argument --speed"),
            (["--panel", "127.0.0.1:1", "--dir", os.path.join(self.root, "none")], "no terminal folder"),
        ]
        for args, message in cases:
            p = self.start(*args)
            errors = self.finish(p)
            self.assertEqual(p.returncode, 2, errors)
            self.assertIn(message, errors)


if __name__ == "__main__":
    unittest.main()
