#!/usr/bin/env python3
"""Checks of ./run.sh playing visits, run on a copy of its folder whose build is the given build folder's programs
(stand-ins for the set-up and cmake: nothing is installed or built). Headless: a stall that ends is started again,
and when the driver or the store simulator ends, the demo ends, saying which, with the sensor's port out of the
registry file. Asked for help, it says how to use it and starts nothing. On the window of an X server of the run's
own (VALKO_DEMO_TEST_WINDOW=1), in a network of the test's own: after the admin's Restart, Log Off or Save a new
stall logs in to the demo's store and follows the visits.

    run_sh_test.py BUILD_FOLDER [TEST]
"""

import base64
import fcntl
import glob
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import demo_driver  # noqa: E402

SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = None
SERIAL_KEY = "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for(test, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if test():
            return True
        time.sleep(0.1)
    return test()


def processes():
    """pid: (parent pid, command line) of every process."""
    found = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                command = cmdline.read().split(b"\0")
        except (OSError, IndexError, ValueError):
            continue
        found[int(pid)] = (parent, [part.decode("utf-8", "replace") for part in command if part])
    return found


class RunShFixture(unittest.TestCase):
    """run.sh on a copy of its folder, its parts and what they wrote."""

    def setUp(self):
        if not BUILD:
            self.skipTest("needs the build folder")
        self.dir = tempfile.mkdtemp(prefix="valko-run-sh-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        # The script and the tools it runs are the source's; the set-up and cmake do nothing.
        shutil.copy(os.path.join(SOURCE, "run.sh"), self.dir)
        os.makedirs(os.path.join(self.dir, "tools", "setup"))
        for folder in ("tools/demo", "tools/store_sim", "tests"):
            os.symlink(os.path.join(SOURCE, folder), os.path.join(self.dir, folder))
        standins = os.path.join(self.dir, "standins")
        os.makedirs(standins)
        for script in (os.path.join(self.dir, "tools", "setup", "install-deps.sh"), os.path.join(standins, "cmake")):
            with open(script, "w") as file:
                file.write("#!/bin/sh\nexit 0\n")
            os.chmod(script, 0o755)
        self.path = standins + os.pathsep + os.environ.get("PATH", "")
        # The build: the build folder's programs. Copies of the processor, which the stall stops wherever else it
        # runs from the same file; a tree of links for the packages, which run.sh writes over in its own copy.
        build = os.path.join(self.dir, "build")
        os.makedirs(os.path.join(build, "stall"))
        os.makedirs(os.path.join(build, "tillward", "Quindel"))
        os.makedirs(os.path.join(build, "tools"))
        os.symlink(os.path.join(BUILD, "stall", "stall"), os.path.join(build, "stall", "stall"))
        subprocess.run(["cp", "-rs", os.path.join(BUILD, "stall", "LKResources"), os.path.join(build, "stall")],
                       check=True)
        for name in ("tillward", "QEV_POS.so", "Quindel/QEV_EPS.so"):
            shutil.copy(os.path.join(BUILD, "tillward", name), os.path.join(build, "tillward", name))
        self.tillward = os.path.join(build, "tillward", "tillward")
        os.symlink(os.path.join(BUILD, "tools", "campaign_media"), os.path.join(build, "tools", "campaign_media"))
        # Ports of this test's own; run.sh keeps the rest of these files.
        self.root = os.path.join(build, "demo-root")
        os.makedirs(os.path.join(self.root, "bin"))
        processor_port = free_port()
        self.write("bin/app-config.json", {
            "App": {"RootFolder": self.root, "RunHeadless": True, "KioskMode": False,
                    "AbleToChangeComputerSettings": False, "StallReconnectTimeoutSeconds": 1},
            "Payment": {"ConnectPaymentProcessorPort": processor_port,
                        "ConnectPaymentProcessorReconnectTimeoutSeconds": 1}})
        self.write("bin/app-config-tillward.json", {
            "App": {"RootFolder": self.root}, "Operations": {"ServePaymentPort": processor_port}})
        self.run_sh = None
        self.addCleanup(self.end_everything)

    def write(self, name, value):
        with open(os.path.join(self.root, name), "w") as file:
            json.dump(value, file)

    def end_everything(self):
        if self.run_sh and self.run_sh.poll() is None:
            os.killpg(self.run_sh.pid, signal.SIGKILL)
            self.run_sh.wait()
        for pid, (_, command) in processes().items():
            if any(self.dir in part for part in command) or self.exe(pid) == self.tillward:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass

    @staticmethod
    def exe(pid):
        try:
            return os.readlink("/proc/%d/exe" % pid)
        except OSError:
            return None

    def environment(self, variables=None):
        """The environment of a run.sh: the stand-ins first on the path, a free store port unless one is given."""
        environment = dict(os.environ, PATH=self.path, VALKO_DEMO_STORE_PORT=str(free_port()))
        environment.update(variables or {})
        return environment

    def launch(self, arguments=(), window=False, display=None, wrapper=(), variables=None):
        """run.sh playing visits, headless or on the test's $DISPLAY (or on the display named, through the wrapper
        command), with these variables besides."""
        environment = self.environment(variables)
        if display:
            # As a newcomer's shell has it: SDL chooses its driver itself.
            environment.update(DISPLAY=display, XAUTHORITY=os.path.join(self.dir, "no-xauthority"))
            environment.pop("SDL_VIDEODRIVER", None)
        elif not window:
            environment.pop("DISPLAY", None)
        self.output = os.path.join(self.dir, "run.txt")
        with open(self.output, "w") as out:
            self.run_sh = subprocess.Popen(list(wrapper) + ["./run.sh"] + list(arguments), cwd=self.dir, stdout=out,
                                           stderr=subprocess.STDOUT, env=environment, start_new_session=True)

    def start(self):
        """run.sh, headless, playing visits; once the stall has logged in to the store."""
        self.launch()
        self.assertTrue(wait_for(lambda: self.logins() >= 1, 120), "the stall did not log in\n" + self.said())
        self.assertIsNotNone(self.sonar(), "the driver's sensor is not in the registry file")
        # Without a display a newcomer is told that the stall has no window, and how to see one.
        said = self.said()
        for words in ("headless", "Xvfb :", "DISPLAY=:", "x11_screenshot"):
            self.assertTrue(words in said, "run.sh does not say %r before the stall starts" % words)

    def said(self):
        with open(self.output) as out:
            return out.read()

    def log(self):
        """The stall's log, its days in turn."""
        text = ""
        for path in sorted(glob.glob(os.path.join(self.root, "logs", "stall", "*.txt"))):
            with open(path, errors="replace") as file:
                text += file.read()
        return text

    def record(self):
        try:
            with open(os.path.join(self.root, "store-record.jsonl")) as lines:
                return [json.loads(line) for line in lines if line.endswith("\n")]
        except OSError:
            return []

    def logins(self):
        return sum(event["event"] == "login" for event in self.record())

    def sonar(self):
        try:
            with open(os.path.join(self.root, "data", "system", "registry.json")) as file:
                return json.load(file).get(SERIAL_KEY, {}).get("\\Device\\Serial0")
        except (OSError, ValueError):
            return None

    def part(self, script):
        """The pid of the demo's process that runs this script, or of the stall run.sh started."""
        for pid, (parent, command) in processes().items():
            if script == "stall" and parent == self.run_sh.pid and command[:1] == ["%s/build/demo-root/bin/stall" %
                                                                                 self.dir]:
                return pid
            if script != "stall" and any(part.endswith(script) for part in command) and \
                    any(self.dir in part for part in command):
                return pid
        self.fail("no %s running\n%s" % (script, self.said()))


# A stall started again, whatever ended it.
RESTARTED = re.compile(r"^stall ended (by signal \d+ \([A-Z0-9]+\)|with exit status \d+); starting it again$", re.M)
# Bash's own word of a background job a signal ended ("./run.sh: line 312:  4242 Killed  ..."), which names neither.
BASH_JOB_NOTICE = re.compile(r"^\S*: line \d+: +\d+ ", re.M)


class RunShTest(RunShFixture):
    """Each part run.sh watches, ended by a signal or by itself: run.sh says which part and how."""

    def assert_the_demo_ends_saying(self, line, restarts):
        ended = wait_for(lambda: self.run_sh.poll() is not None, 60)
        said = self.said()
        self.assertTrue(ended, "run.sh still runs 60 s after\n" + said)
        self.assertEqual(self.run_sh.returncode, 1, said)
        self.assertIn(line + "\n", said)
        self.assertEqual(len(RESTARTED.findall(said)), restarts, said)
        self.assertIsNone(BASH_JOB_NOTICE.search(said), said)
        self.assertIsNone(self.sonar(), "the registry file still lists the driver's sensor")
        # The stall and its processor went with it.
        left = [pid for pid, (_, command) in processes().items()
                if command[:1] == ["%s/build/demo-root/bin/stall" % self.dir] or self.exe(pid) == self.tillward]
        self.assertEqual(left, [], said)

    def test_a_stall_that_ends_is_started_again_and_the_demo_ends_with_its_driver(self):
        self.start()
        os.kill(self.part("stall"), signal.SIGKILL)
        self.assertTrue(wait_for(lambda: self.logins() >= 2, 120), "the stall was not started again\n" + self.said())
        self.assertIn("stall ended by signal 9 (KILL); starting it again\n", self.said())
        os.kill(self.part("demo_driver.py"), signal.SIGKILL)
        self.assert_the_demo_ends_saying("the demo driver ended by signal 9 (KILL); stopping the demo", 1)

    def test_the_demo_ends_with_its_store_simulator(self):
        self.start()
        os.kill(self.part("store_sim.py"), signal.SIGKILL)
        self.assert_the_demo_ends_saying("the store simulator ended; stopping the demo", 0)
        self.assertIn("demo: the store simulator ended by signal 9 (KILL); the driver ends\n", self.said())

    def test_idle_a_stall_that_closes_is_started_again_and_the_demo_ends_with_its_store_simulator(self):
        # Idle, run.sh runs the simulator itself. A stall asked to close ends by itself, with its exit status.
        self.launch(["--idle"])
        self.assertTrue(wait_for(lambda: self.logins() >= 1, 120), "the stall did not log in\n" + self.said())
        os.kill(self.part("stall"), signal.SIGTERM)
        self.assertTrue(wait_for(lambda: self.logins() >= 2, 120), "the stall was not started again\n" + self.said())
        self.assertIn("stall ended with exit status 0; starting it again\n", self.said())
        os.kill(self.part("store_sim.py"), signal.SIGKILL)
        self.assert_the_demo_ends_saying("the store simulator ended by signal 9 (KILL); stopping the demo", 1)


class DemoRootFixture(RunShFixture):
    """A further run.sh beside the one running, on the same checkout: the stand-in cmake now notes each start."""

    # What run.sh writes in the demo root before its parts start, and the driver as it starts.
    WRITTEN = ("bin/app-config.json", "bin/app-config-tillward.json", "conf/stall/setup-config.json",
               "data/system/registry.json", "store-sim.txt", "bin/Quindel/sim-control.txt")

    def setUp(self):
        super().setUp()
        self.built = os.path.join(self.dir, "built.txt")
        # The red-button libraries beside the stall, as in the build run.sh makes: the stall's log has no Error of
        # a library missing.
        for name in ("Pressmon.so", "ValkoButtonLib.so"):
            os.symlink(os.path.join(BUILD, "stall", name), os.path.join(self.dir, "build", "stall", name))

    def note_builds(self):
        with open(os.path.join(self.dir, "standins", "cmake"), "w") as file:
            file.write('#!/bin/sh\necho "cmake $*" >> "%s"\n' % self.built)

    def run_again(self, arguments=(), variables=None):
        """A run.sh that is to stop at once, headless: its exit status and what it said."""
        environment = self.environment(variables)
        environment.pop("DISPLAY", None)
        run = subprocess.Popen(["./run.sh"] + list(arguments), cwd=self.dir, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, env=environment, start_new_session=True)
        try:
            said = run.communicate(timeout=30)[0]
        except subprocess.TimeoutExpired:
            os.killpg(run.pid, signal.SIGKILL)
            self.fail("run.sh %s still runs after 30 s\n%s" % (" ".join(arguments), run.communicate()[0]))
        return run.returncode, said

    def files(self):
        """Every file of the demo root but its logs and the store's record, which the running demo writes on:
        name and content."""
        found = {}
        for folder, _, names in os.walk(self.root):
            for name in names:
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, self.root)
                if relative.startswith("logs") or relative == "store-record.jsonl" or os.path.islink(path):
                    continue
                with open(path, "rb") as file:
                    found[relative] = file.read()
        return found

    def written(self):
        """What run.sh writes of the demo root: those files, and the packages folder it makes anew."""
        found = {}
        for name in self.WRITTEN:
            with open(os.path.join(self.root, name), "rb") as file:
                found[name] = file.read()
        found["bin/LKResources"] = os.stat(os.path.join(self.root, "bin", "LKResources")).st_ino
        return found

    def stalls(self):
        return sorted(pid for pid, (_, command) in processes().items()
                      if command[:1] == ["%s/build/demo-root/bin/stall" % self.dir])

    def stall_starts(self):
        return self.log().count("Starting Stall Device...")


