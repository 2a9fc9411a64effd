# -*- coding: utf-8 -*-
# Copyright: ArbelDoc contributors. MIT licence (the file LICENSE of the ArbelDoc sources).
"""Running the arbel tool for the modules of this collection.

The tool reads and writes the settings file; the modules read only its exit statuses and its
output for scripts: values ended by NUL bytes, or the JSON of `export`. Values go to the tool
in the escaping `set --escaped` reads, so that any text (a leading dash, a backslash, a NUL
byte) reaches it unchanged.
"""
from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

import os

from ansible.module_utils.common.text.converters import to_text

# The tool's exit statuses.
EXIT_OK = 0
EXIT_MISSING = 1  # the key asked for is not there (or, with a message, the file is not)

# The options every module of the collection takes (plugins/doc_fragments/arbel.py).
ARBEL_ARGUMENT_SPEC = dict(
    path=dict(type='path', required=True, aliases=['dest']),
    arbel_bin=dict(type='path'),
)


def root_path(key):
    """The key as a path from the root, so that it never reads as an option of the tool."""
    return key if key.startswith('\\') else '\\' + key


def escaped_value(text):
    """The text as `set --escaped` reads it back: a backslash doubled and a leading dash as
    \\x2D, so that it is no option and no "-" for standard input."""
    text = text.replace('\\', '\\\\')
    return '\\x2D' + text[1:] if text.startswith('-') else text


def shown_value(value):
    """A stored value as one line of the tool's line output, for a diff: a backslash as \\\\,
    CR, LF and tab as \\r, \\n, \\t, every other control character as \\xNN."""
    special = {'\\': '\\\\', '\r': '\\r', '\n': '\\n', '\t': '\\t'}
    shown = []
    for char in to_text(value, errors='surrogate_or_replace'):
        if char in special:
            shown.append(special[char])
        elif ord(char) < 0x20 or ord(char) == 0x7F:
            shown.append('\\x%02X' % ord(char))
        else:
            shown.append(char)
    return ''.join(shown)


def nul_records(output):
    """The records of output in which each is ended by a NUL byte, as bytes."""
    return output.split(b'\0')[:-1]


def texts(values):
    """Values the tool printed, as text for the task's result."""
    return [to_text(value, errors='surrogate_or_replace') for value in values]


class ArbelTool(object):
    """The arbel tool on one settings file of the managed host."""

    def __init__(self, module):
        self.module = module
        # Absolute, so that a name beginning with a dash is not read as an option.
        self.path = os.path.abspath(module.params['path'])
        self.binary = module.params['arbel_bin'] or module.get_bin_path('arbel', required=True)
        if not (os.path.isfile(self.binary) and os.access(self.binary, os.X_OK)):
            module.fail_json(msg='arbel_bin %s is no program that can be run' % self.binary)

    def run(self, arguments, data=None):
        """Runs `arbel PATH ARGUMENTS...` with data on its standard input; returns the exit
        status, the standard output as bytes and the standard error as text. Arguments are
        passed as they are: no ~ or $VARIABLE in a value is expanded."""
        status, out, err = self.module.run_command(
            [self.binary, self.path] + arguments, data=data, binary_data=True, encoding=None,
            expand_user_and_vars=False)
        return status, out, to_text(err, errors='surrogate_or_replace')

    def expect(self, arguments, statuses=(EXIT_OK,), data=None):
        """Runs the tool; fails the task with the tool's message for any other exit status."""
        status, out, err = self.run(arguments, data)
        if status not in statuses:
            self.fail(arguments, status, err)
        return status, out, err

    def fail(self, arguments, status, err):
        message = err.strip() or 'arbel exited with status %d' % status
        self.module.fail_json(msg=message, rc=status, stderr=err,
                              cmd=[self.binary, self.path] + arguments)

    def slots(self, key):
        """The key's value slots as bytes, or None when the key is missing."""
        status, out, err = self.expect(['values', '-z', key], (EXIT_OK, EXIT_MISSING))
        if status == EXIT_MISSING:
            if err.strip():  # the file went away: the tool says so
                self.fail(['values', '-z', key], status, err)
            return None
        return nul_records(out)
