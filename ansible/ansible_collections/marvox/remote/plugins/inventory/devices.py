# Copyright: the marvox-remote developers
# Apache License, Version 2.0 (see LICENSE in the project's root)
"""marvoxctl's inventory of panels as an Ansible inventory."""

from __future__ import annotations

DOCUMENTATION = r"""
name: devices
short_description: marvoxctl's inventory of panels
version_added: 1.0.0
author: the marvox-remote developers
description:
  - Makes the devices of a marvoxctl inventory (a C(devices.toml)) hosts of Ansible, and their tags groups.
  - The inventory is read by marvoxctl itself (C(marvoxctl inventory --json)), so that it means what it means to
    marvoxctl's own fleet commands and dashboard.
  - Each host gets C(marvox_host), C(marvox_port), C(marvox_token_file) and C(marvox_plain), which the modules of
    marvox.remote take as their connection options, and runs its modules on the controller
    (C(ansible_connection=local), C(ansible_python_interpreter) the controller's, C(ansible_pipelining), so that a
    module's arguments, a vaulted token among them, are piped rather than written to a file).
  - A tag that cannot be the name of a group (C(all), C(ungrouped), or one that a host pattern cannot name) and a
    device name that a host pattern cannot name are refused, saying why.
requirements:
  - marvoxctl (of marvox-remote) on the controller's C(PATH).
options:
  plugin:
    description: Marks the file as one of this plugin's.
    required: true
    choices: [marvox.remote.devices]
  devices_file:
    description: The marvoxctl inventory; a relative path is taken from this file's folder.
    type: path
    required: true
"""

EXAMPLES = r"""
# plant.marvox.yml, used as `ansible-playbook -i plant.marvox.yml site.yml`
plugin: marvox.remote.devices
devices_file: /srv/panels/devices.toml
"""

import os
import re
import shutil
import subprocess

from ansible.errors import AnsibleParserError
from ansible.plugins.inventory import BaseInventoryPlugin

from ansible_collections.marvox.remote.plugins.module_utils.marvoxctl import EXIT_DONE, last_json_line

# What host patterns read as their own: separators, negation, intersection,
# wildcards, ranges, regular expressions.
PATTERN_CHARACTERS = re.compile(r"[\s,:!&*?\[\]~]")
ANSIBLE_GROUPS = ("all", "ungrouped")
HOST_VARIABLES = {
    "ansible_connection": "local",
    "ansible_python_interpreter": "{{ ansible_playbook_python }}",
    "ansible_pipelining": True,
}


def why_not_a_name(name):
    if not name:
        return "it is empty"
    if PATTERN_CHARACTERS.search(name):
        return "host patterns cannot name it (it holds white space or one of , : ! & * ? [ ] ~)"
    return None


def why_not_a_group(tag):
    if tag in ANSIBLE_GROUPS:
        return "Ansible's own group %s holds other hosts" % tag
    return why_not_a_name(tag)


class InventoryModule(BaseInventoryPlugin):
    NAME = "marvox.remote.devices"

    def verify_file(self, path):
        return super().verify_file(path) and path.endswith((".yml", ".yaml"))

    def parse(self, inventory, loader, path, cache=True):
        super().parse(inventory, loader, path, cache)
        self._read_config_data(path)
        devices_file = os.path.join(os.path.dirname(os.path.abspath(path)), self.get_option("devices_file"))
        for device in self._devices(devices_file):
            self._add(device, devices_file)

    def _devices(self, devices_file):
        marvoxctl = shutil.which("marvoxctl")
        if not marvoxctl:
            raise AnsibleParserError("marvoxctl is not on the PATH: the marvox.remote.devices inventory reads %s "
                                     "through it" % devices_file)
        run = subprocess.run([marvoxctl, "--json", "--devices", devices_file, "inventory"], capture_output=True,
                             text=True, errors="replace", stdin=subprocess.DEVNULL, check=False)
        answer = last_json_line(run.stdout) or {}
        if run.returncode != EXIT_DONE or "devices" not in answer:
            raise AnsibleParserError("marvoxctl cannot read the inventory: %s"
                                     % (answer.get("message") or run.stderr.strip()))
        return answer["devices"]

    def _add(self, device, devices_file):
        name = device["name"]
        refusal = why_not_a_name(name)
        if refusal:
            raise AnsibleParserError("%s: the device %r cannot be an Ansible host: %s" % (devices_file, name, refusal))
        for tag in device["tags"]:
            refusal = why_not_a_group(tag)
            if refusal:
                raise AnsibleParserError("%s: the tag %r of the device %s cannot be an Ansible group: %s"
                                         % (devices_file, tag, name, refusal))
        self.inventory.add_host(name)
        for tag in device["tags"]:
            self.inventory.add_group(tag)
            self.inventory.add_child(tag, name)
        variables = dict(HOST_VARIABLES, marvox_host=device["host"], marvox_port=device["port"],
                         marvox_token_file=device["token-file"], marvox_plain=device.get("plain", False))
        for variable, value in variables.items():
            self.inventory.set_variable(name, variable, value)