class SecondRunTest(DemoRootFixture):
    """While a demo runs, a second run.sh on its checkout (each of its modes) stops at once, saying why, whose pid
    and what to do, before it installs, builds or writes anything: the running demo's files, registry, logs, store
    connection and stall are as they were, and its stall, killed, comes back as it was."""

    def test_a_second_run_on_a_running_demos_root_stops_saying_so_and_leaves_it_as_it_was(self):
        self.launch(["--drivethru"])
        self.assertTrue(wait_for(lambda: self.logins() >= 1, 120), "the stall did not log in\n" + self.said())
        self.assertIsNotNone(self.sonar())
        self.note_builds()
        files, stalls, starts = self.written(), self.stalls(), self.stall_starts()
        connections = [event for event in self.record() if event["event"] == "connected"]
        self.assertEqual(len(stalls), 1)
        with open(os.path.join(self.root, "bin", "app-config.json")) as file:
            self.assertEqual(json.load(file)["App"]["StallType"], "DriveThru")
        port = self.environment_port()
        for arguments in ([], ["--idle"], ["--drivethru"]):
            with self.subTest(arguments=arguments):
                # As a newcomer's second terminal: the same default port, the same root.
                status, said = self.run_again(arguments, {"VALKO_DEMO_STORE_PORT": port})
                self.assertEqual(status, 1, said)
                self.assertTrue(said.startswith("A demo already runs on this root (%s): ./run.sh --drivethru, pid %d.\n"
                                                "This run stops here and changes nothing of it.\n" % (
                                                    self.root, self.run_sh.pid)), said)
                self.assertIn("Ctrl-C in its terminal, or kill %d.\n" % self.run_sh.pid, said)
                self.assertIn("VALKO_DEMO_STORE_PORT=8006 VALKO_DEMO_PROCESSOR_PORT=8014 ./run.sh", said)
                self.assertFalse(os.path.exists(self.built), "the second run built")
        self.assertEqual(self.written(), files)
        self.assertEqual(self.stalls(), stalls)
        self.assertEqual(self.stall_starts(), starts)
        self.assertEqual([event for event in self.record() if event["event"] == "connected"], connections)
        self.assertNotIn("Lost POS conn", self.said())
        self.assertNotIn("stopping the demo", self.said())
        # Its stall killed, the first demo starts it again on its own configuration.
        os.kill(stalls[0], signal.SIGKILL)
        self.assertTrue(wait_for(lambda: self.logins() >= 2, 120), "the stall was not started again\n" + self.said())
        with open(os.path.join(self.root, "bin", "app-config.json")) as file:
            self.assertEqual(file.read().encode(), files["bin/app-config.json"])
        self.assertIsNotNone(self.sonar())

    def environment_port(self):
        with open("/proc/%d/environ" % self.run_sh.pid, "rb") as environ:
            for entry in environ.read().split(b"\0"):
                if entry.startswith(b"VALKO_DEMO_STORE_PORT="):
                    return entry.split(b"=", 1)[1].decode()
        self.fail("no store port")

    def test_a_run_after_a_kill_9_of_run_sh_names_what_it_left_and_once_that_is_gone_runs(self):
        # The lock went with run.sh: what stops the next run is the parts it left, each named.
        self.launch(["--idle"])
        self.assertTrue(wait_for(lambda: self.logins() >= 1, 120), "the stall did not log in\n" + self.said())
        stall, store = self.part("stall"), self.part("store_sim.py")
        port = self.environment_port()
        os.kill(self.run_sh.pid, signal.SIGKILL)
        self.run_sh.wait()
        status, said = self.run_again(["--idle"], {"VALKO_DEMO_STORE_PORT": port})
        self.assertEqual(status, 1, said)
        self.assertNotIn("already runs", said)
        self.assertRegex(said, r"port %s, the store simulator's \(VALKO_DEMO_STORE_PORT\), is in use by python[0-9.]* "
                               r"\(pid %d\)" % (port, store))
        self.assertIn("a stall an earlier demo left runs on this root (pid %d): end it (kill %d)" % (stall, stall),
                      said)
        for pid in (stall, store):
            os.kill(pid, signal.SIGKILL)
        self.assertTrue(wait_for(lambda: not any(os.path.exists("/proc/%d" % pid) for pid in (stall, store)), 30))
        logins = self.logins()
        self.launch(["--idle"])
        self.assertTrue(wait_for(lambda: self.logins() > logins, 120), "the stall did not log in\n" + self.said())


