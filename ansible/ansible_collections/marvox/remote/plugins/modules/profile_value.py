#!/usr/bin/python
# Copyright: the marvox-remote developers
# Apache License, Version 2.0 (see LICENSE in the project's root)
"""A value of a profile (INI) file on a panel."""

from __future__ import annotations

DOCUMENTATION = r"""
module: profile_value
short_description: A value of a profile (INI) file on a panel
description:
  - Makes a key of a section of a profile file on the panel hold a value, adding the file, the section or the
    key where missing (marvoxctl C(profile set)).
  - Reads the value first (C(profile get) with a default of one blank, which no value found can be, since the
    device trims what it finds) and writes only when it differs, so that a repeated run reports no change.
  - A value that the device would not give back as written is refused with the reason, since it would be
    rewritten on every run. Such are white space at either end (trimmed), a C(;) (read as the start of a
    comment), more than 255 characters (cut) and a line end.
version_added: 1.0.0
author: the marvox-remote developers
options:
  file:
    description: The profile file's device path, such as C(\panel.ini).
    type: str
    required: true
  section:
    description: The section, without its brackets.
    type: str
    required: true
  key:
    description: The key (letter case does not count when the device looks it up).
    type: str
    required: true
  value:
    description: The value the key must hold.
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
- name: Brightness 80 on the mixers
  hosts: mixers
  gather_facts: false
  tasks:
    - marvox.remote.profile_value:
        file: \panel.ini
        section: Display
        key: Brightness
        value: "80"
"""

RETURN = r"""
before:
  description: The value found before, or null when the key was missing.
  returned: always
  type: str
  sample: "70"
value:
  description: The value the key holds now (in check mode, would hold).
  returned: always
  type: str
  sample: "80"
"""

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.marvox.remote.plugins.module_utils.marvoxctl import (
    CONNECTION_EXCLUSIONS, Panel, argument_spec, utf16_length)

# A default that no value found can be: the device trims what it finds.
MISSING = " "
LONGEST_VALUE = 255
WHITE_SPACE = "\t\n\v\f\r "


def why_not_kept(value):
    """Why the device would not give the value back as written, or None."""
    if value != value.strip(WHITE_SPACE):
        return "it begins or ends with white space, which the device trims when it reads the value"
    if ";" in value:
        return "it holds \";\", where the device's reading of the value ends (a comment follows)"
    if utf16_length(value) > LONGEST_VALUE:
        return "it has %d characters; the device reads at most %d" % (utf16_length(value), LONGEST_VALUE)
    return None


def main():
    module = AnsibleModule(
        argument_spec=argument_spec(file={"type": "str", "required": True}, section={"type": "str", "required": True},
                                    key={"type": "str", "required": True}, value={"type": "str", "required": True}),
        mutually_exclusive=CONNECTION_EXCLUSIONS,
        supports_check_mode=True,
    )
    params = module.params
    refusal = why_not_kept(params["value"])
    if refusal:
        module.fail_json(msg="the value is refused: %s" % refusal)
    panel = Panel(module)
    place = [params["file"], params["section"], params["key"]]
    found = panel.ask("profile", "get", *place, "--default", MISSING)["value"]
    before = None if found == MISSING else found
    result = {"changed": before != params["value"], "before": before, "value": params["value"]}
    if module._diff:
        header = "%s [%s] %s" % tuple(place)
        result["diff"] = {"before_header": header, "after_header": header,
                          "before": "" if before is None else before + "\n", "after": params["value"] + "\n"}
    if result["changed"] and not module.check_mode:
        panel.change("profile", "set", *place, params["value"])
    module.exit_json(**result)


if __name__ == "__main__":
    main()
