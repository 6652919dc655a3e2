#!/usr/bin/python
# Copyright: the marvox-remote developers
# Apache License, Version 2.0 (see LICENSE in the project's root)
"""Registering a COM server on a panel."""

from __future__ import annotations

DOCUMENTATION = r"""
module: com_register
short_description: Register a COM server on a panel
description:
  - Has a C(.DLL), C(.EXE) or C(.OCX) server on the panel register itself by its own C(DllRegisterServer)
    (marvoxctl C(com register)).
  - Changed when the device answers that the server registered; one that was not registered (missing, not loadable,
    without C(DllRegisterServer), or its registration failed) fails the task with the device's words. In check mode
    nothing is sent.
version_added: 1.0.0
author: the marvox-remote developers
options:
  file:
    description: The server's device path, such as C(\Windows\Sensors.dll).
    type: str
    required: true
extends_documentation_fragment:
  - marvox.remote.connection
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
    details: Nothing is sent; the registration is reported as a change that would be made.
  diff_mode:
    support: none
"""

EXAMPLES = r"""
- name: The sensor server is registered
  hosts: line2
  gather_facts: false
  tasks:
    - marvox.remote.com_register:
        file: \Windows\Sensors.dll
"""

RETURN = r"""
message:
  description: The device's answer in words.
  returned: when sent
  type: str
  sample: the server registered itself
"""

from ansible_collections.marvox.remote.plugins.module_utils.marvoxctl import run_file_change


def main():
    run_file_change("com", "register")


if __name__ == "__main__":
    main()
