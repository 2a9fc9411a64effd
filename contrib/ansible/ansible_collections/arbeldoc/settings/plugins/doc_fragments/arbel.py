# -*- coding: utf-8 -*-
# Copyright: ArbelDoc contributors. MIT licence (the file LICENSE of the ArbelDoc sources).
# The options every module of the collection shares: the settings file and the tool that reads
# and writes it.
from __future__ import (absolute_import, division, print_function)
__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options:
  path:
    description:
      - The settings file on the managed host.
    type: path
    required: true
    aliases: [dest]
  arbel_bin:
    description:
      - The C(arbel) tool to run. By default the one found on the C(PATH) of the managed host.
    type: path
requirements:
  - The C(arbel) tool of ArbelDoc on the managed host (the Debian package C(arbel), or
    C(cmake --install) of the ArbelDoc sources).
  - Python 3 on the managed host.
notes:
  - The module runs the C(arbel) tool, which reads and writes the file; the module never reads
    the file itself. A file the tool cannot read (a broken or foreign file, one that cannot be
    read or written) fails the task with the tool's message, and the file stays as it was.
  - The tool writes a changed file by replacing it atomically under the file's lock, keeping its
    permissions; several programs writing the file at once lose no change.
'''
