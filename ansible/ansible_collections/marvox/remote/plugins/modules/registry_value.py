#!/usr/bin/python
# Copyright: the marvox-remote developers
# Apache License, Version 2.0 (see LICENSE in the project's root)
"""A string value of a panel's registry."""

from __future__ import annotations

DOCUMENTATION = r"""
module: registry_value
short_description: A string value of a panel's registry
description:
  - Makes a string value of the panel's registry hold the data, creating its key where missing (marvoxctl
    C(registry set)).
  - Reads the value first (C(registry get)) and writes only when it differs or is missing, so that a repeated run
    reports no change.
  - Data of 128 or more characters is refused, since the device stores it but reads it back as missing, so that
    every run would write it again.
version_added: 1.0.0
author: the marvox-remote developers
options:
  root:
    description: The root key.
    type: str
    required: true
    choices: [HKEY_LOCAL_MACHINE, HKLM, HKEY_CURRENT_USER, HKCU, HKEY_CLASSES_ROOT, HKCR, HKEY_USERS, HKU]
  key:
    description: The key path below the root, such as C(Software\Marvox).
    type: str
    required: true
  name:
    description: The value's name; empty for the key's unnamed value.
    type: str
    required: true
  data:
    description: The text that the value must hold.
    type: str
    required: true
extends_documentation_fragment:
  - marvox.remote.connection
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
"""

EXAMPLES = r"""
- name: The greeting of every panel
  hosts: all
  gather_facts: false
  tasks:
    - marvox.remote.registry_value:
        root: HKLM
        key: Software\Marvox
        name: Greeting
        data: hello
"""

RETURN = r"""
before:
  description: The data found before, or null when the value was missing.
  returned: always
  type: str
  sample: hi
data:
  description: The data the value holds now (in check mode, would hold).
  returned: always
  type: str
  sample: hello
"""

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.marvox.remote.plugins.module_utils.marvoxctl import (
    CONNECTION_EXCLUSIONS, Panel, argument_spec, utf16_length)

# The device reads back at most 127 characters; longer data reads as missing.
LONGEST_DATA = 127
ROOTS = ["HKEY_LOCAL_MACHINE", "HKLM", "HKEY_CURRENT_USER", "HKCU", "HKEY_CLASSES_ROOT", "HKCR", "HKEY_USERS", "HKU"]


def main():
    module = AnsibleModule(
        argument_spec=argument_spec(root={"type": "str", "required": True, "choices": ROOTS},
                                    key={"type": "str", "required": True}, name={"type": "str", "required": True},
                                    data={"type": "str", "required": True}),
        mutually_exclusive=CONNECTION_EXCLUSIONS,
        supports_check_mode=True,
    )
    params = module.params
    if utf16_length(params["data"]) > LONGEST_DATA:
        module.fail_json(msg="the data is refused: it has %d characters, and the device reads back at most %d (it "
                             "would answer a longer value as missing)" % (utf16_length(params["data"]), LONGEST_DATA))
    panel = Panel(module)
    place = [params["root"], params["key"], params["name"]]
    found = panel.ask("registry", "get", *place)
    before = found["value"] if found["outcome"] == "done" else None
    result = {"changed": before != params["data"], "before": before, "data": params["data"]}
    if module._diff:
        header = "%s\\%s %s" % tuple(place)
        result["diff"] = {"before_header": header, "after_header": header,
                          "before": "" if before is None else before + "\n", "after": params["data"] + "\n"}
    if result["changed"] and not module.check_mode:
        panel.change("registry", "set", *place, params["data"])
    module.exit_json(**result)


if __name__ == "__main__":
    main()
