"""Job list: sends the failed and killed frames of the selected jobs back to the queue."""

import vn


class UserUIPlugin(object):
    name = 'Retry Failed Frames'
    type = 'menu'
    context = 'job'
    group = 'Frames'
    permission = 'retry'

    @staticmethod
    def _failed(job):
        tally = job.get('todotally') or {}
        return tally.get('failed', 0) + tally.get('killed', 0)

    def askUser(self, jobs):
        failed = [job for job in jobs if self._failed(job)]
        if not failed:
            return {}
        frames = sum(self._failed(job) for job in failed)
        return {
            'title': 'Retry Failed Frames',
            'text': 'Retry %d failed frame(s) of %d job(s)?' % (frames, len(failed)),
            'detailed_text': '\n'.join('%s  %s' % (job.id, job.name) for job in failed),
            'buttons': ['Yes', 'No'],
        }

    def run(self, jobs, user_response):
        if not user_response:
            return {}
        ids = [job.id for job in jobs if self._failed(job)]
        if ids:
            vn.retry(ids)
        return {'refresh.jobs': ids}
