#!/usr/bin/python
# Copyright: the marvox-remote developers
# Apache License, Version 2.0 (see LICENSE in the project's root)
"""What a panel is, as facts."""

from __future__ import annotations

DOCUMENTATION = r"""
module: device_info
short_description: What a panel is, as facts
description:
  - Asks the panel for its processor and operating system, its locale and the interface version of its
    remote-control module (marvoxctl C(device info), C(device locale), C(device version)) and sets them as facts
    C(marvox_*) of the host. Changes nothing.
version_added: 1.0.0
author: the marvox-remote developers
extends_documentation_fragment:
  - marvox.remote.connection
  - ansible.builtin.action_common_attributes
  - ansible.builtin.action_common_attributes.facts
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
  facts:
    support: full
"""

EXAMPLES = r"""
- name: What each panel runs
  hosts: all
  gather_facts: false
  tasks:
    - marvox.remote.device_info:
    - ansible.builtin.debug:
        msg: "{{ inventory_hostname }}: {{ marvox_os }}, locale {{ marvox_locale }}"
"""

RETURN = r"""
ansible_facts:
  description: The panel's facts.
  returned: always
  type: dict
  contains:
    marvox_processor:
      description: The processor's name.
      type: str
      sample: ARM
    marvox_processor_code:
      description: The processor's code, as the device gives it.
      type: str
      sample: "2577"
    marvox_character_set:
      description: The device's character set.
      type: str
      sample: UNICODE
    marvox_os:
      description: The operating system's name and version; empty when the device gives no version text.
      type: str
      sample: WINCE 5.0
    marvox_locale:
      description: The user's default locale (LCID).
      type: int
      sample: 1033
    marvox_module_version:
      description: The interface version of the panel's remote-control module.
      type: int
      sample: 10
"""

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.marvox.remote.plugins.module_utils.marvoxctl import (
    CONNECTION_EXCLUSIONS, Panel, argument_spec)


def main():
    module = AnsibleModule(argument_spec=argument_spec(), mutually_exclusive=CONNECTION_EXCLUSIONS,
                           supports_check_mode=True)
    panel = Panel(module)
    info = panel.ask("device", "info")
    facts = {
        "marvox_processor": info["processor"],
        "marvox_processor_code": info["code"],
        "marvox_character_set": info["characterSet"],
        "marvox_os": info["operatingSystem"],
        "marvox_locale": panel.ask("device", "locale")["locale"],
        "marvox_module_version": panel.ask("device", "version")["version"],
    }
    module.exit_json(changed=False, ansible_facts=facts)


if __name__ == "__main__":
    main()
