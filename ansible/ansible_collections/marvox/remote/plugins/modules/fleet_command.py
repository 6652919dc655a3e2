#!/usr/bin/python
# Copyright: the marvox-remote developers
# Apache License, Version 2.0 (see LICENSE in the project's root)
"""One marvoxctl command over many panels of marvoxctl's inventory, from one task."""

from __future__ import annotations

DOCUMENTATION = r"""
module: fleet_command
short_description: One marvoxctl command over many panels, from one task
description:
  - Runs one marvoxctl fleet command (C(marvoxctl --on ...)) over the panels of marvoxctl's inventory, asking many
    at once, and gives its rows, one per panel. Meant for one task of the play (C(run_once)), where a task per host
    is too slow for the plant.
  - The panels are marvoxctl's inventory's, with the token files it names. Vaulted tokens (C(token_data)) do not
    reach this command; use the modules of one panel for them.
  - It does not read first, as the modules of one panel do. A command that changes the panels reports a change
    whenever one of them carried it out.
version_added: 1.0.0
author: the marvox-remote developers
options:
  command:
    description: The marvoxctl subcommand and its words, such as C([profile, set, \panel.ini, Display, Brightness, "80"]).
    type: list
    elements: str
    required: true
  "on":
    description: The devices or tags of the inventory to run on (C(all) for every device).
    type: list
    elements: str
    required: true
  devices_file:
    description: marvoxctl's inventory; defaults to marvoxctl's (C(MARVOX_DEVICES), else C(devices.toml) in the user's
      configuration folder).
    type: path
  parallel:
    description: Panels asked at once.
    type: int
    default: 32
  timeout:
    description: Seconds that the whole exchange with each panel may take; 0 waits without limit.
    type: float
    default: 30
  audit_log:
    description: Where marvoxctl records the changes, with C(via) C(ansible); defaults to marvoxctl's audit log.
    type: path
requirements:
  - marvoxctl (of marvox-remote) on the controller's C(PATH).
notes:
  - The task fails when any panel could not be reached or failed the conversation, and when any refused a command
    that changes it; the rows of every panel are returned all the same.
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
    details: marvoxctl's C(--dry-run); each row gives the call and the request that would be sent.
  diff_mode:
    support: none
  platform:
    platforms: posix
"""

EXAMPLES = r"""
- name: Brightness 80 on every mixer at once
  hosts: localhost
  gather_facts: false
  tasks:
    - marvox.remote.fleet_command:
        "on": [mixers]
        command: [profile, set, \panel.ini, Display, Brightness, "80"]
      run_once: true
      register: brightness
"""

RETURN = r"""
rows:
  description: One row per panel, by name, as C(marvoxctl --on ... --json) prints it (with C(device) and C(status)).
  returned: always
  type: list
  elements: dict
  sample: [{"device": "mixer-2", "status": "done", "call": "CeMyWritePrivateProfileString", "written": true}]
statuses:
  description: How many panels ended with each status (done, negative, unreachable, token refused, wrong-panel, failed...).
  returned: always
  type: dict
  sample: {"done": 2, "unreachable": 1}
"""

import json

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.marvox.remote.plugins.module_utils.marvoxctl import (
    EXIT_USAGE, READING_CALLS, audit_arguments, marvoxctl_command)

ANSWERED = ("done", "negative")


def main():
    module = AnsibleModule(
        argument_spec={
            "command": {"type": "list", "elements": "str", "required": True},
            "on": {"type": "list", "elements": "str", "required": True},
            "devices_file": {"type": "path"},
            "parallel": {"type": "int", "default": 32},
            "timeout": {"type": "float", "default": 30},
            "audit_log": {"type": "path"},
        },
        supports_check_mode=True,
    )
    params = module.params
    words = [marvoxctl_command(module), "--json", "--parallel", str(params["parallel"]),
             "--timeout", repr(float(params["timeout"]))]
    if params["devices_file"]:
        words += ["--devices", params["devices_file"]]
    for selected in params["on"]:
        words += ["--on", selected]
    if module.check_mode:
        words.append("--dry-run")
    else:
        words += audit_arguments(module)
    status, out, err = module.run_command(words + params["command"], encoding="utf-8", errors="replace")
    rows = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
    if status == EXIT_USAGE:
        module.fail_json(msg="marvoxctl refused the command: %s" % (rows[0]["message"] if rows else err.strip()))
    changes = any(row.get("call") not in READING_CALLS for row in rows)
    if module.check_mode:
        module.exit_json(changed=changes, rows=rows, statuses={"not sent": len(rows)})
    statuses = {}
    for row in rows:
        statuses[row["status"]] = statuses.get(row["status"], 0) + 1
    failed = [row["device"] for row in rows
              if row["status"] not in ANSWERED or (changes and row["status"] == "negative")]
    result = {"changed": changes and statuses.get("done", 0) > 0, "rows": rows, "statuses": statuses}
    if failed:
        module.fail_json(msg="%d of %d panels did not carry it out: %s" % (len(failed), len(rows), ", ".join(failed)),
                         **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
