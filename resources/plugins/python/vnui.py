"""Wrappers of the farm's records that menu plugins receive, and the clean-up of a job dict
before it is submitted. Run in the main module and in every submission and panel module."""

import datetime  # noqa: F401  the job details pane formats its times with it

# Columns of a loaded job that the supervisor sets itself; a job submitted again leaves them
# out.
_FARM_SET_KEYS = (
    'agendastatus', 'auto_migrate_count', 'cpustally', 'globalorder', 'id', 'pgrp', 'localorder',
    'p_agenda_cpus', 'p_agenda_priority', 'pid', 'reason', 'serverid', 'sourcehost', 'status',
    'subjobstatus', 'timecomplete', 'timeout', 'timestart', 'timesubmit', 'todo', 'todotally',
    'label', 'lastupdate', 'eta', 'path')


def _time(seconds):
    """Unix seconds as a local datetime; None when the farm has no time."""
    return datetime.datetime.fromtimestamp(seconds) if seconds else None


class _Record(object):
    """A farm record (a dict) with its keys readable as attributes."""

    def __init__(self, record):
        self.record = record if record is not None else {}

    def __getattr__(self, key):
        record = self.__dict__.get('record', {})
        if key in record:
            return record[key]
        raise AttributeError(key)

    def __getitem__(self, key):
        return self.record[key]

    def get(self, key, default=None):
        return self.record.get(key, default)

    def __repr__(self):
        return '%s(%r)' % (type(self).__name__, self.record)


class VnUIJob(_Record):
    """A selected job: `job.id`, `job.name`, `job.status`, `job.user`, ... and the job dict as
    `job.record`."""

    def __init__(self, job):
        _Record.__init__(self, job)

    def frames(self):
        """The agenda as VnUIFrame objects (fetched on first use)."""
        return [VnUIFrame(frame=item) for item in self.record.agenda()]

    def instances(self):
        return [VnUISubjob(subjob=item) for item in self.record.subjobs()]

    def submitted(self):
        return _time(self.get('timesubmit'))

    def started(self):
        return _time(self.get('timestart'))

    def completed(self):
        return _time(self.get('timecomplete'))


class VnUIHost(_Record):
    """A selected worker: `host.name`, `host.state`, `host.address`, ..."""

    def __init__(self, host):
        _Record.__init__(self, host)


class VnUIFrame(_Record):
    """A selected agenda item (frame or chunk): `frame.name`, `frame.status`, `frame.host`,
    `frame.id`, ..."""

    def __init__(self, frame=None):
        _Record.__init__(self, frame)


class VnUISubjob(_Record):
    """A selected instance: `subjob.id`, `subjob.host`, `subjob.status`, ..."""

    def __init__(self, subjob=None):
        _Record.__init__(self, subjob)


def cleanJob(job):
    """The dict to submit: a plain copy without the columns the farm sets itself, with agenda
    items reduced to their names."""
    clean = dict(job)
    for key in _FARM_SET_KEYS:
        clean.pop(key, None)
    if 'package' in clean and 'data' in clean:
        del clean['data']
    agenda = clean.get('agenda')
    if agenda:
        clean['agenda'] = [item['name'] if isinstance(item, dict) else str(item)
                           for item in agenda]
    return clean
