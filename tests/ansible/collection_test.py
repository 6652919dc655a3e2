"""The Ansible collection marvox.remote, as assembled in the build tree:
ansible-test's sanity tests that run offline and ansible-doc on every plugin,
and real playbooks over three simulated panels with their services and one
address where nothing answers (marvox-fleet-fixture).

  collection_test.py --bin BUILD/bin --collection BUILD/ansible/ansible_collections/marvox/remote [TEST...]

Exits with 0 when every check passed, 1 when one failed, and 77 (skipped)
when ansible-core is missing.
"""

import argparse
import json
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import unittest

SKIPPED = 77
ANSIBLE_PROGRAMS = ["ansible-playbook", "ansible-test", "ansible-doc", "ansible-inventory", "ansible-vault"]
# ansible-test's sanity tests that need nothing from the network (the others
# install their tools into a virtual environment first).
OFFLINE_SANITY_TESTS = [
    "action-plugin-docs", "changelog", "compile", "empty-init", "future-import-boilerplate", "ignores",
    "line-endings", "metaclass-boilerplate", "no-assert", "no-basestring", "no-dict-iteritems", "no-dict-iterkeys",
    "no-dict-itervalues", "no-get-exception", "no-illegal-filenames", "no-main-display", "no-smart-quotes",
    "no-unicode-literals", "pslint", "replace-urlopen", "shebang", "shellcheck", "symlinks", "use-argspec-type-path",
    "use-compat-six",
]
MODULES = ["com_register", "device_info", "fleet_command", "profile_value", "registry_save", "registry_value",
           "runtime", "task"]
PANELS = ["panel-01", "panel-02", "panel-03"]
PLAYBOOKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "playbooks")
CALLBACKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "callback_plugins")


class Controller:
    """A scratch Ansible controller: its own home folder, a copy of the
    collection (ansible-test writes into the collection's folder) and the
    build's programs on the PATH."""

    def __init__(self, bin_folder, collection, folder):
        self.folder = folder
        self.home = os.path.join(folder, "home")
        os.makedirs(self.home)
        self.collections = os.path.join(folder, "collections")
        self.collection = os.path.join(self.collections, "ansible_collections", "marvox", "remote")
        shutil.copytree(collection, self.collection)
        self.audit_log = os.path.join(folder, "audit.log")
        self.environment = {
            "HOME": self.home,
            "PATH": bin_folder + os.pathsep + os.environ["PATH"],
            "LANG": "C.UTF-8",
            "ANSIBLE_COLLECTIONS_PATH": self.collections,
            "ANSIBLE_NOCOLOR": "1",
            "ANSIBLE_INVENTORY_UNPARSED_FAILED": "1",
            "MARVOX_AUDIT_LOG": self.audit_log,
            "PYTHONDONTWRITEBYTECODE": "1",
        }
        self.marvoxctl = os.path.join(bin_folder, "marvoxctl")

    def run(self, command, cwd=None, stdin=None):
        return subprocess.run(command, env=self.environment, cwd=cwd or self.folder, input=stdin,
                              capture_output=True, text=True, timeout=600, check=False)

    def playbook(self, inventory, playbook, *options, variables=None):
        """ansible-playbook with the tests' own callback: its exit status and its report."""
        environment = dict(self.environment, ANSIBLE_STDOUT_CALLBACK="report", ANSIBLE_CALLBACK_PLUGINS=CALLBACKS,
                           **(variables or {}))
        run = subprocess.run(["ansible-playbook", "-i", inventory, os.path.join(PLAYBOOKS, playbook), *options],
                             env=environment, cwd=self.folder, capture_output=True, text=True, timeout=600,
                             check=False)
        try:
            report = json.loads(run.stdout)
        except ValueError as failure:
            raise AssertionError(f"ansible-playbook gave no report:\n{run.stdout}\n{run.stderr}") from failure
        return run.returncode, report, run

    def audit(self):
        if not os.path.exists(self.audit_log):
            return []
        with open(self.audit_log, encoding="utf-8") as log:
            return [json.loads(line) for line in log]


