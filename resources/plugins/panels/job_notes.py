"""Panel: the notes of the selected job, to read and to change."""

import vn
import PythonQt
from PySide2 import QtCore, QtWidgets


def _selected_job_id():
    if not hasattr(PythonQt.tsm, 'VornUI'):
        return None
    jobs = PythonQt.tsm.VornUI().selectedJobs()
    return jobs[0].id() if jobs else None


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

        job_id = _selected_job_id()
        if job_id is None:
            title.setText('Select a job to see its notes.')
            notes.setEnabled(False)
            save.setEnabled(False)
            return layout

        try:
            job = vn.jobinfo(id=job_id)[0]
        except (vn.VnError, IndexError) as error:
            title.setText('Job %d: %s' % (job_id, error or 'not found'))
            notes.setEnabled(False)
            save.setEnabled(False)
            return layout
        title.setText('Job %d   %s   (%s)' % (job['id'], job['name'], job['user']))
        notes.setPlainText(job.get('notes', ''))

        def store():
            try:
                vn.modify({'notes': notes.toPlainText()}, job_id)
                status.setText('Saved.')
            except vn.VnError as error:
                status.setText('Not saved: %s' % error)
        save.clicked.connect(store)
        return layout
