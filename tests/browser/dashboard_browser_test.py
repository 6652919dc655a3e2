"""The dashboard in a real browser: headless Chromium driven through WebDriver,
against three simulated panels with their services and one address where
nothing answers.

  dashboard_browser_test.py --bin BUILD/bin [--screenshot FILE]
                            [--windows-build WINDOWS-BUILD --wine-run WINE-RUN]

With --windows-build the dashboard is the Windows build's marvoxctl.exe, run
under Wine through WINE-RUN (cmake/wine-run.sh), over the same panels.

Exits with 0 when every check passed, 1 when one failed, and 77 (skipped)
when Chromium, its driver or Selenium is missing.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

SKIPPED = 77

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None

CHROMIUM = shutil.which("chromium")
CHROMEDRIVER = shutil.which("chromedriver")
WAIT_SECONDS = 30


class Dashboard:
    """The panels, the dashboard over them, and Chromium on its page."""

    def __init__(self, bin_folder, folder, windows):
        self.bin = bin_folder
        self.windows = windows
        self.folder = folder
        self.audit_log = os.path.join(folder, "audit.log")
        self.fixture = subprocess.Popen(
            [os.path.join(bin_folder, "marvox-fleet-fixture"), os.path.join(folder, "fleet"), "3", "ghost"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.fleet = json.loads(self.fixture.stdout.readline())
        self.log = open(os.path.join(folder, "dashboard.err"), "w")
        self.process = subprocess.Popen(
            self.dashboard_program() + ["--devices", self.path_for_dashboard(self.fleet["inventory"]), "--audit-log",
                                        self.path_for_dashboard(self.audit_log), "dashboard", "--listen",
                                        "127.0.0.1:0", "--allow-actions", "--keep-answers", "1"],
            stdout=subprocess.PIPE, stderr=self.log, text=True)
        # A Windows program's lines end in CR LF.
        self.url = self.process.stdout.readline().strip()
        self.authority = self.url.split("/")[2]
        self.browser = self.start_browser()

    def marvoxctl(self):
        return os.path.join(self.bin, "marvoxctl")

    def dashboard_program(self):
        if not self.windows:
            return [self.marvoxctl()]
        build, wine_run = self.windows
        return [wine_run, os.path.join(build, "wine"), os.path.join(build, "bin", "marvoxctl.exe")]

    def path_for_dashboard(self, path):
        # Wine sees this machine's root as drive Z.
        return "Z:" + os.path.abspath(path).replace("/", "\\") if self.windows else path

    def start_browser(self):
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         "--user-data-dir=" + os.path.join(self.folder, "chromium"), "--window-size=1400,1000"]:
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)

    def close(self):
        self.browser.quit()
        # A runtime that a failed check left running is ended with its panel.
        self.process.terminate()
        self.process.wait(timeout=30)
        self.log.close()
        self.fixture.stdin.close()
        self.fixture.wait(timeout=60)

    def cell(self, device, column):
        # Read in one step: each refresh replaces the table's rows.
        return self.browser.execute_script(
            "const cell = document.querySelector(arguments[0]); return cell ? cell.textContent : null;",
            f'tr[data-device="{device}"] td.{column}')

    def choose(self, device):
        self.browser.execute_script("document.querySelector(arguments[0]).click();", f'tr[data-device="{device}"]')

    def wait_for(self, what, condition):
        try:
            WebDriverWait(self.browser, WAIT_SECONDS, poll_frequency=0.2).until(lambda _: condition())
        except Exception as failure:
            raise AssertionError(f"the page never showed {what}; the dashboard's view:\n{self.board()}\n"
                                 f"panel-01's runtime journal:\n{self.journal(0)}") from failure

    def board(self):
        request = urllib.request.Request(f"http://{self.authority}/api/devices",
                                         headers={"X-Dashboard-Key": self.url.split("key=")[1]})
        with urllib.request.urlopen(request, timeout=30) as response:
            return response.read().decode()

    def fill(self, field, text):
        element = self.browser.find_element(By.ID, field)
        element.clear()
        element.send_keys(text)

    def press(self, button, command):
        """Presses a button and gives the answer the page then shows: its status and words."""
        before = len(self.answers())
        self.browser.find_element(By.ID, button).click()
        self.wait_for(f"an answer to {command}", lambda: len(self.answers()) > before)
        answer = self.answers()[0]
        if answer.get_attribute("data-command") != command:
            raise AssertionError(f"the newest answer is not one to {command}")
        return (answer.find_element(By.CSS_SELECTOR, ".status").text,
                answer.find_element(By.CSS_SELECTOR, ".words").text)

    def answers(self):
        return self.browser.find_elements(By.CSS_SELECTOR, "#answers li")

    def journal(self, panel):
        path = self.fleet["panels"][panel]["journal"]
        if not os.path.exists(path):
            return ""
        with open(path) as journal:
            return journal.read()

    def status_of(self, path, headers=None):
        request = urllib.request.Request(f"http://{self.authority}{path}", headers=headers or {})
        try:
            with urllib.request.urlopen(request, timeout=10) as response:
                return response.status
        except urllib.error.HTTPError as refusal:
            return refusal.code


class DashboardInBrowserTest(unittest.TestCase):
    bin_folder = None
    screenshot = None
    windows = None  # the Windows build and the program that runs it under Wine

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="marvox-dashboard-browser-")
        self.dashboard = Dashboard(self.bin_folder, self.folder, self.windows)

    def tearDown(self):
        self.dashboard.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_panels_driven_from_the_page(self):
        page = self.dashboard
        page.browser.get(page.url)

        # The table shows each device's state; the address where nothing answers as unreachable.
        page.wait_for("the three panels reachable",
                      lambda: all(page.cell(f"panel-0{n}", "state") == "reachable" for n in (1, 2, 3)))
        self.assertEqual(page.cell("ghost", "state"), "unreachable")
        self.assertEqual(page.cell("ghost", "seen"), "never")
        self.assertEqual(page.cell("panel-01", "runtime"), "not running")
        self.assertEqual(page.cell("panel-02", "locale"), "locale 1031, German (Germany)")
        self.assertEqual(page.cell("panel-02", "os"), "WINCE 4.1")
        self.assertEqual(page.cell("panel-01", "version"), "10")

        # Starting and stopping the runtime from the page reaches the stand-in runtime.
        page.choose("panel-01")
        self.assertEqual(page.press("runtime-start", "runtime start"), ("done", "the runtime was launched"))
        page.wait_for("the runtime running", lambda: page.cell("panel-01", "runtime") == "running")
        self.assertIn("window WCE_MarvoxClass", page.journal(0))
        self.assertEqual(page.press("runtime-stop", "runtime stop"), ("done", "asked the runtime to stop, if it runs"))
        page.wait_for("the runtime stopped", lambda: page.cell("panel-01", "runtime") == "not running")
        self.assertIn("posted 16 0 0", page.journal(0))
        self.assertTrue(page.journal(0).rstrip().endswith("end"))
        self.assertEqual(page.journal(1), "")

        # A profile value written from the page is read back by marvoxctl.
        page.choose("panel-03")
        page.fill("profile-file", "\\panel.ini")
        page.fill("profile-section", "Display")
        page.fill("profile-key", "Brightness")
        page.fill("profile-value", "80")
        self.assertEqual(page.press("profile-write", "profile set"), ("done", "the value was written"))
        read = subprocess.run(
            [page.marvoxctl(), "--devices", page.fleet["inventory"], "--json", "--on", "panel-03",
             "profile", "get", "\\panel.ini", "Display", "Brightness"], capture_output=True, text=True)
        self.assertEqual(json.loads(read.stdout)["value"], "80", read.stderr)
        page.fill("profile-key", "Contrast")
        self.assertEqual(page.press("profile-read", "profile get"), ("done", ""))

        # Failures show as failures.
        page.choose("ghost")
        page.fill("task-names", "Pump, Valve")
        status, words = page.press("task-check", "task check")
        self.assertEqual(status, "unreachable")
        self.assertIn("cannot connect to the device service", words)
        self.assertIn("failed", page.answers()[0].find_element(By.CSS_SELECTOR, ".status").get_attribute("class"))

        # Requests without the key, or sent to another name, are refused.
        self.assertEqual(page.status_of("/"), 403)
        self.assertEqual(page.status_of("/api/devices?key=" + "0" * 64), 403)
        self.assertEqual(page.status_of("/?" + page.url.split("?")[1], {"Host": "rebound.example:80"}), 421)
        self.assertEqual(page.status_of("/?" + page.url.split("?")[1]), 200)

        audit = [json.loads(line) for line in open(page.audit_log)]
        outcomes = [record for record in audit if record["phase"] == "outcome"]
        self.assertEqual(sorted(record["id"] for record in outcomes),
                         sorted(record["id"] for record in audit if record["phase"] == "intent"))
        self.assertEqual([(record["device"], record["call"]) for record in outcomes],
                         [("panel-01", "CeStartRuntime"), ("panel-01", "CeStopRuntime"),
                          ("panel-03", "CeMyWritePrivateProfileString")])

        if self.screenshot:
            page.choose("panel-01")
            page.wait_for("a settled table", lambda: page.cell("panel-01", "runtime") == "not running")
            os.makedirs(os.path.dirname(os.path.abspath(self.screenshot)), exist_ok=True)
            self.assertTrue(page.browser.save_screenshot(self.screenshot))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the build's bin folder")
    parser.add_argument("--screenshot", help="where the page's screenshot is saved")
    parser.add_argument("--windows-build", help="the Windows build, whose dashboard is tested instead")
    parser.add_argument("--wine-run", help="what runs a program of the Windows build under Wine")
    options = parser.parse_args()
    missing = [name for name, found in [("chromium", CHROMIUM), ("chromedriver", CHROMEDRIVER),
                                        ("python3-selenium", webdriver)] if not found]
    if missing:
        print("skipped: " + ", ".join(missing) + " missing (scripts/install-dependencies.sh installs them)")
        return SKIPPED
    if options.windows_build:
        if not os.path.exists(os.path.join(options.windows_build, "bin", "marvoxctl.exe")):
            print("skipped: the Windows build's marvoxctl.exe has not been made (cmake --build --preset windows)")
            return SKIPPED
        DashboardInBrowserTest.windows = (os.path.abspath(options.windows_build), os.path.abspath(options.wine_run))
    DashboardInBrowserTest.bin_folder = os.path.abspath(options.bin)
    DashboardInBrowserTest.screenshot = options.screenshot
    result = unittest.main(argv=[sys.argv[0]], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
