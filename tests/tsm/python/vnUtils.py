"""Test stand-in of the farm's Python utilities: the set-up script only imports it."""
