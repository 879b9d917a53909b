"""Maya batch render: one Render call per agenda item.

The image format follows the renderer (a watch list), and the camera list comes from the
selector below; point it at your pipeline's scene reader to list the scene's own cameras.
"""

from vorn_submission import Arg, Page, SubmissionType, basics

# shell_quote: a path reaches the worker's shell as one word, blanks and quotes included.

FORMATS = {'arnold': 'exr', 'redshift': 'exr', 'mayaSoftware': 'png', 'mayaHardware2': 'png'}


def cameras():
    return ['persp', 'renderCam', 'front', 'side', 'top']


def follow_renderer():
    renderer = view.field('Maya', 'Renderer')
    if renderer is not None:
        view.setField('Maya', 'Image Format', FORMATS.get(renderer.value(), 'exr'))


maya = Page()
maya.add('Scene',
         Arg('Scene', 'maya.Scene', type='path', default='/projects/vorn_demo/scene.mb',
             destination='package.scene', required=True, tooltip='The .mb or .ma file',
             shell_quote=True),
         Arg('Project', 'maya.Project', type='path', default='/projects/vorn_demo',
             arg='-proj', destination='package.project', shell_quote=True))
maya.add('Render',
         Arg('Renderer', 'maya.Renderer', type='combo', items=sorted(FORMATS),
             default='arnold', arg='-r', destination='package.renderer'),
         Arg('Camera', 'maya.Camera', type='selectorString', selector=cameras,
             default='renderCam', arg='-cam', destination='package.camera'),
         Arg('Render Layers', 'maya.Render Layers', type='list',
             items=['defaultRenderLayer', 'beauty', 'shadow', 'matte'], multi_select=True,
             arg='-rl', separator=',', destination='package.layers'),
         Arg('Image Format', 'maya.Image Format', type='combo', items=['exr', 'png', 'tif'],
             default='exr', arg='-of', watch_list=['Maya::Renderer'],
             on_change=follow_renderer))
maya.add('Output',
         Arg('Output', 'maya.Output', type='path',
             default='/projects/vorn_demo/render/scene.####.exr',
             destination='package.output', tooltip='The frames, #### for the frame number'),
         Arg('Output Directory', 'maya.Output Directory', type='path',
             default='/projects/vorn_demo/render', arg='-rd', shell_quote=True))


def pre_dialog(view, job):
    # A job brought back from the farm names its camera: keep it listed.
    camera = job.get('package', {}).get('camera')
    if camera and camera not in cameras():
        print('Camera %s of the loaded job is not in the scene list' % camera)


def post_dialog(view, job):
    print('Submitting %s' % job.get('name'))


submission_types = {
    'Vorn Basics': basics(),
    'Maya': SubmissionType(
        type='maya', prototype='maya', has_range=True, can_batch=True, can_pad_frames=True,
        thread_control='true', group='Renderers', pages={'Maya': maya},
        callbacks={'pre_dialog': pre_dialog, 'post_dialog': post_dialog}),
}

command_template = 'Render %(argv)s -s $VN_FRAME_START -e $VN_FRAME_END %(Scene)s'
