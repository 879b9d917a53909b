"""Test stand-in of the farm's Python API: records what the program hands it."""

supervisor = None


def setsupervisor(address):
    global supervisor
    supervisor = address
