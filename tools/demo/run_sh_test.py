#!/usr/bin/env python3
"""Checks of ./run.sh playing visits, run headless on a copy of its folder whose build is the given build folder's
programs (stand-ins for the set-up and cmake: nothing is installed or built): a stall that ends is started again,
and when the driver or the store simulator ends, the demo ends, saying which, with the sensor's port out of the
registry file.

    run_sh_test.py BUILD_FOLDER
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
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


class RunShTest(unittest.TestCase):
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

    def start(self):
        """run.sh, headless, playing visits; once the stall has logged in to the store."""
        environment = dict(os.environ, PATH=self.path, VALKO_DEMO_STORE_PORT=str(free_port()))
        environment.pop("DISPLAY", None)
        self.output = os.path.join(self.dir, "run.txt")
        with open(self.output, "w") as out:
            self.run_sh = subprocess.Popen(["./run.sh"], cwd=self.dir, stdout=out, stderr=subprocess.STDOUT,
                                           env=environment, start_new_session=True)
        self.assertTrue(wait_for(lambda: self.logins() >= 1, 120), "the stall did not log in\n" + self.said())
        self.assertIsNotNone(self.sonar(), "the driver's sensor is not in the registry file")
        # Without a display a newcomer is told that the stall has no window, and how to see one.
        said = self.said()
        for words in ("headless", "Xvfb :", "DISPLAY=:", "x11_screenshot"):
            self.assertTrue(words in said, "run.sh does not say %r before the stall starts" % words)

    def said(self):
        with open(self.output) as out:
            return out.read()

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

    def assert_the_demo_ends_saying(self, line, restarts):
        ended = wait_for(lambda: self.run_sh.poll() is not None, 60)
        said = self.said()
        self.assertTrue(ended, "run.sh still runs 60 s after\n" + said)
        self.assertEqual(self.run_sh.returncode, 1, said)
        self.assertIn(line + "\n", said)
        self.assertEqual(said.count("stall ended; starting it again\n"), restarts, said)
        self.assertIsNone(self.sonar(), "the registry file still lists the driver's sensor")
        # The stall and its processor went with it.
        left = [pid for pid, (_, command) in processes().items()
                if command[:1] == ["%s/build/demo-root/bin/stall" % self.dir] or self.exe(pid) == self.tillward]
        self.assertEqual(left, [], said)

    def test_a_stall_that_ends_is_started_again_and_the_demo_ends_with_its_driver(self):
        self.start()
        os.kill(self.part("stall"), signal.SIGKILL)
        self.assertTrue(wait_for(lambda: self.logins() >= 2, 120), "the stall was not started again\n" + self.said())
        self.assertIn("stall ended; starting it again\n", self.said())
        os.kill(self.part("demo_driver.py"), signal.SIGKILL)
        self.assert_the_demo_ends_saying("the demo driver ended (killed by signal 9); stopping the demo", 1)

    def test_the_demo_ends_with_its_store_simulator(self):
        self.start()
        os.kill(self.part("store_sim.py"), signal.SIGKILL)
        self.assert_the_demo_ends_saying("the store simulator ended; stopping the demo", 0)
        self.assertIn("demo: the store simulator ended (killed by SIGKILL); the driver ends\n", self.said())


if __name__ == "__main__":
    if len(sys.argv) > 1 and os.path.isdir(sys.argv[1]):
        BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()
