# Copyright: the marvox-remote developers
# Apache License, Version 2.0 (see LICENSE in the project's root)
"""The options of every marvox.remote module that reach one panel."""

from __future__ import annotations


class ModuleDocFragment:
    DOCUMENTATION = r"""
options:
  host:
    description:
      - The host of the panel's device service.
      - Defaults to the host variable C(marvox_host) (which the C(marvox.remote.devices) inventory plugin sets),
        else to marvoxctl's own default (C(MARVOX_HOST), else C(127.0.0.1)).
    type: str
  port:
    description:
      - The port of the panel's device service.
      - Defaults to the host variable C(marvox_port), else to marvoxctl's default (C(MARVOX_PORT), else 9870).
    type: int
  token_file:
    description:
      - The panel's token file on the controller, readable by its owner only.
      - Defaults to the host variable C(marvox_token_file), else to marvoxctl's default (C(MARVOX_TOKEN_FILE),
        else the simulated device's C(service.token)).
      - Excludes C(token_data).
    type: path
  token_data:
    description:
      - The contents of the panel's token file, for a token kept in ansible-vault rather than in a file.
      - Defaults to the host variable C(marvox_token_data), which wins over C(marvox_token_file).
      - It reaches marvoxctl on its standard input (C(--token-file -)) and never a file; with the
        C(marvox.remote.devices) inventory the module's arguments are piped too (C(ansible_pipelining)).
      - Excludes C(token_file).
    type: str
  plain:
    description:
      - Speak the plain protocol to a device service on a loopback address (marvoxctl's C(--plain)).
      - Defaults to the host variable C(marvox_plain), else false.
    type: bool
  timeout:
    description:
      - Seconds that the whole exchange with the panel may take (marvoxctl's C(--timeout)); 0 waits without limit.
      - A panel that is not reached in that time is unreachable.
    type: float
    default: 30
  audit_log:
    description:
      - Where marvoxctl records the changes, with C(via) C(ansible).
      - Defaults to marvoxctl's audit log (C(MARVOX_AUDIT_LOG), else C(audit.log) in the user's data folder).
    type: path
  audit_name:
    description:
      - The panel's name in the audit log; defaults to the host's name in the inventory (C(inventory_hostname)).
    type: str
attributes:
  platform:
    platforms: posix
requirements:
  - marvoxctl (of marvox-remote) on the controller's C(PATH); the modules run on the controller
    (C(ansible_connection=local), as the C(marvox.remote.devices) inventory sets).
notes:
  - Answers and failures come from C(marvoxctl --json), the one client of the panels' protocol.
  - A panel that cannot be reached in time is reported as unreachable, and the play goes on with the others;
    a token refused, another panel at the address (status C(wrong-panel), its certificate not the one the token
    file pins), a failed conversation or a negative answer to a change is a failure, with marvoxctl's status word.
"""
