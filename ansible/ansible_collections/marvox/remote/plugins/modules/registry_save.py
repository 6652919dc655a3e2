#!/usr/bin/python
# Copyright: the marvox-remote developers
# Apache License, Version 2.0 (see LICENSE in the project's root)
"""Saving a panel's registry to a file on the panel."""

from __future__ import annotations

DOCUMENTATION = r"""
module: registry_save
short_description: Save a panel's registry to a file on the panel
description:
  - Saves the panel's registry into a file on the panel (marvoxctl C(registry save)).
  - Changed when the device answers that it saved; a device that did not save (an empty path, no registry-copy
    function, a copy that failed) fails the task with its words. In check mode nothing is sent.
version_added: 1.0.0
author: the marvox-remote developers
options:
  file:
    description: The device path of the copy, such as C(\registry.copy).
    type: str
    required: true
extends_documentation_fragment:
  - marvox.remote.connection
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
    details: Nothing is sent; the save is reported as a change that would be made.
  diff_mode:
    support: none
"""

EXAMPLES = r"""
- name: A copy of each panel's registry before the update
  hosts: all
  gather_facts: false
  tasks:
    - marvox.remote.registry_save:
        file: \registry.copy
"""

RETURN = r"""
message:
  description: The device's answer in words.
  returned: when sent
  type: str
  sample: the registry was saved
"""

from ansible_collections.marvox.remote.plugins.module_utils.marvoxctl import run_file_change


def main():
    run_file_change("registry", "save")


if __name__ == "__main__":
    main()