class PortInUseTest(DemoRootFixture):
    """A port the demo would listen on, already taken, is told by run.sh before it builds or writes anything."""

    def test_a_port_in_use_is_named_before_anything_is_written(self):
        with open(os.path.join(self.root, "bin", "app-config-tillward.json")) as file:
            processor = str(json.load(file)["Operations"]["ServePaymentPort"])
        self.note_builds()
        files = self.files()
        port = str(free_port())
        # The port held, run.sh's arguments and variables, and what it names.
        cases = [
            (port, [], {"VALKO_DEMO_STORE_PORT": port}, "the store simulator's (VALKO_DEMO_STORE_PORT)"),
            (port, ["--idle"], {"VALKO_DEMO_PROCESSOR_PORT": port},
             "the payment processor's (VALKO_DEMO_PROCESSOR_PORT)"),
            # The processor's port as the demo's own file names it.
            (processor, [], {}, "the payment processor's (VALKO_DEMO_PROCESSOR_PORT)"),
            (port, ["--idle"], {"VALKO_UI_TEST_PORT": port}, "the stall's UI test hook's (VALKO_UI_TEST_PORT)"),
        ]
        for held, arguments, variables, whose in cases:
            with self.subTest(whose=whose, arguments=arguments, variables=variables):
                with socket.socket() as taken:
                    taken.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                    taken.bind(("127.0.0.1", int(held)))
                    taken.listen(1)
                    status, said = self.run_again(arguments, variables)
                self.assertEqual(status, 1, said)
                self.assertRegex(said, re.escape("The demo does not start, and changes nothing: port %s, %s" % (
                    held, whose)) + r", is in use by python[0-9.]* \(pid %d\): set " % os.getpid())
                self.assertFalse(os.path.exists(self.built), "run.sh built")
                self.assertEqual(self.files(), files)
                self.assertFalse(os.path.exists(os.path.join(self.root, "logs")))


