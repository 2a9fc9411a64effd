#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: ArbelDoc contributors. MIT licence (the file LICENSE of the ArbelDoc sources).
"""Returns the values of a key of an ArbelDoc settings file and of every key below it, read by
the tool's `export`, whose JSON holds every name and value exactly."""
from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r'''
module: arbel_info
short_description: Read the values below a key of an ArbelDoc settings file
version_added: 1.0.0
description:
  - Returns the value slots of a key and of every key below it, as dictionaries by the path
    of each key relative to the asked one, for conditions and templates.
  - It changes nothing, and runs in check mode as it does otherwise.
options:
  key:
    description:
      - The key, as a backslash path from the root (C(\Editor)); C(\) is the whole file.
        Write it in single quotes in YAML.
    type: str
    default: '\'
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - arbeldoc.settings.arbel
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
  platform:
    platforms: posix
seealso:
  - module: arbeldoc.settings.arbel_setting
author:
  - ArbelDoc contributors
'''

EXAMPLES = r'''
- name: Read the editor's settings
  arbeldoc.settings.arbel_info:
    path: ~/.config/editor/settings.xml
    key: '\Editor'
  register: editor

- name: Tell whether word wrap is on
  ansible.builtin.debug:
    msg: "Word wrap is {{ editor.value.WordWrap | default('not set') }}"

- name: Warn about a font other than the company's
  ansible.builtin.debug:
    msg: "{{ inventory_hostname }} uses {{ editor.value.Font }}"
  when: editor.exists and editor.value.Font | default('') != 'DejaVu Sans Mono'

- name: Every server of a key of several slots
  ansible.builtin.debug:
    msg: "{{ item }}"
  loop: "{{ editor.value_lists.Servers | default([]) }}"
'''

RETURN = r'''
exists:
  description: Whether the key is there. A missing file fails the task instead, with the
    tool's message.
  returned: always
  type: bool
  sample: true
slots:
  description: The value slots of the key itself, strings as stored.
  returned: always
  type: list
  elements: str
  sample: []
value_lists:
  description: Every key below the key, by its path relative to it (names joined by a
    backslash, C(Sub\Name)), with the list of its value slots (empty for a key without
    slots), in the order of the file.
  returned: always
  type: dict
  sample: {"Font": ["DejaVu Sans Mono"], "Servers": ["sync1", "sync2"], "Find": [],
           "Find\\Case": ["False"]}
value:
  description: The first value slot of every key below the key that has one, by its path
    relative to it, for the usual key of one value.
  returned: always
  type: dict
  sample: {"Font": "DejaVu Sans Mono", "Servers": "sync1", "Find\\Case": "False"}
'''

import json

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_text
from ansible_collections.arbeldoc.settings.plugins.module_utils.arbel import (
    ARBEL_ARGUMENT_SPEC, EXIT_MISSING, EXIT_OK, ArbelTool, root_path)

ARGUMENT_SPEC = dict(ARBEL_ARGUMENT_SPEC, key=dict(type='str', default='\\'))

SLOTS = '.'  # the member of an exported key that holds its value slots


def keys_below(exported):
    """(relative path, slots) of every key below the exported one, in the order of the file.
    An explicit stack, so that no depth of the file reaches Python's recursion limit."""
    found = []
    pending = [(name, member) for name, member in reversed(list(exported.items()))
               if name != SLOTS]
    while pending:
        path, key = pending.pop()
        found.append((path, key.get(SLOTS, [])))
        children = [(path + '\\' + name, member) for name, member in key.items() if name != SLOTS]
        pending.extend(reversed(children))
    return found


def main():
    module = AnsibleModule(argument_spec=ARGUMENT_SPEC, supports_check_mode=True)
    tool = ArbelTool(module)
    key = root_path(module.params['key'])
    status, out, err = tool.expect(['export', key], (EXIT_OK, EXIT_MISSING))
    if status == EXIT_MISSING:
        if err.strip():  # no file: the tool says so
            tool.fail(['export', key], status, err)
        module.exit_json(changed=False, exists=False, slots=[], value_lists={}, value={})
    try:
        exported = json.loads(to_text(out, errors='surrogate_or_replace'))
    except (ValueError, RecursionError) as e:
        module.fail_json(msg='cannot read the output of arbel export: %s' % e)
    below = keys_below(exported)
    module.exit_json(changed=False, exists=True, slots=exported.get(SLOTS, []),
                     value_lists=dict(below),
                     value=dict((path, slots[0]) for path, slots in below if slots))


if __name__ == '__main__':
    main()
