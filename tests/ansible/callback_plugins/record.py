# The stdout callback of the collection's tests: at the end of a run it prints one JSON object,
# {"tasks": [{"name", "host", "result"}...], "stats": {host: recap}}, so that a test reads every
# task's result and the recap without parsing Ansible's text output.
from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

import json

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'stdout'
    CALLBACK_NAME = 'record'

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.tasks = []

    def record(self, result, **extra):
        self.tasks.append(dict(name=result.task_name, host=result._host.get_name(),
                               result=dict(result._result, **extra)))

    def v2_runner_on_ok(self, result):
        self.record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self.record(result)

    def v2_runner_on_skipped(self, result):
        self.record(result, skipped=True)

    def v2_runner_on_unreachable(self, result):
        self.record(result, unreachable=True)

    def v2_playbook_on_stats(self, stats):
        recap = dict((host, stats.summarize(host)) for host in sorted(stats.processed))
        self._display.display(json.dumps(dict(tasks=self.tasks, stats=recap), default=str))
