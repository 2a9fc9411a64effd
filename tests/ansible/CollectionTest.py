"""The Ansible collection of contrib/ansible in real ansible-playbook runs against localhost
(connection local), with the built arbel tool first on the PATH and the collection found through
ANSIBLE_COLLECTIONS_PATH. HOME and ANSIBLE_HOME lie in each test's own folder, so nothing is
written into the user's home. Exits with 77 (skipped) where ansible-playbook is not installed.

Run as: CollectionTest.py [TestCase...]; ARBEL_TOOL names the tool, ARBEL_SOURCE_DIR the sources.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import fcntl

TOOL = os.environ.get('ARBEL_TOOL', 'arbel')
SOURCE = os.environ.get('ARBEL_SOURCE_DIR', os.path.join(os.path.dirname(__file__), '..', '..'))
COLLECTIONS = os.path.join(SOURCE, 'contrib', 'ansible')
COLLECTION = os.path.join(COLLECTIONS, 'ansible_collections', 'arbeldoc', 'settings')
CALLBACKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'callback_plugins')
MODULES = ['arbeldoc.settings.arbel_setting', 'arbeldoc.settings.arbel_info']
SKIPPED = 77  # CTest's SKIP_RETURN_CODE


def setting(**options):
    return {'arbeldoc.settings.arbel_setting': options}


def info(**options):
    return {'arbeldoc.settings.arbel_info': options}


def read(path, mode='r'):
    with open(path, mode) as f:
        return f.read()


def write(path, text, mode='w'):
    with open(path, mode) as f:
        f.write(text)


class PlayRun(object):
    """What one ansible-playbook run gave: its exit status, its recap for localhost and the
    result of every task, in order (from the callback of callback_plugins/record.py)."""

    def __init__(self, process):
        self.status = process.returncode
        self.stderr = process.stderr
        try:
            report = json.loads(process.stdout)
        except ValueError:
            raise AssertionError('ansible-playbook printed no report:\n%s\n%s' %
                                 (process.stdout, process.stderr))
        self.stats = report['stats'].get('localhost', {})
        self.results = [task['result'] for task in report['tasks']]
        self.names = [task['name'] for task in report['tasks']]

    def __repr__(self):
        return 'status %d, %s\n%s\n%s' % (self.status, self.stats,
                                          json.dumps(self.results, indent=1), self.stderr)


class AnsibleTest(unittest.TestCase):
    """A folder of the test's own with an inventory (localhost in the group desktops), a
    settings file name in it, and the environment that runs Ansible there."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='arbel-ansible-')
        self.addCleanup(shutil.rmtree, self.dir)
        self.file = os.path.join(self.dir, 'settings.xml')
        self.inventory = os.path.join(self.dir, 'hosts')
        write(self.inventory, '[desktops]\nlocalhost ansible_connection=local\n')
        tool_folder = os.path.dirname(os.path.abspath(TOOL))
        self.env = dict(os.environ, HOME=self.dir, ANSIBLE_HOME=os.path.join(self.dir, '.ansible'),
                        ANSIBLE_COLLECTIONS_PATH=COLLECTIONS, ANSIBLE_STDOUT_CALLBACK='record',
                        ANSIBLE_CALLBACK_PLUGINS=CALLBACKS,
                        ANSIBLE_PYTHON_INTERPRETER='auto_silent', ANSIBLE_NOCOLOR='1',
                        PATH=tool_folder + os.pathsep + os.environ.get('PATH', ''))
        self.plays = 0

    def run_playbook(self, playbook, *options):
        process = subprocess.run(['ansible-playbook', '-i', self.inventory, playbook] +
                                 list(options), env=self.env, cwd=self.dir,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 universal_newlines=True)
        return PlayRun(process)

    def play(self, tasks, *options):
        """Runs the tasks as one play on localhost (JSON is YAML, so the play is written as
        JSON and no value needs YAML's quoting)."""
        self.plays += 1
        playbook = os.path.join(self.dir, 'play%d.yml' % self.plays)
        write(playbook, json.dumps([{'hosts': 'desktops', 'gather_facts': False,
                                     'tasks': tasks}]))
        return self.run_playbook(playbook, *options)

    def tool(self, *arguments, **kwargs):
        """The built tool on the test's file: (exit status, standard output as bytes)."""
        process = subprocess.run([TOOL, kwargs.get('file', self.file)] + list(arguments),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return process.returncode, process.stdout

    def dump(self, key='\\'):
        """Every slot below the key as (path, value) texts, from dump -z."""
        status, out = self.tool('dump', '-z', key)
        self.assertEqual(status, 0)
        records = out.decode().split('\0')[:-1]
        return list(zip(records[0::2], records[1::2]))

    def state(self, path=None):
        """What tells an untouched file from a written one: its bytes, inode and mtime."""
        path = path or self.file
        status = os.stat(path)
        return read(path, 'rb'), status.st_ino, status.st_mtime_ns

    def assertChanged(self, run, changed):
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.stats.get('failures', 0), 0, run)
        self.assertEqual(run.stats.get('changed', 0), changed, run)


