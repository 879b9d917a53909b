"""Building blocks for submission plugins.

A submission plugin file (plugins/submission/*.py) defines `submission_types`: a dict from the
name shown in the Submit menu to a `SubmissionType`. The entry "Vorn Basics" holds the pages every
type shares; `basics()` builds them. Copy one of the shipped plugins to start your own:

    from vorn_submission import Arg, Page, SubmissionType, basics

    render = Page()
    render.add('Scene', Arg('Scene File', type='path', destination='package.scene', arg='-scene'))
    submission_types = {
        'Vorn Basics': basics(),
        'My Renderer': SubmissionType(type='myrenderer', prototype='cmdline', has_range=True,
                                      can_batch=True, pages={'Render': render}),
    }
    command_template = 'myrender %(argv)s'

Each argument's saved default is kept under its key; the key defaults to the plugin's type and
the argument's name, so two plugins never share one by accident.
"""

__all__ = ['Arg', 'Page', 'Paged', 'SubmissionType', 'basics']


class Arg(object):
    """One field of the form: its name, the key of its saved default, and its definition."""

    def __init__(self, name, key=None, **args):
        self.name = name
        self.key = key or 'submission.' + name
        self.args = args


class Page(object):
    """A page of the form: named groups of arguments, shown in the order they were added."""

    def __init__(self):
        self.fields = {}
        self._order = []

    def add(self, field, *arguments):
        if field not in self.fields:
            self._order.append(field)
            self.fields[field] = []
        self.fields[field].extend(arguments)
        return self

    def field_names(self):
        return list(self._order)


class Paged(object):
    """Pages in display order."""

    def __init__(self, pages=None, order=None):
        self.pages = dict(pages or {})
        self._order = list(order or self.pages.keys())

    def add_page(self, name, page):
        if name not in self.pages:
            self._order.append(name)
        self.pages[name] = page
        return page

    def page_names(self):
        return list(self._order)


class SubmissionType(Paged):
    """A submission type: what the program reads of it, plus its own pages."""

    def __init__(self, type, prototype='cmdline', has_range=False, can_batch=False,
                 can_pad_frames=False, thread_control='', group='', callbacks=None, pages=None,
                 order=None):
        Paged.__init__(self, pages, order)
        self.type = type
        self.prototype = prototype
        self.has_range = has_range
        self.can_batch = can_batch
        self.can_pad_frames = can_pad_frames
        self.thread_control = thread_control
        self.group = group
        self.callbacks = dict(callbacks or {})


def _job(name, destination, **args):
    """A field of the job itself: kept when a job is resubmitted or modified."""
    args.setdefault('set_on_resubmit', True)
    return Arg(name, 'basics.' + name, destination=destination, **args)


def basics():
    """The pages every submission type shares."""
    main = Page()
    main.add('Job', _job('Job Name', 'name', required=True,
                         tooltip='The name shown in the job list'),
             _job('Priority', 'priority', type='int', default=50, min=0, max=9999,
                  tooltip='Higher runs first'),
             _job('Account', 'account', tooltip='The account the job is billed to'),
             _job('Notes', 'notes', type='text', lines=3))
    main.add('Range',
             Arg('Range', 'basics.Range', default='1-100', destination='package.range',
                 tooltip='Frames to render, such as 1-100 or 1-10,20,30-40x2'),
             Arg('Range Execution Mode', 'basics.Range Execution Mode', type='combo',
                 items=['Individual', 'Batch', 'Partitions'], default='Individual',
                 tooltip='One frame per agenda item, runs of frames, or a number of parts'),
             Arg('Range Execution Size', 'basics.Range Execution Size', type='int', default=1,
                 min=1, max=100000, tooltip='Frames per batch, or the number of partitions'),
             Arg('Range Execution Order', 'basics.Range Execution Order', type='combo',
                 items=['Ascending', 'Descending', 'Binary Sort'], default='Ascending',
                 tooltip='Binary Sort renders first, last and middle frames early'),
             Arg('Frame Padding', 'basics.Frame Padding', type='int', default=4, min=1, max=10,
                 destination='package.padding', tooltip='Digits of the frame number'))
    main.add('Threads',
             Arg('Threads per instance', 'basics.Threads per instance', type='int', default=1,
                 min=1, max=256, destination='package.threads'),
             Arg('Instances use all cores', 'basics.Instances use all cores', default=False,
                 destination='package.all_cores'))
    main.add('Concurrency',
             _job('Farm Concurrency CPUs', 'cpus', type='int', default=1, min=1, max=10000,
                  tooltip='Instances that run at once'),
             _job('Farm Concurrency Max', 'max_cpus', type='int', default=0, min=0, max=10000,
                  tooltip='Most instances at once; 0 for no limit'))

    hosts = Page()
    hosts.add('Hosts', _job('Hosts', 'hosts'), _job('Groups', 'groups'),
              _job('Omit Hosts', 'omithosts'), _job('Omit Groups', 'omitgroups'),
              _job('Priority Cluster', 'cluster'), _job('Host Order', 'hostorder'))
    hosts.add('Needs', _job('Requirements', 'requirements', type='requirements'),
              _job('Reservations', 'reservations', type='reservations'),
              _job('Restrictions', 'restrictions'))
    hosts.add('Retries', _job('Retries', 'retrywork', type='int', default=3, min=0, max=100),
              _job('Retry Delay', 'retrywork_delay', type='int', default=5, min=0, max=86400,
                   tooltip='Seconds before a failed frame runs again'),
              _job('Process Group', 'pgrp', type='int', default=0, min=0, max=1000000))

    delayed = Page()
    delayed.add('Delay', Arg('Delay', 'basics.Delay', default=False,
                             tooltip='Hold the job until the start time'),
                Arg('Start Time', 'basics.Start Time', type='datetime'))

    control = Page()
    control.add('Timeouts',
                _job('Instance Timeout', 'timeout', type='int', default=0, min=0,
                     max=10000000, tooltip='Seconds before an instance fails; 0 for none'),
                _job('Agenda (Frame) Timeout', 'agenda_timeout', type='int', default=0, min=0,
                     max=10000000, tooltip='Seconds before a frame fails; 0 for none'))
    control.add('Flights', _job('Job Pre-flight', 'preflights'),
                _job('Job Post-flight', 'postflights'),
                _job('Agenda Pre-flight', 'agenda_preflights'),
                _job('Agenda Post-flight', 'agenda_postflights'))

    production = Page()
    production.add('Production', _job('Show', 'prod_show'), _job('Sequence', 'prod_seq'),
                   _job('Shot', 'prod_shot'), _job('Department', 'prod_dept'),
                   _job('Client', 'prod_client'))
    production.add('Tags', *[_job('Custom Tag %d' % n, 'prod_custom%d' % n)
                             for n in range(1, 6)])
    production.add('Environment',
                   _job('Environment Variables', 'env', type='table',
                        tooltip='Variables set for every frame'))

    return Paged(order=['Vorn Basics', 'Hosts', 'Production', 'Delayed Start',
                        'Advanced Job Control'],
                 pages={'Vorn Basics': main, 'Hosts': hosts, 'Production': production,
                        'Delayed Start': delayed, 'Advanced Job Control': control})
