"""Local farm services: the start-on-boot and start-at-log-on switches of the supervisor and the
worker, kept as flag files in the service folder that the farm's service control reads."""

import os
import re


def _service_dir():
    folder = os.environ.get('VORN_SERVICE_DIR')
    if not folder:
        state = os.environ.get('XDG_STATE_HOME') or os.path.join(os.path.expanduser('~'),
                                                                  '.local', 'state')
        folder = os.path.join(state, 'vorn', 'services')
    return folder


def _switch(function, name, flag, suffix):
    # A short service name only ("supervisor", "worker"): it must not leave the folder.
    if not re.fullmatch(r'[A-Za-z0-9_-]+', str(name)):
        raise ValueError('not a service name: %r' % (name,))
    folder = _service_dir()
    os.makedirs(folder, mode=0o700, exist_ok=True)
    path = os.path.join(folder, 'vorn%s.%s' % (name, suffix))
    if flag:
        with open(path, 'a'):
            pass
    elif os.path.exists(path):
        os.remove(path)
    with open(os.path.join(folder, 'vnutils.journal'), 'a') as journal:
        journal.write('%s %s %s\n' % (function, name, bool(flag)))
    return True


def serviceAutostart(name, flag):
    return _switch('serviceAutostart', name, flag, 'autostart')


def startupItemAutostart(name, flag):
    return _switch('startupItemAutostart', name, flag, 'startup-item')