class SettingTest(AnsibleTest):

    # Five keys of different types, each given in a text other than the one the tool stores,
    # so that the second run must compare the values as stored to find nothing to change.
    FIVE = [  # (key, value given, type, text stored)
        ('\\Window\\Left', '0x1F', 'int', '31'),
        ('\\Window\\Maximized', 'yes', 'bool', 'True'),
        ('\\Window\\Bounds', '1,2,1025,769', 'rect', '1,2,1025,769'),
        ('\\Theme\\Color', '$000000FF', 'color', 'clRed'),
        ('\\User\\LastRun', '2026-12-01 09:30', 'datetime', '2026-12-01 09:30:00'),
    ]

    def test_five_keys_change_once_and_a_second_run_leaves_the_file_untouched(self):
        tasks = [setting(path=self.file, key=key, value=value, type=kind)
                 for key, value, kind, _ in self.FIVE]
        self.assertChanged(self.play(tasks), 5)
        self.assertEqual(sorted(self.dump()), sorted((key, text) for key, _, _, text in self.FIVE))
        before = self.state()
        again = self.play(tasks)
        self.assertChanged(again, 0)
        self.assertEqual([result['msg'] for result in again.results], ['OK'] * 5)
        self.assertEqual(self.state(), before)

    def test_values_of_any_text_reach_the_file_exactly_and_stay(self):
        # Texts that an argument, an option parser or a shell would take for something else.
        awkward = ['-', '--all', '-z', 'a\\b', '$HOME ~ `x`', 'two\nlines', ' blanks ', '']
        tasks = [setting(path=self.file, key='\\List', values=awkward),
                 setting(path=self.file, key='\\Ports', values=[80, '0x1BB'], type='int'),
                 setting(path=self.file, key='\\Flag', value=True),  # a YAML Boolean, as text
                 setting(path=self.file, key='\\Dash', value='-'),  # not standard input
                 setting(path=self.file, key='\\Empty', values=[])]
        first = self.play(tasks)
        self.assertChanged(first, 5)
        self.assertEqual(first.results[0]['slots'], awkward)
        self.assertEqual(self.dump(), [('\\Dash', '-'), ('\\Flag', 'True')] +
                         [('\\List', x) for x in awkward] + [('\\Ports', '80'), ('\\Ports', '443')])
        self.assertEqual(self.tool('values', '\\Empty'), (0, b''))  # there, without slots
        before = self.state()
        self.assertChanged(self.play(tasks), 0)
        self.assertEqual(self.state(), before)

    def test_a_value_replaces_every_slot_of_the_key(self):
        self.assertEqual(self.tool('set', '\\Server', 'a', 'b', 'c', '--all')[0], 0)
        run = self.play([setting(path=self.file, key='\\Server', value='b'),
                         setting(path=self.file, key='\\Server', values=['b', 'a'])])
        self.assertChanged(run, 2)
        self.assertEqual([r['previous'] for r in run.results], [['a', 'b', 'c'], ['b']])
        self.assertEqual(self.dump(), [('\\Server', 'b'), ('\\Server', 'a')])

    def test_check_mode_reports_the_change_and_writes_nothing(self):
        self.assertEqual(self.tool('set', '\\Window\\Left', '10', '--as', 'int')[0], 0)
        before = self.state()
        missing = os.path.join(self.dir, 'new', 'settings.xml')
        run = self.play([setting(path=self.file, key='\\Window\\Left', value=12, type='int'),
                         setting(path=self.file, key='\\Window\\Left', state='absent'),
                         setting(path=missing, key='\\A', value='a')], '--check')
        self.assertChanged(run, 3)
        self.assertEqual([r['msg'] for r in run.results],
                         ['value changed', 'key removed', 'key added'])
        self.assertEqual(self.state(), before)
        self.assertFalse(os.path.exists(os.path.dirname(missing)))

    def test_absent_removes_the_key_with_everything_below_it_once(self):
        for key in ('\\Recent\\File', '\\Recent\\Folder\\Last', '\\Keep'):
            self.assertEqual(self.tool('set', key, 'x')[0], 0)
        tasks = [setting(path=self.file, key='\\recent', state='absent'),
                 setting(path=os.path.join(self.dir, 'none.xml'), key='\\A', state='absent')]
        first = self.play(tasks)
        self.assertChanged(first, 1)
        self.assertEqual(self.dump(), [('\\Keep', 'x')])
        before = self.state()
        self.assertChanged(self.play(tasks), 0)
        self.assertEqual(self.state(), before)
        self.assertFalse(os.path.exists(os.path.join(self.dir, 'none.xml')))

    def test_the_tools_errors_fail_the_task_with_its_message_and_keep_the_file(self):
        cases = [  # (the file's bytes, or None for no file; the task; a text of the message)
            (b'{"Window": {"Left": 10}}\n', dict(key='\\Window\\Left', value='12'),
             'Not a settings file: it holds text but no XML element'),
            (b'{"Window": {"Left": 10}}\n', dict(key='\\Window', state='absent'),
             'Not a settings file'),
            (b'\x89PNG\r\n\x1a\n\0\0', dict(key='\\A', value='a'), 'Not a settings file'),
            (b'<ArbelDoc/>', dict(key='\\A', value='abc', type='int'), "not a valid int: 'abc'"),
            (b'<ArbelDoc/>', dict(key='\\A', values=['1', 'x'], type='int'), "not a valid int"),
            (None, dict(key='\\A', value='a', create=False), 'does not exist, and create is'),
            (b'<ArbelDoc/>', dict(key='\\', state='absent'), 'cannot remove the root key'),
            (b'<ArbelDoc/>', dict(key='\\A'), 'state=present needs value or values'),
            (b'<ArbelDoc/>', dict(key='\\A', values=['a', 'b\0c']), 'cannot hold a NUL byte'),
            (b'<ArbelDoc/>', dict(key='\\A', value='a', arbel_bin='/nonexistent/arbel'),
             'arbel_bin /nonexistent/arbel is no program that can be run'),
        ]
        for content, task, message in cases:
            with self.subTest(task=task, content=content):
                if content is None:
                    os.path.exists(self.file) and os.unlink(self.file)
                else:
                    write(self.file, content, 'wb')
                run = self.play([setting(path=self.file, **task)])
                self.assertEqual(run.stats.get('failures'), 1, run)
                self.assertIn(message, run.results[0]['msg'])
                if content is None:
                    self.assertFalse(os.path.exists(self.file))
                else:
                    self.assertEqual(read(self.file, 'rb'), content)
        folder = os.path.join(self.dir, 'folder.xml')
        os.mkdir(folder)
        run = self.play([setting(path=folder, key='\\A', value='a')])
        self.assertEqual(run.stats.get('failures'), 1, run)
        self.assertIn('Cannot open file "%s". Is a directory' % folder, run.results[0]['msg'])
        self.assertEqual(os.listdir(folder), [])

    def test_a_writer_that_keeps_the_lock_fails_the_task_with_the_tools_message(self):
        self.assertEqual(self.tool('set', '\\A', 'old')[0], 0)
        before = self.state()
        with open(self.file, 'rb') as held:
            fcntl.flock(held, fcntl.LOCK_EX)  # the lock every writer of the file takes
            run = self.play([setting(path=self.file, key='\\A', value='new')])
        self.assertEqual(run.stats.get('failures'), 1, run)
        self.assertIn('is locked by another writer; gave up after waiting', run.results[0]['msg'])
        self.assertEqual(self.state(), before)

    def test_diff_shows_the_old_and_the_new_values(self):
        self.assertEqual(self.tool('set', '\\A', 'old\tvalue')[0], 0)
        self.assertEqual(self.tool('set', '\\Gone\\Sub', 'x', '--all')[0], 0)
        self.assertEqual(self.tool('set', '\\Gone\\Sub', 'y', '--append')[0], 0)
        tasks = [setting(path=self.file, key='\\A', values=['new', 'and\\more']),
                 setting(path=self.file, key='\\Gone', state='absent'),
                 setting(path=self.file, key='\\B\\C', value='added'),
                 setting(path=self.file, key='\\A', values=['new', 'and\\more'])]
        for options in (['--diff'], ['--diff', '--check']):
            with self.subTest(options=options):
                before = self.state()
                run = self.play(tasks, *options)
                diffs = [(r.get('diff', {}).get('before'), r.get('diff', {}).get('after'))
                         for r in run.results]
                self.assertEqual(diffs[:3], [
                    ('\\A=old\\tvalue\n', '\\A=new\n\\A=and\\\\more\n'),
                    ('\\Gone\\Sub=x\n\\Gone\\Sub=y\n', ''),
                    ('', '\\B\\C=added\n'),
                ])
                if '--check' in options:
                    self.assertEqual(diffs[3], diffs[0])  # the first task wrote nothing
                    self.assertEqual(self.state(), before)
                else:
                    self.assertEqual(diffs[3], (None, None), run)  # nothing changes: no diff
                    self.assertEqual(self.tool('values', '\\A'), (0, b'new\nand\\\\more\n'))
                    self.tool('set', '\\A', 'old\tvalue', '--all')
                    self.tool('set', '\\Gone\\Sub', 'x', 'y', '--all')
                    self.tool('rm', '\\B')

    def test_backup_keeps_the_file_as_it_was_beside_it(self):
        self.assertEqual(self.tool('set', '\\A', 'old')[0], 0)
        old = read(self.file, 'rb')
        tasks = [setting(path=self.file, key='\\A', value='new', backup=True)]
        first = self.play(tasks)
        self.assertChanged(first, 1)
        backup = first.results[0]['backup_file']
        self.assertRegex(os.path.basename(backup),
                         r'^settings\.xml\.\d+\.\d{4}-\d\d-\d\d@\d\d:\d\d:\d\d~$')
        self.assertEqual(read(backup, 'rb'), old)
        second = self.play(tasks)
        self.assertChanged(second, 0)
        self.assertNotIn('backup_file', second.results[0])
        self.assertEqual(len([n for n in os.listdir(self.dir) if n.endswith('~')]), 1)

    def test_create_makes_the_file_and_its_folders(self):
        path = os.path.join(self.dir, 'a', 'b', 'settings.xml')
        self.assertChanged(self.play([setting(path=path, key='\\A', value=1, type='int')]), 1)
        self.assertEqual(self.tool('get', '\\A', file=path), (0, b'1\n'))


