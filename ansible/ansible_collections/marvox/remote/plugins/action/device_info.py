# Copyright: the marvox-remote developers
# Apache License, Version 2.0 (see LICENSE in the project's root)
"""The device_info module's action: its connection options from the host's variables."""
from ansible_collections.marvox.remote.plugins.plugin_utils.host_connection import ActionModule  # noqa: F401
