"""The farm's Python API: jobs, workers and users of the supervisor, and job submission.

Requests go to the supervisor of vn.conf or VN_SUPERVISOR unless setsupervisor() names another
host. Every request blocks its caller (other Python threads keep running); a failed request
raises VnError, and one the supervisor got but did not answer VnNoAnswer (a VnError).
"""

import builtins
import threading

from . import _wire

VnError = _wire.VnError
# A VnError for a request the supervisor got but did not answer: it may have been carried out.
VnNoAnswer = _wire.VnNoAnswer
VN_TIME_EPOCH_OFFSET = _wire.VN_TIME_EPOCH_OFFSET

# Command codes the API sends for its job actions.
_RETRY = 220


class Job(dict):
    """A job as the supervisor describes it, keyed by column name. The agenda, the instances and
    the callbacks are fetched on first use unless the query asked for them."""

    def __init__(self, values):
        lists = {key: values.pop(key) for key in ('_agenda', '_subjobs', '_callbacks')
                 if key in values}
        super().__init__(values)
        self._lists = lists

    def _list(self, key, keyword):
        if key not in self._lists:
            fetched = _wire.jobinfo([self['id']], **{keyword: True})
            self._lists[key] = fetched[0].get(key, []) if fetched else []
        return self._lists[key]

    def agenda(self):
        """Agenda items; the frame whose order is n sits at index n-1."""
        return self._list('_agenda', 'agenda')

    def subjobs(self):
        """Instances, indexed by instance id."""
        return self._list('_subjobs', 'subjobs')

    def callbacks(self):
        return self._list('_callbacks', 'callbacks')


def setsupervisor(host):
    """Sends every later request to host; an empty text goes back to the configured one."""
    _wire.setsupervisor(host or '')


def settimeout(milliseconds):
    _wire.settimeout(int(milliseconds))


def setwaiter(callable):
    """While a request made on this thread waits for the supervisor, callable() runs about every
    10 ms on this thread (a program with a window processes its events there); the request itself
    is encoded, sent and read on another thread. None removes it. Requests of other threads block
    as before. Long frame lists made on this thread run it between slices too."""
    global _waiter, _waiter_thread
    _wire.setwaiter(callable)
    _waiter = callable
    _waiter_thread = threading.get_ident() if callable is not None else None


_waiter = None
_waiter_thread = None
# Items made between two runs of the waiter while a long list is built: a few ms of work.
_SLICE = 16384


def _pause():
    """Runs this thread's waiter, if it has one."""
    if _waiter is not None and _waiter_thread == threading.get_ident():
        _waiter()


def _sliced(source, make=None):
    """list(source), or list(map(make, source)), built a slice at a time with pauses between."""
    items = []
    for start in builtins.range(0, len(source), _SLICE):
        part = source[start:start + _SLICE]
        items.extend(part if make is None else map(make, part))
        _pause()
    return items


def jobinfo(id=(), agenda=False, subjobs=False, callbacks=False):
    """Jobs by id (an int or a list), in the order asked; unknown ids are left out."""
    return [Job(values) for values in _wire.jobinfo(id, agenda, subjobs, callbacks)]


def hostinfo(name=()):
    """Worker dicts by name; empty and unknown names are left out."""
    if isinstance(name, str):
        name = [name]
    return _wire.hostinfo(list(name))


def getusers():
    """{user: {'user': [rights], group: [rights]}, '': {'': [default rights]}}"""
    return _wire.getusers()


def modify(fields, jobid):
    """Copies the given columns into the jobs; answers the ids that were changed."""
    return _wire.modify(dict(fields), jobid)


def submit(jobs):
    """Submits a job dict or a list of them; answers [{'id': N}, ...] in order."""
    return _wire.submit(jobs)


def retry(jobid):
    """Sends the failed and killed frames of the jobs back to the queue; answers the ids."""
    return _wire.command(_RETRY, jobid)


# The most frames a range may name: each becomes an agenda item held in this process.
_MAX_FRAMES = 1000000


def _range_parts(text):
    """(first, last, step) of each part, once the parts are known to name at most _MAX_FRAMES
    frames (a frame two parts name counts twice)."""
    parts = []
    for part in text.replace(' ', '').replace('\t', '').split(','):
        if not part:
            continue
        step = 1
        if 'x' in part:
            part, step_text = part.split('x', 1)
            step = int(step_text)
            if step < 1:
                raise ValueError('a range step must be at least 1: %r' % text)
        if '-' in part[1:]:
            cut = part.index('-', 1)
            first, last = int(part[:cut]), int(part[cut + 1:])
        else:
            first = last = int(part)
        parts.append((first, last, step))
    count = sum(abs(last - first) // step + 1 for first, last, step in parts)
    if count > _MAX_FRAMES:
        shown = text if len(text) <= 60 else text[:57] + '...'
        raise ValueError('the range %r has %d frames, more than %d' % (shown, count, _MAX_FRAMES))
    return parts


def _range_items(text):
    parts = _range_parts(text)
    if len(parts) == 1:
        # One part repeats no frame: the list is made at once, as a million frames take.
        first, last, step = parts[0]
        direction = 1 if last >= first else -1
        return _sliced(builtins.range(first, last + direction, step * direction))
    frames = []
    seen = set()
    for first, last, step in parts:
        direction = 1 if last >= first else -1
        numbers = builtins.range(first, last + direction, step * direction)
        for start in builtins.range(0, len(numbers), _SLICE):
            for frame in numbers[start:start + _SLICE]:
                if frame not in seen:
                    seen.add(frame)
                    frames.append(frame)
            _pause()
    return frames


def _binary_order(items):
    """First, last, then the midpoints breadth-first: early frames cover the whole range."""
    if len(items) < 3:
        return list(items)
    order = [0, len(items) - 1]
    spans = [(0, len(items) - 1)]
    mark = _SLICE
    while spans:
        next_spans = []
        for low, high in spans:
            if high - low < 2:
                continue
            middle = (low + high) // 2
            order.append(middle)
            next_spans += [(low, middle), (middle, high)]
            if len(order) >= mark:
                mark += _SLICE
                _pause()
        spans = next_spans
    return _sliced(order, items.__getitem__)


def _runs(text, sizes_for, binarySort):
    """The frames of a range cut into runs, each named 'A-B' (or 'A' for one frame); sizes_for
    gives the run lengths for a frame count."""
    frames = _range_items(text)
    runs = []
    start = 0
    for count, size in enumerate(sizes_for(len(frames)), 1):
        run = frames[start:start + size]
        start += size
        if run:
            runs.append(str(run[0]) if len(run) == 1 else '%d-%d' % (run[0], run[-1]))
        if count % _SLICE == 0:
            _pause()
    return _binary_order(runs) if binarySort else runs


def genframes(range, binarySort=False):
    """One item per frame of a range such as '1-10,15,20-30x2'."""
    items = _sliced(_range_items(range), str)
    return _binary_order(items) if binarySort else items


def genchunks(size, range, binarySort=False):
    """Runs of `size` frames."""
    size = int(size)
    if size < 1:
        raise ValueError('a chunk holds at least one frame')
    return _runs(range, lambda count: [size] * ((count + size - 1) // size), binarySort)


def genpartitions(n, range, binarySort=False):
    """n runs of near-equal length."""
    n = int(n)
    if n < 1:
        raise ValueError('at least one partition')

    def sizes(count):
        # Past one frame per run the other runs are empty: they are not listed.
        quotient, remainder = divmod(count, n)
        return [quotient + (1 if index < remainder else 0)
                for index in builtins.range(min(n, count))]
    return _runs(range, sizes, binarySort)