class InfoTest(AnsibleTest):

    def test_the_values_below_a_key_as_dictionaries(self):
        for arguments in (['\\Editor', 'own'], ['\\Editor\\Font', 'Mono'],
                          ['\\Editor\\Servers', 's1', 's2', '--all'], ['\\Editor\\Find\\Case', 'x'],
                          ['\\Editor\\Find\\Case\\Deep', 'd'], ['\\Other', 'o']):
            self.assertEqual(self.tool('set', *arguments)[0], 0)
        self.assertEqual(self.tool('rm', '\\Editor\\Find\\Case', '--values')[0], 0)
        before = self.state()
        run = self.play([
            info(path=self.file, key='\\editor'),
            info(path=self.file, key='\\Nothing'),
            info(path=self.file),
        ], '--check')
        self.assertChanged(run, 0)
        editor, nothing, root = run.results[:3]
        self.assertEqual((editor['exists'], editor['slots']), (True, ['own']))
        self.assertEqual(editor['value'], {'Font': 'Mono', 'Servers': 's1',
                                           'Find\\Case\\Deep': 'd'})
        self.assertEqual(list(editor['value_lists'].items()), [
            ('Find', []), ('Find\\Case', []), ('Find\\Case\\Deep', ['d']), ('Font', ['Mono']),
            ('Servers', ['s1', 's2'])])
        self.assertEqual((nothing['exists'], nothing['value_lists']), (False, {}))
        self.assertEqual(root['value']['Other'], 'o')
        self.assertEqual(self.state(), before)

    def test_in_a_condition(self):
        self.assertEqual(self.tool('set', '\\Editor\\WordWrap', 'True')[0], 0)
        run = self.play([
            dict(info(path=self.file, key='\\Editor'), register='editor'),
            {'ansible.builtin.debug': {'msg': 'on'}, 'when': "editor.value.WordWrap == 'True'"},
            {'ansible.builtin.debug': {'msg': 'off'}, 'when': "editor.value.WordWrap == 'False'"},
        ])
        self.assertChanged(run, 0)
        self.assertEqual(run.results[1].get('msg'), 'on')
        self.assertTrue(run.results[2].get('skipped'), run)

    def test_a_missing_or_foreign_file_fails_the_task_with_the_tools_message(self):
        run = self.play([info(path=self.file)])
        self.assertEqual(run.stats.get('failures'), 1, run)
        self.assertIn("there is no file '%s'" % self.file, run.results[0]['msg'])
        write(self.file, 'plain text\n')
        run = self.play([info(path=self.file)])
        self.assertEqual(run.stats.get('failures'), 1, run)
        self.assertIn('Not a settings file', run.results[0]['msg'])


