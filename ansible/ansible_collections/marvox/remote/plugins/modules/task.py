#!/usr/bin/python
# Copyright: the marvox-remote developers
# Apache License, Version 2.0 (see LICENSE in the project's root)
"""Tasks of a panel's runtime: started, stopped, or checked."""

from __future__ import annotations

DOCUMENTATION = r"""
module: task
short_description: Tasks of a panel's runtime
description:
  - Starts or ends tasks of the panel's runtime (marvoxctl C(task start), C(task end)), or asks which run
    (C(task check)).
  - Asks the runtime about the tasks first, so that only the tasks that need it are started or ended, and a
    change is reported only for them.
version_added: 1.0.0
author: the marvox-remote developers
options:
  state:
    description:
      - C(started) starts each task that does not run (launching the runtime with it when the runtime does not run);
        C(stopped) ends each task that runs; C(checked) only asks, and changes nothing.
    type: str
    required: true
    choices: [started, stopped, checked]
  names:
    description: The tasks.
    type: list
    elements: str
    required: true
  path:
    description: For C(started), the runtime's installation directory (holding C(BIN\Marvox.EXE)).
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
- name: The pump runs on line 2
  hosts: line2
  gather_facts: false
  tasks:
    - marvox.remote.task:
        state: started
        names: [Pump]
        path: \Panel\
"""

RETURN = r"""
running:
  description:
    - Each task and whether the runtime answered that it runs, as asked before the task changed anything.
    - The runtime answers 0 both for a task that does not run and when the runtime itself does not run.
  returned: always
  type: dict
  sample: {"Pump": false, "Valve": true}
changed_tasks:
  description: The tasks started or ended (in check mode, that would be).
  returned: always
  type: list
  elements: str
  sample: [Pump]
"""

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.marvox.remote.plugins.module_utils.marvoxctl import (
    CONNECTION_EXCLUSIONS, Panel, argument_spec)


def main():
    module = AnsibleModule(
        argument_spec=argument_spec(state={"type": "str", "required": True, "choices": ["started", "stopped", "checked"]},
                                    names={"type": "list", "elements": "str", "required": True},
                                    path={"type": "str"}),
        mutually_exclusive=CONNECTION_EXCLUSIONS,
        required_if=[("state", "started", ["path"])],
        supports_check_mode=True,
    )
    params = module.params
    state = params["state"]
    names = list(dict.fromkeys(params["names"]))
    panel = Panel(module)
    answers = panel.ask("task", "check", *names)["tasks"] if names else []
    running = {answer["task"]: answer["answer"] != 0 for answer in answers}
    if state == "checked":
        to_change = []
    else:
        to_change = [name for name in names if running[name] != (state == "started")]
    if not module.check_mode:
        for name in to_change:
            if state == "started":
                panel.change("task", "start", params["path"], name)
            else:
                panel.change("task", "end", name)
    module.exit_json(changed=bool(to_change), running=running, changed_tasks=to_change)


if __name__ == "__main__":
    main()