def results_of(report, module):
    """Each host's result of the play's task of that module."""
    for play in report["plays"]:
        for task in play["tasks"]:
            if task["task"] == "marvox.remote." + module:
                return task["hosts"]
    raise AssertionError(f"no task of {module} in the report")


class SanityAndDocumentationTest(unittest.TestCase):
    bin_folder = collection = None

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="marvox-ansible-sanity-")
        self.controller = Controller(self.bin_folder, self.collection, self.folder)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_offline_sanity_tests_pass(self):
        tests = [option for test in OFFLINE_SANITY_TESTS for option in ("--test", test)]
        python = f"{sys.version_info.major}.{sys.version_info.minor}"
        run = self.controller.run(["ansible-test", "sanity", "--local", "--python", python, *tests],
                                  cwd=self.controller.collection)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        for test in OFFLINE_SANITY_TESTS:
            self.assertIn(f'Running sanity test "{test}"', run.stdout + run.stderr)

    def test_every_plugin_is_documented_with_an_example(self):
        listed = self.controller.run(["ansible-doc", "--list", "--json", "marvox.remote"])
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual(sorted(json.loads(listed.stdout)), ["marvox.remote." + module for module in MODULES])
        for kind, plugin in [("module", module) for module in MODULES] + [("inventory", "devices")]:
            with self.subTest(plugin=plugin):
                doc = self.controller.run(["ansible-doc", "-t", kind, "--json", "marvox.remote." + plugin])
                self.assertEqual(doc.returncode, 0, doc.stderr)
                self.assertEqual(doc.stderr.strip(), "")
                entry = json.loads(doc.stdout)["marvox.remote." + plugin]
                self.assertTrue(entry["doc"]["description"])
                self.assertTrue(entry["examples"].strip())
                if kind == "module":
                    self.assertIn("gather_facts: false", entry["examples"])
                    self.assertTrue(entry["return"])