class DocsTest(AnsibleTest):

    def ansible_doc(self, *arguments):
        process = subprocess.run(['ansible-doc'] + list(arguments), env=self.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 universal_newlines=True)
        self.assertEqual(process.returncode, 0, process.stderr)
        self.assertEqual(process.stderr, '')
        return process.stdout

    def test_ansible_doc_renders_both_modules_with_the_options_they_take(self):
        documented = json.loads(self.ansible_doc('--json', *MODULES))
        for module in MODULES:
            with self.subTest(module=module):
                doc = documented[module]['doc']
                text = self.ansible_doc(module)
                for heading in ('OPTIONS', 'EXAMPLES', 'RETURN VALUES', 'NOTES'):
                    self.assertIn(heading, text)
                names = set(doc['options'])
                for option in doc['options'].values():
                    names.update(option.get('aliases', []))
                for name in names:
                    self.assertIn(name, text)
                self.assertEqual(names, self.parameters_taken(module))
                self.assertTrue(documented[module]['return'])

    def parameters_taken(self, module):
        """The parameters the module accepts, as it names them when given one it does not."""
        arguments = 'path=%s key=A no_such_option=1' % self.file
        process = subprocess.run(['ansible', 'localhost', '-i', self.inventory, '-m', module,
                                  '-a', arguments],
                                 env=dict(self.env, ANSIBLE_STDOUT_CALLBACK='minimal'),
                                 stdout=subprocess.PIPE, universal_newlines=True)
        listed = re.search(r'Supported parameters include: ([^."]*)', process.stdout)
        self.assertIsNotNone(listed, process.stdout)
        # "a, b, path, values (dest)": the aliases in parentheses after the names.
        return set(re.findall(r'[a-z_]+', listed.group(1)))

    def test_the_examples_are_plays_ansible_accepts(self):
        documented = json.loads(self.ansible_doc('--json', *MODULES))
        for module in MODULES:
            with self.subTest(module=module):
                playbook = os.path.join(self.dir, module + '.yml')
                tasks = '\n'.join('    ' + line for line in
                                  documented[module]['examples'].strip().splitlines())
                write(playbook, '- hosts: desktops\n  tasks:\n' + tasks + '\n')
                process = subprocess.run(
                    ['ansible-playbook', '-i', self.inventory, '--syntax-check', playbook],
                    env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                    universal_newlines=True)
                self.assertEqual(process.returncode, 0, process.stdout)

    def test_the_collection_builds_and_installs(self):
        built = os.path.join(self.dir, 'built')
        subprocess.run(['ansible-galaxy', 'collection', 'build', '--output-path', built,
                        COLLECTION], env=self.env, check=True, stdout=subprocess.PIPE)
        archive = os.path.join(built, 'arbeldoc-settings-1.0.0.tar.gz')
        installed = os.path.join(self.dir, 'installed')
        self.env['ANSIBLE_COLLECTIONS_PATH'] = installed
        subprocess.run(['ansible-galaxy', 'collection', 'install', '-p', installed, archive],
                       env=self.env, check=True, stdout=subprocess.PIPE)
        self.assertIn(os.path.join(installed, 'ansible_collections', 'arbeldoc', 'settings'),
                      self.ansible_doc(MODULES[0]))

    def plays_of(self, page):
        """The yaml blocks of a page that are plays."""
        blocks = re.findall(r'^```yaml\n(.*?)^```$', read(os.path.join(SOURCE, page)),
                            re.S | re.M)
        return [block for block in blocks if block.startswith('- hosts:')]

    # The plays of the pages, in order, each with what its last task (a debug) says.
    PAGES = [
        ('README.md', ['DejaVu Sans Mono 11, word wrap on']),
        ('contrib/ansible/README.md', ['sync1.example.com first, of 2']),
    ]

    def test_the_plays_of_the_readmes_do_what_they_say_and_nothing_the_second_time(self):
        for page, said in self.PAGES:
            plays = self.plays_of(page)
            self.assertEqual(len(plays), len(said), page)
            for number, (play, message) in enumerate(zip(plays, said)):
                with self.subTest(page=page, play=number):
                    playbook = os.path.join(self.dir, 'readme%d.yml' % number)
                    write(playbook, play)
                    first = self.run_playbook(playbook)
                    self.assertEqual(first.stats.get('failures', 0), 0, first)
                    self.assertGreater(first.stats.get('changed', 0), 0, first)
                    self.assertEqual(first.results[-1].get('msg'), message, first)
                    self.assertChanged(self.run_playbook(playbook), 0)


def main():
    if shutil.which('ansible-playbook') is None:
        print('SKIPPED: ansible-playbook is not installed (scripts/bootstrap installs '
              'ansible-core)')
        return SKIPPED
    program = unittest.main(exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
