#!/usr/bin/python
# Copyright: the marvox-remote developers
# Apache License, Version 2.0 (see LICENSE in the project's root)
"""The operator-panel runtime of a panel: running, stopped or reloaded."""

from __future__ import annotations

DOCUMENTATION = r"""
module: runtime
short_description: The operator-panel runtime of a panel
description:
  - Starts or stops the panel's runtime, or has it reload its screen (marvoxctl C(runtime start), C(runtime stop),
    C(runtime reload)).
  - Asks whether the runtime runs first (C(runtime status)), so that C(started) and C(stopped) report a change only
    when there was one to make. C(reloaded) always changes, when the runtime runs.
version_added: 1.0.0
author: the marvox-remote developers
options:
  state:
    description:
      - C(started) launches the runtime when it does not run; C(stopped) asks a running runtime to stop (it ends in
        its own time); C(reloaded) asks a running runtime to reload its screen, and fails when none runs.
    type: str
    required: true
    choices: [started, stopped, reloaded]
  path:
    description:
      - For C(started), the runtime's installation directory (holding C(BIN\Marvox.EXE)) or its executable.
    type: str
extends_documentation_fragment:
  - marvox.remote.connection
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
"""

EXAMPLES = r"""
- name: The runtime runs on every panel
  hosts: all
  gather_facts: false
  tasks:
    - marvox.remote.runtime:
        state: started
        path: \Panel\
"""

RETURN = r"""
was_running:
  description: Whether the runtime ran before the task.
  returned: always
  type: bool
  sample: false
"""

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.marvox.remote.plugins.module_utils.marvoxctl import (
    CONNECTION_EXCLUSIONS, Panel, argument_spec)


def main():
    module = AnsibleModule(
        argument_spec=argument_spec(state={"type": "str", "required": True, "choices": ["started", "stopped", "reloaded"]},
                                    path={"type": "str"}),
        mutually_exclusive=CONNECTION_EXCLUSIONS,
        required_if=[("state", "started", ["path"])],
        supports_check_mode=True,
    )
    state = module.params["state"]
    panel = Panel(module)
    running = panel.ask("runtime", "status")["running"]
    if state == "reloaded" and not running:
        module.fail_json(msg="the runtime is not running: there is no screen to reload", was_running=False)
    wanted = {"started": not running, "stopped": running, "reloaded": True}[state]
    result = {"changed": wanted, "was_running": running}
    if wanted and not module.check_mode:
        if state == "started":
            launched = panel.ask("runtime", "start", module.params["path"])
            if not launched["launched"] and launched.get("reason") != "already running":
                module.fail_json(msg=launched["message"], was_running=running)
            # Started by another meanwhile: nothing of ours changed.
            result["changed"] = launched["launched"]
        else:
            panel.change("runtime", "stop" if state == "stopped" else "reload")
    module.exit_json(**result)


if __name__ == "__main__":
    main()
