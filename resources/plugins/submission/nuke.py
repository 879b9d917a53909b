"""Nuke: executes the Write nodes of a script over a frame range."""

from vorn_submission import Arg, Page, SubmissionType, basics

# shell_quote: a path reaches the worker's shell as one word, blanks and quotes included.

nuke = Page()
nuke.add('Script',
         Arg('Script', 'nuke.Script', type='path', default='/projects/vorn_demo/comp.nk',
             destination='package.scene', required=True, shell_quote=True),
         Arg('Write Nodes', 'nuke.Write Nodes', default='Write1', arg='-X',
             destination='package.writeNodes', tooltip='Comma-separated Write nodes to run'))
nuke.add('Render',
         Arg('Proxy', 'nuke.Proxy', default=False, arg='-p', destination='package.proxy'),
         Arg('Knob Overrides', 'nuke.Knob Overrides', type='table',
             destination='package.knobs', tooltip='Knob values set before rendering'),
         Arg('Output', 'nuke.Output', type='path',
             default='/projects/vorn_demo/comp/comp.####.exr', destination='package.output'))


def post_submit(view, job):
    print('Nuke job %s submitted' % job.get('name'))


submission_types = {
    'Vorn Basics': basics(),
    'Nuke': SubmissionType(
        type='nuke', prototype='nuke', has_range=True, can_batch=True, group='Compositing',
        pages={'Nuke': nuke}, callbacks={'post_submit': post_submit}),
}

command_template = 'nuke -x %(argv)s -F $VN_FRAME_START-$VN_FRAME_END %(Script)s'