class DemoStoreTest(DemoRootFixture):
    """The demo's store, with the visits (the driver's) and idle (run.sh's), answers the stall's requests as a store
    would: the software download check as a store that has no download for it (the check ends at its first answer,
    well before the stall's 60 s wait for one), the ticket and customer caches as one that holds neither for the
    stall; and the stall's log has no Error."""

    CHECKED = "FileTransfer and QRN checks complete, no packages downloading"
    # What a store answers only when it has something: a new campaign.
    UNANSWERED = {("marketing", "/mktg/update")}

    def channel_messages(self):
        """(event, service channel, Resource or For, Type) of each channel message the stall and the store sent."""
        found = []
        for event in self.record():
            try:
                if event["event"] == "received":
                    service, message = event["service"]["ServiceId"], json.loads(event["channel"])
                elif event["event"] == "sent":
                    device = json.loads(event["raw"].split("\r\n\r\n", 1)[1])
                    packet = json.loads(base64.b64decode(device["Payload"]))
                    service, message = packet["ServiceId"], json.loads(base64.b64decode(packet["Payload"]))
                else:
                    continue
                found.append((event["event"], service, message.get("Resource") or message.get("For"),
                              message.get("Type")))
            except (IndexError, KeyError, TypeError, ValueError):
                continue
        return found

    def assert_the_download_check_is_answered(self, arguments):
        self.launch(arguments)
        self.assertTrue(wait_for(lambda: self.logins() >= 1, 120), "the stall did not log in\n" + self.said())
        checked = wait_for(lambda: self.CHECKED in self.log(), 45)
        log = self.log()
        self.assertTrue(checked, "the download check did not end within 45 s of the login\n" +
                        "\n".join(line for line in log.splitlines() if "SoftwareManager" in line))
        self.assertNotIn("No answer from QRN", log)
        self.assertIn("Connection recovered", log)
        self.assertEqual([line for line in log.splitlines() if "| Error |" in line], [])
        messages = self.channel_messages()
        asked = {(service, what) for event, service, what, kind in messages
                 if event == "received" and (kind == "RQST" or (service, kind) == ("software", "GET"))}
        answered = {(service, what) for event, service, what, _ in messages if event == "sent"}
        self.assertIn(("retail", "/retail/CustomerCache"), asked)
        self.assertEqual(asked - answered - self.UNANSWERED, set())

    def test_with_visits(self):
        self.assert_the_download_check_is_answered([])

    def test_idle(self):
        self.assert_the_download_check_is_answered(["--idle"])


