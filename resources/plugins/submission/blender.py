"""Blender: renders a frame range from the command line in background mode."""

from vorn_submission import Arg, Page, SubmissionType, basics

# shell_quote: a path reaches the worker's shell as one word, blanks and quotes included.

blender = Page()
blender.add('Scene',
            Arg('Scene', 'blender.Scene', type='path', default='/projects/vorn_demo/scene.blend',
                destination='package.scene', required=True, shell_quote=True))
blender.add('Render',
            Arg('Engine', 'blender.Engine', type='combo',
                items=['CYCLES', 'BLENDER_EEVEE', 'BLENDER_WORKBENCH'], default='CYCLES',
                arg='-E', destination='package.engine'),
            Arg('Samples', 'blender.Samples', type='int', default=128, min=1, max=65536,
                destination='package.samples', tooltip='Cycles samples per pixel'),
            Arg('Use GPU', 'blender.Use GPU', default=False, destination='package.gpu',
                tooltip='Render with the GPUs of the worker'))
blender.add('Output',
            Arg('Output', 'blender.Output', type='path',
                default='/projects/vorn_demo/render/scene.####.png', arg='-o',
                destination='package.output', tooltip='#### takes the frame number',
                shell_quote=True),
            Arg('Format', 'blender.Format', type='combo', items=['PNG', 'OPEN_EXR', 'JPEG'],
                default='PNG', arg='-F'))


def post_preferences():
    # Studios that render on GPUs by default turn "Use GPU" on here.
    pass


def pre_submit(view, job):
    # Blender renders with all cores unless told; one instance per worker is usual.
    job.setdefault('package', {})['threads'] = '0'
    return job


submission_types = {
    'Vorn Basics': basics(),
    'Blender': SubmissionType(
        type='blender', prototype='blender', has_range=True, can_batch=True,
        thread_control='all', group='Renderers', pages={'Blender': blender},
        callbacks={'pre_submit': pre_submit, 'post_preferences': post_preferences}),
}

command_template = ('blender -b %(Scene)s %(argv)s '
                    '-s $VN_FRAME_START -e $VN_FRAME_END -a')
