#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: ArbelDoc contributors. MIT licence (the file LICENSE of the ArbelDoc sources).
"""Sets the value or values of one key of an ArbelDoc settings file, or removes the key.

The module asks the tool for the slots the key holds (`values -z`) and for the slots a `set`
would leave (`set --dry-run -z`), which the tool converts as it stores them; only where the two
differ does it run the `set` (or the `rm`), so a run that finds the values there leaves the
file untouched.
"""
from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r'''
module: arbel_setting
short_description: Set or remove a key of an ArbelDoc settings file
version_added: 1.0.0
description:
  - Stores the value, or the list of values, of one key of an ArbelDoc settings file, creating
    the key (and the file) where it is missing, or removes the key with everything below it.
  - The values are compared as the tool would store them, and the file is written only where
    they differ. A run that finds them there reports no change and leaves the file untouched;
    its bytes, inode and modification time stay as they were. So C(yes) of I(type=bool) finds
    the C(True) the file holds unchanged.
  - Check mode reports what would change without writing; diff mode shows the key's values
    before and after, one line C(KEY=VALUE) per value slot (with I(state=absent), one per slot
    of every key removed), the value escaped as the tool's line output escapes it.
options:
  key:
    description:
      - The key, as a backslash path from the root (C(\Window\Left)). Write it in single
        quotes in YAML. Names match without regard to case.
      - The escapes of the tool's paths apply (C(\\x3D) in a name stands for C(=)); see
        C(man arbel).
    type: str
    required: true
  value:
    description:
      - The key's value. It becomes the key's only value slot, replacing every slot the key
        held.
      - Of I(type); YAML Booleans and numbers are given to the tool as C(True), C(False) and
        their decimal text, so quote a string that YAML would read otherwise. Any text but
        one that holds a NUL byte reaches the tool as it is.
      - Exclusive with I(values); one of the two is required with I(state=present).
    type: raw
  values:
    description:
      - The key's values, each of I(type), in order. They become the key's value slots, one
        each, replacing every slot the key held; an empty list leaves the key without slots.
    type: list
    elements: raw
  type:
    description:
      - The type the values are stored as, converted by the tool as C(arbel FILE set
        --as TYPE) converts them. A value that is not of the type fails the task, with the
        file unchanged.
      - C(bool) True or False (also yes, no, on, off, and integers); C(int) 32-bit, decimal or
        hexadecimal (C($1F), C(0x1F)); C(int64); C(float) (C(1.25), C(1E20), C(INF));
        C(currency) up to four decimals; C(datetime) C(2026-12-22 14:30:00), to the minute, or
        the date alone; C(string); C(wide) (UTF-16); C(color) C(clRed) ... or C($00FF8000);
        C(point) C(X,Y); C(rect) C(LEFT,TOP,RIGHT,BOTTOM); C(hex) bytes as hexadecimal digits.
    type: str
    default: string
    choices: [bool, int, int64, float, currency, datetime, string, wide, color, point, rect,
              hex]
  state:
    description:
      - C(present) stores the values; C(absent) removes the key with its values and every key
        below it.
    type: str
    default: present
    choices: [present, absent]
  create:
    description:
      - Whether a missing file is created (with its missing folders) for I(state=present).
        With C(false) a missing file fails the task. For I(state=absent) a missing file is no
        change.
    type: bool
    default: true
  backup:
    description:
      - Keep the file as it was beside it, under a name with the time
        (C(settings.xml.12345.2026-12-22@14:30:00~)), before the task changes it.
    type: bool
    default: false
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - arbeldoc.settings.arbel
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
  platform:
    platforms: posix
seealso:
  - module: arbeldoc.settings.arbel_info
author:
  - ArbelDoc contributors
'''

EXAMPLES = r'''
- name: The editor opens with word wrap on
  arbeldoc.settings.arbel_setting:
    path: ~/.config/editor/settings.xml
    key: '\Editor\WordWrap'
    value: true
    type: bool

- name: The window's position, a rectangle
  arbeldoc.settings.arbel_setting:
    path: /etc/xdg/editor/settings.xml
    key: '\Window\Bounds'
    value: 120,80,1144,848
    type: rect
    backup: true

- name: The servers to try, in order, one value slot each
  arbeldoc.settings.arbel_setting:
    path: /etc/xdg/editor/settings.xml
    key: '\Sync\Server'
    values:
      - sync1.example.com
      - sync2.example.com

- name: No list of recent files
  arbeldoc.settings.arbel_setting:
    path: ~/.config/editor/settings.xml
    key: '\Recent'
    state: absent
'''

