"""Panel: the notes of the selected job, to read and to change."""

import threading

import vn
import PythonQt
from PySide2 import QtCore, QtWidgets


def _selected_job_id():
    if not hasattr(PythonQt.tsm, 'VornUI'):
        return None
    jobs = PythonQt.tsm.VornUI().selectedJobs()
    return jobs[0].id() if jobs else None


def _ask_farm(job_id, answer):
    """Runs on its own thread: a farm that is slow or down must not hold the window."""
    try:
        job = vn.jobinfo(id=job_id)[0]
        answer['job'] = (job['id'], job['name'], job['user'], job.get('notes', ''))
    except vn.VnError as error:
        answer['error'] = 'The supervisor did not answer about job %d: %s' % (
            job_id, error or 'no answer')
    except IndexError:
        answer['error'] = 'Job %d: not found' % job_id


class UserUIPlugin(object):
    name = 'Job Notes'
    type = 'panel'
    context = 'panel'
    update_on_job_change = True

    def build_layout(self):
        layout = QtWidgets.QVBoxLayout()
        title = QtWidgets.QLabel()
        # Job names are the farm's text, never markup.
        title.setTextFormat(QtCore.Qt.PlainText)
        notes = QtWidgets.QPlainTextEdit()
        notes.setPlaceholderText('Notes for the artists and wranglers of this job')
        save = QtWidgets.QPushButton('Save Notes')
        status = QtWidgets.QLabel()
        for widget in (title, notes, save, status):
            layout.addWidget(widget)
        notes.setEnabled(False)
        save.setEnabled(False)

        job_id = _selected_job_id()
        if job_id is None:
            title.setText('No job selected')
            return layout

        # The panel names its job at once; the farm's answer fills it in when it comes.
        title.setText('Asking the supervisor about job %d...' % job_id)
        answer = {}
        asking = threading.Thread(target=_ask_farm, args=(job_id, answer), daemon=True)
        asking.start()
        # Parented to the title: a rebuild for another job deletes it with the old widgets.
        timer = QtCore.QTimer(title)
        timer.setInterval(50)

        def show_answer():
            if asking.is_alive():
                return
            timer.stop()
            if 'job' not in answer:
                title.setText(answer.get('error', 'Job %d: not found' % job_id))
                return
            shown_id, name, user, text = answer['job']
            title.setText('Job %d   %s   (%s)' % (shown_id, name, user))
            notes.setPlainText(text)
            notes.setEnabled(True)
            save.setEnabled(True)

        timer.timeout.connect(show_answer)
        timer.start()

        def store():
            try:
                vn.modify({'notes': notes.toPlainText()}, job_id)
                status.setText('Saved.')
            except vn.VnError as error:
                status.setText('Not saved: %s' % error)
        save.clicked.connect(store)
        return layout