class HelpTest(unittest.TestCase):
    """run.sh asked for help says how to use it and ends, before anything is installed, built or started: every
    program it could start is a stand-in that notes its start."""

    def test_help_prints_the_usage_and_starts_nothing(self):
        folder = tempfile.mkdtemp(prefix="valko-run-sh-help-")
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy(os.path.join(SOURCE, "run.sh"), folder)
        started = os.path.join(folder, "started.txt")
        standins = os.path.join(folder, "standins")
        os.makedirs(os.path.join(folder, "tools", "setup"))
        os.makedirs(standins)
        scripts = [os.path.join(folder, "tools", "setup", "install-deps.sh")] + \
            [os.path.join(standins, name) for name in ("cmake", "ninja", "python3", "xdpyinfo", "Xvfb", "sleep")]
        for script in scripts:
            with open(script, "w") as file:
                file.write('#!/bin/sh\necho "%s $*" >> "%s"\n' % (os.path.basename(script), started))
            os.chmod(script, 0o755)
        with open(os.path.join(SOURCE, "run.sh")) as file:
            variables = set(re.findall(r"\$\{?(VALKO_DEMO_[A-Z_]+)", file.read()))
        self.assertIn("VALKO_DEMO_STORE_PORT", variables)
        environment = dict(os.environ, PATH=standins + os.pathsep + os.environ.get("PATH", ""))
        for argument in ("--help", "-h", "--drivethru --help"):
            with self.subTest(argument=argument):
                run = subprocess.Popen(["./run.sh"] + argument.split(), cwd=folder, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True, env=environment, start_new_session=True)
                try:
                    said = run.communicate(timeout=10)[0]
                except subprocess.TimeoutExpired:
                    os.killpg(run.pid, signal.SIGKILL)
                    said = run.communicate()[0]
                    self.fail("run.sh %s still runs after 10 s\n%s" % (argument, said))
                self.assertEqual(run.returncode, 0, said)
                self.assertTrue(said.startswith("Usage: ./run.sh"), said)
                for named in ["--idle", "--drivethru", "DISPLAY"] + sorted(variables):
                    self.assertIn(named, said)
                self.assertFalse(os.path.exists(started), "run.sh started something:\n" + (
                    open(started).read() if os.path.exists(started) else ""))
                self.assertFalse(os.path.exists(os.path.join(folder, "build")), "run.sh made its build folder")


class UnansweredDisplayTest(RunShFixture):
    def test_run_sh_and_the_stall_name_a_display_that_does_not_answer_and_the_stall_runs_on(self):
        # The display number is the test's alone: in a network of its own, with an X socket folder of its own.
        if subprocess.run(NEW_NAMESPACES + ["true"], capture_output=True).returncode != 0 or \
                not os.path.isdir("/tmp/.X11-unix"):
            self.skipTest("needs a network and mounts of its own")
        sockets = os.path.join(self.dir, "x11")
        os.mkdir(sockets)
        self.launch(display=":7", wrapper=NEW_NAMESPACES + [sys.executable, os.path.abspath(__file__),
                                                            "--in-own-network", sockets])
        error = 'Failed to create the stall window on display ":7": the display does not answer.'
        self.assertTrue(wait_for(lambda: error in self.said(), 60), "the stall does not say\n" + self.said())
        said = self.said()
        self.assertIn("DISPLAY=:7 does not answer (", said)
        self.assertIn('":7"', said.split("DISPLAY=:7 does not answer (", 1)[1].split("\n", 1)[0])
        # Without its window the stall serves on: it logs in to the store, and nothing starts it again.
        self.assertTrue(wait_for(lambda: self.logins() >= 1, 120), "the stall did not log in\n" + self.said())
        self.part("stall")
        self.assertIsNone(RESTARTED.search(self.said()), self.said())


# Set in the network of the window tests' own (enter_own_network).
OWN_NETWORK = "VALKO_DEMO_OWN_NETWORK"
NEW_NAMESPACES = ["unshare", "--user", "--map-root-user", "--net", "--mount"]
SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP, IFF_RUNNING = 0x8913, 0x8914, 0x1, 0x40


def enter_own_network():
    """Runs this script again in a network of its own, its loopback up, where whatever the demo sends beyond loopback
    goes nowhere (Save sets the address of a store on a restaurant's network): the demo's programs, the test and its
    taps share it, and see the X server of the run (cmake/run-with-xvfb.sh) through its socket folder. Where no
    namespace can be made the script goes on here, and the tests that need one skip."""
    if not os.environ.get(OWN_NETWORK):
        if subprocess.run(NEW_NAMESPACES + ["true"], capture_output=True).returncode == 0:
            os.environ[OWN_NETWORK] = "1"
            os.execvp(NEW_NAMESPACES[0], NEW_NAMESPACES + [sys.executable] + sys.argv)
        return
    settle_in_own_network(os.environ.get("VALKO_X11_SOCKETS"))


