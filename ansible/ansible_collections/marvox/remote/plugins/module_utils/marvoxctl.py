# Copyright: the marvox-remote developers
# Apache License, Version 2.0 (see LICENSE in the project's root)
"""Running marvoxctl --json for a module, and its answers in Ansible's terms:
marvoxctl is the one client of the panels' protocol, its JSON the contract."""

from __future__ import annotations

import json

from ansible.module_utils.basic import AnsibleModule

# marvoxctl's exit statuses.
EXIT_DONE, EXIT_NEGATIVE, EXIT_USAGE = 0, 1, 2

CONNECTION_OPTIONS = {
    "host": {"type": "str"},
    "port": {"type": "int"},
    "token_file": {"type": "path"},
    "token_data": {"type": "str", "no_log": True},
    "plain": {"type": "bool"},
    "timeout": {"type": "float", "default": 30},
    "audit_log": {"type": "path"},
    "audit_name": {"type": "str"},
}
CONNECTION_EXCLUSIONS = [("token_file", "token_data")]

# The calls that only read a device; every other call changes it.
READING_CALLS = frozenset({
    "CeGetRemStatus", "CeCheckTasksRunning", "CeMyGetPrivateProfileString", "CeMyGetPrivateProfileInt",
    "CeGetRegValue", "CeGetProcessor", "CeGetUserDefaultLCID", "CeGetDLLVersion",
})


def argument_spec(**options):
    """The module's own options beside the connection options."""
    return dict(CONNECTION_OPTIONS, **options)


def utf16_length(text):
    """The length of a text in the device's units (UTF-16)."""
    return len(text.encode("utf-16-le")) // 2


def last_json_line(output):
    for line in reversed(output.splitlines()):
        try:
            return json.loads(line)
        except ValueError:
            continue
    return None


def marvoxctl_command(module):
    return module.get_bin_path("marvoxctl", required=True)


def audit_arguments(module):
    words = ["--audit-via", "ansible"]
    for option, flag in (("audit_log", "--audit-log"), ("audit_name", "--audit-device")):
        if module.params.get(option):
            words += [flag, module.params[option]]
    return words


def run_json(module, words, data=None):
    """marvoxctl --json with the words: its exit status, the answer's JSON
    (None when it printed none) and its error output."""
    status, out, err = module.run_command([marvoxctl_command(module), "--json"] + words, data=data,
                                          binary_data=True, encoding="utf-8", errors="replace")
    return status, last_json_line(out), err.strip()


class Panel:
    """One panel, reached through marvoxctl with the module's connection options."""

    def __init__(self, module):
        self.module = module
        params = module.params
        self.words = []
        self.token = None
        for option, flag in (("host", "--host"), ("port", "--port")):
            if params.get(option) is not None:
                self.words += [flag, str(params[option])]
        if params.get("token_data") is not None:
            self.words += ["--token-file", "-"]
            self.token = params["token_data"]
        elif params.get("token_file"):
            self.words += ["--token-file", params["token_file"]]
        if params.get("plain"):
            self.words.append("--plain")
        self.words += ["--timeout", repr(float(params["timeout"]))]
        self.words += audit_arguments(module)

    def ask(self, *command):
        """The answer of a call that only reads: done or negative, as marvoxctl's
        JSON. A negative outcome is an answer (the runtime not running, a value
        absent); what else fails ends the module."""
        status, answer = self._run(command)
        if status not in (EXIT_DONE, EXIT_NEGATIVE):
            self._fail(status, answer, command)
        return answer

    def change(self, *command):
        """The answer of a call that changes the panel; a negative outcome fails
        the module with the device's words."""
        status, answer = self._run(command)
        if status == EXIT_NEGATIVE:
            self.module.fail_json(msg=answer.get("message", "the device refused"), answer=answer, changed=False)
        if status != EXIT_DONE:
            self._fail(status, answer, command)
        return answer

    def _run(self, command):
        status, answer, err = run_json(self.module, self.words + list(command), data=self.token)
        if answer is None:
            self.module.fail_json(msg="marvoxctl gave no answer (exit status %d): %s" % (status, err))
        return status, answer

    def _fail(self, status, answer, command):
        message = answer.get("message", "")
        if status == EXIT_USAGE:
            self.module.fail_json(msg="marvoxctl refused %s: %s" % (" ".join(command), message))
        if answer.get("status") == "unreachable":
            # Ansible's own meaning: this host is left, the others go on.
            self.module.exit_json(unreachable=True, changed=False, msg=message)
        self.module.fail_json(msg=message, status=answer.get("status", "failed"), answer=answer)


def run_file_change(*command):
    """The whole of a module of one call on a device file that changes the
    panel, such as a registry save: changed when the device answers that it
    was done; in check mode nothing is sent and the change is foreseen."""
    module = AnsibleModule(argument_spec=argument_spec(file={"type": "str", "required": True}),
                           mutually_exclusive=CONNECTION_EXCLUSIONS, supports_check_mode=True)
    if module.check_mode:
        module.exit_json(changed=True)
    answer = Panel(module).change(*command, module.params["file"])
    module.exit_json(changed=True, message=answer["message"])
