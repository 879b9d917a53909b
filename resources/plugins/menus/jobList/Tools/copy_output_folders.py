"""Job list: puts the output folders of the selected jobs on the clipboard, one per line."""

import os
import re

from PySide2.QtWidgets import QApplication

_CONVERTED = re.compile(r'^VN_CONVERT_PATH\("(.*)"\)$')


class UserUIPlugin(object):
    name = 'Copy Output Folders'
    type = 'menu'
    context = 'job'
    group = 'Clipboard'

    @staticmethod
    def output_folder(job):
        package = job.get('package') or {}
        output = package.get('output') or package.get('outputPath') or ''
        match = _CONVERTED.match(output)
        if match:
            output = match.group(1)
        return os.path.dirname(output) if output else ''

    def run(self, jobs, user_response):
        folders = []
        for job in jobs:
            folder = self.output_folder(job)
            if folder and folder not in folders:
                folders.append(folder)
        QApplication.clipboard().setText('\n'.join(folders))
        return {}