RETURN = r'''
slots:
  description: The value slots of the key after the task, as the tool prints them (strings
    as stored, so C(True) for a Boolean).
  returned: when I(state=present)
  type: list
  elements: str
  sample: ['True']
previous:
  description: The value slots of the key before the task; null where the key (or the file)
    was missing.
  returned: always
  type: list
  elements: str
  sample: ['False']
backup_file:
  description: The copy of the file as it was, when I(backup) made one.
  returned: when the file changed and I(backup=true)
  type: str
  sample: /home/user/.config/editor/settings.xml.4321.2026-12-22@14:30:00~
msg:
  description: What the task did.
  returned: always
  type: str
  sample: value changed
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_text
from ansible_collections.arbeldoc.settings.plugins.module_utils.arbel import (
    ARBEL_ARGUMENT_SPEC, EXIT_MISSING, EXIT_OK, ArbelTool, escaped_value, nul_records,
    root_path, shown_value, texts)

TYPES = ['bool', 'int', 'int64', 'float', 'currency', 'datetime', 'string', 'wide', 'color',
         'point', 'rect', 'hex']

ARGUMENT_SPEC = dict(
    ARBEL_ARGUMENT_SPEC,
    key=dict(type='str', required=True),
    value=dict(type='raw'),
    values=dict(type='list', elements='raw'),
    type=dict(type='str', default='string', choices=TYPES),
    state=dict(type='str', default='present', choices=['present', 'absent']),
    create=dict(type='bool', default=True),
    backup=dict(type='bool', default=False),
)


def value_text(module, value):
    """A value of the task as the tool takes it: YAML Booleans as True and False, numbers in
    their decimal text."""
    if isinstance(value, bool):
        return 'True' if value else 'False'
    if isinstance(value, (dict, list)):
        module.fail_json(msg='a value must be a single text, not %s' % type(value).__name__)
    text = to_text(value, errors='surrogate_or_strict')
    if '\0' in text:
        module.fail_json(msg='a value cannot hold a NUL byte: the NUL-ended values the tool '
                             'prints could not tell where it ends')
    return text


def set_command(module, key, options):
    """The words of the set that stores the task's values in place of every slot of the key,
    with the options given, and its standard input: an empty list goes as an empty string list
    there."""
    params = module.params
    given = [params['value']] if params['values'] is None else params['values']
    if not given:
        return ['set', key, '-', '--as=strings', '--all'] + options, b'\n'
    words = ['set', key, '--as=' + params['type'], '--all', '--escaped'] + options + ['--']
    return words + [escaped_value(value_text(module, value)) for value in given], None


def diff_lines(key, slots):
    """The key's slots for the diff, one line KEY=VALUE each; the key alone when it has none,
    nothing when it is missing."""
    if slots is None:
        return ''
    return ''.join('%s=%s\n' % (key, shown_value(slot)) for slot in slots) or key + '\n'


def removed_lines(tool, key):
    """The slots of the key and of every key below it, one line PATH=VALUE each, for the diff
    of a removal."""
    _, out, _ = tool.expect(['dump', '-z', key])
    records = nul_records(out)
    lines = ''.join('%s=%s\n' % (to_text(path, errors='surrogate_or_replace'), shown_value(value))
                    for path, value in zip(records[0::2], records[1::2]))
    return lines or key + '\n'


def check_parameters(module, key):
    params = module.params
    if params['state'] == 'present':
        if params['value'] is None and params['values'] is None:
            module.fail_json(msg='state=present needs value or values')
    elif params['value'] is not None or params['values'] is not None:
        module.fail_json(msg='value and values apply only to state=present')
    elif key.rstrip('\\') == '':
        module.fail_json(msg="state=absent cannot remove the root key '\\'; name a key below it")


def plan_present(module, tool, key, exists):
    """The slots the key holds and those it will hold, and the set that makes the change."""
    if not exists and not module.params['create']:
        module.fail_json(msg='the file %s does not exist, and create is false' % tool.path)
    before = tool.slots(key) if exists else None
    arguments, data = set_command(module, key, ['--dry-run', '-z'])
    _, out, _ = tool.expect(arguments, data=data)
    return before, nul_records(out), set_command(module, key, [])


def apply_change(module, tool, exists, command):
    """Writes the change: the file's folder made when it is missing, the backup kept."""
    backup_file = None
    if exists and module.params['backup']:
        backup_file = module.backup_local(tool.path)
    folder = os.path.dirname(tool.path)
    if not exists and folder and not os.path.isdir(folder):
        try:
            os.makedirs(folder)
        except OSError as e:
            module.fail_json(msg='cannot make the folder %s: %s' % (folder, e))
    arguments, data = command
    tool.expect(arguments, (EXIT_OK, EXIT_MISSING) if arguments[0] == 'rm' else (EXIT_OK,),
                data=data)
    return backup_file


def main():
    module = AnsibleModule(argument_spec=ARGUMENT_SPEC, mutually_exclusive=[('value', 'values')],
                           supports_check_mode=True)
    key = root_path(module.params['key'])
    check_parameters(module, key)
    tool = ArbelTool(module)
    exists = os.path.exists(tool.path)
    present = module.params['state'] == 'present'
    if present:
        before, after, command = plan_present(module, tool, key, exists)
        changed = before != after
        msg = 'OK' if not changed else 'key added' if before is None else 'value changed'
    else:
        before = tool.slots(key) if exists else None
        after, command = None, (['rm', key], None)
        changed = before is not None
        msg = 'key removed' if changed else 'OK'

    result = dict(changed=changed, msg=msg, previous=None if before is None else texts(before))
    if present:
        result['slots'] = texts(after)
    if changed and module._diff:
        header = '%s %s' % (tool.path, key)
        result['diff'] = dict(
            before=diff_lines(key, before) if present else removed_lines(tool, key),
            after=diff_lines(key, after), before_header=header, after_header=header)
    if changed and not module.check_mode:
        backup_file = apply_change(module, tool, exists, command)
        if backup_file:
            result['backup_file'] = backup_file
    module.exit_json(**result)


if __name__ == '__main__':
    main()