class PlaybooksOnPanelsTest(unittest.TestCase):
    """The panels are made once: the playbooks run one after another on them,
    as a plant's schedule runs them."""
    bin_folder = collection = None

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="marvox-ansible-playbooks-")
        cls.controller = Controller(cls.bin_folder, cls.collection, cls.folder)
        cls.fixture = subprocess.Popen(
            [os.path.join(cls.bin_folder, "marvox-fleet-fixture"), os.path.join(cls.folder, "fleet"), "3", "ghost"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        cls.fleet = json.loads(cls.fixture.stdout.readline())
        cls.inventory = cls.write_inventory("plant", cls.fleet["inventory"])

    @classmethod
    def tearDownClass(cls):
        cls.fixture.stdin.close()
        cls.fixture.wait(timeout=60)
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def write_inventory(cls, name, devices_file):
        """The inventory plugin's file for a marvoxctl inventory, in a folder of its own."""
        folder = os.path.join(cls.folder, name)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name + ".marvox.yml")
        with open(path, "w", encoding="utf-8") as config:
            config.write(f"plugin: marvox.remote.devices\ndevices_file: {devices_file}\n")
        return path

    def read_on_panels(self, *command):
        """What marvoxctl reads on each panel, by panel."""
        run = self.controller.run([self.controller.marvoxctl, "--devices", self.fleet["inventory"], "--json",
                                   "--on", ",".join(PANELS), *command])
        return {row["device"]: row for row in map(json.loads, run.stdout.splitlines())}

    def brightness(self):
        return {panel: row.get("value") for panel, row in
                self.read_on_panels("profile", "get", "\\panel.ini", "Display", "Brightness").items()}

    def test_1_inventory_makes_the_devices_hosts_and_their_tags_groups(self):
        run = self.controller.run(["ansible-inventory", "-i", self.inventory, "--list"])
        self.assertEqual(run.returncode, 0, run.stderr)
        listed = json.loads(run.stdout)
        self.assertEqual(sorted(listed["fleet"]["hosts"]), sorted(PANELS + ["ghost"]))
        self.assertEqual(sorted(listed["odd"]["hosts"]), ["panel-01", "panel-03"])
        self.assertEqual(listed["even"]["hosts"], ["panel-02"])
        for panel in self.fleet["panels"]:
            variables = listed["_meta"]["hostvars"][panel["name"]]
            self.assertEqual((variables["marvox_host"], variables["marvox_port"]), ("127.0.0.1", panel["port"]))
            self.assertTrue(os.path.isabs(variables["marvox_token_file"]))
            self.assertEqual(variables["marvox_plain"], False)
            self.assertEqual((variables["ansible_connection"], variables["ansible_pipelining"]), ("local", True))

    def test_1_inventory_refuses_a_tag_that_cannot_be_a_group(self):
        token_file = os.path.join(self.folder, "any.token")
        for tag, reason in [("all", "Ansible's own group all"), ("ungrouped", "Ansible's own group ungrouped"),
                            ("line 2", "host patterns cannot name it")]:
            with self.subTest(tag=tag):
                devices_file = os.path.join(self.folder, "odd-tags.toml")
                with open(devices_file, "w", encoding="utf-8") as devices:
                    devices.write(f'[devices.mixer-3]\ntoken-file = "{token_file}"\ntags = ["{tag}"]\n')
                run = self.controller.run(["ansible-inventory", "-i", self.write_inventory("odd-tags", devices_file),
                                           "--list"])
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(reason, " ".join(run.stderr.split()))

    def test_2_first_run_changes_and_the_dead_panel_alone_is_unreachable(self):
        status, report, run = self.controller.playbook(self.inventory, "panels.yml", "-e", "brightness=80")
        self.assertEqual(status, 4, run.stderr)  # 4: some host was unreachable
        stats = report["stats"]
        self.assertEqual(stats["ghost"]["unreachable"], 1)
        for panel in PANELS:
            self.assertEqual((stats[panel]["failures"], stats[panel]["unreachable"]), (0, 0), stats[panel])
            # The profile value, the registry value, the runtime and its task.
            self.assertEqual(stats[panel]["changed"], 4, stats[panel])
        self.assertIn("cannot connect", results_of(report, "profile_value")["ghost"]["msg"])
        self.assertEqual(self.brightness(), {panel: "80" for panel in PANELS})
        facts = results_of(report, "device_info")
        self.assertEqual([facts[panel]["ansible_facts"]["marvox_locale"] for panel in PANELS], [1033, 1031, 1036])
        self.assertEqual(facts["panel-02"]["ansible_facts"]["marvox_os"], "WINCE 4.1")

        changes = [(record["device"], record["call"]) for record in self.controller.audit()
                   if record["phase"] == "outcome" and record["outcome"] == "done"]
        self.assertEqual(sorted(changes), sorted(
            (panel, call) for panel in PANELS
            for call in ("CeMyWritePrivateProfileString", "CeSetRegValue", "CeStartRuntime", "CeStartTask")))
        self.assertTrue(all(record["via"] == "ansible" for record in self.controller.audit()))

    def test_3_repeat_changes_nothing(self):
        before = len(self.controller.audit())
        status, report, run = self.controller.playbook(self.inventory, "panels.yml", "-e", "brightness=80")
        self.assertEqual(status, 4, run.stderr)
        for panel in PANELS:
            self.assertEqual((report["stats"][panel]["changed"], report["stats"][panel]["failures"]), (0, 0),
                             report["stats"][panel])
        self.assertEqual(len(self.controller.audit()), before)

    def test_4_check_mode_changes_nothing_and_diff_shows_old_and_new(self):
        before = len(self.controller.audit())
        status, report, run = self.controller.playbook(self.inventory, "panels.yml", "-e", "brightness=90",
                                                       "--check", "--diff")
        self.assertEqual(status, 4, run.stderr)
        results = results_of(report, "profile_value")
        for panel in PANELS:
            self.assertTrue(results[panel]["changed"])
            self.assertEqual((results[panel]["diff"]["before"], results[panel]["diff"]["after"]), ("80\n", "90\n"))
            self.assertEqual(report["stats"][panel]["changed"], 1, report["stats"][panel])
        self.assertEqual(self.brightness(), {panel: "80" for panel in PANELS})
        self.assertEqual(len(self.controller.audit()), before)

    def test_5_fleet_command_gives_a_row_per_panel_from_one_task(self):
        status, report, run = self.controller.playbook(
            self.inventory, "fleet_command.yml", "-e", "devices_file=" + self.fleet["inventory"])
        self.assertEqual(status, 2, run.stderr)  # the dead panel fails the one task
        result = results_of(report, "fleet_command").get("localhost")
        self.assertIsNotNone(result, report)
        self.assertEqual({row["device"]: row["status"] for row in result["rows"]},
                         dict({panel: "done" for panel in PANELS}, ghost="unreachable"))
        self.assertTrue(result["changed"])
        self.assertIn("ghost", result["msg"])
        written = self.read_on_panels("profile", "get", "\\fleet.ini", "Line", "Speed")
        self.assertEqual({panel: row["value"] for panel, row in written.items()}, {panel: "12" for panel in PANELS})
        intents = [record for record in self.controller.audit() if record["phase"] == "intent"
                   and record["fields"].get("file") == "\\fleet.ini"]
        self.assertEqual(sorted(record["device"] for record in intents), sorted(PANELS + ["ghost"]))
        self.assertTrue(all(record["via"] == "ansible" for record in intents))

    def test_6_vaulted_token_reaches_the_panel_and_no_file(self):
        panel = self.fleet["panels"][0]
        listed = json.loads(self.controller.run(["ansible-inventory", "-i", self.inventory, "--list"]).stdout)
        with open(listed["_meta"]["hostvars"][panel["name"]]["marvox_token_file"], encoding="utf-8") as token_file:
            token_data = token_file.read()
        token = token_data.splitlines()[0]
        # The inventory names a token file that the panel refuses: only the vaulted token can reach it.
        wrong_token = os.path.join(self.folder, "wrong.token")
        with open(os.open(wrong_token, os.O_WRONLY | os.O_CREAT, 0o600), "w", encoding="utf-8") as wrong:
            wrong.write(secrets.token_hex(32) + "\n")
        devices_file = os.path.join(self.folder, "vaulted.toml")
        with open(devices_file, "w", encoding="utf-8") as devices:
            devices.write(f'[devices.{panel["name"]}]\nport = {panel["port"]}\ntoken-file = "{wrong_token}"\n')
        inventory = self.write_inventory("vaulted", devices_file)
        password_file = os.path.join(self.folder, "vault-password")
        with open(password_file, "w", encoding="utf-8") as password:
            password.write(secrets.token_hex(16) + "\n")
        vault = ["--vault-password-file", password_file]
        encrypted = self.controller.run(["ansible-vault", "encrypt_string", *vault, "--stdin-name",
                                         "marvox_token_data"], stdin=token_data)
        self.assertEqual(encrypted.returncode, 0, encrypted.stderr)
        os.makedirs(os.path.join(os.path.dirname(inventory), "host_vars"))
        with open(os.path.join(os.path.dirname(inventory), "host_vars", panel["name"] + ".yml"), "w",
                  encoding="utf-8") as host_vars:
            host_vars.write(encrypted.stdout)

        # Without pipelining, a module's arguments (the token among them) would be written to a file in
        # Ansible's remote temporary folder: here it cannot be made, a file standing in its way.
        blocker = os.path.join(self.controller.home, "no-module-files")
        open(blocker, "w", encoding="utf-8").close()
        status, report, run = self.controller.playbook(inventory, "vaulted_token.yml", *vault,
                                                       variables={"ANSIBLE_REMOTE_TMP": os.path.join(blocker, "tmp")})
        self.assertEqual(status, 0, run.stdout + run.stderr)
        self.assertEqual(report["stats"][panel["name"]]["changed"], 1)
        read = self.read_on_panels("registry", "get", "HKLM", "Software\\Marvox", "Vaulted")
        self.assertEqual(read[panel["name"]]["value"], "reached")
        self.assertNotIn(token, run.stdout + run.stderr)
        for folder, _, files in os.walk(self.controller.home):
            for name in files:
                path = os.path.join(folder, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    with open(path, "rb") as written:
                        self.assertNotIn(token.encode(), written.read(), path)

    def test_7_another_panel_fails_as_wrong_panel_and_plain_reaches_marvoxctl(self):
        """A token file pinning another certificate fails its host (not unreachable: the panel must be
        set up again or its file copied again), and plain = true turns the link to plain text, which
        the panel's TLS service refuses in words."""
        panel = self.fleet["panels"][0]
        listed = json.loads(self.controller.run(["ansible-inventory", "-i", self.inventory, "--list"]).stdout)
        with open(listed["_meta"]["hostvars"][panel["name"]]["marvox_token_file"], encoding="utf-8") as token_file:
            token, pin_line = token_file.read().splitlines()[:2]
        other_pin = pin_line[:-1] + ("0" if pin_line[-1] != "0" else "1")
        other_panel = os.path.join(self.folder, "other-panel.token")
        with open(os.open(other_panel, os.O_WRONLY | os.O_CREAT, 0o600), "w", encoding="utf-8") as written:
            written.write(f"{token}\n{other_pin}\n")
        devices_file = os.path.join(self.folder, "link.toml")
        with open(devices_file, "w", encoding="utf-8") as devices:
            devices.write(f'[devices.impostor]\nport = {panel["port"]}\ntoken-file = "{other_panel}"\n'
                          f'[devices.plain-one]\nport = {panel["port"]}\n'
                          f'token-file = "{listed["_meta"]["hostvars"][panel["name"]]["marvox_token_file"]}"\n'
                          'plain = true\n')
        inventory = self.write_inventory("link", devices_file)
        listed = json.loads(self.controller.run(["ansible-inventory", "-i", inventory, "--list"]).stdout)
        self.assertEqual(listed["_meta"]["hostvars"]["plain-one"]["marvox_plain"], True)
        self.assertEqual(listed["_meta"]["hostvars"]["impostor"]["marvox_plain"], False)

        status, report, run = self.controller.playbook(inventory, "device_info.yml")
        self.assertEqual(status, 2, run.stdout + run.stderr)  # 2: a host failed, none unreachable
        stats = report["stats"]
        for host in ("impostor", "plain-one"):
            self.assertEqual((stats[host]["failures"], stats[host]["unreachable"]), (1, 0), stats[host])
        results = results_of(report, "device_info")
        self.assertEqual(results["impostor"]["status"], "wrong-panel", results["impostor"])
        self.assertIn(other_pin.split()[-1], results["impostor"]["msg"])
        self.assertIn("speaks TLS", results["plain-one"]["msg"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the build's bin folder")
    parser.add_argument("--collection", required=True, help="the assembled collection's folder")
    parser.add_argument("tests", nargs="*", help="unittest names, such as SanityAndDocumentationTest")
    options = parser.parse_args()
    missing = [program for program in ANSIBLE_PROGRAMS if not shutil.which(program)]
    if missing:
        print("skipped: " + ", ".join(missing) + " missing (ansible-core; scripts/install-dependencies.sh installs it)")
        return SKIPPED
    for test in (SanityAndDocumentationTest, PlaybooksOnPanelsTest):
        test.bin_folder = os.path.abspath(options.bin)
        test.collection = os.path.abspath(options.collection)
    result = unittest.main(argv=[sys.argv[0], *options.tests], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
