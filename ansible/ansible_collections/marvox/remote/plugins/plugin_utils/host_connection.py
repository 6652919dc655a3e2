# Copyright: the marvox-remote developers
# Apache License, Version 2.0 (see LICENSE in the project's root)
"""The action of the modules of one panel: the connection options that a
task leaves out are taken from the host's variables (those of the
marvox.remote.devices inventory plugin), since a module alone sees only its
arguments."""

from __future__ import annotations

from ansible.plugins.action import ActionBase
from ansible.utils.vars import merge_hash

# Each option and the host variable that it defaults to.
HOST_VARIABLES = {
    "host": "marvox_host",
    "port": "marvox_port",
    "token_file": "marvox_token_file",
    "token_data": "marvox_token_data",
    "plain": "marvox_plain",
}
TOKEN_OPTIONS = ("token_file", "token_data")


def connection_arguments(arguments, task_vars, template):
    """The task's arguments with the connection options it leaves out taken
    from the host's variables, and the host's name for the audit log. A
    token named by the task wins over the host's; of the host's, a (vaulted)
    token wins over its token file."""
    filled = dict(arguments)
    token_named = any(arguments.get(option) is not None for option in TOKEN_OPTIONS)
    for option, variable in HOST_VARIABLES.items():
        if option in TOKEN_OPTIONS and token_named:
            continue
        if filled.get(option) is None and variable in task_vars:
            filled[option] = template(task_vars[variable])
    if not token_named and filled.get("token_data") is not None:
        filled.pop("token_file", None)
    if filled.get("audit_name") is None and "inventory_hostname" in task_vars:
        filled["audit_name"] = task_vars["inventory_hostname"]
    return filled


class ActionModule(ActionBase):
    TRANSFERS_FILES = False
    _supports_check_mode = True

    def run(self, tmp=None, task_vars=None):
        task_vars = task_vars or {}
        result = super().run(tmp, task_vars)
        arguments = connection_arguments(self._task.args, task_vars, self._templar.template)
        result = merge_hash(result, self._execute_module(module_name=self._task.action, module_args=arguments,
                                                         task_vars=task_vars))
        self._remove_tmp_path(self._connection._shell.tmpdir)
        return result
