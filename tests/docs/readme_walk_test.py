#!/usr/bin/python3
"""Walks the README's first-use sections as written, on a fresh copy.

    readme_walk_test.py SOURCE_DIR [install|standin]...

On a copy of the files git tracks (or would track) in SOURCE_DIR, as a fresh
clone holds them:

- install: the first command of "Install and start", `./run.sh`, installs,
  builds and starts the program, whose window "Tarnwick" must show under a
  real X server (xvfb-run) with a private home; then the program is ended.
  (`./test.sh`, the other command there, is what CI itself runs.)
- standin: the first command of "Trying the program without a SQL Server"
  builds and starts the stand-in; the tsql line, with the port the stand-in
  printed in place of the README's example, answers the statement the
  README says works and refuses the one it says is refused; Ctrl+C ends the
  stand-in, which leaves no temporary folder behind.

Without walk names, both.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

INSTALL = '## Install and start'
STANDIN = '## Trying the program without a SQL Server'


def fail(text):
    print('readme_walk_test: ' + text, file=sys.stderr)
    sys.exit(1)


def section(readme, heading):
    lines = readme.split('\n')
    if heading not in lines:
        fail('the README has no section "%s"' % heading)
    start = lines.index(heading) + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith('## ')), len(lines))
    return lines[start:end]


def commands(lines):
    """The command lines of the section's indented blocks, comments dropped."""
    return [re.sub(r'\s+#.*$', '', line[4:]).strip() for line in lines if line.startswith('    ')]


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


def private_home(work):
    home = os.path.join(work, 'home')
    os.makedirs(os.path.join(home, 'runtime'), mode=0o700)
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'),
               XDG_DATA_HOME=os.path.join(home, '.local', 'share'), XDG_RUNTIME_DIR=os.path.join(home, 'runtime'))
    env.pop('QT_QPA_PLATFORM', None)
    return env


def walk_install(text, clone, work):
    found = commands(text)
    if not found or found[0] != './run.sh':
        fail('the first command of "%s" is not ./run.sh: %r' % (INSTALL, found))
    # The program starts under a real X server; the window's title shows
    # that it came up. run.sh execs the program, so its process is ours.
    script = (
        './run.sh > "$1" 2>&1 &\n'
        'pid=$!\n'
        'for _ in $(seq 1 36000); do\n'
        '  if xwininfo -root -tree 2>/dev/null | grep -q \'"Tarnwick"\'; then kill "$pid"; wait "$pid"; exit 0; fi\n'
        '  kill -0 "$pid" 2>/dev/null || exit 3\n'
        '  sleep 0.1\n'
        'done\n'
        'kill "$pid"; exit 4\n')
    log = os.path.join(work, 'run.log')
    run = subprocess.run(['xvfb-run', '-a', '-s', '-nolisten tcp -screen 0 1280x1024x24', 'bash', '-c', script,
                          'bash', log], cwd=clone, env=private_home(work), stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=3600)
    with open(log, encoding='utf-8', errors='replace') as f:
        said = f.read()
    if run.returncode == 3:
        fail('./run.sh ended before the window "Tarnwick" showed:\n' + said[-4000:])
    if run.returncode != 0:
        fail('./run.sh: no window "Tarnwick" (%d):\n%s%s' % (run.returncode, said[-4000:], run.stderr.decode()))
    if not os.access(os.path.join(clone, 'build-release', 'bin', 'tarnwick'), os.X_OK):
        fail('./run.sh did not leave build-release/bin/tarnwick')


def walk_standin(text, clone):
    found = commands(text)
    if len(found) != 2:
        fail('expected two commands in "%s", found %r' % (STANDIN, found))
    start, tsql = found
    prose = ' '.join(line.strip() for line in text)
    works = re.search(r'`(SELECT [^`]*)` works', prose)
    refused = re.search(r'`(SELECT [^`]*)` is refused', prose)
    example = re.search(r'such as `127\.0\.0\.1,(\d+)`', prose)
    if not (works and refused and example):
        fail('the section no longer names a statement that works, one that is refused and an example port')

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
            started = re.fullmatch(r'127\.0\.0\.1,(\d+)', line)
            if started:
                server = started.group(1)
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


def main():
    source = os.path.abspath(sys.argv[1])
    walks = sys.argv[2:] or ['install', 'standin']
    with open(os.path.join(source, 'README.md'), encoding='utf-8') as f:
        readme = f.read()
    with tempfile.TemporaryDirectory() as work:
        clone = os.path.join(work, 'clone')
        copy_tree(source, clone)
        for walk in walks:
            began = time.monotonic()
            if walk == 'install':
                walk_install(section(readme, INSTALL), clone, work)
            elif walk == 'standin':
                walk_standin(section(readme, STANDIN), clone)
            else:
                fail('no walk "%s"' % walk)
            print('the README walk "%s" works as written (%.0f s)' % (walk, time.monotonic() - began))


if __name__ == '__main__':
    main()