def settle_in_own_network(sockets):
    """In a network and mounts of its own: its loopback up, and the X socket folder given seen as /tmp/.X11-unix."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        request = struct.pack("16sH", b"lo", 0)
        flags = struct.unpack("16sH", fcntl.ioctl(probe, SIOCGIFFLAGS, request)[:18])[1]
        fcntl.ioctl(probe, SIOCSIFFLAGS, struct.pack("16sH", b"lo", flags | IFF_UP | IFF_RUNNING))
    if sockets:
        subprocess.run(["mount", "--bind", sockets, "/tmp/.X11-unix"], check=True)


def item_at(tree, path):
    """The item at the id path ("AdminLogin.LoginButton": an item of the first id anywhere, then the ids of its
    children in turn) when it and everything above it are shown; None otherwise."""
    parts = path.split(".")

    def below(item, at):
        if at == len(parts):
            return item
        for child in item.get("children", []):
            found = child.get("id") == parts[at] and child.get("visible") and below(child, at + 1)
            if found:
                return found
        return None

    def search(item):
        if not item.get("visible"):
            return None
        found = item.get("id") == parts[0] and below(item, 1)
        for child in [] if found else item.get("children", []):
            found = search(child)
            if found:
                break
        return found or None

    for root in (tree or {}).get("roots", []):
        found = search(root)
        if found:
            return found
    return None


class WindowFixture(RunShFixture):
    """run.sh on the test's own X server: the stall's screen read through its UI test hook and tapped with xdotool
    as a newcomer taps it."""

    def setUp(self):
        if not os.environ.get("DISPLAY") or os.environ.get("VALKO_DEMO_TEST_WINDOW") != "1":
            self.skipTest("runs on an X server of its own (VALKO_DEMO_TEST_WINDOW=1)")
        super().setUp()
        self.screen = None
        self.addCleanup(lambda: self.screen and self.screen.close())

    def tree(self):
        return self.screen.tree()

    def xdotool(self, *arguments):
        subprocess.run(["xdotool"] + list(arguments), check=True, capture_output=True, timeout=30)

    def press(self, x, y):
        if self.screen.window is None:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "^StallWnd$"],
                                   capture_output=True, text=True, timeout=30)
            self.screen.window = (found.stdout.split() or [None])[0]
            self.assertIsNotNone(self.screen.window, "no stall window")
        self.xdotool("mousemove", "--window", self.screen.window, str(int(x)), str(int(y)))
        self.xdotool("mousedown", "1")

    def shown(self, path, seconds=30):
        """The item once the screen shows it."""
        found = []
        wait_for(lambda: found.append(item_at(self.tree(), path)) or found[-1], seconds)
        self.assertTrue(found and found[-1], "the stall does not show %s\n%s" % (path, self.said()))
        return found[-1]

    @staticmethod
    def middle(item):
        x, y, width, height = item["window"]
        return x + width / 2, y + height / 2

    def hold(self, x, y, opens):
        """Holds the place until the screen shows the item `opens`, as a finger held there."""
        self.press(x, y)
        try:
            self.shown(opens)
        finally:
            self.xdotool("mouseup", "1")

    def tap(self, path):
        self.press(*self.middle(self.shown(path)))
        self.xdotool("mouseup", "1")

    def text(self, path):
        """What the item shows (a button's label), None when it is not shown."""
        tree = self.tree()
        for shown in (item_at(tree, path), item_at(tree, path + ".mouse.label")):
            if shown and "text" in shown.get("properties", {}):
                return shown["properties"]["text"]
        return None

    def shows(self, path, text, seconds=30):
        """Whether the item shows the text within the seconds."""
        return wait_for(lambda: self.text(path) == text, seconds)


class AdminOnTheWindowTest(WindowFixture):
    """run.sh on the test's own X server, its admin screens opened by their corners and tapped with xdotool as a
    newcomer does: after Restart, Log Off or Save the stall ends as it does on a stall PC (the dry run changes
    nothing on this machine), run.sh starts it again, and the new stall logs in to the demo's store and follows the
    visits."""

    PASSWORD = "demo2468"

    def setUp(self):
        if not os.environ.get(OWN_NETWORK):
            self.skipTest("runs in a network of its own, which cannot be made here")
        super().setUp()

    def open_diagnostics(self, arguments=()):
        """run.sh started, its stall on the customer screen, then on the stall diagnostics, logged in. The hook
        serves one client at a time: the test takes it before the driver does, which waits for it."""
        self.launch(arguments, window=True)
        port = []
        self.assertTrue(wait_for(lambda: port.extend(re.findall(r"UI test hook is on port (\d+)", self.said())) or port,
                                 60), self.said())
        self.screen = demo_driver.Screen(int(port[0]))
        self.assertTrue(wait_for(lambda: self.tree() is not None, 120), "no UI test hook\n" + self.said())
        self.assertTrue(wait_for(lambda: self.logins() >= 1, 120), "the stall did not log in\n" + self.said())
        self.assertTrue(wait_for(lambda: "Activated experience" in self.log(), 60), self.said())
        # A top corner held opens the carhop login, whose own corner opens the admin login; the drive-thru's opens
        # the admin login at once.
        if "--drivethru" in arguments:
            self.hold(40, 40, "AdminLogin.LoginButton")
        else:
            self.hold(40, 40, "Login.AdminLeft")
            self.hold(*self.middle(self.shown("Login.AdminLeft")), "AdminLogin.LoginButton")
        rows = ["1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"]
        for key in self.PASSWORD:
            row = next(index for index, keys in enumerate(rows) if key in keys) + 1
            self.tap("AdminLogin.Keyboard.KeyboardArea.row%d.key_%s" % (row, key))
        self.tap("AdminLogin.LoginButton")
        self.shown("StallDiagnostics.TopMenu.RestartButton")

    def tap_and_leave(self, path):
        """Taps the button, leaves the hook to the driver; the number of logins and the time before the tap."""
        logins, tapped = self.logins(), time.monotonic()
        self.tap(path)
        self.screen.close()
        return logins, tapped

    def assert_a_new_stall_plays_on(self, logins, tapped):
        """A stall started again by run.sh logs in to the demo's store within 90 s of the tap, and follows a visit
        to its delivery."""
        logged_in = wait_for(lambda: self.logins() > logins, 90 - (time.monotonic() - tapped))
        said = self.said()
        self.assertTrue(logged_in, "no new login within 90 s\n" + said[-6000:])
        print("a new stall logged in %.0f s after the tap" % (time.monotonic() - tapped), file=sys.stderr)
        self.assertRegex(said, RESTARTED)
        delivered = "event=DeliveredOrder visitPhaseTransition="
        before = self.log().count(delivered)
        self.assertTrue(wait_for(lambda: self.log().count(delivered) > before, 240),
                        "no visit delivered after the new login\n" + self.said()[-6000:])
        print("and followed a visit to its delivery %.0f s after the tap" % (time.monotonic() - tapped),
              file=sys.stderr)
        self.assertNotIn("did not end as planned", self.said())

    def dry_run(self):
        with open(os.path.join(self.root, "data", "system", "dry-run.txt")) as file:
            return file.read()

    def test_restart_ends_the_stall_and_a_new_one_logs_in_and_plays_on(self):
        self.open_diagnostics()
        self.assert_a_new_stall_plays_on(*self.tap_and_leave("StallDiagnostics.TopMenu.RestartButton"))
        self.assertIn("**** Wait for OS reboot.", self.log())
        self.assertIn("systemctl reboot\n", self.dry_run())

    def test_log_off_on_the_drivethru_ends_the_stall_and_a_new_one_logs_in_and_plays_on(self):
        self.open_diagnostics(["--drivethru"])
        self.assert_a_new_stall_plays_on(*self.tap_and_leave("StallDiagnostics.TopMenu.LogOffButton"))
        self.assertIn("**** Wait for user logoff.", self.log())
        self.assertIn("loginctl terminate-user %d\n" % os.getuid(), self.dry_run())

    def test_after_save_on_the_setup_summary_the_stall_reaches_the_demos_store_again(self):
        self.open_diagnostics()
        self.tap("StallDiagnostics.TopMenu.StallSetupButton")
        self.shown("SetupSummary.background.save")
        self.assert_a_new_stall_plays_on(*self.tap_and_leave("SetupSummary.background.save"))
        self.assertNotIn("Failed to connect to 10.0.1.1", self.log())
        # Saved as on a stall PC (with the time zone, which run.sh never writes), the set-up points at the demo's
        # store again, and the stall type is the run's.
        with open(os.path.join(self.root, "conf", "stall", "setup-config.json")) as file:
            saved = json.load(file)
        self.assertIn("TimeZone", saved["Setup"])
        self.assertEqual(saved["Setup"]["StoreIP"], "127.0.0.1")
        self.assertNotIn("StallType", saved.get("App", {}))


class CarhopWalkTest(WindowFixture):
    """The README's carhop walk through ./run.sh --idle on the test's own X server, on a demo just started with the
    demo's own settings, tapped as a person taps it: a top corner held 2 s, the carhop code run.sh prints typed on
    the keypad, ticket 1000 twice, sub-ticket 1 paid with a card the simulated terminal declines, then with a good
    card, then sub-ticket 2. The carhop never sees an error screen on the way. The demo's store sends no ticket after
    it acknowledges a sale: each result shows from what the stall already has."""

    TITLE = "Carhop.Payment.CarhopPaymentPrompt.Dialog.TitleBar.TitleTextArea.TitleText"
    TABLES = "Carhop.Payment.CarhopPaymentPrompt.Dialog.Content.TableArea."
    # The prompt's tables by their number of rows, with their rows' names.
    ROWS = {"PaymentTable1By2": [""], "PaymentTable2By2": ["Top", "Bottom"],
            "PaymentTable3By2": ["Top", "Middle", "Bottom"]}
    DECLINED = "Oops... There was a problem with that card."
    BROKEN = "technical difficulties"

    def setUp(self):
        super().setUp()
        # The demo's own waits, as a newcomer's run has them: only the ports are the test's own.
        with open(os.path.join(self.root, "bin", "app-config.json")) as file:
            config = json.load(file)
        for group, name in (("App", "StallReconnectTimeoutSeconds"),
                            ("Payment", "ConnectPaymentProcessorReconnectTimeoutSeconds")):
            del config[group][name]
        self.write("bin/app-config.json", config)
        self.seen = []

    def typed(self, screen, digits):
        for digit in digits:
            self.tap("Carhop.%s.Container.Keypad.%s" % (screen, digit))
        self.tap("Carhop.%s.Container.NextButton" % screen)

    def events(self, name):
        return [event for event in self.record() if event["event"] == name]

    def prompt(self):
        """The payment prompt's title and the rows of the table it shows, as the carhop reads them."""
        shown = [self.text(self.TITLE)]
        for table, rows in self.ROWS.items():
            for row in rows:
                label = self.text("%s%s.%sLabel.Text" % (self.TABLES, table, row))
                if label:
                    shown.append("%s %s" % (label, self.text("%s%s.%sValue.Text" % (self.TABLES, table, row))))
        return " | ".join(str(text) for text in shown)

    def note(self):
        """The prompt the carhop sees now, kept with the time since the demo started when it is a new one."""
        prompt = self.prompt()
        if prompt != "None" and (not self.seen or self.seen[-1][1] != prompt):
            self.seen.append((time.monotonic() - self.started, prompt))
        return prompt

    def watch(self, shown, seconds):
        """Waits until the prompt reads `shown`, keeping every prompt the carhop saw on the way."""
        return wait_for(lambda: self.note() == shown, seconds)

    def choose(self, subticket):
        self.typed("SubTicket", subticket)
        chosen = wait_for(lambda: self.text("Carhop.Payment.SubTicketNumber.Text") == "SUBTICKET #" + subticket, 30)
        self.assertTrue(chosen, "sub-ticket %s is not being paid; the sub-ticket screen says %r" % (
            subticket, self.text("Carhop.SubTicket.Container.Error.Text")))

    def approved(self, subticket, due, booked):
        """A good card for what the sub-ticket asks, its sale booked after the first `booked` results; what the
        carhop sees once the store acknowledged the sale, with no ticket after it."""
        self.engine.set(swipe="good", result="approve")
        self.assertTrue(wait_for(lambda: self.note() and [event for event in self.events("pos-booked")[booked:]
                                                          if event["amount"]], 90),
                        "no sale booked\n" + self.shown_prompts())
        print("sub-ticket %s booked: %s" % (subticket, self.events("pos-booked")[-1]), file=sys.stderr)
        with self.subTest("the carhop sees sub-ticket %s's result" % subticket):
            shown = self.watch("Thanks! | Amount Charged: " + due, 20)
            self.assertTrue(shown, self.shown_prompts())

    def shown_prompts(self):
        return "\n".join("%5.1f s  %s" % seen for seen in self.seen)

    def test_the_readmes_carhop_walk_on_a_demo_just_started_takes_a_declined_card_then_pays_both_sub_tickets(self):
        port = free_port()
        self.started = time.monotonic()
        self.launch(["--idle"], window=True, variables={"VALKO_UI_TEST_PORT": str(port)})
        printed = []
        self.assertTrue(wait_for(lambda: printed.extend(re.findall(
            r"Carhop security code of the demo: (\d+) \(carhop ticket (\d+)\)", self.said())) or printed, 60),
            self.said())
        code, ticket = printed[0]
        self.engine = demo_driver.Engine(os.path.join(self.root, "bin", "Quindel"))
        self.screen = demo_driver.Screen(port)
        self.assertTrue(wait_for(lambda: self.tree() is not None, 120), "no UI test hook\n" + self.said())
        self.assertTrue(wait_for(lambda: self.logins() >= 1, 120), "the stall did not log in\n" + self.said())
        # As soon as the customer screens play: nothing waits for the payment processor.
        self.assertTrue(wait_for(lambda: "Activated experience" in self.log(), 60), self.said())
        print("the customer screens play %.1f s after the start" % (time.monotonic() - self.started), file=sys.stderr)

        self.hold(40, 40, "Carhop.Login.Container.Keypad")
        self.typed("Login", code)
        self.shown("Carhop.Ticket.Container.Keypad")
        self.typed("Ticket", ticket)
        self.assertTrue(self.shows("Carhop.Ticket.Container.Instructions.Text", "Confirm ticket number."))
        self.typed("Ticket", ticket)
        self.shown("Carhop.SubTicket.Container.Keypad")
        # The README's declined card, set before the sub-ticket is paid.
        self.engine.set(swipe="good", result="decline")
        self.choose("1")
        declined = self.watch(self.DECLINED + " | Amount Due: $8.08", 90)
        print("the carhop saw:\n" + self.shown_prompts(), file=sys.stderr)
        self.assertEqual([prompt for _, prompt in self.seen if self.BROKEN in prompt], [])
        self.assertTrue(declined, self.shown_prompts())
        self.approved("1", "$8.08", len(self.events("pos-booked")))
        self.assertTrue(wait_for(lambda: item_at(self.tree(), "Carhop.Payment.PreviousButton") and
                                 item_at(self.tree(), "Carhop.Payment.PreviousButton")["properties"].get("disabled")
                                 == "no", 30), "Previous stays disabled")
        self.tap("Carhop.Payment.PreviousButton")
        self.shown("Carhop.SubTicket.Container.Keypad")
        # The good card stays on the terminal: it is read as soon as the sub-ticket asks.
        booked = len(self.events("pos-booked"))
        self.choose("2")
        self.approved("2", "$9.48", booked)
        print("the carhop saw:\n" + self.shown_prompts(), file=sys.stderr)
        self.assertEqual([prompt for _, prompt in self.seen if self.BROKEN in prompt], [])

        # Each sub-ticket's sales claimed for it, the declined card's first; each sale booked once, against its
        # sub-ticket, and the declined card's with nothing paid.
        claimed = [claim["subticket"] for claim in self.events("pos-claim")
                   if claim["answer"] == "ok" and claim["ticket"] == ticket]
        self.assertEqual(sorted(set(claimed), key=claimed.index), ["1", "2"])
        results = [(event["amount"], event["due"]) for event in self.events("pos-booked") if event["booked"]]
        print("the store booked (amount, due): %s" % results, file=sys.stderr)
        self.assertEqual([result for result in results if result[0]], [(808, "9.48"), (948, "0.00")])
        # The declined card is given back: it is not read again by the payment begun for what it left due.
        self.assertEqual(results[:results.index((808, "9.48"))], [(0, "17.56")])
        self.assertEqual([event for event in self.events("pos-booked") if event["repeat"]], [])


if __name__ == "__main__":
    if sys.argv[1:2] == ["--in-own-network"]:
        # run_sh_test.py --in-own-network SOCKETS COMMAND...: the command in the namespaces unshare made.
        settle_in_own_network(sys.argv[2])
        os.execvp(sys.argv[3], sys.argv[3:])
    if os.environ.get("VALKO_DEMO_TEST_WINDOW") == "1":
        enter_own_network()
    if len(sys.argv) > 1 and os.path.isdir(sys.argv[1]):
        BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()
