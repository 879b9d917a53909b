"""Command line: runs any command once per agenda item.

$VN_FRAME_START and $VN_FRAME_END hold the first and last frame of the item the instance works
on, so "render.sh $VN_FRAME_START $VN_FRAME_END" renders a batch at a time. Edit the command line
below the form directly: the text becomes the "Command" field.
"""

from vorn_submission import Arg, Page, SubmissionType, basics

command = Page()
command.add('Command',
            Arg('Command', 'cmdline.Command', default='echo frames $VN_FRAME_START-$VN_FRAME_END',
                required=True, destination='package.cmdline_command',
                tooltip='The command each instance runs; the shell expands $VN_ variables'),
            Arg('Shell', 'cmdline.Shell', type='combo', items=['bash', 'sh', 'none'],
                default='bash', destination='package.shell',
                tooltip='"none" runs the command without a shell'),
            Arg('Working Directory', 'cmdline.Working Directory', type='path', default='/tmp',
                destination='package.cwd', suppress_path_conversion=True))
command.add('Output',
            Arg('Output', 'cmdline.Output', type='path', default='',
                destination='package.output',
                tooltip='Where the frames go, with #### for the frame number'))


def pre_show_validate(view, job):
    # A resubmitted job brings its own command; a fresh form starts from the default.
    return True


def install():
    print('The command line plugin needs nothing installed.')


submission_types = {
    'Vorn Basics': basics(),
    'Command Line': SubmissionType(
        type='cmdline', prototype='cmdline', has_range=True, can_batch=True,
        pages={'Command': command},
        callbacks={'pre_show_validate': pre_show_validate, 'install': install}),
}

command_template = '%(Command)s'
