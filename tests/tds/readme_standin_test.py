#!/usr/bin/python3
"""Walks the README's "Trying the program without a SQL Server" as written.

    readme_standin_test.py SOURCE_DIR

On a copy of the files git tracks (or would track) in SOURCE_DIR, as a fresh
clone holds them: the section's first command builds and starts the
stand-in; the tsql line, with the port the stand-in printed in place of the
README's example, answers the statement the README says works and refuses
the one it says is refused; Ctrl+C ends the stand-in, which leaves no
temporary folder behind.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

SECTION = '## Trying the program without a SQL Server'


def fail(text):
    print('readme_standin_test: ' + text, file=sys.stderr)
    sys.exit(1)


def section(readme):
    lines = readme.split('\n')
    start = lines.index(SECTION) + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith('## ')), len(lines))
    return lines[start:end]


def copy_tree(source, target):
    files = subprocess.run(['git', 'ls-files', '-z', '--cached', '--others', '--exclude-standard'],
                           cwd=source, check=True, capture_output=True).stdout.split(b'\0')
    for name in filter(None, files):
        name = name.decode()
        src = os.path.join(source, name)
        if not os.path.isfile(src):
            continue
        os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
        shutil.copy2(src, os.path.join(target, name))


def main():
    source = os.path.abspath(sys.argv[1])
    with open(os.path.join(source, 'README.md'), encoding='utf-8') as f:
        text = section(f.read())
    commands = [line[4:] for line in text if line.startswith('    ')]
    if len(commands) != 2:
        fail('expected two commands in the section, found %r' % commands)
    start, tsql = commands
    prose = ' '.join(line.strip() for line in text)
    works = re.search(r'`(SELECT [^`]*)` works', prose)
    refused = re.search(r'`(SELECT [^`]*)` is refused', prose)
    example = re.search(r'such as `127\.0\.0\.1,(\d+)`', prose)
    if not (works and refused and example):
        fail('the section no longer names a statement that works, one that is refused and an example port')

    with tempfile.TemporaryDirectory() as work:
        clone = os.path.join(work, 'clone')
        copy_tree(source, clone)
        # Its own process group, as a terminal runs it: Ctrl+C goes to all of it.
        standin = subprocess.Popen(['bash', '-c', start], cwd=clone, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            server = folder = None
            output = ''
            for raw in standin.stdout:
                line = raw.decode(errors='replace').rstrip('\n')
                output += line + '\n'
                made = re.search(r'sample database Sales in (\S+)', line)
                if made:
                    folder = made.group(1)
                found = re.fullmatch(r'127\.0\.0\.1,(\d+)', line)
                if found:
                    server = found.group(1)
                    break
            if server is None:
                fail('the stand-in did not start:\n' + output[-4000:])
            if not folder or not os.path.isdir(folder):
                fail('the sample database folder is not named or not there: %r' % folder)
            if folder.startswith(clone) or os.stat(folder).st_mode & 0o077:
                fail('the sample database lies in a shared or public place: %s' % folder)

            command = tsql.replace('-p %s ' % example.group(1), '-p %s ' % server)
            if command == tsql:
                fail('the tsql line does not hold the example port: ' + tsql)
            script = '%s\ngo\n%s\ngo\nexit\n' % (works.group(1), refused.group(1))
            run = subprocess.run(['bash', '-c', command], cwd=clone, input=script.encode(), capture_output=True,
                                 timeout=120)
            said = (run.stdout + run.stderr).decode(errors='replace')
            rows = re.findall(r'^\d+\tname \d+$', said, re.M)
            if len(rows) != 5:
                fail('the statement that works did not give five rows:\n' + said)
            if not re.search(r'Msg \d+ \(severity', said):
                fail('the statement that is refused was not refused:\n' + said)

            os.killpg(standin.pid, signal.SIGINT)
            code = standin.wait(timeout=60)
            if code != 0:
                fail('Ctrl+C ended the stand-in with %d' % code)
            if os.path.exists(folder):
                fail('the sample database folder is left behind: ' + folder)
        finally:
            if standin.poll() is None:
                os.killpg(standin.pid, signal.SIGKILL)
                standin.wait()
    print('the README walk works as written')


if __name__ == '__main__':
    main()
